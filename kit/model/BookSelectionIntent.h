#pragma once
// The request to pick a book, and the configuration of both desktop widgets: the chosen book, named by
// its object identifier (the stored book's identifier).

#include "kit/model/INBookIdentifier.h"
#include "kit/model/INIntent.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace shelvara {

class BookSelectionIntent : public INIntent {
public:
    static const QString className; // "BookSelectionIntent"

    std::optional<INBookIdentifier> book;

    QString intentClassName() const override { return className; }
    QJsonObject toJson() const override;
    // The parameters object of a request; `path` names it in errors.
    static platform::Result<BookSelectionIntent> fromJson(const QJsonValue& parameters, const QString& path);
};

} // namespace shelvara
