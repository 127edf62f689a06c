#pragma once
// What the author list screen asks of its presenter: attaching, search, taps, adding, renaming and deleting
// an author (each written at once), and Save, which stores the whole list and hands the selection on.

#include "kit/model/Author.h"

#include <QString>
#include <memory>

namespace shelvara {

class AuthorListViewProtocol;

class AuthorListPresenterProtocol {
public:
    virtual ~AuthorListPresenterProtocol() = default;
    virtual void attach(const std::shared_ptr<AuthorListViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void search(const QString& text) = 0;
    virtual void cancelSearch() = 0;
    virtual void didSelect(const Author& author) = 0;
    virtual bool isSelected(const Author& author) const = 0;
    virtual void add(const Author& author) = 0;
    virtual void update(const Author& author) = 0;
    virtual void remove(const Author& author) = 0;
    virtual void save() = 0;
};

} // namespace shelvara
