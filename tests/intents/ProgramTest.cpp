/*
 * Runs the built program as a separate process and checks its exit status, the JSON on standard
 * output, the text on standard error and the state of the library afterwards. A request that
 * cannot be read ends with 2, one that was read but could not be carried out with 0 and a failure
 * code in the answer, and a library that is unusable or busy with 1. Simple tests let the program
 * inherit this process's environment; those about damage, permissions and folders start it with a
 * group container and configuration folder of their own. Digests or snapshots taken before a run
 * show that a refused request wrote nothing.
 */
#include "IntentsTestSupport.h"

#include "kit/persistence/PersistenceTestSupport.h"
#include "kit/persistence/SessionBus.h"
#include "kit/persistence/WidgetCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreCheckRecord.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelvara;
using namespace intentstest;

namespace {

// A library of two books for the program to work on.
IntentsLibrary twoBooks() {
    // Dune has an ISBN-13, by which a request can name it, and 412 pages, against which page
    // numbers are judged. Emma has only its identifier and title, so a change of one book can be
    // told from the other.
    IntentsLibrary library;
    Book dune = libraryBook(u"B1"_qs, u"Dune"_qs);
    dune.isbn13 = u"9780441013593"_qs;
    dune.pageCount = 412;
    library.insert(dune);
    library.insert(libraryBook(u"B2"_qs, u"Emma"_qs));
    return library;
}

// The signals of this library on one bus path that another process sent, as the bus carried them (the
// program ends right after sending: a listener that checks its sender may no longer be able to, and rightly
// ignores them). This test process sends some too (its own book repository follows the program's save), at
// a moment of its own choosing, so only what the program sent is counted. Signals arrive on the main event
// loop.
class ProgramSignals : public QObject {
    Q_OBJECT
public:
    // An empty service name subscribes to the signal from whichever sender, and the slot sorts
    // them out. The connection goes by the slot's name as text, so the slot needs Q_OBJECT, and
    // the moc output is included further down because the class lives in a source file.
    ProgramSignals(const QString& path, const QString& interface, const QString& member) {
        QDBusConnection::sessionBus().connect(QString(), path, interface, member, this,
                                              SLOT(heard(QDBusMessage)));
    }
    int count = 0;
    // The first argument of each signal.
    QStringList names;

public slots:
    void heard(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        // Counts a signal only if it came from another bus connection than this process's own and
        // carries this library's scope as its last argument. The check for an empty list comes
        // before constLast, which must not be called on one.
        if (message.service() != QDBusConnection::sessionBus().baseService() && !arguments.isEmpty() &&
            arguments.constLast().toString() == SessionBus::scope()) {
            ++count;
            names << arguments.constFirst().toString();
        }
    }
};

} // namespace

TEST(Program, RequestsThatCannotBeReadExitWithTwoAndChangeNothing) {
    IntentsLibrary library = twoBooks();
    const QString before = library.snapshot();
    // Two mebibytes of title, to go far beyond what a request may hold.
    const QByteArray hugeTitle(2 * 1024 * 1024, 'a');
    struct Case {
        const char* name;
        // The request travels either as an argument or, with an empty argument list, on standard
        // input.
        QStringList arguments;
        QByteArray input;
        // Where the answer says the fault is, when the case tests that.
        const char* place = nullptr;
    };
    // Each request is wrong in one way: not JSON, a wrong type, an unknown or misplaced member, a
    // value out of range, too long or nested too deeply. Where the message must name the place, as
    // for 30 February, the case gives the path of the parameter.
    const Case cases[] = {
        {"not JSON", {u"{intent: BookGetAllIntent}"_qs}, {}},
        {"not an object", {u"[1, 2]"_qs}, {}},
        {"an empty request on standard input", {}, ""},
        {"an unknown intent", {uR"({"intent": "BookDeleteAllIntent", "step": "handle"})"_qs}, {}},
        {"no step", {uR"({"intent": "BookGetAllIntent"})"_qs}, {}},
        {"an unknown step", {uR"({"intent": "BookGetAllIntent", "step": "finish"})"_qs}, {}},
        {"an intent that is not a text", {uR"({"intent": 5, "step": "handle"})"_qs}, {}},
        {"an unknown member",
         {uR"({"intent": "BookGetAllIntent", "step": "handle", "user": "root"})"_qs},
         {}},
        {"a page that is a text",
         {uR"({"intent": "BookUpdateProgressIntent", "step": "handle",
              "parameters": {"book": {"id": "B1"}, "page": "12"}})"_qs},
         {}},
        {"a state outside the schema",
         {uR"({"intent": "BookModifyDetailsIntent", "step": "handle",
              "parameters": {"book": {"identifier": "B1"}, "state": 9}})"_qs},
         {}},
        {"a day that is in no calendar",
         {uR"({"intent": "BookModifyDetailsIntent", "step": "handle",
              "parameters": {"book": {"identifier": "B1"}, "releaseDate": {"year": 2021, "month": 2,
              "day": 30}}})"_qs},
         {},
         "parameters.releaseDate: no such day in the calendar"},
        {"a thirteenth month",
         {uR"({"intent": "BookModifyDetailsIntent", "step": "handle",
              "parameters": {"book": {"identifier": "B1"}, "startReadingDate": {"year": 2021, "month": 13,
              "day": 1}}})"_qs},
         {},
         "parameters.startReadingDate.month: expected a month from 1 to 12"},
        {"a parameter of another intent",
         {uR"({"intent": "BookGetAllIntent", "step": "handle", "parameters": {"book": {"id": "B1"}}})"_qs},
         {}},
        {"resolve without a parameter", {uR"({"intent": "BookSelectionIntent", "step": "resolve"})"_qs}, {}},
        {"handle with a parameter",
         {uR"({"intent": "BookGetAllIntent", "step": "handle", "parameter": "book"})"_qs},
         {}},
        {"options for a number",
         {uR"({"intent": "BookUpdateProgressIntent", "step": "options", "parameter": "page"})"_qs},
         {}},
        {"two requests", {uR"({"intent": "BookGetAllIntent", "step": "handle"})"_qs, u"{}"_qs}, {}},
        {"a huge request",
         {},
         R"({"intent": "BookModifyDetailsIntent", "step": "handle", "parameters": {"book": {"identifier": "B1"},
             "title": ")" +
             hugeTitle + "\"}}"},
        {"deep nesting", {}, QByteArray(100000, '[') + QByteArray(100000, ']')},
        {"a line break in an unknown name",
         {uR"({"intent": "Book\nGetAll\u0007", "step": "handle"})"_qs},
         {}},
    };
    // The cases share one library, because none of them may write; the single snapshot comparison
    // after the loop covers them together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 2);
        const auto answer = run.answer();
        ASSERT_TRUE(answer) << run.standardOutput.left(200).toStdString();
        // Even a request that cannot be read is answered with JSON, so a script can parse standard
        // output whatever the exit status.
        EXPECT_TRUE(answer->value(u"error"_qs).isString());
        if (c.place) {
            EXPECT_TRUE(answer->value(u"error"_qs).toString().contains(QString::fromUtf8(c.place)))
                << answer->value(u"error"_qs).toString().toStdString();
        }
        // Exactly one line, whatever the request held.
        EXPECT_TRUE(run.standardError.startsWith("shelvara-intents: ")) << run.standardError.toStdString();
        // One of the requests has an escaped line break in the intent's name. Printed as it is, it
        // would split the message in two, so the count of line ends must stay at one.
        EXPECT_EQ(run.standardError.count('\n'), 1) << run.standardError.toStdString();
        // Keeps the message short even for the huge request, whose text must not be repeated in
        // full.
        EXPECT_LE(run.standardError.size(), 400);
    }
    EXPECT_EQ(library.snapshot(), before);
}

TEST(Program, HostileValuesAreAnsweredWithFailureAndChangeNothing) {
    IntentsLibrary library = twoBooks();
    const QString before = library.snapshot();
    const QString folder = testsupport::makeTempDir();
    const QByteArray directory = folder.toUtf8();
    // These requests are well formed, so they reach the handlers and fail there. Texts with
    // quotes, SQL or a percent sign must be compared as plain identifiers that match no book. The
    // progress request claims 5000 pages, but the stored book has 412, so page 4000 must be
    // refused.
    const QByteArray requests[] = {
        R"({"intent": "BookModifyDetailsIntent", "step": "handle",
            "parameters": {"book": {"identifier": "B1"}, "title": "X", "image": ")" +
            directory + "\"}}",
        R"({"intent": "BookModifyDetailsIntent", "step": "handle",
            "parameters": {"book": {"identifier": "x' OR '1'='1"}, "title": "X"}})",
        R"({"intent": "BookModifyDetailsIntent", "step": "handle",
            "parameters": {"book": {"identifier": ""}, "title": "X"}})",
        R"({"intent": "BookAddQuoteIntent", "step": "handle",
            "parameters": {"book": {"id": "B1\" OR 1=1 --"}, "quote": "q"}})",
        R"({"intent": "BookUpdateProgressIntent", "step": "handle",
            "parameters": {"book": {"id": "B1", "pages": 5000}, "page": 4000}})",
        R"({"intent": "BookSelectionIntent", "step": "handle", "parameters": {"book": {"identifier": "%"}}})",
    };
    for (const QByteArray& request : requests) {
        const ProgramRun run = runRequest(request);
        EXPECT_EQ(run.exitCode, 0) << request.toStdString();
        // Compares the whole object, so an answer that also carried a book or a message would not
        // pass.
        EXPECT_EQ(run.answer(), json(R"({"code": 5})"))
            << request.toStdString() << run.standardOutput.toStdString();
    }
    EXPECT_EQ(library.snapshot(), before);
}

TEST(Program, AProgressUpdateIsSavedAndAnnouncedToTheAppAndTheWidgets) {
    if (!SessionBus::shared().isAvailable())
        GTEST_SKIP() << "needs a session bus (run inside dbus-run-session)";
    IntentsLibrary library = twoBooks();
    // The listeners are connected before the program starts, because the bus does not keep signals
    // for those who subscribe later.
    ProgramSignals fromProgram(WidgetCenter::busPath, WidgetCenter::busInterface, WidgetCenter::busMember);
    ProgramSignals notices(u"/com/quandrel/shelvara/Darwin"_qs, u"com.quandrel.shelvara.Darwin"_qs,
                           u"notification"_qs);

    // Names the book by its ISBN-13, while the checks below look it up as B1: both must lead to
    // the same record.
    const ProgramRun run = runRequest(R"({"intent": "BookUpdateProgressIntent", "step": "handle",
                                          "parameters": {"book": {"id": "9780441013593"}, "page": 120}})");
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(run.answer(), json(R"({"code": 4})"));
    // Signals are delivered by the event loop, so the test waits until both kinds have arrived;
    // checking the counts straight after the run could be too early.
    EXPECT_TRUE(testsupport::waitUntil([&] { return notices.count > 0 && fromProgram.count > 0; }));
    // Compares the list as a whole, so a second notice from the same save would fail here.
    EXPECT_EQ(notices.names, QStringList{u"com.quandrel.shelvara.extension-did-save"_qs});
    const std::optional<Book> book = library.book(u"B1"_qs);
    ASSERT_TRUE(book);
    // The request gives only a page; a book that was to read moves to reading by itself.
    EXPECT_EQ(book->readStatus, ReadStatus::reading);
    const QList<Progress> records = library.records(u"B1"_qs);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].endReadPages(), 120);

    // A request that writes nothing announces nothing.
    const int reloadsBefore = fromProgram.count;
    EXPECT_EQ(runRequest(R"({"intent": "BookGetAllIntent", "step": "handle"})").exitCode, 0);
    // The condition never holds, so this simply runs the event loop for 300 milliseconds and gives
    // a signal that should not exist time to show up.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(notices.count, 1);
    EXPECT_EQ(fromProgram.count, reloadsBefore);
}

TEST(Program, ALibraryThatCannotBeOpenedIsAFailureWithStatusOneAndStaysAsItWas) {
    // Whatever the superuser may write anyway is tried as another user, whom file modes bind.
    constexpr uint otherUser = 65534;
    for (const persistencetest::BadStoreFile& bad : persistencetest::badStoreFiles()) {
        SCOPED_TRACE(bad.label);
        // The superuser may read and write regardless of file modes, so a case built on
        // permissions would not fail for it.
        const bool asOtherUser = bad.needsPermissions && ::geteuid() == 0;
        // QTemporaryDir makes a folder that only its owner may enter. The mode set next lets the
        // other user pass through to the two folders inside.
        QTemporaryDir home(QDir::tempPath() + u"/shelvara-intents-XXXXXX"_qs);
        ::chmod(QFile::encodeName(home.path()).constData(), 0755);
        const QString folder = home.path() + u"/group"_qs;
        const QString config = home.path() + u"/config"_qs;
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(config));
        // Made before the change of owner, so that the files it creates are handed over as well.
        bad.make(folder);
        // The other user must own the folders and files, so that the modes set by the case bind it
        // as they would bind the library's real user.
        if (asOtherUser) {
            for (const QString& path : {folder, config})
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), otherUser, otherUser), 0);
            QDirIterator files(folder, QDir::Files | QDir::Hidden);
            while (files.hasNext())
                ASSERT_EQ(::chown(QFile::encodeName(files.next()).constData(), otherUser, otherUser), 0);
        }
        const QString path = folder + u"/library.sqlite"_qs;
        // Taken before the program starts; the comparison at the end shows that a store that could
        // not be opened was not repaired or replaced.
        const QByteArray before = persistencetest::fileDigest(path);

        testsupport::StartedProgram process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"SHELVARA_GROUP_CONTAINER"_qs, folder);
        environment.insert(u"SHELVARA_CONFIG_DIR"_qs, config);
        process.setProcessEnvironment(environment);
        const QStringList request{u"{\"intent\": \"BookGetAllIntent\", \"step\": \"handle\"}"_qs};
        // setpriv changes the user, the group and the extra groups, and then runs the program with
        // the same request, so both branches test the same thing.
        if (asOtherUser)
            process.start(u"setpriv"_qs, QStringList{u"--reuid=65534"_qs, u"--regid=65534"_qs,
                                                     u"--clear-groups"_qs, QStringLiteral(INTENTS_PROGRAM)} +
                                             request);
        else
            process.start(QStringLiteral(INTENTS_PROGRAM), request);
        // The folder's mode is set back right after the program has ended, since the digest below
        // and the removal of the temporary folder have to get into it.
        ASSERT_TRUE(process.waitForFinished());
        ::chmod(QFile::encodeName(folder).constData(), 0700);

        // Told apart from the exit status, because a crash would otherwise pass for a refusal.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString error = QString::fromUtf8(process.readAllStandardError());
        // The message has to name the folder as well as the reason, so that the user knows which
        // library is meant.
        EXPECT_TRUE(error.contains(folder)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(bad.reason))) << error.toStdString();
        const auto answer = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        EXPECT_TRUE(answer.value(u"error"_qs).toString().contains(folder)) << error.toStdString();
        EXPECT_EQ(persistencetest::fileDigest(path), before);
    }
}

// A change that waited longer than the program's wait for another program's write is told as a busy
// library, with the file, and ends with status 1; nothing of it is written. (A request that only reads does
// not wait for the writer at all.)
TEST(Program, AChangeBehindAnotherProgramsLongWriteIsToldAsBusy) {
    IntentsLibrary library = twoBooks();
    const QString store = platform::Paths::groupContainer().value() + u"/library.sqlite"_qs;
    const QString before = library.snapshot();
    // A second connection to the same file plays the other program. It stays open until the end of
    // the test.
    auto writer = platform::SqliteConnection::open(store);
    ASSERT_TRUE(writer);
    // The write lock is held from here until the rollback, across both runs of the program. The
    // update sets each title to itself, so it makes the transaction a writing one without changing
    // content.
    auto lock = platform::SqliteTransaction::begin(**writer, platform::SqliteTransaction::Kind::write);
    ASSERT_TRUE(lock && (*writer)->exec("UPDATE CDBook SET title = title"));

    // The program inherits the variable, so it gives up after 200 milliseconds and the test does
    // not sit through the usual wait. It is removed after both runs, or later tests would run with
    // the short wait too.
    qputenv("SHELVARA_STORE_WAIT_MS", "200");
    const ProgramRun run = runRequest(R"({"intent": "BookAddQuoteIntent", "step": "handle",
                                          "parameters": {"book": {"id": "B1"}, "quote": "Kept out."}})");
    // Runs while the lock is still held: a reader has to succeed beside a writer.
    const ProgramRun reading = runRequest(R"({"intent": "BookGetAllIntent", "step": "handle"})");
    qunsetenv("SHELVARA_STORE_WAIT_MS");
    // Ends the transaction before the snapshot is taken, so that the library is compared without
    // the open write.
    lock->rollback();

    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    const QString error = run.answer().value_or(QJsonObject()).value(u"error"_qs).toString();
    EXPECT_TRUE(error.contains(u"another program is writing to the library; try again"_qs))
        << error.toStdString();
    EXPECT_TRUE(error.contains(store)) << error.toStdString();
    EXPECT_EQ(reading.exitCode, 0) << reading.standardError.toStdString();
    EXPECT_TRUE(reading.standardOutput.contains("\"code\":4")) << reading.standardOutput.toStdString();
    EXPECT_EQ(library.snapshot(), before);
}

// A library folder made beforehand (by mkdir -p, from a backup) is the user's alone after a start, and so
// are the store's files. A folder named by SHELVARA_GROUP_CONTAINER may be shared on purpose: it keeps its
// mode, the store's files are the user's alone, and the program says that others may enter the folder.
TEST(Program, TheLibraryIsPrivateToItsUserEvenInAFolderMadeBeforehand) {
    QTemporaryDir home(QDir::tempPath() + u"/shelvara-private-XXXXXX"_qs);
    const QString data = home.path() + u"/data"_qs;
    // The place the program uses by itself when XDG_DATA_HOME is the data folder and no group
    // container is named.
    const QString standard = data + u"/shelvara/group.com.quandrel.shelvara.coredata"_qs;
    const QString shared = home.path() + u"/shared"_qs;
    ASSERT_TRUE(QDir().mkpath(standard) && QDir().mkpath(shared));
    // Only the standard folder begins with a store; in the shared one the program has to create
    // it. Both ways must end with private files.
    persistencetest::makeUnmarkedStore(standard);
    // Sets the modes explicitly, because those that mkpath leaves depend on the umask of the test
    // run.
    for (const QString& path : {standard, shared})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(standard + u"/library.sqlite"_qs).constData(), 0644), 0);
    // Keeps the permission bits and drops the file type. A file that cannot be examined gives -1,
    // which equals none of the expected modes.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };

    for (const QString& folder : {standard, shared}) {
        SCOPED_TRACE(folder.toStdString());
        testsupport::StartedProgram process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removes a value inherited from the test's own environment, or the first turn would not
        // use the standard folder.
        environment.remove(u"SHELVARA_GROUP_CONTAINER"_qs);
        if (folder == shared)
            environment.insert(u"SHELVARA_GROUP_CONTAINER"_qs, shared);
        environment.insert(u"XDG_DATA_HOME"_qs, data);
        environment.insert(u"SHELVARA_CONFIG_DIR"_qs, home.path() + u"/config"_qs);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(INTENTS_PROGRAM),
                      {u"{\"intent\": \"BookGetAllIntent\", \"step\": \"handle\"}"_qs});
        ASSERT_TRUE(process.waitForFinished());
        const QString error = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 0) << error.toStdString();
        // The standard folder is tightened from 0755 to 0700, the shared one keeps 0755.
        EXPECT_EQ(mode(folder), folder == shared ? 0755 : 0700);
        EXPECT_EQ(mode(folder + u"/library.sqlite"_qs), 0600);
        // SQLite normally removes these two files when the last connection closes, so they are
        // checked only if they are there.
        for (const QString& journal : {u"-wal"_qs, u"-shm"_qs}) {
            if (QFileInfo::exists(folder + u"/library.sqlite"_qs + journal)) {
                EXPECT_EQ(mode(folder + u"/library.sqlite"_qs + journal), 0600) << journal.toStdString();
            }
        }
        // Compares two truth values, so the warning must appear for the shared folder and must be
        // absent for the standard one.
        EXPECT_EQ(error.contains(u"is open to other users"_qs), folder == shared) << error.toStdString();
    }
}

TEST(Program, EachRequestSeesWhatTheOneBeforeSaved) {
    IntentsLibrary library = twoBooks();
    // The request goes through standard input here, the later ones through runRequest. Since each
    // run is a new process, the only thing they share is what was saved.
    const ProgramRun changed = runProgram({}, R"({"intent": "BookModifyDetailsIntent", "step": "handle",
        "parameters": {"book": {"identifier": "B2"}, "title": "Emma, again", "tags": [{"name": "classics"}]}})");
    ASSERT_EQ(changed.exitCode, 0) << changed.standardError.toStdString();
    const auto saved = changed.answer();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value(u"code"_qs), 4);
    EXPECT_EQ(saved->value(u"book"_qs).toObject().value(u"title"_qs), u"Emma, again"_qs);

    const ProgramRun all = runRequest(R"({"intent": "BookGetAllIntent", "step": "handle"})");
    const auto books = all.answer();
    ASSERT_TRUE(books);
    QStringList titles;
    for (const QJsonValue& book : books->value(u"books"_qs).toArray())
        titles << book.toObject().value(u"title"_qs).toString();
    // Both the new title and the order are checked, and the other book must be untouched.
    EXPECT_EQ(titles, (QStringList{u"Dune"_qs, u"Emma, again"_qs}));

    const ProgramRun tags =
        runRequest(R"({"intent": "BookModifyDetailsIntent", "step": "options", "parameter": "tags"})");
    const auto tagList = tags.answer();
    ASSERT_TRUE(tagList);
    // The library had no tags before, so the single choice is the one the first request created
    // from its name.
    ASSERT_EQ(tagList->value(u"items"_qs).toArray().size(), 1);
    EXPECT_EQ(tagList->value(u"items"_qs).toArray()[0].toObject().value(u"displayString"_qs), u"classics"_qs);
}

TEST(Program, HelpDescribesTheRequestOfEveryIntent) {
    const ProgramRun run = runProgram({u"--help"_qs});
    EXPECT_EQ(run.exitCode, 0);
    // The list also asks for an example of a step and for the exit statuses, which a script needs
    // as much as the names of the intents.
    for (const char* name :
         {"BookModifyDetailsIntent", "BookUpdateProgressIntent", "BookAddQuoteIntent", "BookGetAllIntent",
          "BookSelectionIntent", "\"step\": \"handle\"", "Exit status"})
        EXPECT_TRUE(run.standardOutput.contains(name)) << name;
}

#include "ProgramTest.moc"

// A change of a book in a library damaged after a clean end. Unless the library passed the check of the whole
// file within the day, the program checks it before it writes, and so refuses every kind of damage; after a
// pass it refuses the damage its change meets. When it says so it has written nothing (not even the
// planner's statistics, which a large library has due at every open), the file and its log as they were; a
// damage it does not meet leaves the change to succeed. A damage once said is recorded beside the library:
// the next request, of a change far from it, is refused too and writes nothing, even in a program whose check
// passed that day. The programs run side by side, one library each.
TEST(Program, AChangeThatMeetsDamageHasWrittenNothingWhenItSaysSo) {
    // Holds what a started program needs until it is looked at again. Members are destroyed in
    // reverse order, so the process goes before the temporary folder it works in.
    struct Run {
        const persistencetest::DamageKind* kind;
        bool passedToday;
        QString path;
        QByteArray before;
        std::unique_ptr<QTemporaryDir> home;
        std::unique_ptr<testsupport::StartedProgram> process;
    };
    // Covers the file and its write-ahead log, as a change may sit in the log alone. An empty log
    // counts the same as a missing one, because opening a store can leave an empty one behind
    // without writing content.
    const auto filesDigest = [](const QString& path) -> QByteArray {
        const QString log = path + u"-wal"_qs;
        return persistencetest::fileDigest(path) + '/' +
               (QFileInfo(log).size() > 0 ? persistencetest::fileDigest(log) : QByteArray());
    };
    std::vector<Run> runs;
    // Each kind of damage is tried twice: with a check due, and with a pass recorded for today.
    for (const bool passedToday : {false, true}) {
        for (const persistencetest::DamageKind& kind : persistencetest::damageKinds()) {
            Run run;
            run.kind = &kind;
            run.passedToday = passedToday;
            run.home = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/shelvara-intents-XXXXXX"_qs);
            const QString folder = run.home->path() + u"/group"_qs;
            persistencetest::copyLibraryToDamage(folder);
            run.path = folder + u"/library.sqlite"_qs;
            // The damage comes before the digest, so the comparison is with the damaged file and
            // not with the whole one it was copied from.
            kind.make(run.path);
            run.before = filesDigest(run.path);
            const QString config = run.home->path() + u"/config"_qs;
            // The pass is noted for a file that is already damaged, so the program trusts the
            // record, leaves out the full check and can notice only the damage that its own change
            // reads.
            if (passedToday) {
                platform::UserDefaults record(config + u"/shelvara-intents.json"_qs);
                platform::StoreCheckRecord::notePassed(record, run.path);
            }
            // Started without waiting, so the programs overlap; a separate folder and
            // configuration for each keeps them from affecting one another.
            run.process = std::make_unique<testsupport::StartedProgram>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"SHELVARA_GROUP_CONTAINER"_qs, folder);
            environment.insert(u"SHELVARA_CONFIG_DIR"_qs, config);
            run.process->setProcessEnvironment(environment);
            run.process->start(QStringLiteral(INTENTS_PROGRAM),
                               {QStringLiteral(R"({"intent": "BookModifyDetailsIntent", "step": "handle",
                               "parameters": {"book": {"identifier": "%1"}, "title": "Changed"}})")
                                    .arg(QLatin1String(persistencetest::bookAtDamage))});
            // Moving the run hands over the pointers and leaves the running process object where
            // it is.
            runs.push_back(std::move(run));
        }
    }
    for (Run& run : runs) {
        SCOPED_TRACE(run.kind->label);
        SCOPED_TRACE(run.passedToday ? "the library passed the check today" : "the library is due a check");
        ASSERT_TRUE(run.process->waitForFinished());
        // Both streams are read now, because the same process object may be started again below
        // for a second request.
        const QString error = QString::fromUtf8(run.process->readAllStandardError());
        const QByteArray output = run.process->readAllStandardOutput();
        const auto answer = QJsonDocument::fromJson(output).object();
        SCOPED_TRACE(output.toStdString());
        // A program with a check due must refuse each kind. After a pass it must refuse only the
        // kinds that a change of this book's title runs into.
        if (!run.passedToday || run.kind->aChangeOfTheBookMeetsIt) {
            EXPECT_EQ(run.process->exitCode(), 1) << error.toStdString();
            EXPECT_TRUE(error.contains(u"is damaged"_qs)) << error.toStdString();
            EXPECT_TRUE(answer.value(u"error"_qs).toString().contains(run.path)) << error.toStdString();
            EXPECT_EQ(filesDigest(run.path), run.before);
            // The next request, on a book far from the damage, in a program whose check passed today:
            // refused all the same, by the damage recorded beside the file.
            run.process->start(QStringLiteral(INTENTS_PROGRAM),
                               {QStringLiteral(R"({"intent": "BookAddQuoteIntent", "step": "handle",
                               "parameters": {"book": {"id": "B5"}, "quote": "Kept."}})")});
        } else {
            // The change never touches the damaged part, so it is saved, and no second request is
            // started.
            EXPECT_EQ(run.process->exitCode(), 0) << error.toStdString();
            EXPECT_EQ(answer.value(u"code"_qs).toInt(), 4) << error.toStdString();
        }
    }
    // Passes over the runs whose first request succeeded, as their process has already ended and
    // was not started again.
    for (Run& run : runs) {
        if (run.passedToday && !run.kind->aChangeOfTheBookMeetsIt)
            continue;
        SCOPED_TRACE(run.kind->label);
        SCOPED_TRACE(run.passedToday ? "the next request, after a pass today" : "the next request");
        ASSERT_TRUE(run.process->waitForFinished());
        const QString error = QString::fromUtf8(run.process->readAllStandardError());
        EXPECT_EQ(run.process->exitCode(), 1) << error.toStdString();
        EXPECT_TRUE(error.contains(u"is damaged"_qs)) << error.toStdString();
        // Still the digest from before the first request, so neither the refusals nor the
        // recording of the damage touched the store.
        EXPECT_EQ(filesDigest(run.path), run.before);
    }
}

// A change committed before the planner's statistics (due at this open) meet a damage that the change did
// not read (an index of the books that a change of the title leaves alone) is answered as done; the damage
// is told on standard error, and the statistics are not written; the next request is refused.
TEST(Program, DamageMetByTheStatisticsAfterAChangeLeavesTheChangeDone) {
    QTemporaryDir home(QDir::tempPath() + u"/shelvara-intents-XXXXXX"_qs);
    const QString folder = home.path() + u"/group"_qs;
    persistencetest::copyLibraryToDamage(folder);
    const QString path = folder + u"/library.sqlite"_qs;
    // Opens a read-only connection for each query and closes it again, so none is open while the
    // program runs. A failure or an empty result gives -1, which no check below accepts.
    const auto query = [&path](const QByteArray& sql) {
        auto connection = platform::SqliteConnection::openReadOnly(path);
        EXPECT_TRUE(connection);
        if (!connection)
            return qint64(-1);
        auto statement = (*connection)->prepare(sql);
        EXPECT_TRUE(statement);
        return statement && statement->step().value_or(false) ? statement->int64(0) : qint64(-1);
    };
    // SQLite's dbstat table lists the pages of each tree. This takes the first leaf page of the
    // index on the read status, which a change of the title does not need to update.
    const qint64 page =
        query("SELECT pageno FROM dbstat WHERE name = 'Z_CDBook_readStatus' AND pagetype = 'leaf' ORDER BY "
              "path LIMIT 1");
    // Rules out the -1 of a failed query and also page 1, which holds the header of the database:
    // with that destroyed the file could not be opened at all.
    ASSERT_GT(page, 1);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Pages are counted from 1, so page 3, for example, begins at byte 8192. The figures
        // assume pages of 4096 bytes.
        ASSERT_TRUE(file.seek((page - 1) * 4096));
        // Overwrites the whole page with zeros, which is no valid page of an index. The file is
        // closed at the end of this block, before the program opens the store.
        ASSERT_EQ(file.write(QByteArray(4096, 0)), 4096);
    }
    const QString config = home.path() + u"/config"_qs;
    platform::UserDefaults record(config + u"/shelvara-intents.json"_qs);
    // Without a recorded pass the program would check the whole file first, find the zeroed page
    // and refuse the change, and the statistics would never come into play.
    platform::StoreCheckRecord::notePassed(record, path);

    testsupport::StartedProgram program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SHELVARA_GROUP_CONTAINER"_qs, folder);
    environment.insert(u"SHELVARA_CONFIG_DIR"_qs, config);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(INTENTS_PROGRAM),
                  {QStringLiteral(R"({"intent": "BookModifyDetailsIntent", "step": "handle",
                      "parameters": {"book": {"identifier": "%1"}, "title": "Changed"}})")
                       .arg(QLatin1String(persistencetest::bookAtDamage))});
    ASSERT_TRUE(program.waitForFinished());
    const QString error = QString::fromUtf8(program.readAllStandardError());
    const QByteArray output = program.readAllStandardOutput();
    // The change was committed before the damage was met, so the status and the answer must report
    // success; a failure here could lead a script to send the same change again.
    EXPECT_EQ(program.exitCode(), 0) << error.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(output).object();
    EXPECT_EQ(answer.value(u"code"_qs).toInt(), 4) << output.toStdString();
    EXPECT_EQ(answer.value(u"book"_qs).toObject().value(u"title"_qs).toString(), u"Changed"_qs);
    // Standard error is where this damage shows on a run that otherwise looks successful.
    EXPECT_TRUE(error.contains(u"is damaged"_qs)) << error.toStdString();
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // What the program committed is the change alone.
    EXPECT_EQ(query("SELECT count(*) FROM CDBook WHERE title = 'Changed'"), 1);
    // SQLite's ANALYZE creates the table sqlite_stat1 for its results, so its absence shows that
    // no statistics were stored.
    EXPECT_EQ(query("SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_stat1'"), 0);

    // The damage is recorded: the next request, a read that does not meet it, is refused.
    const QByteArray before =
        persistencetest::fileDigest(path) + persistencetest::fileDigest(path + u"-wal"_qs);
    // The same process object is used again and keeps its environment, so this request meets the
    // same library and the same configuration, including the pass noted today.
    program.start(QStringLiteral(INTENTS_PROGRAM),
                  {QStringLiteral(R"({"intent": "BookGetAllIntent", "step": "handle"})")});
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("is damaged"));
    // Compared with the state after the first request, not with the start, because that request
    // did write its change.
    EXPECT_EQ(persistencetest::fileDigest(path) + persistencetest::fileDigest(path + u"-wal"_qs), before);
}
