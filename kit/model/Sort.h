#pragma once
// One sort rule of a book list: the field and the direction. Lists of rules are stored in the preferences
// as JSON arrays of {"type": <raw type>, "order": <-1, 0 or 1>}.

#include "kit/model/SortType.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

namespace shelvara {

// Why a stored rule list could not be read.
enum class SortDecodingError { notJson, notAnArray, notAnObject, missingType, missingOrder };

class Sort {
public:
    // The three-way comparison results used as directions: -1 ascending; any other value is descending.
    static constexpr int orderedAscending = -1;
    static constexpr int orderedSame = 0;
    static constexpr int orderedDescending = 1;

    Sort() = default; // byName, ascending
    Sort(SortType type, int order) : type(type), order(order) {}

    SortType type = SortType::byName;
    int order = orderedAscending;

    // "<localised SortBy… key> - <localised Ascending or Descending>".
    QString localizedString() const;

    bool operator==(const Sort& other) const = default;

    // Encoding of one rule and of a list of rules (a JSON array, in list order).
    QJsonObject toJson() const;
    static QByteArray encode(const QList<Sort>& rules);
    // Both members must hold integers; a "type" outside 0 to 6 reads as byName, the "order" is kept as is.
    static platform::Result<Sort> fromJson(const QJsonValue& value);
    static platform::Result<QList<Sort>> decode(const QByteArray& json);
};

size_t qHash(const Sort& sort, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Sort> {
    size_t operator()(const shelvara::Sort& value) const { return shelvara::qHash(value); }
};
