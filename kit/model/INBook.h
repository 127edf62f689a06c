#pragma once
// A book as intents carry it, in answers, choice lists and requests. The object identifier and the id
// property both hold the stored book's identifier when the book comes from the store; the display string is
// its title. Optional properties are absent when not set; the two enumerations read unknown (0) instead.

#include "kit/model/DateComponents.h"
#include "kit/model/INAuthor.h"
#include "kit/model/INBookState.h"
#include "kit/model/INCategory.h"
#include "kit/model/INObject.h"
#include "kit/model/INReadStatus.h"
#include "kit/model/INSeries.h"
#include "kit/model/INTag.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class INBook : public INObject {
public:
    using INObject::INObject;

    std::optional<QString> title;
    std::optional<QString> bookDescription;
    std::optional<QString> id;
    INBookState state = INBookState::unknown;
    std::optional<QString> googleId;
    std::optional<QString> goodreadsId;
    std::optional<QString> isbn10;
    std::optional<QString> isbn13;
    std::optional<QList<INAuthor>> authors;
    std::optional<QString> publisher;
    std::optional<DateComponents> releaseDate;
    std::optional<DateComponents> startReadingDate;
    std::optional<DateComponents> endReadingDate;
    std::optional<double> rating;
    std::optional<qint64> pages;
    INReadStatus readStatus = INReadStatus::unknown;
    std::optional<QString> personalComment;
    std::optional<QList<QString>> quotes;
    std::optional<QList<INCategory>> categories;
    std::optional<QList<INTag>> tags;
    std::optional<INSeries> series;

    bool operator==(const INBook& other) const = default;

    // The base members, the present properties, and the two enumerations as their raw values.
    QJsonObject toJson() const;
    static platform::Result<INBook> fromJson(const QJsonValue& value, const QString& path);
};

} // namespace shelvara
