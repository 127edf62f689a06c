/*
 * Builds the text a start shows about a lost library, from the loss records and the kept copies
 * not yet told of. find reads both, writes a paragraph for each and a closing one on what stands
 * at the path now, and gives nothing when both are empty. markTold later hands back the same
 * records and copies that find stored, not a fresh reading, so it settles what the text was built
 * from.
 */
#include "app/shell/startup/LibraryLossNotice.h"

#include "platform/core/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvara {

namespace {

QString localTime(const QDateTime& when) {
    return when.toTimeZone(platform::Clock::timeZone()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

std::optional<LibraryLossNotice> LibraryLossNotice::find(const QString& storePath) {
    LibraryLossNotice notice;
    // Made absolute once, so the lookups, the text and the later noteTold name the library alike,
    // whatever the working directory.
    notice.m_path = QFileInfo(storePath).absoluteFilePath();
    notice.m_records = platform::StoreLossRecord::read(notice.m_path);
    notice.m_copies = platform::StoreLossRecord::untoldKeptCopies(notice.m_path);
    if (notice.m_records.empty() && notice.m_copies.isEmpty())
        return std::nullopt;
    const QString& path = notice.m_path;
    QStringList paragraphs;
    // Copies a record already speaks of. The loop over m_copies skips them, so a copy found both
    // ways gets one paragraph; the match is on the exact path string.
    QStringList toldOf;
    for (const auto& record : notice.m_records) {
        QString paragraph =
            QStringLiteral("When Shelvara last had the library open (%1): %2")
                .arg(localTime(record.when),
                     record.lost ? platform::StoreWriteGate::message(*record.lost) : record.said);
        if (!record.keptAt.isEmpty()) {
            toldOf.append(record.keptAt);
            if (!QFileInfo::exists(record.keptAt))
                paragraph += QStringLiteral(" (%1 is no longer there.)").arg(record.keptAt);
        }
        paragraphs.append(paragraph);
    }
    for (const QString& copy : std::as_const(notice.m_copies)) {
        if (toldOf.contains(copy))
            continue;
        // All values go in through one arg call, so a path that itself holds "%1" or "%3" is not
        // filled in again.
        paragraphs.append(
            QStringLiteral(
                "%1 is a copy of the library that Shelvara kept when it lost the library's file "
                "(%2): a whole library file that needs nothing beside it. To go on with what it "
                "holds, quit, move the file now at %3 away (with %3-wal and %3-shm, where they "
                "stand beside it) to keep that version, then put %1 at %3 and start Shelvara again.")
                .arg(copy, localTime(QFileInfo(copy).lastModified()), path));
    }
    // An empty file is what a start makes to hold the library's lock: no library yet.
    if (QFileInfo(path).size() > 0)
        paragraphs.append(QStringLiteral("Continue opens the library file now at %1 as it is; Quit ends "
                                         "Shelvara, so that you can put another file there first.")
                              .arg(path));
    else
        paragraphs.append(QStringLiteral("Nothing stands at %1 now: Continue starts a new, empty library "
                                         "there; Quit ends Shelvara, so that you can put your library back "
                                         "there first.")
                              .arg(path));
    notice.m_text = paragraphs.join(QStringLiteral("\n\n"));
    return notice;
}

// lstat does not follow links, so a link at the path stays even when it leads to an empty file, as
// does a file with a single byte in it.
void LibraryLossNotice::removeEmptyFile(const QString& storePath) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(storePath);
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
        ::unlink(name.constData());
}

// Notes every copy found, also those left out of the copy paragraphs because a record named them.
void LibraryLossNotice::markTold() const {
    for (const auto& record : m_records)
        platform::StoreLossRecord::remove(record);
    platform::StoreLossRecord::noteTold(m_path, m_copies);
}

} // namespace shelvara
