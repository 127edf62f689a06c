#pragma once
// How far the reader has got with a book: to read, reading or read. The raw texts are what the store keeps
// in a book's readStatus attribute.

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace shelvara {

enum class ReadStatus { toRead, reading, read };

// "to-read", "reading", "read".
inline QString rawValue(ReadStatus status) {
    switch (status) {
    case ReadStatus::reading:
        return QStringLiteral("reading");
    case ReadStatus::read:
        return QStringLiteral("read");
    case ReadStatus::toRead:
        break;
    }
    return QStringLiteral("to-read");
}

// The case whose raw text equals the given text exactly (case-sensitive), nullopt for any other text.
inline std::optional<ReadStatus> readStatusFromRawValue(const QString& raw) {
    if (raw == u"to-read")
        return ReadStatus::toRead;
    if (raw == u"reading")
        return ReadStatus::reading;
    if (raw == u"read")
        return ReadStatus::read;
    return std::nullopt;
}

inline size_t qHash(ReadStatus status, size_t seed = 0) {
    return ::qHash(rawValue(status), seed);
}

} // namespace shelvara
