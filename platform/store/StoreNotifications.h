#pragma once
// Names and user-info keys of the notifications the store posts on the process's default centre.

#include <QString>

namespace platform {

// Posted (sender: the coordinator) when the store file has new transactions, whoever saved them: another
// process, another coordinator of this process, or a context of this coordinator. The user info holds
// the newest transaction's HistoryToken under historyTokenKey.
inline const QString persistentStoreRemoteChangeNotification =
    QStringLiteral("NSPersistentStoreRemoteChangeNotification");

inline const QString historyTokenKey = QStringLiteral("historyToken");
inline const QString storeURLKey = QStringLiteral("storeURL");
// Object-identifier lists (QList<ObjectID>) of a change, by kind.
inline const QString insertedObjectsKey = QStringLiteral("inserted");
inline const QString updatedObjectsKey = QStringLiteral("updated");
inline const QString deletedObjectsKey = QStringLiteral("deleted");

} // namespace platform
