#include "platform/store/StoreDamage.h"

#include "platform/store/StoreIntegrityCheck.h"

#include <QFileInfo>
#include <QHash>
#include <mutex>

namespace platform {

namespace {

struct DamageRegistry {
    std::mutex mutex;
    QHash<QString, QString> damaged;
    std::optional<StoreDamage::Report> first;
    std::function<void(const StoreDamage::Report&)> observer;
};

DamageRegistry& damageRegistry() {
    static DamageRegistry* shared = new DamageRegistry(); // lives for the process
    return *shared;
}

QString damageKey(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

void StoreDamage::report(const QString& path, const QString& detail) {
    std::function<void(const Report&)> observer;
    Report report{damageKey(path), detail};
    {
        std::lock_guard lock(damageRegistry().mutex);
        if (damageRegistry().damaged.contains(report.path))
            return;
        damageRegistry().damaged.insert(report.path, detail);
        if (!damageRegistry().first)
            damageRegistry().first = report;
        observer = damageRegistry().observer;
    }
    if (observer)
        observer(report);
}

std::optional<StoreDamage::Report> StoreDamage::find(const QString& path) {
    std::lock_guard lock(damageRegistry().mutex);
    if (damageRegistry().damaged.isEmpty())
        return std::nullopt;
    const QString key = damageKey(path);
    const auto found = damageRegistry().damaged.constFind(key);
    if (found == damageRegistry().damaged.constEnd())
        return std::nullopt;
    return Report{key, *found};
}

std::optional<StoreDamage::Report> StoreDamage::first() {
    std::lock_guard lock(damageRegistry().mutex);
    return damageRegistry().first;
}

void StoreDamage::setObserver(std::function<void(const Report&)> observer) {
    std::lock_guard lock(damageRegistry().mutex);
    damageRegistry().observer = std::move(observer);
}

QString StoreDamage::message(const Report& report) {
    return QStringLiteral(
               "The library file %1 is damaged (%2); nothing more is written to it. Restore it from a "
               "backup, or move it away to start a new library.")
        .arg(report.path, report.detail);
}

bool StoreDamage::checkWholeFile(const QString& path) {
    return StoreIntegrityCheck(path).run() == StoreIntegrityCheck::Outcome::sound;
}

} // namespace platform
