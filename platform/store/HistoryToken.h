#pragma once
// A position in a store's persistent history: every save appends one transaction, and its token is
// larger than the tokens of every earlier transaction of that store.

#include <QMetaType>
#include <QString>

namespace platform {

struct HistoryToken {
    QString storeIdentifier;
    qint64 value = 0;

    bool operator==(const HistoryToken& other) const = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::HistoryToken)
