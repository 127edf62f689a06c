// The CSV export's text, byte for byte, and reading it back with the import's reader and readers; the
// export's temporary folder.

#include "kit/transfer/BookCsvWriter.h"
#include "ExportFixtures.h"
#include "TestPrinters.h"
#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/ExportFileWriter.h"
#include "kit/transfer/ImportFieldReader.h"
#include "kit/transfer/ImportStatusResolver.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using shelvara::Book;
using shelvara::BookCsvWriter;
using shelvara::ImportFieldReader;
using namespace transfertest;

namespace {

// Gives the seconds since the epoch with milliseconds as the fraction: 1700000000123 ms becomes
// 1700000000.123. It uses the writer's own number, so the form of the digits is checked separately
// in NumbersAndFieldQuoting.
QString stamp(const QDateTime& date) {
    return BookCsvWriter::number(date.toMSecsSinceEpoch() / 1000.0);
}

} // namespace

TEST(BookCsvWriter, EmptyLibraryIsTheHeaderAlone) {
    EXPECT_EQ(BookCsvWriter::csvText({}), BookCsvWriter::header);
    // 22 separators make 23 columns, the row length that the import test expects as well.
    EXPECT_EQ(BookCsvWriter::header.count(u';'), 22);
}

TEST(BookCsvWriter, NumbersAndFieldQuoting) {
    // A whole number keeps one decimal, a fraction gets no more digits than it needs (0.1 does not
    // show its binary rounding), and a value that is not a number becomes an empty cell.
    EXPECT_EQ(BookCsvWriter::number(4), QStringLiteral("4.0"));
    EXPECT_EQ(BookCsvWriter::number(4.25), QStringLiteral("4.25"));
    EXPECT_EQ(BookCsvWriter::number(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(BookCsvWriter::number(1700000000.123), QStringLiteral("1700000000.123"));
    EXPECT_EQ(BookCsvWriter::number(std::nan("")), QString());

    // wrapped puts quotes round any text, even an empty one, while plain adds them only for a
    // semicolon, a quote or a line break. Both double a quote inside the text, so a"b becomes
    // "a""b".
    EXPECT_EQ(BookCsvWriter::wrapped(QString()), QStringLiteral("\"\""));
    EXPECT_EQ(BookCsvWriter::wrapped(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(BookCsvWriter::plain(QStringLiteral("978-0")), QStringLiteral("978-0"));
    EXPECT_EQ(BookCsvWriter::plain(QStringLiteral("a;b")), QStringLiteral("\"a;b\""));
    EXPECT_EQ(BookCsvWriter::plain(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(BookCsvWriter::plain(QStringLiteral("a\nb")), QStringLiteral("\"a\nb\""));
    EXPECT_EQ(BookCsvWriter::plain(QStringLiteral("a\rb")), QStringLiteral("\"a\rb\""));
}

TEST(BookCsvWriter, TextByteForByte) {
    const Book dune = duneBook();
    const Book leftHand = leftHandBook();
    // Wrapped columns show "" when empty and plain ones show nothing, which is why the second book
    // has both "" and bare semicolons in a row. Names within one cell are joined by commas, which
    // do not clash with the semicolon between cells. The line feed in the first description stays
    // as it is inside the quotes, so one record can span two lines of text.
    const QString expected =
        BookCsvWriter::header + u'\n' + stamp(dune.createdAt()) + u';' + stamp(dune.updatedAt) +
        QStringLiteral(
            ";9780441013593;B1hSG45JCX4C;234225;0441013597;9780441013593;\"Dune\";\"Frank Herbert\";"
            "\"en\";\"Ace\";\"Fiction, Science Fiction\";\"favourites,sci-fi\";2005-08-02;2020-01-02;"
            "2020-01-31;\"A \"\"desert\"\" planet;\nspice.\";\"4.0\";604;BOOKSHELF;read;"
            "\"Re-read; loved it\";read") +
        u'\n' + stamp(leftHand.createdAt()) + u';' + stamp(leftHand.updatedAt) +
        QStringLiteral(
            ";\"id;2\";;\"18\"\"423\";044100556X;;\"The \"\"Left\"\" Hand\";\"Ursula K. Le Guin,Anon\";"
            "\"\";\"\";\"\";\"\";;;;\"\";\"4.25\";;WISHLIST;to-read;\"\";to-read");
    // Date cells hold a day without a time, so the zone is passed in; otherwise the day written
    // could depend on the machine's zone.
    const QString text = BookCsvWriter::csvText({dune, leftHand}, exportZone);
    EXPECT_EQ(text, expected);
    // Line feeds stand between records and do not end them: header, first book and second book
    // need two, besides the one inside the description.
    EXPECT_FALSE(text.endsWith(u'\n'));
}

// Everything the export writes comes back through the import's reader, column presets and field readers.
TEST(BookCsvWriter, ImportReadsBackWhatTheExportWrote) {
    const Book dune = duneBook();
    const Book leftHand = leftHandBook();
    const QString text = BookCsvWriter::csvText({dune, leftHand}, exportZone);

    // The columns are found from the exported header, so its names are tested together with the
    // cells.
    const auto headers = shelvara::CsvHeaderRecognizer::csvHeaders(text.toUtf8());
    ASSERT_TRUE(headers.has_value());
    const auto columns = shelvara::CsvHeaderRecognizer::fillImportHeaders(*headers);
    const shelvara::CsvParser reader = shelvara::CsvHeaderRecognizer::readerFor(text);
    // Fatal, because the loop below indexes both rows. The line feed inside the first description
    // must not be taken for the start of a third row.
    ASSERT_EQ(reader.keyedRows().size(), 2);

    for (int i = 0; i < 2; ++i) {
        const Book& book = i == 0 ? dune : leftHand;
        SCOPED_TRACE(book.title->toStdString());
        const auto& row = reader.keyedRows()[i];
        // The semicolons inside the quoted id and the quoted comment must not split a cell, or the
        // row would have more than 23.
        EXPECT_EQ(reader.rows()[i].size(), 23);
        EXPECT_EQ(ImportFieldReader::text(row, "id"), book.id);
        EXPECT_EQ(ImportFieldReader::text(row, columns.title), book.title);
        EXPECT_EQ(ImportFieldReader::trimmedCell(row, columns.googleId), book.googleId);
        EXPECT_EQ(ImportFieldReader::trimmedCell(row, columns.goodreadId), book.goodreadsId);
        EXPECT_EQ(ImportFieldReader::isbn10(row, columns.isbn10), book.isbn10);
        EXPECT_EQ(ImportFieldReader::isbn13(row, columns.isbn13), book.isbn13);
        QStringList authors;
        for (const auto& author : book.authorList)
            authors.append(author.completeNameSurname());
        // An empty cell may be read as no list at all, so a missing list and an empty one are
        // compared as equal.
        EXPECT_EQ(ImportFieldReader::list(row, columns.authorList).value_or(QStringList()), authors);
        QStringList categories;
        for (const auto& category : book.categoryList)
            categories.append(category.name());
        EXPECT_EQ(ImportFieldReader::list(row, columns.categories).value_or(QStringList()), categories);
        EXPECT_EQ(ImportFieldReader::language(row, columns.language), book.language);
        // The cell is "" both for a missing publisher and for an empty one, so the text cannot
        // tell them apart and both sides are reduced to an empty string. The description and the
        // personal comment below are compared in the same way.
        EXPECT_EQ(ImportFieldReader::text(row, columns.publisher).value_or(QString()),
                  book.publisher.value_or(""));
        // A day alone names a moment only together with a zone, so it is read in the zone it was
        // written in; another zone would shift the result by the difference.
        EXPECT_EQ(ImportFieldReader::date(row, columns.releaseDate, QLocale(), exportZone), book.releaseDate);
        EXPECT_EQ(ImportFieldReader::date(row, columns.dateStartRead, QLocale(), exportZone),
                  book.startReadingDate);
        EXPECT_EQ(ImportFieldReader::date(row, columns.dateEndRead, QLocale(), exportZone),
                  book.endReadingDate);
        EXPECT_EQ(ImportFieldReader::text(row, columns.description).value_or(QString()),
                  book.description.value_or(""));
        EXPECT_EQ(ImportFieldReader::rating(row, columns.rating), book.averageRating);
        EXPECT_EQ(ImportFieldReader::pageCount(row, columns.pages), book.pageCount);
        EXPECT_EQ(ImportFieldReader::text(row, columns.personalComment).value_or(QString()),
                  book.personalComment.value_or(""));
        EXPECT_EQ(shelvara::ImportStatusResolver::readStatus(row), book.readStatus);
        EXPECT_EQ(shelvara::ImportStatusResolver::state(row, columns.readState), book.state);
    }
}

TEST(ExportFileWriter, ReplacesTheFileAtomicallyInAPrivateFolder) {
    const auto directory = shelvara::ExportFileWriter::privateDirectory();
    ASSERT_TRUE(directory.has_value());
    // Masks out the owner's bits and wants nothing left: mode 0700 passes, 0750 does not.
    EXPECT_EQ(QFileInfo(*directory).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_NE(QDir(*directory).absolutePath(), QDir(QDir::tempPath()).absolutePath());

    // A writer made without a folder uses the process's private one, as the listing of that folder
    // below confirms.
    const shelvara::ExportFileWriter writer;
    const auto first = writer.write(shelvara::ExportFileWriter::csvFileName, "first");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->fileName(), QStringLiteral("Shelvara.csv"));
    const auto second = writer.write(shelvara::ExportFileWriter::csvFileName, BookCsvWriter::header.toUtf8());
    ASSERT_TRUE(second.has_value());
    // The same name gives the same URL, so the second write takes the first file's place.
    EXPECT_EQ(*first, *second);
    QFile file(second->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), BookCsvWriter::header.toUtf8()); // no byte-order mark, no final line feed
    EXPECT_EQ(QDir(*directory).entryList(QDir::Files), QStringList({"Shelvara.csv"}));
}

TEST(ExportFileWriter, FailuresAreCannotConvert) {
    // The parents of this path do not exist, and write must fail rather than create them.
    const shelvara::ExportFileWriter missing(testsupport::makeTempDir() + QStringLiteral("/no/such/folder"));
    const auto result = missing.write(shelvara::ExportFileWriter::csvFileName, "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is(shelvara::LocalExportServiceError::cannotConvertToCsv));

    const QString folder = testsupport::makeTempDir();
    const shelvara::ExportFileWriter writer(folder);
    // The name has to stay within the writer's folder, so one that climbs out with ../ is refused.
    EXPECT_FALSE(writer.write(QStringLiteral("../escape.csv"), "x").has_value());

    // A link of the export's name is not followed: its target keeps its bytes and the message names it.
    const QString target = testsupport::makeTempDir() + QStringLiteral("/target.csv");
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::WriteOnly) && targetFile.write("kept") == 4);
    // Closing flushes the buffered bytes to disk and lets the same object be opened again for
    // reading below.
    targetFile.close();
    const QString link = QDir(folder).filePath(shelvara::ExportFileWriter::csvFileName);
    ASSERT_TRUE(QFile::link(target, link));
    const auto refused = writer.write(shelvara::ExportFileWriter::csvFileName, "x");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is(shelvara::LocalExportServiceError::cannotConvertToCsv));
    EXPECT_TRUE(refused.error().message().contains(link)) << refused.error().message().toStdString();
    // The link itself must survive too, neither removed nor replaced by a regular file.
    EXPECT_EQ(QFile::symLinkTarget(link), target);
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(targetFile.readAll(), "kept");
}

namespace {

// Comparing the count with the size makes a short write a failure. The file is flushed and closed
// when the local object goes out of scope.
void makeFile(const QString& path, const QByteArray& bytes = "export") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
}

// mkdir fails when the path already exists, so two cases that share a name would be noticed here.
void makeFolder(const QString& path) {
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0) << path.toStdString();
}

} // namespace

// A start removes what processes of its user that were cut short left of their export folders, and nothing
// else: a folder a living process holds, anything that is not a real folder of this user, what links point
// to and folders inside stay as they are.
TEST(ExportFileWriter, AStartRemovesOnlyTheExportFoldersThatEndsCutShortLeft) {
    // Stands for the system's temporary folder and is handed to removeLeftovers, so the test
    // leaves the real one alone.
    const QString temporary = testsupport::makeTempDir();
    const QString elsewhere = testsupport::makeTempDir();
    makeFile(elsewhere + QStringLiteral("/kept.pdf"), "kept");
    // Has to stay open until removeLeftovers has run: closing the descriptor would release the
    // lock that marks the folder as in use.
    int held = -1;
    struct Case {
        const char* label;
        const char* name;
        std::function<void(const QString& path)> make;
        // What is gone afterwards (relative to the temporary folder).
        QStringList gone;
        // What stays.
        QStringList kept;
        // Giving a file to another user takes root's rights, so such a case is skipped for other
        // users.
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"an export folder with an export and a temporary file of its writer",
         "shelvara-export-Ab12Cd",
         [](const QString& path) {
             makeFolder(path);
             makeFile(path + QStringLiteral("/Shelvara.pdf"));
             // A hidden name, which the removal has to find as well: a folder cannot be removed
             // while it still has an entry.
             makeFile(path + QStringLiteral("/.shelvara-1x2y.part"));
         },
         {"shelvara-export-Ab12Cd"},
         {}},
        {"an empty export folder",
         "shelvara-export-empty0",
         [](const QString& path) { makeFolder(path); },
         {"shelvara-export-empty0"},
         {}},
        {"an export folder holding a link to a file elsewhere",
         "shelvara-export-link01",
         [&](const QString& path) {
             // The link goes with its folder, but the file it points to must keep its bytes, which
             // is checked at the end of the test.
             makeFolder(path);
             ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/kept.pdf"),
                                     path + QStringLiteral("/Shelvara.pdf")));
         },
         {"shelvara-export-link01"},
         {}},
        {"an export folder holding a folder",
         "shelvara-export-inner0",
         [](const QString& path) {
             // The removal takes the files directly in the export folder but does not go down into
             // inner, so the outer folder stays too, since it is not empty.
             makeFolder(path);
             makeFile(path + QStringLiteral("/Shelvara.csv"));
             makeFolder(path + QStringLiteral("/inner"));
             makeFile(path + QStringLiteral("/inner/file"));
         },
         {"shelvara-export-inner0/Shelvara.csv"},
         {"shelvara-export-inner0/inner/file"}},
        {"the export folder of a living process",
         "shelvara-export-alive0",
         [&](const QString& path) {
             makeFolder(path);
             makeFile(path + QStringLiteral("/Shelvara.pdf"));
             // A flock lock belongs to one opening of the folder, so it also conflicts with a
             // later opening in this same process. That lets the test play the living process by
             // itself.
             held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
         },
         {},
         {"shelvara-export-alive0/Shelvara.pdf"}},
        {"a link named as an export folder, to a folder elsewhere",
         "shelvara-export-tolink",
         [&](const QString& path) { ASSERT_TRUE(QFile::link(elsewhere, path)); },
         {},
         {"shelvara-export-tolink", "shelvara-export-tolink/kept.pdf"}},
        {"a file named as an export folder",
         "shelvara-export-file00",
         [](const QString& path) { makeFile(path); },
         {},
         {"shelvara-export-file00"}},
        {"a folder of another name",
         "shelvara-exports",
         [](const QString& path) {
             // The name has an s where export folders have a hyphen, so a match on shelvara-export
             // alone would wrongly include it.
             makeFolder(path);
             makeFile(path + QStringLiteral("/Shelvara.pdf"));
         },
         {},
         {"shelvara-exports/Shelvara.pdf"}},
        {"the export folder of another user",
         "shelvara-export-other0",
         [](const QString& path) {
             makeFolder(path);
             makeFile(path + QStringLiteral("/Shelvara.pdf"));
             // The file and then the folder get an owner other than root, under whom this case
             // runs. Root could delete them regardless, so they stay only if the owner is looked
             // at.
             ASSERT_EQ(
                 ::chown(QFile::encodeName(path + QStringLiteral("/Shelvara.pdf")).constData(), 65534, 65534),
                 0);
             ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
         },
         {},
         {"shelvara-export-other0/Shelvara.pdf"},
         true},
    };
    const bool root = ::geteuid() == 0;
    // The folders are all made before the single removal, so it also has to tell them apart side
    // by side.
    for (const Case& c : cases)
        if (!c.needsRoot || root)
            c.make(temporary + u'/' + QLatin1String(c.name));

    shelvara::ExportFileWriter::removeLeftovers(temporary);

    for (const Case& c : cases) {
        if (c.needsRoot && !root)
            continue;
        SCOPED_TRACE(c.label);
        // exists() follows a link and is false when the target is missing, so isSymLink() is asked
        // as well: a dangling link still counts as present. The same pair serves the kept paths
        // below.
        for (const QString& path : c.gone)
            EXPECT_FALSE(QFileInfo(temporary + u'/' + path).exists() ||
                         QFileInfo(temporary + u'/' + path).isSymLink())
                << path.toStdString();
        for (const QString& path : c.kept)
            EXPECT_TRUE(QFileInfo(temporary + u'/' + path).exists() ||
                        QFileInfo(temporary + u'/' + path).isSymLink())
                << path.toStdString();
    }
    // Two cases lead here, a link to this file and a link to its folder; neither may cost it its
    // content.
    QFile kept(elsewhere + QStringLiteral("/kept.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    ::close(held);
}

// The process's own export folder is held while it is there, so that no start takes it for a leftover; an
// export written there goes once it has been handed on, the folder with the last of them, and nothing
// elsewhere is removed in their name.
TEST(ExportFileWriter, TheOwnFolderIsHeldAndAnExportGoesOnceHandedOn) {
    const auto directory = shelvara::ExportFileWriter::privateDirectory();
    ASSERT_TRUE(directory.has_value());
    // A separate opening of the folder, as another process would have it, so its lock competes
    // with the one the writer holds.
    const int other = ::open(QFile::encodeName(*directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the attempt fail at once; without it the call would wait for a lock that this
    // very process holds.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);

    const auto written = shelvara::ExportFileWriter().write(shelvara::ExportFileWriter::pdfFileName, "pdf");
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(QFileInfo::exists(written->toLocalFile()));
    // A second export in the same folder, which must keep the folder in place when the first is
    // discarded.
    const auto waiting = shelvara::ExportFileWriter().write(shelvara::ExportFileWriter::csvFileName, "csv");
    ASSERT_TRUE(waiting.has_value());
    // Has the name of the PDF export but lies in another folder, so discard must judge by the
    // location and not by the name.
    const QString elsewhere = testsupport::makeTempDir() + QStringLiteral("/Shelvara.pdf");
    makeFile(elsewhere);
    shelvara::ExportFileWriter::discard(QUrl::fromLocalFile(elsewhere));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    shelvara::ExportFileWriter::discard(*written);
    EXPECT_FALSE(QFileInfo::exists(written->toLocalFile()));
    // Another export still waits there.
    EXPECT_TRUE(QFileInfo::exists(waiting->toLocalFile()));
    // This was the last export, so the folder goes with it.
    shelvara::ExportFileWriter::discard(*waiting);
    EXPECT_FALSE(QFileInfo::exists(*directory) || QFileInfo(*directory).isSymLink());
    // The next export makes a folder again.
    const auto again = shelvara::ExportFileWriter().write(shelvara::ExportFileWriter::pdfFileName, "pdf");
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(QFileInfo::exists(again->toLocalFile()));
    shelvara::ExportFileWriter::discard(*again);
    // The folder is taken from the new file's path, since it need not have the name of the first
    // one.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(again->toLocalFile()).path()));
}
