#include "PersistenceTestSupport.h"

#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/DarwinNotificationCenter.h"
#include "kit/persistence/SessionBus.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreWriterMarks.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelvara;
using namespace persistencetest;
using namespace std::chrono_literals;

namespace {

const QString helper = QStringLiteral(STORE_PROCESS_HELPER);

// Output lines of a running helper, collected as they come.
class HelperProcess {
public:
    explicit HelperProcess(const QStringList& arguments,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                           const QString& program = helper) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(program, arguments);
    }
    // False when the helper ended without printing it.
    bool waitForLine(const QString& line, std::chrono::milliseconds timeout = testsupport::patience) {
        testsupport::waitUntil(
            [&] { return m_lines.contains(line) || m_process.state() == QProcess::NotRunning; }, timeout);
        return m_lines.contains(line);
    }
    // Closes the helper's standard input (a sender leaves the bus then) and waits for it to end; whether it
    // ended well.
    bool end() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished())
            return false;
        if (m_process.exitCode() != 0)
            ADD_FAILURE() << m_process.readAllStandardError().toStdString();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& line : m_lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    void send(const QByteArray& line) { m_process.write(line + '\n'); }
    testsupport::StartedProgram& process() { return m_process; }
    const QStringList& lines() const { return m_lines; }

private:
    testsupport::StartedProgram m_process;
    QStringList m_lines;
};

bool runToEnd(const QStringList& arguments) {
    testsupport::StartedProgram process;
    process.start(helper, arguments);
    if (!process.waitForFinished())
        return false;
    if (process.exitCode() != 0)
        ADD_FAILURE() << process.readAllStandardError().toStdString();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void settle(std::chrono::milliseconds time) {
    testsupport::waitUntil([] { return false; }, time);
}

// A session bus of the test's own that lets every local user connect, as a carelessly set up system may;
// the helpers are pointed at it.
class OpenSessionBus {
public:
    OpenSessionBus() {
        // Other users must reach its socket.
        ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
        const QString config = m_folder.path() + u"/bus.conf"_qs;
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral(
                       "<busconfig><type>session</type><listen>unix:path=%1/bus</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .arg(m_folder.path())
                       .toUtf8());
        file.close();
        m_daemon.start(u"dbus-daemon"_qs,
                       {u"--config-file="_qs + config, u"--nofork"_qs, u"--print-address"_qs});
        if (m_daemon.waitForStarted() && testsupport::waitUntil([&] { return m_daemon.canReadLine(); }))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ::chmod(QFile::encodeName(m_folder.path() + u"/bus"_qs).constData(), 0777);
    }
    bool isRunning() const { return !m_address.isEmpty(); }
    // Stops the daemon where it stands (as Ctrl+Z does), or lets it go on: a stopped bus answers nothing.
    void pause(bool paused) { ::kill(pid_t(m_daemon.processId()), paused ? SIGSTOP : SIGCONT); }
    // The environment of a helper on this bus.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, m_address);
        return environment;
    }

private:
    QTemporaryDir m_folder{QDir::tempPath() + u"/shelvara-bus-XXXXXX"_qs};
    testsupport::StartedProgram m_daemon;
    QString m_address;
};

// Sends a burst of save notices for the group container on the bus, as `user` (empty: this user). The sender
// stays on the bus, so that a listener can check who sent them, until it is ended (null when the notices were
// not sent). With `leave` it leaves the bus as soon as they are sent, mostly before a listener can check it.
std::unique_ptr<HelperProcess> forgeNotices(const OpenSessionBus& bus, int count, const QString& user = {},
                                            bool leave = false) {
    QStringList arguments{u"forge"_qs, QString::number(count), SessionBus::scope()};
    if (leave)
        arguments << u"leave"_qs;
    QString program = helper;
    if (!user.isEmpty()) {
        arguments = QStringList{u"--reuid="_qs + user, u"--regid="_qs + user, u"--clear-groups"_qs, helper} +
                    arguments;
        program = u"setpriv"_qs;
    }
    auto sender = std::make_unique<HelperProcess>(arguments, bus.environment(), program);
    if (leave ? !sender->end() : !sender->waitForLine(u"SENT"_qs)) {
        ADD_FAILURE() << "the notices were not sent: "
                      << sender->process().readAllStandardError().toStdString();
        return nullptr;
    }
    return sender;
}

TEST(CrossProcess, AnExtensionSaveIsAnnouncedOnceInTheAppAndTheAppPostsNoSystemNotice) {
    if (!SessionBus::shared().isAvailable())
        GTEST_SKIP() << "needs a session bus (run inside dbus-run-session)";
    useFreshGroupContainer();
    // This process listens for both save names, as a third program of the group would.
    auto listener = std::make_shared<int>(0);
    std::mutex mutex;
    QStringList heard;
    for (const QString& name :
         {u"com.quandrel.shelvara.app-did-save"_qs, u"com.quandrel.shelvara.extension-did-save"_qs})
        DarwinNotificationCenter::shared().addObserver(listener, DarwinNotification::Name(name),
                                                       [&](const DarwinNotification& notification) {
                                                           std::lock_guard lock(mutex);
                                                           heard << notification.name.rawValue();
                                                       });
    DarwinNotificationCenter::shared().isObserver(listener.get());

    HelperProcess app({u"app"_qs});
    ASSERT_TRUE(app.waitForLine(u"READY"_qs)) << app.lines().join(u"\n"_qs).toStdString();
    settle(400ms);
    ASSERT_EQ(app.count(u"POST"_qs), 0);

    HelperProcess extension({u"extension-save"_qs, u"E1"_qs});
    ASSERT_TRUE(extension.waitForLine(u"SENT"_qs))
        << extension.process().readAllStandardError().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.count(u"POST"_qs) >= 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return !heard.isEmpty();
    }));
    settle(1500ms); // time for a second announcement, if the save's two notices were each announced
    EXPECT_EQ(app.count(u"POST"_qs), 1);
    EXPECT_EQ(app.count(u"POST main"_qs), 1);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(heard, QStringList{u"com.quandrel.shelvara.extension-did-save"_qs});
    }
    EXPECT_TRUE(extension.end());

    // The app's own save: announced in the app, and no system-wide name at all.
    app.send("save A1");
    ASSERT_TRUE(app.waitForLine(u"SAVED 1"_qs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.count(u"POST"_qs) >= 2; }));
    settle(800ms); // time for a system-wide notice, if one were posted
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(heard.size(), 1);
    }
    EXPECT_EQ(app.count(u"POST"_qs), 2);
    app.send("quit");
    EXPECT_TRUE(app.process().waitForFinished());
    DarwinNotificationCenter::shared().removeObserver(listener.get());
}

TEST(CrossProcess, BurstsOfNoticesRefreshOnceWhenTheStoreChangedAndOtherUsersAreNotHeard) {
    const QString folder = useFreshGroupContainer();
    OpenSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    HelperProcess app({u"app"_qs}, bus.environment());
    ASSERT_TRUE(app.waitForLine(u"READY"_qs)) << app.lines().join(u"\n"_qs).toStdString();
    settle(300ms);

    // Nothing changed: a burst of notices refreshes nothing. The app has taken in all of them before the next
    // step, and looked whether the store changed (a moment after the last).
    {
        const auto burst = forgeNotices(bus, 1000);
        ASSERT_TRUE(burst);
        ASSERT_TRUE(app.waitForLine(u"HEARD 1000"_qs));
        settle(600ms);
        EXPECT_EQ(app.count(u"REFRESH"_qs), 0);
        EXPECT_EQ(app.count(u"POST"_qs), 0);
        EXPECT_TRUE(burst->end());
    }

    // A write that leaves no history, so that only a notice can make the app look.
    {
        auto connection = platform::SqliteConnection::open(folder + u"/library.sqlite"_qs);
        ASSERT_TRUE(connection);
        ASSERT_TRUE((*connection)->exec("INSERT INTO Z_METADATA (key, value) VALUES ('probe', '1')"));
    }
    settle(300ms);
    EXPECT_EQ(app.count(u"REFRESH"_qs), 0);

    // Notices from a program of another user are not heard, whatever they claim, nor when the program
    // leaves the bus before it can be checked (rounds of small bursts, each from a new sender that is
    // mostly gone by the time its first notice is looked at).
    if (::geteuid() == 0) {
        const auto burst = forgeNotices(bus, 1000, u"65534"_qs);
        ASSERT_TRUE(burst);
        for (int round = 0; round < 20; ++round)
            ASSERT_TRUE(forgeNotices(bus, 5, u"65534"_qs, true));
        settle(600ms);
        EXPECT_EQ(app.count(u"REFRESH"_qs), 0);
        EXPECT_TRUE(burst->end());
    }

    // The user's own burst: one refresh for the change, then none.
    {
        const auto burst = forgeNotices(bus, 1000);
        ASSERT_TRUE(burst);
        ASSERT_TRUE(testsupport::waitUntil([&] { return app.count(u"REFRESH"_qs) >= 1; }));
        settle(600ms);
        EXPECT_EQ(app.count(u"REFRESH"_qs), 1);
        EXPECT_TRUE(burst->end());
    }
    {
        const auto burst = forgeNotices(bus, 1000);
        ASSERT_TRUE(burst);
        settle(600ms);
        EXPECT_EQ(app.count(u"REFRESH"_qs), 1);
        EXPECT_TRUE(burst->end());
    }
    app.send("quit");
    EXPECT_TRUE(app.process().waitForFinished());
}

// A session bus whose daemon does not answer (stopped by Ctrl+Z, or hung) holds no program up: each says once
// that the bus did not answer and goes on without it. An extension's save is stored and the extension ends;
// the application announces its own save (on its main thread, which also asks the widgets to reload through
// the bus) and ends when asked.
TEST(CrossProcess, ABusThatDoesNotAnswerHoldsNoProgramUp) {
    useFreshGroupContainer();
    OpenSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    bus.pause(true);
    HelperProcess app({u"app"_qs}, bus.environment());
    ASSERT_TRUE(app.waitForLine(u"READY"_qs)) << app.lines().join(u"\n"_qs).toStdString();

    HelperProcess extension({u"extension-save"_qs, u"E1"_qs}, bus.environment());
    ASSERT_TRUE(extension.waitForLine(u"SENT"_qs))
        << extension.process().readAllStandardError().toStdString();
    EXPECT_TRUE(extension.end());
    app.send("save A1");
    ASSERT_TRUE(app.waitForLine(u"SAVED 1"_qs));
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.count(u"POST main"_qs) >= 1; }));
    app.send("quit");
    ASSERT_TRUE(app.process().waitForFinished()) << app.lines().join(u"\n"_qs).toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
    for (HelperProcess* program : {&extension, &app}) {
        const QByteArray said = program->process().readAllStandardError();
        EXPECT_EQ(said.count("The D-Bus session bus did not answer"), 1) << said.toStdString();
    }
    bus.pause(false);
}

TEST(CrossProcess, WorkForTheMainQueueOfAnEndingProgramIsDropped) {
    // A store queue still finishing while its program ends may post to the main queue after the
    // application object is gone: the program ends normally instead of aborting.
    testsupport::StartedProgram program;
    program.start(helper, {u"late-main-work"_qs});
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

TEST(CrossProcess, AProgramEndsOnlyOnceAStoreNoticeBeingHandledLetsGoOfWhatItHolds) {
    // A handler of the store's change notice holds the repositories it serves while it runs; the program
    // ends meanwhile. They are let go (on the notice's thread) before the application object is gone, not
    // while the program destroys it and its static objects.
    useFreshGroupContainer();
    testsupport::StartedProgram program;
    program.start(helper, {u"end-in-notice"_qs});
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // (The helper's store service also reports each refresh of its context.)
    EXPECT_EQ(program.readAllStandardOutput().replace("REFRESH\n", ""), "RELEASED\nENDED\n");
}

TEST(CrossProcess, TwoProgramsWritingAtOnceLoseNothing) {
    useFreshGroupContainer();
    testsupport::StartedProgram first;
    testsupport::StartedProgram second;
    first.start(helper, {u"write"_qs, u"A"_qs, u"60"_qs});
    second.start(helper, {u"write"_qs, u"B"_qs, u"60"_qs});
    ASSERT_TRUE(first.waitForFinished());
    ASSERT_TRUE(second.waitForFinished());
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    Library reader = Library::openCurrent();
    auto books = await<QList<Book>>([&](auto done) { reader.books->fetch(BookListRequest(), done); });
    ASSERT_TRUE(books);
    EXPECT_EQ(books->size(), 120);
}

// A CSV file of 1,000 books (several batches) by 40 authors, each in two of 12 categories, written as the
// import reads them: every row's authors and categories come with new identifiers.
constexpr int importedBooks = 1000;
QString booksToImport() {
    const QString file = testsupport::makeTempDir() + u"/books.csv"_qs;
    QFile csv(file);
    EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("Title,Author,ISBN13,Subjects\n");
    for (int i = 0; i < importedBooks; ++i)
        csv.write(QStringLiteral("Book %1,Author%2 Surname%2,978%3,\"Genre %4;Genre %5\"\n")
                      .arg(i)
                      .arg(i % 40)
                      .arg(i, 10, 10, QLatin1Char('0'))
                      .arg(i % 12)
                      .arg((i + 5) % 12)
                      .toUtf8());
    return file;
}

// The rows of a table of the library, and the rows with values of their own in the columns (SQL), counted
// in the file itself, not through a read that folds duplicates.
std::pair<qint64, qint64> rowsAndDistinct(const QString& folder, const QByteArray& table,
                                          const QByteArray& columns) {
    auto connection = platform::SqliteConnection::openReadOnly(folder + u"/library.sqlite"_qs);
    if (!connection)
        return {-1, -1};
    auto statement = (*connection)
                         ->prepare("SELECT count(*), (SELECT count(*) FROM (SELECT DISTINCT " + columns +
                                   " FROM \"" + table + "\")) FROM \"" + table + "\"");
    if (!statement || !statement->step().value_or(false))
        return {-1, -1};
    return {statement->int64(0), statement->int64(1)};
}

TEST(CrossProcess, TwoImportsOfOneFileAtOnceStoreEachBookAuthorAndCategoryOnce) {
    const QString folder = useFreshGroupContainer();
    constexpr int bookCount = importedBooks;
    const QString file = booksToImport();
    HelperProcess first({u"import"_qs, file});
    HelperProcess second({u"import"_qs, file});
    ASSERT_TRUE(first.process().waitForFinished());
    ASSERT_TRUE(second.process().waitForFinished());
    EXPECT_EQ(first.process().exitCode(), 0) << first.process().readAllStandardError().toStdString();
    EXPECT_EQ(second.process().exitCode(), 0) << second.process().readAllStandardError().toStdString();
    EXPECT_EQ(first.count(u"IMPORTED 1000 0"_qs), 1) << first.lines().join(u' ').toStdString();
    EXPECT_EQ(second.count(u"IMPORTED 1000 0"_qs), 1) << second.lines().join(u' ').toStdString();

    // Counted in the file itself, not through a read that folds duplicates.
    auto connection = platform::SqliteConnection::open(folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    for (const auto& [table, expected] :
         {std::pair{"CDBook", bookCount}, std::pair{"CDWriter", 40}, std::pair{"CDCategory", 12}}) {
        auto statement = (*connection)->prepare(QByteArray("SELECT count(*) FROM \"") + table + "\"");
        ASSERT_TRUE(statement && *statement->step());
        EXPECT_EQ(statement->int64(0), expected) << table;
    }
}

// Two imports of one file while another program holds the write lock for longer than the store's wait, then
// lets it go: a batch that could not have the lock stores nothing, its books counted as failed with the
// store's reason, never as imported; every book, writer and category is stored once. An import afterwards
// stores the books missing, once.
TEST(CrossProcess, ImportsHeldUpPastTheStoresWaitStoreEachBookOnceAndCountTheRestAsFailed) {
    const QString folder = useFreshGroupContainer();
    const QString file = booksToImport();
    ASSERT_TRUE(runToEnd({u"write"_qs, u"X"_qs, u"0"_qs})); // the library, empty
    auto holder = platform::SqliteConnection::open(folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(holder);
    auto held = platform::SqliteTransaction::begin(**holder, platform::SqliteTransaction::Kind::write);
    ASSERT_TRUE(held);
    constexpr auto wait = 1000ms;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SHELVARA_STORE_WAIT_MS"_qs, QString::number(wait.count()));
    HelperProcess first({u"import"_qs, file}, environment);
    HelperProcess second({u"import"_qs, file}, environment);
    ASSERT_TRUE(first.waitForLine(u"STORING"_qs));
    ASSERT_TRUE(second.waitForLine(u"STORING"_qs));
    // The other program's write lasts three of the store's waits: the imports' first batches wait for the
    // lock and give up before it ends.
    settle(3 * wait);
    held->rollback();
    ASSERT_TRUE(first.process().waitForFinished());
    ASSERT_TRUE(second.process().waitForFinished());

    qint64 failed = 0;
    qint64 mostImported = 0;
    for (HelperProcess* import : {&first, &second}) {
        const QString said = import->lines().join(u" | "_qs);
        SCOPED_TRACE(said.toStdString());
        EXPECT_EQ(import->process().exitCode(), 0) << import->process().readAllStandardError().toStdString();
        ASSERT_EQ(import->count(u"IMPORTED "_qs), 1);
        const QStringList counts = import->lines().filter(u"IMPORTED "_qs).front().split(u' ');
        const qint64 imported = counts.value(1).toLongLong();
        const qint64 notImported = counts.value(2).toLongLong();
        EXPECT_EQ(imported + notImported, importedBooks);
        // Whole batches (the last one is the rest), for the one reason.
        constexpr qsizetype batch = CoreDataBookRepository::insertBatchSize;
        EXPECT_TRUE(notImported % batch == 0 || notImported % batch == importedBooks % batch) << notImported;
        const QStringList notes = import->lines().filter(u"NOTE "_qs);
        if (notImported > 0)
            EXPECT_EQ(notes, QStringList{u"NOTE %1 of the books were not imported: %2."_qs.arg(notImported)
                                             .arg(platform::SqliteConnection::busyMessage())});
        else
            EXPECT_TRUE(notes.isEmpty());
        failed += notImported;
        mostImported = std::max(mostImported, imported);
    }
    EXPECT_GT(failed, 0);
    const auto [books, distinctBooks] = rowsAndDistinct(folder, "CDBook", "id");
    EXPECT_EQ(books, distinctBooks);
    EXPECT_GE(books, mostImported);
    EXPECT_LE(books, importedBooks);
    for (const auto& [table, columns] : {std::pair<QByteArray, QByteArray>{"CDWriter", "name, surname"},
                                         std::pair<QByteArray, QByteArray>{"CDCategory", "name"}}) {
        const auto [rows, distinct] = rowsAndDistinct(folder, table, columns);
        EXPECT_EQ(rows, distinct) << table.constData();
    }

    HelperProcess again({u"import"_qs, file});
    ASSERT_TRUE(again.process().waitForFinished());
    EXPECT_EQ(again.count(u"IMPORTED 1000 0"_qs), 1) << again.lines().join(u' ').toStdString();
    for (const auto& [table, columns, expected] :
         {std::tuple<QByteArray, QByteArray, qint64>{"CDBook", "id", importedBooks},
          std::tuple<QByteArray, QByteArray, qint64>{"CDWriter", "name, surname", 40},
          std::tuple<QByteArray, QByteArray, qint64>{"CDCategory", "name", 12}})
        EXPECT_EQ(rowsAndDistinct(folder, table, columns), std::make_pair(expected, expected))
            << table.constData();
}

TEST(CrossProcess, KillingABulkInsertLeavesWholeBooksOnly) {
    const QString folder = useFreshGroupContainer();
    constexpr qsizetype batch = CoreDataBookRepository::insertBatchSize;
    // Long enough that the helper is still writing when a few batches are stored.
    constexpr qsizetype total = 24 * batch;
    HelperProcess bulk({u"bulk"_qs, QString::number(total)});
    ASSERT_TRUE(bulk.waitForLine(u"STARTED"_qs));
    // Kill it once a few batches are stored, while it is still writing.
    const QString path = folder + u"/library.sqlite"_qs;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto connection = platform::SqliteConnection::open(path);
        if (!connection)
            return false;
        auto statement = (*connection)->prepare("SELECT count(*) FROM \"CDBook\"");
        if (!statement || !*statement->step())
            return false;
        return statement->int64(0) >= 2 * batch;
    }));
    ::kill(qint64(bulk.process().processId()), SIGKILL);
    bulk.process().waitForFinished();

    auto connection = platform::SqliteConnection::open(path);
    ASSERT_TRUE(connection);
    auto check = (*connection)->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check && *check->step());
    EXPECT_EQ(check->text(0), u"ok"_qs);
    Library reader = Library::openCurrent();
    reader.onStore([&](platform::ManagedObjectContext& context) {
        auto rows = *context.fetch(CDBook::fetchRequest());
        EXPECT_GE(qsizetype(rows.size()), 2 * batch);
        EXPECT_LT(qsizetype(rows.size()), total) << "the helper was killed too late to test anything";
        EXPECT_EQ(qsizetype(rows.size()) % batch, 0); // saved in whole batches
        for (const auto& object : rows) {
            const auto book = std::static_pointer_cast<CDBook>(object);
            EXPECT_EQ(book->authors().size(), 2u) << book->id().toStdString();
            EXPECT_EQ(book->tagList().size(), 1u) << book->id().toStdString();
            ASSERT_TRUE(book->series()) << book->id().toStdString();
            EXPECT_TRUE(book->title().has_value());
        }
    });
}

// A program that writes the library is known to have it open until it lets it go: one that ends leaves no
// mark of it, one that is killed leaves its mark, which any program sees afterwards (and which stays until
// it is removed); a program that only reads holds none.
TEST(CrossProcess, AWriterKilledWithTheLibraryOpenLeavesItsMark) {
    const QString folder = useFreshGroupContainer();
    const QString path = folder + u"/library.sqlite"_qs;
    const auto marks = [&] { return QDir(path + u"-writers"_qs).entryList(QDir::Files).size(); };
    ASSERT_TRUE(runToEnd({u"write"_qs, u"B"_qs, u"3"_qs}));
    EXPECT_EQ(marks(), 0);
    {
        HelperProcess app({u"app"_qs});
        app.send("save K1");
        ASSERT_TRUE(app.waitForLine(u"SAVED 1"_qs));
        EXPECT_EQ(marks(), 1);
        EXPECT_FALSE(platform::StoreWriterMarks::survey(path).uncleanEnd()); // it is alive
        app.send("quit");
        ASSERT_TRUE(app.process().waitForFinished());
    }
    EXPECT_EQ(marks(), 0);
    {
        HelperProcess app({u"app"_qs});
        app.send("save K2");
        ASSERT_TRUE(app.waitForLine(u"SAVED 1"_qs));
        ::kill(qint64(app.process().processId()), SIGKILL);
        app.process().waitForFinished();
    }
    const QStringList left = platform::StoreWriterMarks::survey(path).abandoned;
    EXPECT_EQ(left.size(), 1);
    auto reader = std::make_shared<DataPersistorService>(DataPersistorService::Access::readOnly);
    ASSERT_TRUE(reader->openStore());
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(platform::StoreWriterMarks::survey(path).abandoned, left);
    platform::StoreWriterMarks::remove(left);
    EXPECT_FALSE(platform::StoreWriterMarks::survey(path).uncleanEnd());
}

} // namespace
