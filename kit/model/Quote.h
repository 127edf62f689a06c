#pragma once
// One passage the reader copied from a book: a fixed identifier, the text, and the book when known.

#include "kit/model/Book.h"

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class Quote {
public:
    Quote(QString id, QString text, std::optional<Book> associatedBook = std::nullopt);

    const QString& id() const { return m_id; }
    const QString& text() const { return m_text; }
    void setText(QString text) { m_text = std::move(text); }
    const std::optional<Book>& associatedBook() const { return m_associatedBook; }
    void setAssociatedBook(std::optional<Book> book) { m_associatedBook = std::move(book); }

    // Identifier, text and book (by book equality, which leaves the timestamps out).
    bool operator==(const Quote& other) const;

private:
    QString m_id;
    QString m_text;
    std::optional<Book> m_associatedBook;
};

size_t qHash(const Quote& quote, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Quote> {
    size_t operator()(const shelvara::Quote& value) const { return shelvara::qHash(value); }
};
