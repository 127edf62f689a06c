#pragma once
// The request to change a book's details: the book (found by its object identifier) and a new value for
// any of 21 details. An absent parameter leaves its detail as it is; the two enumerations read unknown (0)
// when not given.

#include "kit/model/DateComponents.h"
#include "kit/model/INAuthor.h"
#include "kit/model/INBook.h"
#include "kit/model/INBookState.h"
#include "kit/model/INCategory.h"
#include "kit/model/INFile.h"
#include "kit/model/INIntent.h"
#include "kit/model/INReadStatus.h"
#include "kit/model/INSeries.h"
#include "kit/model/INTag.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class BookModifyDetailsIntent : public INIntent {
public:
    static const QString className; // "BookModifyDetailsIntent"

    std::optional<INBook> book;
    std::optional<QString> title;
    std::optional<QString> bookDescription;
    std::optional<QString> googleId;
    std::optional<QString> goodreadsId;
    INBookState state = INBookState::unknown;
    std::optional<QString> isbn10;
    std::optional<QString> isbn13;
    std::optional<QList<INAuthor>> authors;
    std::optional<QList<INCategory>> categories;
    std::optional<QString> publisher;
    std::optional<DateComponents> releaseDate;
    std::optional<DateComponents> startReadingDate;
    std::optional<DateComponents> endReadingDate;
    std::optional<INFile> image;
    std::optional<double> rating;
    std::optional<qint64> pages;
    INReadStatus readStatus = INReadStatus::unknown;
    std::optional<QString> personalComment;
    std::optional<QList<INTag>> tags;
    std::optional<INSeries> series;
    std::optional<QList<QString>> quotes;

    QString intentClassName() const override { return className; }
    QJsonObject toJson() const override;
    // The parameters object of a request; `path` names it in errors.
    static platform::Result<BookModifyDetailsIntent> fromJson(const QJsonValue& parameters,
                                                              const QString& path);
};

} // namespace shelvara
