// The real program saving a book's details, driven from inside by the test plugin (tests/driver) as a user
// does, on a library that the program imported from the real Goodreads export: an edit that leaves the book's
// read status (its comment, a quote, a loan, a move to the wishlist, its tags, the page reached of a book
// being read) is stored and leaves its reading dates as they were, absent ones absent, on a read book and on
// a book being read; a status chosen in the details, or reached by the page typed, fills the dates it
// implies. No other book's dates change.

#include "app/shell/ShellTestSupport.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreCheckRecord.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace shelvara;
using shelltest::drivenEnvironment;
using shelltest::keepOffline;
using shelltest::storeOf;

namespace {

// Books of the export, by their Goodreads ids (a book link finds a book by it).
// "In Cold Blood": read, without reading dates.
const QString readBook = QStringLiteral("168642");
// "Mister B. Gone": read without reading dates in the export, on the currently-reading shelf in the variant
// of it that the library is imported from.
const QString readingBook = QStringLiteral("1011632");
// "The Croning": to read.
const QString toReadBook = QStringLiteral("13279700");

const QString tagName = QStringLiteral("Favourites");
const QString contactName = QStringLiteral("Anna Lind");

// The export with "Mister B. Gone" put on the currently-reading shelf; empty when the export cannot be read.
QByteArray exportWithABookBeingRead() {
    QFile file(QStringLiteral(SHELVARA_GOODREADS_SAMPLE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray& line : lines)
        if (line.startsWith(QByteArray(readingBook.toUtf8() + ",Mister B. Gone,")))
            line.replace(",,,read,", ",,,currently-reading,");
    return lines.join('\n');
}

// Preferences that keep the program off the network and past its first start, and the record that the
// store's whole-file check has passed (so that none runs while the test drives the program).
QString preparedConfig(const QString& root, const QString& store) {
    const QString config = root + QStringLiteral("/config");
    QDir().mkpath(config);
    platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
    keepOffline(preferences);
    preferences.set(Preferences::isFirstLaunchKey, false);
    platform::StoreCheckRecord::notePassed(preferences, QFileInfo(store).absoluteFilePath());
    return config;
}

// The program on the library in `folder`, opened on the link (when given) and taken through the steps.
class ProgramRun {
public:
    ProgramRun(const QString& folder, const QStringList& steps, const QString& link = {}) {
        const QString root = testsupport::makeTempDir();
        const QString runtime = root + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment =
            drivenEnvironment(folder, preparedConfig(root, storeOf(folder)), steps);
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("SHELVARA_STORE_CHECK_IDLE_MS"), QStringLiteral("3600000"));
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out.append(m_process.readAllStandardOutput()); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err.append(m_process.readAllStandardError()); });
        m_process.start(QStringLiteral(SHELVARA_PROGRAM), link.isEmpty() ? QStringList() : QStringList{link});
    }

    // Waits until the condition holds, or the driver cannot take a step, or the program has ended.
    bool waitUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil(
                   [&] {
                       return condition() || m_out.contains("step failed") ||
                              m_process.state() == QProcess::NotRunning;
                   },
                   shelltest::programBound) &&
               condition();
    }
    bool endedWell() {
        if (!waitUntil([this] { return m_process.state() == QProcess::NotRunning; }))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    std::string describe() const {
        return QStringLiteral("out: %1\nerr: %2")
            .arg(QString::fromUtf8(m_out), QString::fromUtf8(m_err).right(3000))
            .toStdString();
    }

private:
    testsupport::StartedProgram m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// A book's read status, reading dates and last write, as the store holds them.
struct StoredDates {
    QString status;
    std::optional<qint64> start;
    std::optional<qint64> end;
    qint64 updatedAt = 0;
};

std::optional<qint64> number(const platform::SqliteStatement& statement, int column) {
    return statement.isNull(column) ? std::nullopt : std::optional(statement.int64(column));
}

std::optional<StoredDates> storedDates(const QString& folder, const QString& goodreadsId) {
    auto connection = platform::SqliteConnection::openReadOnly(storeOf(folder));
    if (!connection)
        return std::nullopt;
    auto statement = (*connection)
                         ->prepare("SELECT readStatus, startReadingDate, endReadingDate, updatedAt FROM "
                                   "CDBook WHERE goodreadsId = ?");
    if (!statement)
        return std::nullopt;
    statement->bind(1, goodreadsId);
    if (!statement->step().value_or(false))
        return std::nullopt;
    return StoredDates{statement->text(0), number(*statement, 1), number(*statement, 2), statement->int64(3)};
}

// The reading dates of every book but one, in the order of their ids; and how many books have no start.
QStringList otherBooksDates(const QString& folder, const QString& goodreadsId) {
    QStringList rows;
    auto connection = platform::SqliteConnection::openReadOnly(storeOf(folder));
    if (!connection)
        return {QStringLiteral("unreadable")};
    auto statement = (*connection)
                         ->prepare("SELECT id, readStatus, startReadingDate, endReadingDate FROM CDBook "
                                   "WHERE goodreadsId IS NOT ? ORDER BY id");
    statement->bind(1, goodreadsId);
    while (statement->step().value_or(false))
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(statement->text(0), statement->text(1), statement->text(2), statement->text(3));
    return rows;
}

qint64 booksWithoutAStart(const QString& folder) {
    auto connection = platform::SqliteConnection::openReadOnly(storeOf(folder));
    if (!connection)
        return -1;
    auto statement = (*connection)->prepare("SELECT count(*) FROM CDBook WHERE startReadingDate IS NULL");
    return statement && statement->step().value_or(false) ? statement->int64(0) : -1;
}

// The pages reached that the book's reading records hold, in the order of their days.
QList<double> pagesReached(const QString& folder, const QString& goodreadsId) {
    QList<double> pages;
    auto connection = platform::SqliteConnection::openReadOnly(storeOf(folder));
    if (!connection)
        return pages;
    auto statement = (*connection)
                         ->prepare("SELECT endReadPages FROM CDProgress WHERE bookId = "
                                   "(SELECT id FROM CDBook WHERE goodreadsId = ?) ORDER BY date");
    statement->bind(1, goodreadsId);
    while (statement->step().value_or(false))
        pages << statement->real(0);
    return pages;
}

// The book as the program's repository reads it, once the program has ended.
std::optional<Book> storedBook(const QString& folder, const QString& goodreadsId) {
    const QByteArray previous = qgetenv("SHELVARA_GROUP_CONTAINER");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    std::optional<Book> found;
    {
        auto library = persistencetest::Library::openCurrent();
        const auto books = persistencetest::await<QList<Book>>([&](auto done) {
            library.books->fetch(BookListRequest(BookListRequest::Books::withGoodreadsIds({goodreadsId})),
                                 done);
        });
        if (books && !books->isEmpty())
            found = books->first();
        EXPECT_TRUE(testsupport::settle());
    }
    qputenv("SHELVARA_GROUP_CONTAINER", previous);
    return found;
}

// The library the program imported from the export with a book being read, to which a tag carried by the
// read book and the book being read, and a contact to lend books to, were added. Made once; each case works
// on a copy of its store.
QString importedLibrary() {
    const QString root = testsupport::makeTempDir();
    const QString csv = root + QStringLiteral("/goodreads_library_export.csv");
    const QByteArray bytes = exportWithABookBeingRead();
    if (bytes.isEmpty()) {
        ADD_FAILURE() << "cannot read " << SHELVARA_GOODREADS_SAMPLE;
        return {};
    }
    QFile file(csv);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const QString folder = root + QStringLiteral("/library");
    QDir().mkpath(folder);
    {
        ProgramRun run(
            folder, {QStringLiteral("click:Settings"), QStringLiteral("click:Import"),
                     QStringLiteral("click:File: Choose a CSV file"), QStringLiteral("file:") + csv,
                     QStringLiteral("see:File: ") + QFileInfo(csv).fileName(), QStringLiteral("click:Import"),
                     QStringLiteral("see:Import Finished"), QStringLiteral("keys:Ctrl+Q")});
        EXPECT_TRUE(run.endedWell()) << run.describe();
    }
    const QByteArray previous = qgetenv("SHELVARA_GROUP_CONTAINER");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    {
        auto library = persistencetest::Library::openCurrent();
        const Tag tag(QStringLiteral("T-favourites"), tagName, 0);
        EXPECT_TRUE(persistencetest::await<bool>([&](auto done) { library.tags->insert(tag, done); }));
        EXPECT_TRUE(persistencetest::await<bool>([&](auto done) {
            library.contacts->insert(
                Contact(QStringLiteral("C-anna"), QStringLiteral("Anna"), QStringLiteral("Lind"), 0), done);
        }));
        const auto tagged = persistencetest::await<LocalBookRepository::ChangedBooks>([&](auto done) {
            library.books->modify(
                BookListRequest(BookListRequest::Books::withGoodreadsIds({readBook, readingBook})),
                [tag](Book& book) -> platform::Result<bool> {
                    book.tagList.append(tag);
                    return true;
                },
                done);
        });
        EXPECT_TRUE(tagged && tagged->written == 2);
        EXPECT_TRUE(testsupport::settle());
    }
    qputenv("SHELVARA_GROUP_CONTAINER", previous);
    return folder;
}

const QString& library() {
    static const QString made = importedLibrary();
    return made;
}

QString copyOfLibrary() {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/library");
    QDir().mkpath(folder);
    EXPECT_TRUE(QFile::copy(storeOf(library()), storeOf(folder)));
    return folder;
}

// One edit made in a book's details and saved: the steps from the details as opened to the last one before
// Save, and what the stored book and its reading records show of it.
struct Edit {
    const char* label;
    QStringList steps;
    std::function<bool(const Book&, const QList<double>& pages)> stored;
    // Made only on a book being read (on another it changes the status).
    bool whileReading = false;
};

// The page typed into the reading progress panel, opened first.
QStringList pageTyped(int page) {
    return {QStringLiteral("click:Reading progress"), QStringLiteral("focus:pagesTextField"),
            QStringLiteral("type:") + QString::number(page)};
}

const QString quote = QStringLiteral("Imagination, of course, can open any door.");

const Edit edits[] = {
    {"a comment",
     {QStringLiteral("type:Write what you think of the book…=Read it in one night")},
     [](const Book& book, auto) { return book.personalComment == QStringLiteral("Read it in one night"); }},
    {"a quote added",
     {QStringLiteral("click:Add"), QStringLiteral("type:") + quote, QStringLiteral("click:Save"),
      QStringLiteral("see:") + quote},
     [](const Book& book, auto) { return book.quoteList == QList<QString>{quote}; }},
    {"a loan",
     {QStringLiteral("tip:Lend the Book"), QStringLiteral("click:") + contactName,
      QStringLiteral("see:") + contactName},
     [](const Book& book, auto) { return book.loaned && book.loaned->id() == QStringLiteral("C-anna"); }},
    {"a move to the wishlist",
     {QStringLiteral("tip:Wishlist")},
     [](const Book& book, auto) { return book.state == BookState::wishlist; }},
    {"its tag taken off",
     // The chip opens the picker, whose list (the sidebar shows the same tag) is taken by its keys.
     {QStringLiteral("click:") + tagName, QStringLiteral("focus:tableView"), QStringLiteral("keys:Down"),
      QStringLiteral("keys:Return"), QStringLiteral("click:Save")},
     [](const Book& book, auto) { return book.tagList.isEmpty(); }},
    {"a page reached", pageTyped(40),
     [](const Book&, const QList<double>& pages) { return pages == QList<double>{40}; }, true},
};

// Opens the book's details by its link, takes the steps, saves, and once the store holds the save ends the
// program; answers the book as then stored.
std::optional<Book> editAndSave(const QString& folder, const QString& goodreadsId, const QStringList& steps) {
    const auto before = storedDates(folder, goodreadsId);
    if (!before) {
        ADD_FAILURE() << "the book " << goodreadsId.toStdString() << " is not in the library";
        return std::nullopt;
    }
    const QString saved = testsupport::makeTempDir() + QStringLiteral("/saved");
    QStringList all = {QStringLiteral("see:Reading progress")};
    all << steps << QStringLiteral("key:Ctrl+S") << QStringLiteral("wait:") + saved
        << QStringLiteral("keys:Ctrl+Q");
    ProgramRun run(folder, all, QStringLiteral("shelvara://book?id=") + goodreadsId);
    // The book written, or only its reading record.
    const QList<double> pages = pagesReached(folder, goodreadsId);
    const bool stored = run.waitUntil([&] {
        const auto now = storedDates(folder, goodreadsId);
        return now && (now->updatedAt != before->updatedAt || pagesReached(folder, goodreadsId) != pages);
    });
    EXPECT_TRUE(stored) << "the save did not reach the store\n" << run.describe();
    QFile mark(saved);
    EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();
    EXPECT_TRUE(run.endedWell()) << run.describe();
    if (!stored)
        return std::nullopt;
    return storedBook(folder, goodreadsId);
}

// The book stored with the status and without reading dates, as the library was made.
void expectUndated(const QString& folder, const QString& goodreadsId, ReadStatus status) {
    const auto stored = storedDates(folder, goodreadsId);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->status, rawValue(status));
    ASSERT_FALSE(stored->start);
    ASSERT_FALSE(stored->end);
}

} // namespace

// Each edit that leaves the read status, on the read book without reading dates and on the book being read
// without a start: the edit is stored, the status and both dates stay as they were (absent), and every other
// book keeps its dates.
TEST(ProgramReadingDates, AnEditThatLeavesTheReadStatusKeepsTheReadingDatesAsStored) {
    ASSERT_FALSE(library().isEmpty());
    struct Shelved {
        const char* label;
        QString id;
        ReadStatus status;
    };
    for (const Shelved& book : {Shelved{"a read book", readBook, ReadStatus::read},
                                Shelved{"a book being read", readingBook, ReadStatus::reading}}) {
        for (const Edit& edit : edits) {
            if (edit.whileReading && book.status != ReadStatus::reading)
                continue;
            SCOPED_TRACE(std::string(edit.label) + " on " + book.label);
            const QString folder = copyOfLibrary();
            ASSERT_NO_FATAL_FAILURE(expectUndated(folder, book.id, book.status));
            const QStringList others = otherBooksDates(folder, book.id);
            const qint64 withoutAStart = booksWithoutAStart(folder);

            const auto after = editAndSave(folder, book.id, edit.steps);
            ASSERT_TRUE(after);
            EXPECT_TRUE(edit.stored(*after, pagesReached(folder, book.id)));
            EXPECT_EQ(after->readStatus, book.status);
            EXPECT_EQ(after->startReadingDate, std::nullopt);
            EXPECT_EQ(after->endReadingDate, std::nullopt);
            EXPECT_EQ(booksWithoutAStart(folder), withoutAStart);
            EXPECT_EQ(otherBooksDates(folder, book.id), others);
        }
    }
}

// A status put on a book to read without reading dates, chosen in the details or reached by the page typed,
// fills the dates the new status implies with the moment of the save.
TEST(ProgramReadingDates, AStatusPutOnABookFillsTheDatesItImplies) {
    ASSERT_FALSE(library().isEmpty());
    struct Move {
        const char* label;
        QStringList steps;
        ReadStatus status;
        bool end;
    };
    // "The Croning" has 245 pages.
    const Move moves[] = {
        {"read chosen",
         {QStringLiteral("click:Reading progress"), QStringLiteral("click:Read")},
         ReadStatus::read,
         true},
        {"the last page typed", pageTyped(245), ReadStatus::read, true},
        {"a page typed", pageTyped(120), ReadStatus::reading, false},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.label);
        const QString folder = copyOfLibrary();
        ASSERT_NO_FATAL_FAILURE(expectUndated(folder, toReadBook, ReadStatus::toRead));
        const QStringList others = otherBooksDates(folder, toReadBook);
        const QDateTime started = platform::Clock::now().addSecs(-1);

        const auto after = editAndSave(folder, toReadBook, move.steps);
        ASSERT_TRUE(after);
        const QDateTime ended = platform::Clock::now().addSecs(1);
        const auto now = [&](const std::optional<QDateTime>& date) {
            return date && *date >= started && *date <= ended;
        };
        EXPECT_EQ(after->readStatus, move.status);
        EXPECT_TRUE(now(after->startReadingDate));
        if (move.end)
            EXPECT_TRUE(now(after->endReadingDate));
        else
            EXPECT_EQ(after->endReadingDate, std::nullopt);
        EXPECT_EQ(otherBooksDates(folder, toReadBook), others);
    }
}
