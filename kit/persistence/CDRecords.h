#pragma once
// Shared shape of the small stored records that books point to (writers, categories, series, tags,
// contacts): an identifier and the books that point to them.

#include "platform/store/ManagedObject.h"

#include <memory>
#include <vector>

namespace shelvara {

class CDBook;

// Every small record keeps "id" first and its one relationship, "bookList", to the books.
class CDRecord : public platform::ManagedObject {
public:
    static constexpr int idKey = 0;
    static constexpr int bookListKey = 0;

    QString id() const { return string(idKey); }
    void setId(const QString& value) { setValue(idKey, value); }

    std::vector<std::shared_ptr<CDBook>> bookList() const;
    // The number of books, counted without loading them.
    qsizetype bookListCount() const { return count(bookListKey); }
    void addBookListObject(const std::shared_ptr<CDBook>& book);
    void removeBookListObject(const std::shared_ptr<CDBook>& book);
};

} // namespace shelvara
