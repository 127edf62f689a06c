#pragma once
// The per-list layout and sort preferences that the book lists read and write: which card layout a list
// shows and by which rules it is ordered, one preference per kind of list.

#include "kit/model/BookCell.h"
#include "kit/model/BookListType.h"
#include "kit/model/Sort.h"

#include <QList>

namespace shelvara {

class AppSettingsManager {
public:
    virtual ~AppSettingsManager() = default;

    // The stored layout of the list type; standard when nothing usable is stored.
    virtual BookCell cellLayout(const BookListType& listType) const = 0;
    virtual void setCellLayout(BookCell layout, const BookListType& listType) = 0;
    // The stored rules of the list type; one rule by name, ascending, when nothing usable is stored.
    virtual QList<Sort> sort(const BookListType& listType) const = 0;
    virtual void setSort(const QList<Sort>& rules, const BookListType& listType) = 0;
};

} // namespace shelvara
