#pragma once
// What the reading-progress editor reports of the reader's changes, always after its own state changed.

#include "kit/model/ReadStatus.h"

#include <QDateTime>
#include <optional>

namespace shelvara {

class EditProgressViewDelegate {
public:
    virtual ~EditProgressViewDelegate() = default;
    virtual void didChangeReadStatus(ReadStatus status) = 0;
    virtual void didChangeCurrentPage(qint64 page) = 0;
    virtual void didChangeStartDate(const std::optional<QDateTime>& date) = 0;
    virtual void didChangeFinishDate(const std::optional<QDateTime>& date) = 0;
};

} // namespace shelvara
