#pragma once
// The reading status as the intent schema carries it: raw value 0 means not set, then 1 to read,
// 2 reading, 3 read. Requests and answers use the raw values.

#include <QtGlobal>
#include <optional>

namespace shelvara {

enum class INReadStatus { unknown = 0, toRead = 1, reading = 2, read = 3 };

// The case of raw value 0 to 3; nullopt for any other number.
inline std::optional<INReadStatus> inReadStatusFromRawValue(qint64 raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<INReadStatus>(raw);
}

} // namespace shelvara
