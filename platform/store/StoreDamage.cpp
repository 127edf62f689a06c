#include "platform/store/StoreDamage.h"

#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreIntegrityCheck.h"
#include "platform/store/StoreWriteGate.h"
#include "platform/store/StoreWriterMarks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

struct DamageRegistry {
    std::mutex mutex;
    std::condition_variable recorded;
    QHash<QString, QString> damaged;
    // The files whose record is being written now.
    QSet<QString> recording;
    std::optional<StoreDamage::Report> first;
    std::function<void(const StoreDamage::Report&)> observer;
    // The record beside each file as this process took the file for sound with it (see settleRecord).
    QHash<QString, StoreDamageRecord::Reading> settled;
};

DamageRegistry& damageRegistry() {
    static DamageRegistry* shared = new DamageRegistry(); // lives for the process
    return *shared;
}

QString damageKey(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// One line on standard error, as the program's other notes.
void say(const QString& message) {
    const QString program = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(program.isEmpty() ? QStringLiteral("shelvara") : program),
                 qPrintable(message));
    std::fflush(stderr);
}

// Marks the file damaged in this process (no write begins on it from now on); the observer to tell, when this
// is the file's first report, which then is being recorded until recordDone().
std::optional<std::function<void(const StoreDamage::Report&)>> markDamaged(const StoreDamage::Report& report,
                                                                           bool recording) {
    std::lock_guard lock(damageRegistry().mutex);
    if (damageRegistry().damaged.contains(report.path))
        return std::nullopt;
    damageRegistry().damaged.insert(report.path, report.detail);
    if (recording)
        damageRegistry().recording.insert(report.path);
    if (!damageRegistry().first)
        damageRegistry().first = report;
    return damageRegistry().observer;
}

// Damage that cannot be recorded beside the file (a file system with no room for it) would be known to this
// process alone: a program whose check of the file passed that day would write into it at its next run. So
// no pass of the file stands any more where this process can reach it, and this process's mark as a writer
// stays when it ends, as that of an unclean end, so that the application checks the file as soon as it
// next starts (the mark was made at the open: keeping it takes no room).
void forgetPasses(const QString& path, const QString& why) {
    StoreWriterMarks::keepHeld(path);
    const QStringList kept = StoreCheckRecord::dropPasses(UserDefaults::standard(), path);
    QString message =
        QStringLiteral(
            "the damage of %1 cannot be recorded for the programs' next runs (%2): the day's pass of "
            "its check is dropped, so that an import or a request that changes the library checks "
            "the whole file before it writes, and the application checks it as soon as it next "
            "starts")
            .arg(path, why);
    if (!kept.isEmpty())
        message += QStringLiteral(", but the pass stays in %1: that program may import into the damaged "
                                  "library today without checking it")
                       .arg(kept.join(QStringLiteral("; ")));
    say(message);
}

void recordDone(const QString& path) {
    std::lock_guard lock(damageRegistry().mutex);
    damageRegistry().recording.remove(path);
    damageRegistry().recorded.notify_all();
}

// How long a second report waits for the first one's record.
constexpr std::chrono::seconds recordWait{10};

} // namespace

void StoreDamage::report(const QString& path, const QString& detail) {
    const Report report{damageKey(path), detail};
    // What a program whose file was moved, replaced or removed meets is not the file at the path now:
    // nothing is recorded beside it, and the loss is what the program tells.
    if (StoreWriteGate::verify(report.path)) {
        markDamaged(report, false);
        return;
    }
    const auto observer = markDamaged(report, true);
    if (!observer) {
        // Another thread found it first and is recording it: a caller told of the damage may end the
        // program, which must not come before the record.
        waitForRecords(recordWait);
        return;
    }
    // Recorded beside the file before anyone is told: a program told may end at once. Only for a file
    // (not an in-memory store), and the first finding of the damage is the one kept.
    if (QFileInfo(report.path).isFile() &&
        StoreDamageRecord::read(report.path).kind != StoreDamageRecord::Kind::damaged) {
        if (auto written = StoreDamageRecord::write(report.path, Clock::now(), detail); !written)
            forgetPasses(report.path, written.error().message());
    }
    recordDone(report.path);
    if (*observer)
        (*observer)(report);
}

bool StoreDamage::waitForRecords(std::chrono::milliseconds bound) {
    std::unique_lock lock(damageRegistry().mutex);
    return damageRegistry().recorded.wait_for(lock, bound,
                                              [] { return damageRegistry().recording.isEmpty(); });
}

void StoreDamage::recall(const QString& path, const StoreDamageRecord::Reading& record) {
    const Report report{
        damageKey(path),
        QStringLiteral("found %1: %2")
            .arg(record.found.toTimeZone(Clock::timeZone()).toString(u"yyyy-MM-dd HH:mm"_qs), record.detail)};
    if (const auto observer = markDamaged(report, false); observer && *observer)
        (*observer)(report);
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

std::optional<StoreDamage::Report> StoreDamage::findBeforeWrite(const QString& path) {
    if (auto found = find(path))
        return found;
    const StoreDamageRecord::Reading record = StoreDamageRecord::read(path);
    if (record.kind == StoreDamageRecord::Kind::none)
        return std::nullopt;
    const QString key = damageKey(path);
    {
        std::lock_guard lock(damageRegistry().mutex);
        const auto settled = damageRegistry().settled.constFind(key);
        if (settled != damageRegistry().settled.constEnd() && record.isSameEntryAs(*settled))
            return std::nullopt;
        // What cannot be read as a record is not taken for damage halfway through a run: the next open
        // checks the whole file for it. Said once.
        if (record.kind == StoreDamageRecord::Kind::unreadable)
            damageRegistry().settled.insert(key, record);
    }
    if (record.kind == StoreDamageRecord::Kind::unreadable) {
        say(QStringLiteral("%1 cannot be read as a record of damage (%2): the next start checks the whole "
                           "library")
                .arg(StoreDamageRecord::pathFor(key), record.detail));
        return std::nullopt;
    }
    recall(key, record);
    return find(key);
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
               "The library file %1 is damaged (%2); nothing more is written to it. To go on with a backup "
               "instead, quit every Shelvara program, move %1 away together with %1-wal, %1-shm and "
               "%1-damaged where they stand beside it (they belong to the damaged file, and would be taken "
               "for the backup's), put the backup at %1 and start Shelvara again; to start a new library, "
               "move those files away and start Shelvara again.")
        .arg(report.path, report.detail);
}

bool StoreDamage::checkWholeFile(const QString& path) {
    const StoreDamageRecord::Reading before = StoreDamageRecord::read(path);
    if (StoreIntegrityCheck(path).run() != StoreIntegrityCheck::Outcome::sound)
        return false;
    noteWholeFilePassed(path, before);
    return true;
}

void StoreDamage::settleRecord(const QString& path, const StoreDamageRecord::Reading& record) {
    std::lock_guard lock(damageRegistry().mutex);
    damageRegistry().settled.insert(damageKey(path), record);
}

void StoreDamage::noteWholeFilePassed(const QString& path, const StoreDamageRecord::Reading& before) {
    if (isDamaged(path))
        return;
    const QString key = damageKey(path);
    if (before.kind != StoreDamageRecord::Kind::none) {
        if (auto cleared = StoreDamageRecord::clear(key, before); !cleared)
            say(QStringLiteral("the library passed the check of the whole file, but the record of damage "
                               "stays: %1")
                    .arg(cleared.error().message()));
    }
    // Settled on what is left only when it is what stood there before the check: a record written meanwhile
    // is damage found since, which the next write takes up.
    const StoreDamageRecord::Reading left = StoreDamageRecord::read(key);
    if (left.kind == StoreDamageRecord::Kind::none || left.isSameEntryAs(before))
        settleRecord(key, left);
}

} // namespace platform
