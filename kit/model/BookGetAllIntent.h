#pragma once
// The request for every stored book; it has no parameters.

#include "kit/model/INIntent.h"
#include "platform/core/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace shelvara {

class BookGetAllIntent : public INIntent {
public:
    static const QString className; // "BookGetAllIntent"

    QString intentClassName() const override { return className; }
    QJsonObject toJson() const override;
    // The parameters object of a request; `path` names it in errors.
    static platform::Result<BookGetAllIntent> fromJson(const QJsonValue& parameters, const QString& path);
};

} // namespace shelvara
