#pragma once
// The request to record the page reached in a book: the book (found by its id property) and the page.

#include "kit/model/INBook.h"
#include "kit/model/INIntent.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace shelvara {

class BookUpdateProgressIntent : public INIntent {
public:
    static const QString className; // "BookUpdateProgressIntent"

    std::optional<INBook> book;
    std::optional<qint64> page;

    QString intentClassName() const override { return className; }
    QJsonObject toJson() const override;
    // The parameters object of a request; `path` names it in errors.
    static platform::Result<BookUpdateProgressIntent> fromJson(const QJsonValue& parameters,
                                                               const QString& path);
};

} // namespace shelvara
