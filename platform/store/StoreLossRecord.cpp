/*
 * Keeps notes about lost libraries in one state folder, tied to a library by a hash of its
 * absolute path. leave() writes a JSON record, read() finds records by that hash, skips those that
 * do not check out and returns the rest by time, and remove() deletes one by the file name its
 * reading carries. A plain-text note per library lists kept copies already told of:
 * untoldKeptCopies() subtracts it from what stands beside the library, and noteTold() extends it.
 * Nothing stays in memory between calls. Both kinds of file go through one size-limited reader, so
 * what is written must fit that limit to be found again.
 */
#include "platform/store/StoreLossRecord.h"

#include "platform/core/Clock.h"
#include "platform/core/OutputFileWriter.h"
#include "platform/core/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Matched exactly by read(): with another text here, records already on disk would be passed over.
const QString lossRecordKind = QStringLiteral("shelvara library loss");

// The first 16 hex digits of the SHA-256, so 64 bits of it, make a file name of fixed length out
// of a path of any length. Links are not resolved, so a library reached by two paths has two keys.
// Two paths could in principle share a key, which is why read() also compares the whole path.
QString keyOf(const QString& path) {
    const QByteArray absolute = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    return QString::fromLatin1(
        QCryptographicHash::hash(absolute, QCryptographicHash::Sha256).toHex().left(16));
}

// These words are stored in the records and turned back by lossNamed(), so changing one makes the
// records that hold it unreadable.
QString lossName(StoreWriteGate::Loss loss) {
    switch (loss) {
    case StoreWriteGate::Loss::moved:
        return QStringLiteral("moved");
    case StoreWriteGate::Loss::removed:
        return QStringLiteral("removed");
    case StoreWriteGate::Loss::replaced:
        return QStringLiteral("replaced");
    case StoreWriteGate::Loss::logReplaced:
        return QStringLiteral("log replaced");
    case StoreWriteGate::Loss::overwritten:
        return QStringLiteral("overwritten");
    }
    return {};
}

// The inverse of lossName(), found by trying each value. A new kind of loss must join this list as
// well, or read() skips its records.
std::optional<StoreWriteGate::Loss> lossNamed(const QString& name) {
    for (const auto loss :
         {StoreWriteGate::Loss::moved, StoreWriteGate::Loss::removed, StoreWriteGate::Loss::replaced,
          StoreWriteGate::Loss::logReplaced, StoreWriteGate::Loss::overwritten})
        if (lossName(loss) == name)
            return loss;
    return std::nullopt;
}

// A small regular file of this user's own, read without following a link or waiting; none otherwise.
std::optional<QByteArray> readSmallFile(const QString& path) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a named pipe put at the name
    // from blocking the start.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    // Asked of the open descriptor, not of the name, so the file checked is the one read even if
    // the name is given to another meanwhile.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_size <= StoreLossRecord::maximumBytes) {
        // One byte more than the limit: a file that grew after the size check fills all 65537
        // bytes, which is over 65536, and gives none instead of a cut-off text.
        QByteArray read(StoreLossRecord::maximumBytes + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < read.size()) {
            const ssize_t got = ::read(descriptor, read.data() + filled, size_t(read.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += got;
        }
        if (filled <= StoreLossRecord::maximumBytes)
            bytes = read.left(filled);
    }
    ::close(descriptor);
    return bytes;
}

// The notes of the kept copies told of, beside the records of the library.
QString toldNotePath(const QString& path) {
    // The ending keeps the note out of read(), whose pattern wants a "-" after the key and ".json"
    // at the end.
    return StoreLossRecord::folder() + QLatin1Char('/') + keyOf(path) + QStringLiteral(".told");
}

} // namespace

QString StoreLossRecord::folder() {
    return Paths::stateHome() + QStringLiteral("/shelvara/losses");
}

// With `record` empty a new name is made; otherwise that same file is written again, so one loss
// keeps one record. lost.path is stored as given and must be absolute, since read() compares it
// with an absolute path.
Result<QString> StoreLossRecord::leave(const StoreWriteGate::Lost& lost, const QString& record) {
    if (!Paths::ensurePrivateDir(folder()))
        return fail(Error::generic(Paths::folderProblem(folder())));
    const QDateTime when = Clock::now().toUTC();
    // read() looks these fields up by name. Device and inode go in as text because a JSON number
    // is commonly read as a double, exact only up to 2^53.
    const QJsonObject fields{{u"kind"_qs, lossRecordKind},
                             {u"when"_qs, when.toString(Qt::ISODateWithMs)},
                             {u"loss"_qs, lossName(lost.loss)},
                             {u"path"_qs, lost.path},
                             {u"nowAt"_qs, lost.nowAt},
                             {u"keptAt"_qs, lost.keptAt},
                             {u"logSetAside"_qs, lost.logSetAside},
                             {u"said"_qs, StoreWriteGate::message(lost)},
                             // What the sentence is made of, so that a later start can say it of the files as
                             // they are by then (a file put back since, say).
                             {u"device"_qs, QString::number(lost.file.device)},
                             {u"inode"_qs, QString::number(lost.file.inode)},
                             {u"logFile"_qs, lost.logFile},
                             {u"keptFailure"_qs, lost.keptFailure},
                             {u"logLeft"_qs, lost.logLeft},
                             {u"folded"_qs, lost.folded},
                             {u"logMovedAlong"_qs, lost.logMovedAlong},
                             {u"wrote"_qs, lost.wrote},
                             {u"takingUp"_qs, lost.takingUp}};
    // Key, UTC time to the millisecond and process id keep records apart: process 1234 at
    // 07:08:09.045 on 5 March 2024 gives "KEY-20240305070809045-1234.json".
    const QString name = !record.isEmpty()
                             ? record
                             : folder() + QLatin1Char('/') + keyOf(lost.path) + QLatin1Char('-') +
                                   when.toString(u"yyyyMMddHHmmsszzz"_qs) + QLatin1Char('-') +
                                   QString::number(::getpid()) + QStringLiteral(".json");
    if (auto written = OutputFileWriter(name).write(QJsonDocument(fields).toJson()); !written)
        return fail(written.error());
    Paths::restrictToOwner(name);
    return name;
}

std::vector<StoreLossRecord::Reading> StoreLossRecord::read(const QString& path) {
    std::vector<Reading> readings;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QDir records(folder());
    for (const QString& name :
         records.entryList({keyOf(path) + QStringLiteral("-*.json")}, QDir::Files, QDir::Name)) {
        const std::optional<QByteArray> bytes = readSmallFile(records.filePath(name));
        if (!bytes)
            continue;
        // Bytes that are not JSON give an empty object, which then fails the check of its kind
        // below.
        const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
        Reading reading;
        reading.record = records.filePath(name);
        reading.when = QDateTime::fromString(object.value(u"when"_qs).toString(), Qt::ISODateWithMs).toUTC();
        const auto loss = lossNamed(object.value(u"loss"_qs).toString());
        reading.path = object.value(u"path"_qs).toString();
        // Another library's record under the same key, or no record at all, is left alone.
        if (object.value(u"kind"_qs).toString() != lossRecordKind || !reading.when.isValid() || !loss ||
            reading.path != absolute)
            continue;
        reading.loss = *loss;
        reading.nowAt = object.value(u"nowAt"_qs).toString();
        reading.keptAt = object.value(u"keptAt"_qs).toString();
        reading.logSetAside = object.value(u"logSetAside"_qs).toString();
        reading.said = object.value(u"said"_qs).toString();
        bool device = false;
        bool inode = false;
        StoreWriteGate::Lost lost;
        lost.file = FileIdentity{object.value(u"device"_qs).toString().toULongLong(&device),
                                 object.value(u"inode"_qs).toString().toULongLong(&inode)};
        // toBool() turns a missing field into false, so isBool() is what tells "did not write"
        // from "not recorded". Without it or a valid identity, `lost` stays empty and the reading
        // still carries the sentence in `said`.
        if (device && inode && object.value(u"wrote"_qs).isBool()) {
            lost.path = reading.path;
            lost.loss = reading.loss;
            lost.nowAt = reading.nowAt;
            lost.keptAt = reading.keptAt;
            lost.logSetAside = reading.logSetAside;
            lost.logFile = object.value(u"logFile"_qs).toString();
            lost.keptFailure = object.value(u"keptFailure"_qs).toString();
            lost.logLeft = object.value(u"logLeft"_qs).toBool();
            lost.folded = object.value(u"folded"_qs).toBool();
            lost.logMovedAlong = object.value(u"logMovedAlong"_qs).toBool();
            lost.wrote = object.value(u"wrote"_qs).toBool();
            lost.takingUp = object.value(u"takingUp"_qs).toBool();
            reading.lost = lost;
        }
        readings.push_back(std::move(reading));
    }
    // The listing is in name order, but a record written anew keeps its first name while its
    // "when" moves on, so the time inside decides.
    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.when < b.when; });
    return readings;
}

// The name is looked at again, since it may have changed since read(); a record already gone is no
// error.
void StoreLossRecord::remove(const Reading& reading) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(reading.record);
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode))
        ::unlink(name.constData());
}

QStringList StoreLossRecord::untoldKeptCopies(const QString& path) {
    const QFileInfo library(path);
    // A missing note gives one empty entry, which equals no copy's path, so every copy then counts
    // as untold.
    const QStringList told =
        QString::fromUtf8(readSmallFile(toldNotePath(path)).value_or(QByteArray())).split(u'\n');
    QStringList untold;
    const QDir beside(library.absolutePath());
    for (const QString& name :
         beside.entryList({library.fileName() + QStringLiteral("-kept-*")}, QDir::Files, QDir::Name)) {
        const QString copy = beside.filePath(name);
        // Copies are compared as whole path strings, so noteTold() must be given them just as this
        // list returns them.
        if (!name.contains(QStringLiteral("-partial-")) && !told.contains(copy))
            untold.append(copy);
    }
    return untold;
}

void StoreLossRecord::noteTold(const QString& path, const QStringList& copies) {
    if (copies.isEmpty() || !Paths::ensurePrivateDir(folder()))
        return;
    QStringList told = QString::fromUtf8(readSmallFile(toldNotePath(path)).value_or(QByteArray()))
                           .split(u'\n', Qt::SkipEmptyParts);
    told.append(copies);
    // The first of two equal entries stays, so a copy told of again keeps its older place. The
    // loop below drops entries from the front until the text is at most 32768 bytes; a dropped
    // copy that still stands beside the library counts as untold again.
    told.removeDuplicates();
    // The newest notes are kept, within a record's size.
    while (told.join(u'\n').toUtf8().size() > maximumBytes / 2 && !told.isEmpty())
        told.removeFirst();
    OutputFileWriter(toldNotePath(path)).write(told.join(u'\n').toUtf8());
}

} // namespace platform
