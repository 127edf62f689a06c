#pragma once
// How a store file is opened: where it lies, and whether it keeps history (always, here) and posts
// remote-change notifications. Cloud mirroring does not exist on this platform; its identifier is kept
// only so that callers can state it.

#include <QString>
#include <QtGlobal>

namespace platform {

struct StoreDescription {
    QString url; // path of the SQLite file
    // The program's mark in the file's header (SQLite's application id): new stores get it, and a file
    // that carries another one is refused. 0 marks nothing.
    qint32 applicationId = 0;
    // For a program that only reads: the file is examined reading only and written only when it must change
    // (a new store, an upgrade, a missing mark); every connection afterwards reads only, never takes the
    // write lock, and a save fails with StoreError::readOnly.
    bool readOnly = false;
    bool persistentHistoryTracking = true;
    bool remoteChangeNotifications = false;
    bool shouldMigrateStoreAutomatically = true;
    bool shouldInferMappingModelAutomatically = true;
    QString cloudContainerIdentifier;

    StoreDescription() = default;
    explicit StoreDescription(QString path) : url(std::move(path)) {}
};

} // namespace platform
