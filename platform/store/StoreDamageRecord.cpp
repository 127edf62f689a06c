/*
 * Keeps one small JSON file beside a store that says the store was found damaged, and when and
 * with what words. Reading, writing and clearing derive the same path from the store's path and
 * share no state in memory; what links them is the Reading, which carries the identity (device,
 * inode, modification time) of the entry that was seen. A caller reads first, checks the store,
 * then hands that Reading to the clearing step, which refuses when the entry has changed
 * meanwhile. Writing and reading must agree on the three keys, the kind text and the date format.
 */
#include "platform/store/StoreDamageRecord.h"

#include "platform/core/OutputFileWriter.h"
#include "platform/core/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What the record says it is, so that any other JSON put in its place is not taken for one.
const QString recordKind = QStringLiteral("shelvara library damage");
// The longest detail kept: SQLite's and the check's words are far shorter.
constexpr qsizetype detailLimit = 2000;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The time is joined into one count of nanoseconds: 2 s and 5 ns give 2000000005.
void identify(StoreDamageRecord::Reading& reading, const struct stat& info) {
    reading.device = quint64(info.st_dev);
    reading.inode = quint64(info.st_ino);
    reading.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Takes the reading by value and keeps the identity already in it, so that clear() can still match
// an entry whose content was refused.
StoreDamageRecord::Reading unreadable(StoreDamageRecord::Reading reading, const QString& why) {
    reading.kind = StoreDamageRecord::Kind::unreadable;
    reading.detail = why;
    return reading;
}

// The words of a record as text for one line: control characters become spaces, and it is cut.
QString oneLine(QString text) {
    // Cut before the loop, to 2000 UTF-16 units: even at six bytes a unit in the JSON that is
    // 12000 bytes, within the 16384 that read() accepts.
    text.truncate(detailLimit);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

} // namespace

QString StoreDamageRecord::pathFor(const QString& storePath) {
    return storePath + QStringLiteral("-damaged");
}

// Looks at the entry by name, opens it, looks again at what was opened, then reads and parses it.
// Nothing at the path gives Kind::none; any other failure gives Kind::unreadable with the reason
// in detail.
StoreDamageRecord::Reading StoreDamageRecord::read(const QString& storePath) {
    Reading reading;
    const QByteArray path = QFile::encodeName(pathFor(storePath));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        if (errno == ENOENT)
            return reading;
        return unreadable(reading, QStringLiteral("cannot be looked at (%1)").arg(systemError(errno)));
    }
    // Done before the type checks, so that a link or a folder is reported with its identity too.
    identify(reading, info);
    if (S_ISLNK(info.st_mode))
        return unreadable(reading, QStringLiteral("a symbolic link"));
    if (S_ISDIR(info.st_mode))
        return unreadable(reading, QStringLiteral("a folder"));
    if (!S_ISREG(info.st_mode))
        return unreadable(reading, QStringLiteral("not a regular file"));
    // Never following a link and never waiting, should something else have been put in its place since.
    const int descriptor =
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return unreadable(reading, QStringLiteral("not readable (%1)").arg(systemError(errno)));
    // From here a failure is noted instead of returned, so that every path reaches the close
    // below.
    QString problem;
    QByteArray bytes;
    if (::fstat(descriptor, &info) != 0)
        problem = QStringLiteral("not readable (%1)").arg(systemError(errno));
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("not a regular file");
    else if (info.st_uid != ::geteuid())
        problem = QStringLiteral("owned by another user (user id %1)").arg(info.st_uid);
    else if (info.st_size > maximumBytes)
        problem = QStringLiteral("larger than a record (%1 bytes)").arg(qint64(info.st_size));
    if (problem.isEmpty()) {
        // Taken again from the open descriptor: the entry may have been replaced since lstat, and
        // the identity must belong to the bytes read.
        identify(reading, info);
        // One byte more than allowed, to notice a file that grew after fstat: 16384 bytes read are
        // accepted, 16385 are refused.
        bytes.resize(maximumBytes + 1);
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(descriptor, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                problem = QStringLiteral("not readable (%1)").arg(systemError(errno));
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        bytes.truncate(filled);
        if (problem.isEmpty() && filled > maximumBytes)
            problem = QStringLiteral("larger than a record");
    }
    ::close(descriptor);
    if (!problem.isEmpty())
        return unreadable(reading, problem);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject object = document.object();
    const QDateTime found =
        QDateTime::fromString(object.value(u"found"_qs).toString(), Qt::ISODateWithMs).toUTC();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        object.value(u"kind"_qs).toString() != recordKind || !found.isValid() ||
        !object.value(u"detail"_qs).isString())
        return unreadable(reading, QStringLiteral("not a record of damage"));
    reading.kind = Kind::damaged;
    reading.found = found;
    // Cleaned on reading as well, since the file may hold text that write() did not produce.
    reading.detail = oneLine(object.value(u"detail"_qs).toString());
    return reading;
}

VoidResult StoreDamageRecord::write(const QString& storePath, const QDateTime& found, const QString& detail) {
    const QJsonObject record{{u"kind"_qs, recordKind},
                             {u"found"_qs, found.toUTC().toString(Qt::ISODateWithMs)},
                             {u"detail"_qs, oneLine(detail)}};
    const QString path = pathFor(storePath);
    if (auto written = OutputFileWriter(path).write(QJsonDocument(record).toJson()); !written)
        return written;
    // As private as the store's own files.
    Paths::restrictToOwner(path);
    return {};
}

VoidResult StoreDamageRecord::clear(const QString& storePath, const Reading& seen) {
    const QString path = pathFor(storePath);
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return fail(
            Error::generic(QStringLiteral("%1 cannot be looked at (%2)").arg(path, systemError(errno))));
    }
    Reading now;
    // Any kind but none will do here: isSameEntryAs() compares the identity only when both sides
    // are something. A `seen` of Kind::none therefore never matches an entry that stands here now.
    now.kind = Kind::unreadable;
    identify(now, info);
    if (!now.isSameEntryAs(seen))
        return fail(Error::generic(QStringLiteral("%1 was written again during the check").arg(path)));
    if (S_ISDIR(info.st_mode))
        return fail(Error::generic(QStringLiteral("%1 is a folder, which is left alone (the programs check "
                                                  "the whole file at every start while it stands)")
                                       .arg(path)));
    // An entry already gone counts as cleared, as it does at the lstat above.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return fail(
            Error::generic(QStringLiteral("%1 cannot be removed (%2)").arg(path, systemError(errno))));
    return {};
}

} // namespace platform
