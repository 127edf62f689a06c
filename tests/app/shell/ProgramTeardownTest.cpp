// The real program's end once its event loop is over (ProgramTeardown), driven from inside by the test plugin
// (tests/driver) as a user's program: a clean end, however it came, leaves every edit (the program's own and
// those of shelvara-intents meanwhile) in the library file alone, or says where the latest are when another
// program's reader held them back; one signal at a file dialog or at a picker ends the program at once even
// on a busy processor, never by the end's bound; no work under way (a save waiting for another program, an
// export, an import) holds an end asked for by a logout, the menu, its key or the window's close button;
// damage known when the program ends, found by a refused save or by the idle check, gives status 1 with its
// line on standard error, whether the end came from a signal or from File > Quit; and damage that any program
// found stays known to every program's later runs until a restored copy passes.

#include "app/shell/HeldReadSnapshot.h"
#include "app/shell/HeldWriteLock.h"
#include "app/shell/ShellTestSupport.h"
#include "app/shell/startup/ProgramEnd.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "kit/transfer/SampleCsv.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamageRecord.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelvara;
using shelltest::drivenEnvironment;
using shelltest::keepOffline;
using shelltest::storedBooks;
using shelltest::storeOf;
using shelltest::writerMarks;

namespace {

using std::chrono::milliseconds;

constexpr milliseconds stateBound = shelltest::programBound;
// An end that lasts as long as the end's own bound was held up (and, after a signal, cut short by it).
constexpr milliseconds endBound = ProgramEnd::bound;

std::optional<qint64> integerOf(const QString& store, const QByteArray& sql) {
    auto connection = platform::SqliteConnection::openReadOnly(store);
    if (!connection)
        return std::nullopt;
    auto statement = (*connection)->prepare(sql);
    if (!statement || !statement->step().value_or(false))
        return std::nullopt;
    return statement->int64(0);
}

// One start of the real program on a library folder of its own, taken through the driver's steps.
class ProgramRun {
public:
    struct Options {
        // Whether the day's check of the whole file has passed (else it is due once the program is idle).
        bool checkPassed = true;
        // SHELVARA_STORE_CHECK_IDLE_MS: how long without input before the check, when it is due.
        int checkIdleMs = 3600000;
    };

    ProgramRun(QString folder, const QStringList& steps) : ProgramRun(std::move(folder), steps, Options()) {}
    ProgramRun(QString folder, const QStringList& steps, Options options) : m_folder(std::move(folder)) {
        const QString root = testsupport::makeTempDir();
        QDir().mkpath(m_folder);
        const QString config = root + QStringLiteral("/config");
        QDir().mkpath(config);
        platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
        keepOffline(preferences);
        preferences.set(Preferences::isFirstLaunchKey, false);
        if (options.checkPassed)
            platform::StoreCheckRecord::notePassed(preferences,
                                                   QFileInfo(storeOf(m_folder)).absoluteFilePath());
        QProcessEnvironment environment = drivenEnvironment(m_folder, config, steps);
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        // Temporary files of its own too (an export's), which no other program's start takes for leftovers.
        QDir().mkpath(root + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("SHELVARA_STORE_CHECK_IDLE_MS"),
                           QString::number(options.checkIdleMs));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_out.append(m_process.readAllStandardOutput());
            // The steps that end the program start the clock as a signal does.
            if (!m_asked.isValid() &&
                (m_out.contains("step done: click:Quit Shelvara") || m_out.contains("step done: close:") ||
                 m_out.contains("step done: click:Close\n") || m_out.contains("step done: menu:") ||
                 m_out.contains("step done: keys:") || m_out.contains("step done: wmclose:")))
                m_asked.start();
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err.append(m_process.readAllStandardError()); });
        QObject::connect(&m_process, &QProcess::finished, [this] {
            if (m_asked.isValid())
                m_took = m_asked.elapsed();
        });
        m_process.start(QStringLiteral(SHELVARA_PROGRAM));
    }

    const QString& folder() const { return m_folder; }
    testsupport::StartedProgram& process() { return m_process; }
    const QByteArray& err() const { return m_err; }
    bool saw(const char* line) const { return m_out.contains(QByteArray(QByteArray(line) + '\n')); }
    bool ready() const { return saw("steps done"); }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    bool failed() const { return m_out.contains("step failed") || ended(); }
    void signal(int number) {
        m_asked.start();
        ::kill(pid_t(m_process.processId()), number);
    }
    bool asked() const { return m_asked.isValid(); }
    qint64 sinceAsked() const { return m_asked.isValid() ? m_asked.elapsed() : -1; }
    // From the request to end to the process's end; -1 while it runs.
    qint64 took() const { return m_took; }
    // From the request to end (a signal, or the step that quit or closed the window) to the process's end.
    bool endedWithin(milliseconds bound) const { return m_took >= 0 && m_took <= bound.count(); }
    QString describe() const {
        return QStringLiteral("took %1 ms\nout: %2\nerr: %3")
            .arg(QString::number(m_took), QString::fromUtf8(m_out), QString::fromUtf8(m_err).right(3000));
    }

private:
    QString m_folder;
    testsupport::StartedProgram m_process;
    QByteArray m_out;
    QByteArray m_err;
    QElapsedTimer m_asked;
    qint64 m_took = -1;
};

bool endOf(ProgramRun& run) {
    return testsupport::waitUntil([&] { return run.ended(); }, endBound * 3);
}

// Ended by itself within the end's bound with that status, its writer's mark let go.
void expectEnded(ProgramRun& run, int status) {
    ASSERT_TRUE(run.ended() && run.endedWithin(endBound)) << run.describe().toStdString();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << run.describe().toStdString();
    EXPECT_EQ(run.process().exitCode(), status) << run.describe().toStdString();
    EXPECT_FALSE(run.err().contains("did not end in time")) << run.describe().toStdString();
    EXPECT_EQ(writerMarks(run.folder()), QStringList());
}

// The library file alone holds everything: the log was copied in as the last connection closed.
void expectFileAlone(const QString& folder) {
    const QFileInfo log(storeOf(folder) + QStringLiteral("-wal"));
    EXPECT_TRUE(!log.exists() || log.size() == 0) << log.size();
    EXPECT_EQ(integerOf(storeOf(folder), "SELECT count(*) FROM pragma_quick_check WHERE quick_check != 'ok'"),
              0);
}

// shelvara-intents' answer to one request on the library in the folder.
QJsonObject intents(const QString& folder, const QJsonObject& request) {
    testsupport::StartedProgram program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SHELVARA_GROUP_CONTAINER"), folder);
    environment.insert(QStringLiteral("SHELVARA_CONFIG_DIR"), testsupport::makeTempDir());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SHELVARA_INTENTS_PROGRAM),
                  {QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))});
    if (!program.waitForFinished(stateBound) || program.exitCode() != 0) {
        ADD_FAILURE() << program.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(program.readAllStandardOutput()).object();
}

QJsonObject handle(const char* intent, const QJsonObject& parameters = {}) {
    return {{QStringLiteral("intent"), QLatin1String(intent)},
            {QStringLiteral("step"), QStringLiteral("handle")},
            {QStringLiteral("parameters"), parameters}};
}

} // namespace

// The program is ended each way after it saved a book of its own, shelvara-intents changed that book and
// added a quote to it meanwhile, and the program saved another book: a copy of library.sqlite alone, without
// its log, holds all of it, also while another program that only reads (the widgets, say) keeps the library
// open and so keeps the log's closing checkpoint from running.
TEST(ProgramTeardown, ACleanEndLeavesEveryEditInTheLibraryFileAlone) {
    struct Case {
        const char* label;
        const char* lastStep; // none: ended by a signal
        bool readerStays = false;
    };
    const Case cases[] = {
        {"File > Quit", "click:Quit Shelvara"},
        {"the window closed", "close:Shelvara"},
        {"SIGTERM", nullptr},
        {"File > Quit while another program reads the library", "click:Quit Shelvara", true},
    };
    const QString renamed = QStringLiteral("A Book Renamed By A Script");
    const QString quote = QStringLiteral("Written in by a script.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList steps = {QStringLiteral("key:Ctrl+N"),
                             QStringLiteral("type:Book title=A Book Typed In"),
                             QStringLiteral("key:Ctrl+S"),
                             QStringLiteral("see:A Book Typed In"),
                             QStringLiteral("see:") + renamed,
                             QStringLiteral("key:Ctrl+N"),
                             QStringLiteral("type:Book title=A Second Book Typed In"),
                             QStringLiteral("key:Ctrl+S"),
                             QStringLiteral("see:A Second Book Typed In")};
        if (c.lastStep)
            steps.append(QLatin1String(c.lastStep));
        ProgramRun run(testsupport::makeTempDir() + QStringLiteral("/library"), steps);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return run.saw("step done: see:A Book Typed In") || run.failed(); }, stateBound));
        ASSERT_FALSE(run.failed()) << run.describe().toStdString();

        const QJsonArray books = intents(run.folder(), handle("BookGetAllIntent"))[u"books"].toArray();
        ASSERT_EQ(books.size(), 1);
        const QString id = books.first()[u"id"].toString();
        const QJsonObject book{{QStringLiteral("identifier"), id}};
        EXPECT_EQ(
            intents(run.folder(), handle("BookModifyDetailsIntent",
                                         {{QStringLiteral("book"), book},
                                          {QStringLiteral("title"), renamed},
                                          {QStringLiteral("rating"), 4},
                                          {QStringLiteral("tags"),
                                           QJsonArray{QJsonObject{{QStringLiteral("name"),
                                                                   QStringLiteral("scripted")}}}}}))[u"code"],
            4);
        EXPECT_EQ(
            intents(run.folder(), handle("BookAddQuoteIntent",
                                         {{QStringLiteral("book"), QJsonObject{{QStringLiteral("id"), id}}},
                                          {QStringLiteral("quote"), quote}}))[u"code"],
            4);

        std::unique_ptr<platform::SqliteConnection> reader;
        if (c.readerStays) {
            reader = std::move(platform::SqliteConnection::openReadOnly(storeOf(run.folder())).value());
            ASSERT_TRUE(reader->exec("SELECT count(*) FROM CDBook"));
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.ready() || run.failed(); }, stateBound));
        if (!c.lastStep) {
            ASSERT_FALSE(run.ended()) << run.describe().toStdString();
            run.signal(SIGTERM);
        }
        ASSERT_TRUE(endOf(run)) << run.describe().toStdString();
        expectEnded(run, 0);
        if (!c.readerStays)
            expectFileAlone(run.folder());

        const QString alone = testsupport::makeTempDir();
        ASSERT_TRUE(QFile::copy(storeOf(run.folder()), storeOf(alone)));
        QStringList titles;
        for (const QJsonValue& stored : intents(alone, handle("BookGetAllIntent"))[u"books"].toArray()) {
            const QJsonObject found = stored.toObject();
            titles.append(found[u"title"].toString());
            if (found[u"id"].toString() != id)
                continue;
            EXPECT_EQ(found[u"rating"].toDouble(), 4);
            EXPECT_EQ(found[u"quotes"].toArray(), QJsonArray{quote});
            ASSERT_EQ(found[u"tags"].toArray().size(), 1);
            EXPECT_EQ(found[u"tags"][0][u"name"].toString(), QStringLiteral("scripted"));
        }
        titles.sort();
        EXPECT_EQ(titles.join(u'|').toStdString(),
                  QString(renamed + u"|A Second Book Typed In"_qs).toStdString());
    }
}

namespace {

// Two busy loops on one processor, which the programs started through pinned() share with them: a loaded
// machine, on which the program's end races whatever its screens still had queued.
class BusyProcessor {
public:
    BusyProcessor() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        m_allowed = allowed;
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                m_cpu = cpu;
                break;
            }
        pinned([this] {
            for (auto& loop : m_loops) {
                loop = std::make_unique<testsupport::StartedProgram>();
                loop->start(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            }
        });
    }
    ~BusyProcessor() {
        for (auto& loop : m_loops)
            if (loop) {
                loop->kill();
                loop->waitForFinished();
            }
    }

    // Processes started meanwhile inherit the calling thread's processor (as taskset would set it).
    void pinned(const std::function<void()>& start) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(m_cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        start();
        sched_setaffinity(0, sizeof m_allowed, &m_allowed);
    }

private:
    cpu_set_t m_allowed;
    int m_cpu = 0;
    std::unique_ptr<testsupport::StartedProgram> m_loops[2];
};

// A library of one book with a quote, let go by the program that made it (everything in the file).
const QString& libraryWithAQuote() {
    static const QString made = [] {
        const QString folder = testsupport::makeTempDir() + QStringLiteral("/quoted");
        const QByteArray previous = qgetenv("SHELVARA_GROUP_CONTAINER");
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        {
            auto library = persistencetest::Library::openCurrent();
            Book book = persistencetest::makeBook(QStringLiteral("9780451524935"), QStringLiteral("1984"));
            book.quoteList = {QStringLiteral("Who controls the past controls the future.")};
            EXPECT_TRUE(
                persistencetest::await<bool>([&](auto done) { library.books->insert(book, false, done); }));
            // The last hold on the library is then this thread's, which lets it go whole.
            EXPECT_TRUE(testsupport::settle());
        }
        EXPECT_FALSE(QFileInfo::exists(storeOf(folder) + QStringLiteral("-wal")));
        qputenv("SHELVARA_GROUP_CONTAINER", previous);
        return folder;
    }();
    return made;
}

QString copyOf(const QString& library) {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/library");
    QDir().mkpath(folder);
    EXPECT_TRUE(QFile::copy(storeOf(library), storeOf(folder)));
    return folder;
}

} // namespace

// Each of the file dialogs, and the tags picker, on screen as one signal asks the program to end, on a
// processor shared with two busy loops and the other runs: the program ends at once with status 0, by
// itself and not by the end's bound, and lets the library go whole. Three rounds, one signal each.
TEST(ProgramTeardown, OneSignalAtAFileDialogOrThePickerEndsTheProgramAtOnceOnABusyProcessor) {
    struct Case {
        const char* label;
        QStringList steps;
    };
    const Case cases[] = {
        {"the import's file dialog",
         {QStringLiteral("click:Settings"), QStringLiteral("click:Import"),
          QStringLiteral("click:File: Choose a CSV file"), QStringLiteral("see:Choose a CSV file")}},
        {"the cover picture's file dialog",
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In"),
          QStringLiteral("click:Choose a cover picture"), QStringLiteral("see:Choose a cover picture")}},
        {"the export's save dialog",
         {QStringLiteral("click:Settings"), QStringLiteral("click:Export"),
          QStringLiteral("click:Export as CSV"), QStringLiteral("see:Save the Export")}},
        {"the quote image's save dialog",
         {QStringLiteral("click:Quotes"), QStringLiteral("click:Who controls the past controls the future."),
          QStringLiteral("click:Share"), QStringLiteral("click:Share"), QStringLiteral("click:Save Image…"),
          QStringLiteral("see:Save Quote Image")}},
        // The picker's search field is the only field of that name.
        {"the tags picker",
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In"),
          QStringLiteral("click:Add#3"), QStringLiteral("type:Search=")}},
    };
    ASSERT_TRUE(QFileInfo::exists(storeOf(libraryWithAQuote())));
    BusyProcessor processor;
    const std::pair<int, const char*> requests[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [number, name] : requests) {
        SCOPED_TRACE(name);
        std::vector<std::unique_ptr<ProgramRun>> runs;
        processor.pinned([&] {
            for (const Case& c : cases)
                runs.push_back(std::make_unique<ProgramRun>(copyOf(libraryWithAQuote()), c.steps));
        });
        testsupport::waitUntil(
            [&] {
                bool over = true;
                for (const auto& run : runs) {
                    if (!run->asked() && run->ready() && !run->ended())
                        run->signal(number);
                    over = over && (run->ended() || (!run->asked() && run->failed()));
                }
                return over;
            },
            stateBound + 3 * endBound);
        for (size_t index = 0; index < runs.size(); ++index) {
            SCOPED_TRACE(cases[index].label);
            ProgramRun& run = *runs[index];
            ASSERT_TRUE(run.asked()) << "never got there\n" << run.describe().toStdString();
            expectEnded(run, 0);
            expectFileAlone(run.folder());
            EXPECT_EQ(storedBooks(run.folder()), 1);
        }
    }
}

namespace {

// The library of 2,400 books with the last leaf of its index of the books by their change zeroed: a new
// book's save reads it and is refused; nothing else the program does at first reads it.
QString libraryWhoseSaveMeetsDamage() {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/library");
    persistencetest::copyLibraryToDamage(folder);
    const std::optional<qint64> page =
        integerOf(storeOf(folder), "SELECT pageno FROM dbstat WHERE name = "
                                   "'Z_CDBook_updatedAt' AND pagetype = 'leaf' "
                                   "ORDER BY path DESC LIMIT 1");
    const std::optional<qint64> size = integerOf(storeOf(folder), "PRAGMA page_size");
    EXPECT_TRUE(page && size);
    QFile file(storeOf(folder));
    EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.seek((page.value_or(1) - 1) * size.value_or(0)) &&
                file.write(QByteArray(size.value_or(0), '\0')) == size.value_or(0));
    return folder;
}

// The library of 2,400 books with a damage that only the check of the whole file finds.
QString libraryWhoseCheckMeetsDamage() {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/library");
    persistencetest::copyLibraryToDamage(folder);
    for (const persistencetest::DamageKind& kind : persistencetest::damageKinds())
        if (QByteArrayView(kind.label).contains("search index"))
            kind.make(storeOf(folder));
    return folder;
}

// A damage line on standard error, once.
void expectToldOnce(const ProgramRun& run) {
    EXPECT_EQ(run.err().count("shelvara: The library file"), 1) << run.err().toStdString();
    EXPECT_TRUE(run.err().contains("is damaged")) << run.err().toStdString();
}

} // namespace

// The damage alert of a refused save (a new book, saved on a library with a damaged index page) and the one
// of the idle check on screen, each ended by a signal and by File > Quit: status 1 within the end's bound,
// the line on standard error once, the writer's mark let go and not a byte written to the file.
TEST(ProgramTeardown, DamageToldByAnAlertGivesStatusOneWhicheverWayTheProgramEnds) {
    enum class Found { bySave, byCheck };
    struct Case {
        const char* label;
        Found found;
        bool quit; // else SIGTERM
    };
    const Case cases[] = {
        {"a refused save's alert, SIGTERM", Found::bySave, false},
        {"a refused save's alert, File > Quit", Found::bySave, true},
        {"the idle check's alert, SIGTERM", Found::byCheck, false},
        {"the idle check's alert, File > Quit", Found::byCheck, true},
    };
    std::vector<std::unique_ptr<ProgramRun>> runs;
    std::vector<QByteArray> digests;
    for (const Case& c : cases) {
        QStringList steps;
        ProgramRun::Options options;
        QString folder;
        if (c.found == Found::bySave) {
            folder = libraryWhoseSaveMeetsDamage();
            steps = {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In"),
                     QStringLiteral("key:Ctrl+S")};
        } else {
            folder = libraryWhoseCheckMeetsDamage();
            options.checkPassed = false;
            options.checkIdleMs = 200;
        }
        steps.append(QStringLiteral("see:Your library file is damaged"));
        if (c.quit)
            steps.append(QStringLiteral("menu:File/Quit Shelvara"));
        digests.push_back(persistencetest::fileDigest(storeOf(folder)));
        runs.push_back(std::make_unique<ProgramRun>(folder, steps, options));
    }
    testsupport::waitUntil(
        [&] {
            bool over = true;
            for (size_t index = 0; index < runs.size(); ++index) {
                ProgramRun& run = *runs[index];
                if (!cases[index].quit && !run.asked() && run.ready() && !run.ended())
                    run.signal(SIGTERM);
                over = over && (run.ended() || (!run.asked() && run.failed()));
            }
            return over;
        },
        stateBound + 3 * endBound);
    for (size_t index = 0; index < runs.size(); ++index) {
        SCOPED_TRACE(cases[index].label);
        ProgramRun& run = *runs[index];
        ASSERT_TRUE(run.asked()) << "never got there\n" << run.describe().toStdString();
        expectEnded(run, 1);
        expectToldOnce(run);
        EXPECT_EQ(persistencetest::fileDigest(storeOf(run.folder())), digests[index]);
    }
}

namespace {

#ifdef __SANITIZE_ADDRESS__
// The sanitizer makes letting a large heap go slow (every block freed is recorded, and the leak check at
// exit walks the whole heap), which has nothing to do with the end's own work: the rows are fewer, still
// many batches.
constexpr int importedBooks = 10000;
constexpr const char* importLabel = "an import of 10,000 rows";
#else
constexpr int importedBooks = 40000;
constexpr const char* importLabel = "an import of 40,000 rows";
#endif

// The books of the Goodreads sample repeated, in a CSV file of the program's export; made once.
const QString& importFile() {
    static const QString path = [] {
        const QByteArray csv = transfertest::sampleBooksCsv(importedBooks);
        const QString file = testsupport::makeTempDir() + QStringLiteral("/library.csv");
        QFile out(file);
        if (csv.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(csv) <= 0)
            return QString();
        return file;
    }();
    return path;
}

// A library of 50,000 books, written by a program that let it go (everything in the file); made once.
const QString& largeLibrary() {
    static const QString made = [] {
        const QString folder = testsupport::makeTempDir() + QStringLiteral("/large");
        const QByteArray previous = qgetenv("SHELVARA_GROUP_CONTAINER");
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        {
            auto library = persistencetest::Library::openCurrent();
            QList<Book> books;
            books.reserve(50000);
            for (int index = 0; index < 50000; ++index) {
                Book book = persistencetest::makeBook(QStringLiteral("large-%1").arg(index),
                                                      QStringLiteral("Large Library Book %1").arg(index));
                book.publisher = QStringLiteral("Publisher %1").arg(index % 300);
                books.append(book);
            }
            const auto stored = persistencetest::await<ImportResponse>(
                [&](auto done) { library.books->insert(books, done); }, stateBound);
            EXPECT_TRUE(stored && stored->success == 50000);
            EXPECT_TRUE(testsupport::settle());
        }
        qputenv("SHELVARA_GROUP_CONTAINER", previous);
        return folder;
    }();
    return made;
}

// The ways a user asks the program to end, each through the window system as theirs would come.
struct Way {
    const char* label;
    // The driver's step that asks; none for a logout, which sends SIGTERM, and SIGKILL five seconds later.
    const char* step;
};
const Way ways[] = {
    {"a logout (SIGTERM, SIGKILL 5 s later)", nullptr},
    {"File > Quit", "menu:File/Quit Shelvara"},
    {"Ctrl+Q", "keys:Ctrl+Q"},
    {"the main window's close button", "wmclose:Shelvara"},
};
// A logout's kill comes this long after its request.
constexpr milliseconds logoutKill(5000);

// Files of a name anywhere under the folder.
QStringList filesNamed(const QString& folder, const QStringList& patterns) {
    QStringList found;
    QDirIterator it(folder, patterns, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

} // namespace

// Work that waits or runs long when the program is asked to end, each of the ways a user asks: a save that
// waits for another program's write lock (held on for as long as the program runs), a PDF export of 50,000
// books and an import of 40,000 rows (fewer in a sanitized build). Whatever shows (the form's "Saving…", the
// settings sheet), the program ends by itself well before a logout's kill, with status 0 and its writer's
// mark let go: the waiting save is dropped and said so, the export writes no file and says so, and the import
// keeps its whole batches and says how many books it left.
TEST(ProgramTeardown, NoWorkUnderWayHoldsTheEnd) {
    ASSERT_FALSE(importFile().isEmpty()) << "cannot read " << SHELVARA_GOODREADS_SAMPLE;
    ASSERT_TRUE(QFileInfo::exists(storeOf(largeLibrary())));
    enum class State { waitingSave, pdfExport, import };
    struct Case {
        const char* label;
        State state;
    };
    const Case cases[] = {
        {"a save waiting for another program's write", State::waitingSave},
        {"a PDF export of 50,000 books", State::pdfExport},
        {importLabel, State::import},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        struct Row {
            const Way* way;
            QString ready;  // the file whose existence lets the driver ask
            QString locked; // the file that says the lock is held
            std::unique_ptr<ProgramRun> run;
            testsupport::HeldWriteLock lock;
            bool killed = false;
        };
        std::vector<std::unique_ptr<Row>> rows;
        for (const Way& way : ways) {
            auto row = std::make_unique<Row>();
            row->way = &way;
            const QString cues = testsupport::makeTempDir();
            row->ready = cues + QStringLiteral("/ready");
            row->locked = cues + QStringLiteral("/locked");
            QStringList steps;
            QString folder = testsupport::makeTempDir() + QStringLiteral("/library");
            switch (c.state) {
            case State::waitingSave:
                steps = {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Held Up"),
                         QStringLiteral("wait:") + row->locked, QStringLiteral("key:Ctrl+S"),
                         QStringLiteral("see:Saving…")};
                break;
            case State::pdfExport:
                folder = copyOf(largeLibrary());
                steps = {QStringLiteral("click:Settings"), QStringLiteral("click:Export"),
                         QStringLiteral("click:Export as PDF")};
                break;
            case State::import:
                steps = {QStringLiteral("click:Settings"),
                         QStringLiteral("click:Import"),
                         QStringLiteral("click:File: Choose a CSV file"),
                         QStringLiteral("file:") + importFile(),
                         QStringLiteral("see:File: library.csv"),
                         QStringLiteral("click:Import")};
                break;
            }
            if (way.step)
                steps << QStringLiteral("wait:") + row->ready << QLatin1String(way.step);
            row->run = std::make_unique<ProgramRun>(folder, steps);
            rows.push_back(std::move(row));
        }
        // Each program is asked to end once its work is under way; a logout kills it five seconds later.
        testsupport::waitUntil(
            [&] {
                bool over = true;
                for (const auto& row : rows) {
                    ProgramRun& run = *row->run;
                    if (c.state == State::waitingSave && !QFileInfo::exists(row->locked) &&
                        run.saw("step done: type:Book title=A Book Held Up")) {
                        EXPECT_TRUE(row->lock.take(storeOf(run.folder())));
                        QFile(row->locked).open(QIODevice::WriteOnly);
                    }
                    const bool underWay = c.state == State::waitingSave ? run.saw("step done: see:Saving…")
                                          : c.state == State::pdfExport
                                              ? run.saw("step done: click:Export as PDF")
                                              : storedBooks(run.folder()).value_or(0) > 0;
                    // The cue lets the driver ask; a logout asks itself.
                    if (underWay && !run.ended() && !QFileInfo::exists(row->ready)) {
                        QFile(row->ready).open(QIODevice::WriteOnly);
                        if (!row->way->step)
                            run.signal(SIGTERM);
                    }
                    if (!row->way->step && run.asked() && !run.ended() && !row->killed &&
                        run.sinceAsked() >= logoutKill.count()) {
                        row->killed = true;
                        ::kill(pid_t(run.process().processId()), SIGKILL);
                    }
                    over = over && (run.ended() || (!run.asked() && run.failed()));
                }
                return over;
            },
            stateBound + 3 * endBound);
        for (const auto& row : rows) {
            SCOPED_TRACE(row->way->label);
            ProgramRun& run = *row->run;
            row->lock.release();
            ASSERT_TRUE(run.asked()) << "never got there\n" << run.describe().toStdString();
            EXPECT_FALSE(row->killed) << run.describe().toStdString();
            ASSERT_TRUE(run.ended() && run.endedWithin(logoutKill)) << run.describe().toStdString();
            std::printf("[ measured ] %s, %s: ended %lld ms after the request\n", c.label, row->way->label,
                        static_cast<long long>(run.took()));
            expectEnded(run, 0);
            const QString err = QString::fromUtf8(run.err());
            switch (c.state) {
            case State::waitingSave:
                EXPECT_EQ(storedBooks(run.folder()), 0);
                EXPECT_EQ(run.err().count("was not saved"), 1) << run.err().toStdString();
                EXPECT_TRUE(err.contains(QStringLiteral("\u201cA Book Held Up\u201d")))
                    << run.err().toStdString();
                break;
            case State::pdfExport:
                EXPECT_EQ(storedBooks(run.folder()), 50000);
                EXPECT_EQ(filesNamed(QFileInfo(run.folder()).path() + QStringLiteral("/.."),
                                     {QStringLiteral("*.pdf"), QStringLiteral("shelvara-export-*")}),
                          QStringList());
                EXPECT_EQ(run.err().count("export"), 1) << run.err().toStdString();
                break;
            case State::import: {
                const qint64 stored = storedBooks(run.folder()).value_or(-1);
                EXPECT_GT(stored, 0);
                EXPECT_LT(stored, importedBooks);
                EXPECT_EQ(stored % 256, 0) << stored;
                EXPECT_EQ(run.err().count("the import was stopped"), 1) << run.err().toStdString();
                // The import stopped when asked: the end went in order, not through its last resort.
                EXPECT_FALSE(run.err().contains("ended without waiting more")) << run.err().toStdString();
                EXPECT_TRUE(err.contains(QStringLiteral("%1 of its %2 books were not imported")
                                             .arg(importedBooks - stored)
                                             .arg(importedBooks)))
                    << run.err().toStdString();
                break;
            }
            }
            EXPECT_EQ(integerOf(storeOf(run.folder()),
                                "SELECT count(*) FROM pragma_quick_check WHERE quick_check != 'ok'"),
                      0);
        }
    }
}

// Another program reads the library, inside a read transaction begun before the program's last save, as the
// program ends: the end waits for it briefly and then folds the whole log into the file, so that a copy of
// library.sqlite alone holds every edit; a reader that holds on past that wait does not hold the end up,
// and the program says that the latest edits are in the log beside the file, which holds them with it.
TEST(ProgramTeardown, TheEndFoldsTheLogInOrSaysWhereTheLatestEditsAre) {
    struct Case {
        const char* label;
        // How long after the request the reader lets go; none: only once the program has ended.
        std::optional<milliseconds> readerEndsAfter;
    };
    const Case cases[] = {
        {"a reader that lets go a second after the request", milliseconds(1000)},
        {"a reader that holds on", std::nullopt},
    };
    const QStringList titles = {QStringLiteral("A Book Saved Before"),
                                QStringLiteral("A Book Saved Under A Reader")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString reading = testsupport::makeTempDir() + QStringLiteral("/reading");
        ProgramRun run(testsupport::makeTempDir() + QStringLiteral("/library"),
                       {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=") + titles[0],
                        QStringLiteral("key:Ctrl+S"), QStringLiteral("see:") + titles[0],
                        QStringLiteral("wait:") + reading, QStringLiteral("key:Ctrl+N"),
                        QStringLiteral("type:Book title=") + titles[1], QStringLiteral("key:Ctrl+S"),
                        QStringLiteral("see:") + titles[1]});
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return run.saw("step done: see:A Book Saved Before") || run.failed(); }, stateBound));
        ASSERT_FALSE(run.failed()) << run.describe().toStdString();
        // The reader's state of the library is from before the second book.
        testsupport::HeldReadSnapshot reader;
        ASSERT_TRUE(reader.take(storeOf(run.folder())));
        QFile(reading).open(QIODevice::WriteOnly);
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.ready() || run.failed(); }, stateBound));
        ASSERT_FALSE(run.ended()) << run.describe().toStdString();
        run.signal(SIGTERM);
        testsupport::waitUntil(
            [&] {
                if (c.readerEndsAfter && reader.isHeld() && run.sinceAsked() >= c.readerEndsAfter->count())
                    reader.release();
                return run.ended();
            },
            3 * endBound);
        expectEnded(run, 0);
        std::printf("[ measured ] %s: ended %lld ms after the request\n", c.label,
                    static_cast<long long>(run.took()));
        const QString alone = testsupport::makeTempDir();
        ASSERT_TRUE(QFile::copy(storeOf(run.folder()), storeOf(alone)));
        if (c.readerEndsAfter) {
            EXPECT_FALSE(run.err().contains("-wal")) << run.err().toStdString();
            EXPECT_EQ(storedBooks(alone), 2);
        } else {
            EXPECT_EQ(run.err().count("library.sqlite-wal"), 1) << run.err().toStdString();
            // The log holds what the file lacks: the two together hold every edit.
            ASSERT_TRUE(QFile::copy(storeOf(run.folder()) + QStringLiteral("-wal"),
                                    storeOf(alone) + QStringLiteral("-wal")));
            EXPECT_EQ(storedBooks(alone), 2);
        }
        reader.release();
    }
}

namespace {

// One run of shelvara-intents or shelvara-widgets on the library in the folder, with preferences of its own
// in which the library passed the day's check (as a program that ran earlier that day noted).
struct OtherRun {
    int status = -1;
    QJsonObject answer;
    QByteArray err;
    std::string describe() const {
        return QStringLiteral("status %1\nanswer: %2\nerr: %3")
            .arg(QString::number(status), QString::fromUtf8(QJsonDocument(answer).toJson()),
                 QString::fromUtf8(err))
            .toStdString();
    }
};

OtherRun runOther(const char* program, const QString& folder, const QStringList& arguments,
                  const QString& preferences, const QString& watchClosesHeldUntil = {}) {
    const QString config = testsupport::makeTempDir();
    platform::UserDefaults passed(config + u'/' + preferences);
    platform::StoreCheckRecord::notePassed(passed, QFileInfo(storeOf(folder)).absoluteFilePath());
    testsupport::StartedProgram process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SHELVARA_GROUP_CONTAINER"), folder);
    environment.insert(QStringLiteral("SHELVARA_CONFIG_DIR"), config);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!watchClosesHeldUntil.isEmpty())
        shelltest::holdWatchCloses(environment, watchClosesHeldUntil);
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(program), arguments);
    OtherRun run;
    if (!process.waitForFinished(stateBound)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program << " did not end";
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.answer = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    run.err = process.readAllStandardError();
    return run;
}

OtherRun runIntents(const QString& folder, const QJsonObject& request,
                    const QString& watchClosesHeldUntil = {}) {
    return runOther(SHELVARA_INTENTS_PROGRAM, folder,
                    {QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))},
                    QStringLiteral("shelvara-intents.json"), watchClosesHeldUntil);
}

OtherRun renderWidget(const QString& folder, const QString& watchClosesHeldUntil = {}) {
    return runOther(SHELVARA_WIDGETS_PROGRAM, folder,
                    {QStringLiteral("--render"), QStringLiteral("progress"), QStringLiteral("--size"),
                     QStringLiteral("small"), QStringLiteral("--out"),
                     testsupport::makeTempDir() + QStringLiteral("/widget.png")},
                    QStringLiteral("shelvara-widgets.json"), watchClosesHeldUntil);
}

// A change that reads no page of the damage: a quote added to the first book.
QJsonObject addQuote() {
    return handle("BookAddQuoteIntent", {{QStringLiteral("book"), QJsonObject{{QStringLiteral("id"), "B5"}}},
                                         {QStringLiteral("quote"), QStringLiteral("Kept.")}});
}

// The library file and its log, as they are now.
QByteArray filesDigest(const QString& folder) {
    const QString log = storeOf(folder) + QStringLiteral("-wal");
    return persistencetest::fileDigest(storeOf(folder)) + '/' +
           (QFileInfo(log).size() > 0 ? persistencetest::fileDigest(log) : QByteArray());
}

platform::StoreDamageRecord::Kind recordOf(const QString& folder) {
    return platform::StoreDamageRecord::read(QFileInfo(storeOf(folder)).absoluteFilePath()).kind;
}

} // namespace

// Damage found by shelvara-intents (its change meets it on a day its check passed), by the application's idle
// check and by a refused save of the application is recorded beside the library. Each program's next run that
// day, whose own preferences say the library passed the check, knows of it: the application's start shows
// its damaged-library alert and ends with status 1, a change and a read of shelvara-intents are answered with
// the error and status 1, the widgets show their placeholders with status 1, and the library file and its
// log stay byte for byte as they were. A good copy put in its place passes the check of the next program that
// writes: the record goes and writes are done again, by shelvara-intents and by the application.
TEST(ProgramTeardown, DamageFoundByAnyProgramIsKnownToEveryLaterRunUntilARestoredCopyPasses) {
    enum class Finder { intents, idleCheck, refusedSave };
    const struct Case {
        const char* label;
        Finder finder;
    } cases[] = {
        {"found by shelvara-intents", Finder::intents},
        {"found by the idle check", Finder::idleCheck},
        {"found by a refused save", Finder::refusedSave},
    };
    std::vector<QString> folders;
    std::vector<std::unique_ptr<ProgramRun>> finders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString folder;
        ProgramRun::Options options;
        QStringList steps;
        switch (c.finder) {
        case Finder::intents: {
            folder = testsupport::makeTempDir() + QStringLiteral("/library");
            persistencetest::copyLibraryToDamage(folder);
            for (const persistencetest::DamageKind& kind : persistencetest::damageKinds())
                if (QByteArrayView(kind.label).contains("cells beside the book's"))
                    kind.make(storeOf(folder));
            const OtherRun found = runIntents(
                folder, handle("BookModifyDetailsIntent",
                               {{QStringLiteral("book"),
                                 QJsonObject{{QStringLiteral("identifier"), persistencetest::bookAtDamage}}},
                                {QStringLiteral("title"), QStringLiteral("Changed")}}));
            EXPECT_EQ(found.status, 1) << found.describe();
            EXPECT_TRUE(found.err.contains("is damaged")) << found.describe();
            finders.push_back(nullptr);
            folders.push_back(folder);
            continue;
        }
        case Finder::idleCheck:
            folder = libraryWhoseCheckMeetsDamage();
            options.checkPassed = false;
            options.checkIdleMs = 200;
            break;
        case Finder::refusedSave:
            folder = libraryWhoseSaveMeetsDamage();
            steps = {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In"),
                     QStringLiteral("key:Ctrl+S")};
            break;
        }
        steps << QStringLiteral("see:Your library file is damaged") << QStringLiteral("click:Quit Shelvara");
        finders.push_back(std::make_unique<ProgramRun>(folder, steps, options));
        folders.push_back(folder);
    }
    for (auto& run : finders) {
        if (run) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return run->ended(); }, stateBound))
                << run->describe().toStdString();
        }
    }

    // Each program's next run that day.
    std::vector<QByteArray> digests;
    std::vector<std::unique_ptr<ProgramRun>> starts;
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].label);
        if (finders[index])
            expectEnded(*finders[index], 1);
        ASSERT_EQ(recordOf(folders[index]), platform::StoreDamageRecord::Kind::damaged);
        digests.push_back(filesDigest(folders[index]));
        starts.push_back(std::make_unique<ProgramRun>(
            folders[index],
            QStringList{QStringLiteral("see:Your library file is damaged"), QStringLiteral("click:Close")}));
    }
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].label);
        const QString& folder = folders[index];
        for (const OtherRun& refused :
             {runIntents(folder, addQuote()), runIntents(folder, handle("BookGetAllIntent")),
              renderWidget(folder)}) {
            EXPECT_EQ(refused.status, 1) << refused.describe();
            EXPECT_TRUE(refused.err.contains("is damaged")) << refused.describe();
        }
        ProgramRun& start = *starts[index];
        ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended(); }, stateBound))
            << start.describe().toStdString();
        EXPECT_TRUE(start.saw("step done: see:Your library file is damaged"))
            << start.describe().toStdString();
        EXPECT_EQ(start.process().exitCode(), 1) << start.describe().toStdString();
        EXPECT_EQ(filesDigest(folder), digests[index]);
        EXPECT_EQ(recordOf(folder), platform::StoreDamageRecord::Kind::damaged);
    }

    // A good copy put in place of the damaged file (its log and index gone with it).
    std::vector<std::unique_ptr<ProgramRun>> restored;
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].label);
        const QString& folder = folders[index];
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(storeOf(folder) + QLatin1String(suffix));
        persistencetest::copyLibraryToDamage(folder);
        // A reader does not check: the record holds until a program that writes found the copy sound.
        EXPECT_EQ(runIntents(folder, handle("BookGetAllIntent")).status, 1);
        const OtherRun done = runIntents(folder, addQuote());
        EXPECT_EQ(done.status, 0) << done.describe();
        EXPECT_EQ(done.answer.value(QStringLiteral("code")).toInt(), 4) << done.describe();
        EXPECT_EQ(recordOf(folder), platform::StoreDamageRecord::Kind::none);
        restored.push_back(std::make_unique<ProgramRun>(
            folder,
            QStringList{QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In"),
                        QStringLiteral("key:Ctrl+S"), QStringLiteral("see:A Book Typed In"),
                        QStringLiteral("click:Quit Shelvara")}));
    }
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].label);
        ProgramRun& run = *restored[index];
        ASSERT_TRUE(endOf(run) || testsupport::waitUntil([&] { return run.ended(); }, stateBound))
            << run.describe().toStdString();
        expectEnded(run, 0);
        EXPECT_EQ(storedBooks(folders[index]), 2401) << run.describe().toStdString();
        const OtherRun widget = renderWidget(folders[index]);
        EXPECT_EQ(widget.status, 0) << widget.describe();
    }
}

// shelvara-intents and shelvara-widgets let the library go before anything that may wait in the kernel: the
// close of their watches of files waits there until the system has freed what they held (seconds on a busy
// machine). Each such close held for good, a change and a widget's drawing end all the same, with their
// answers: none is made on the main thread, where it would hold the store's connections and the writer's
// mark, and the process's end.
TEST(ProgramTeardown, TheHelperProgramsEndWhileTheirWatchesStillClose) {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/library");
    persistencetest::copyLibraryToDamage(folder);
    const QString never = testsupport::makeTempDir() + QStringLiteral("/never");
    const OtherRun change = runIntents(folder, addQuote(), never);
    EXPECT_EQ(change.status, 0) << change.describe();
    EXPECT_EQ(change.answer.value(QStringLiteral("code")).toInt(), 4) << change.describe();
    const OtherRun widget = renderWidget(folder, never);
    EXPECT_EQ(widget.status, 0) << widget.describe();
    for (const OtherRun* run : {&change, &widget})
        EXPECT_FALSE(run->err.contains("on the main thread")) << run->describe();
    EXPECT_EQ(writerMarks(folder), QStringList());
}

// Damage met while the program runs (the idle check finds it while a save waits for another program's write
// lock): closing its alert ends the program through the same request as a signal, so the waiting save gives
// up (and is said not saved, naming the book) instead of holding the end until its bound, and the program
// ends with status 1, its writer's mark let go.
TEST(ProgramTeardown, DamageMetWhileRunningEndsTheProgramAsARequestDoes) {
    const QString locked = testsupport::makeTempDir() + QStringLiteral("/locked");
    // The check runs once the program is left alone after the save began (and not before the lock is held:
    // the damage it records then refuses every write, another program's too).
    ProgramRun::Options options;
    options.checkPassed = false;
    options.checkIdleMs = 5000;
    ProgramRun run(libraryWhoseCheckMeetsDamage(),
                   {QStringLiteral("see:Shelvara"), QStringLiteral("wait:") + locked,
                    QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Held Up"),
                    QStringLiteral("key:Ctrl+S"), QStringLiteral("see:Saving…"),
                    QStringLiteral("see:Your library file is damaged"), QStringLiteral("click:Close")},
                   options);
    testsupport::HeldWriteLock lock;
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.saw("step done: see:Shelvara") || run.failed(); },
                                       stateBound))
        << run.describe().toStdString();
    ASSERT_TRUE(lock.take(storeOf(run.folder())));
    QFile(locked).open(QIODevice::WriteOnly);
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.ended(); }, stateBound + 3 * endBound))
        << run.describe().toStdString();
    lock.release();
    ASSERT_TRUE(run.saw("step done: click:Close")) << run.describe().toStdString();
    expectEnded(run, 1);
    expectToldOnce(run);
    EXPECT_FALSE(run.err().contains("ended without waiting")) << run.describe().toStdString();
    EXPECT_EQ(run.err().count("was not saved"), 1) << run.describe().toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err()).contains(QStringLiteral("\u201cA Book Held Up\u201d")))
        << run.describe().toStdString();
}

// Work that cannot stop in time (the import's file is a pipe that another program holds open and never
// writes, as a hung network mount would hold it): the program ends all the same after the teardown's
// patience, through its last resort, which says on standard error what still ran and lets the writer's mark
// go, as none of the program's writes was under way.
TEST(ProgramTeardown, TheLastResortSaysWhatStillRanAndLeavesNoMark) {
    const QString pipe = testsupport::makeTempDir() + QStringLiteral("/library.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Held open for writing (and reading, so that opening it waits for nobody): the program's read waits.
    const int held = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ProgramRun run(testsupport::makeTempDir() + QStringLiteral("/library"),
                   {QStringLiteral("click:Settings"), QStringLiteral("click:Import"),
                    QStringLiteral("click:File: Choose a CSV file"), QStringLiteral("file:") + pipe});
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.ready() || run.failed(); }, stateBound))
        << run.describe().toStdString();
    ASSERT_FALSE(run.ended()) << run.describe().toStdString();
    ASSERT_EQ(writerMarks(run.folder()).size(), 1);
    run.signal(SIGTERM);
    ASSERT_TRUE(endOf(run)) << run.describe().toStdString();
    ::close(held);
    EXPECT_TRUE(run.endedWithin(endBound)) << run.describe().toStdString();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0) << run.describe().toStdString();
    EXPECT_EQ(
        run.err().count("ended without waiting more for what still ran: the reading of the file to import"),
        1)
        << run.describe().toStdString();
    EXPECT_FALSE(run.err().contains("write of the library")) << run.describe().toStdString();
    EXPECT_EQ(writerMarks(run.folder()), QStringList());
}
