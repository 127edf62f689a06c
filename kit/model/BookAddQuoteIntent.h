#pragma once
// The request to add a quote to a book: the book (found by its id property) and the quote text.

#include "kit/model/INBook.h"
#include "kit/model/INIntent.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace shelvara {

class BookAddQuoteIntent : public INIntent {
public:
    static const QString className; // "BookAddQuoteIntent"

    std::optional<INBook> book;
    std::optional<QString> quote;

    QString intentClassName() const override { return className; }
    QJsonObject toJson() const override;
    // The parameters object of a request; `path` names it in errors.
    static platform::Result<BookAddQuoteIntent> fromJson(const QJsonValue& parameters, const QString& path);
};

} // namespace shelvara
