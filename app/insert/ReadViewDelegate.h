#pragma once
// Told by the read status control what the reader changed: the status, the started date, the finished
// date (always a date; the control never clears one).

#include "kit/model/ReadStatus.h"

#include <QDateTime>
#include <optional>

namespace shelvara {

class ReadViewDelegate {
public:
    virtual ~ReadViewDelegate() = default;
    virtual void didChangeReadStatus(ReadStatus readStatus) = 0;
    virtual void didChangeStartedDate(const std::optional<QDateTime>& date) = 0;
    virtual void didChangeFinishedDate(const std::optional<QDateTime>& date) = 0;
};

} // namespace shelvara
