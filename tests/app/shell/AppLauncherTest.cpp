#include "app/shell/startup/AppLauncher.h"
#include "app/shell/ShellTestSupport.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreWriterMarks.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelvara;

TEST(AppLauncher, ReadsTheArrangementAndSortsLinksFromOtherArguments) {
    auto options = AppLauncher::parseArguments(
        {QStringLiteral("shelvara"), QStringLiteral("--tab-bar"), QStringLiteral("shelvara://book?id=1"),
         QStringLiteral("junk"), QStringLiteral("shelvara://book?id=2")});
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->arrangement, SceneDelegate::Arrangement::tabBar);
    EXPECT_EQ(options->links,
              (QStringList{QStringLiteral("shelvara://book?id=1"), QStringLiteral("shelvara://book?id=2")}));
    ASSERT_EQ(options->ignored.size(), 1);
    EXPECT_TRUE(options->ignored.first().startsWith(QStringLiteral("junk: ")));

    auto plain = AppLauncher::parseArguments({QStringLiteral("shelvara")});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->arrangement, SceneDelegate::Arrangement::sidebar);
    EXPECT_TRUE(plain->links.isEmpty());

    // After "--" everything is a link, even what looks like an option.
    auto separated = AppLauncher::parseArguments(
        {QStringLiteral("shelvara"), QStringLiteral("--"), QStringLiteral("--tab-bar")});
    ASSERT_TRUE(separated.has_value());
    EXPECT_EQ(separated->arrangement, SceneDelegate::Arrangement::sidebar);
    EXPECT_EQ(separated->ignored.size(), 1);

    auto unknown = AppLauncher::parseArguments({QStringLiteral("shelvara"), QStringLiteral("--evil=1")});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_TRUE(unknown.error().message().contains(QStringLiteral("--evil=1")));
}

TEST(AppLauncher, PassesOverTheToolkitsOwnOptions) {
    auto options = AppLauncher::parseArguments(
        {QStringLiteral("shelvara"), QStringLiteral("-platform"), QStringLiteral("offscreen"),
         QStringLiteral("--style=Fusion"), QStringLiteral("-reverse"), QStringLiteral("--tab-bar"),
         QStringLiteral("-stylesheet"), QStringLiteral("shelvara://book?id=1")});
    ASSERT_TRUE(options.has_value()) << options.error().message().toStdString();
    EXPECT_EQ(options->arrangement, SceneDelegate::Arrangement::tabBar);
    // The value of an option is not read as a link.
    EXPECT_TRUE(options->links.isEmpty());
    EXPECT_TRUE(options->ignored.isEmpty());
    EXPECT_FALSE(AppLauncher::parseArguments({QStringLiteral("shelvara"), QStringLiteral("-platformx")}));
    EXPECT_FALSE(AppLauncher::parseArguments({QStringLiteral("shelvara"), QStringLiteral("--styles=x")}));
}

TEST(AppLauncher, AnswersHelpVersionAndArgumentErrorsWithoutADisplay) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: shelvara", ""},
        {{QStringLiteral("-h"), QStringLiteral("--bogus")}, 2, "", "Unknown option: --bogus"},
        {{QStringLiteral("--version")}, 0, "Shelvara ", ""},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-v")}, 0, "Shelvara ", ""},
        {{QStringLiteral("--bogus")}, 2, "", "Unknown option: --bogus"},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    for (const Case& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        testsupport::StartedProgram program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SHELVARA_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForFinished()) << label;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(program.exitCode(), c.exitCode) << label;
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(out.contains(QLatin1String(c.out))) << label << ": " << out.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.err))) << label << ": " << err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_TRUE(err.isEmpty()) << label << ": " << err.toStdString();
        }
    }
}

namespace {

// Ends a run of the program in this process by leaving its event loop, as its end does once asked.
// (QCoreApplication::quit() first asks the windows to close, which the program takes as a request to end
// the process, heard by every later test here.)
// The error window shown (over the main window, or on its own before there is one).
QMessageBox* shownMessageBox() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            return box;
    return nullptr;
}

void leaveTheLoop() {
    QCoreApplication::exit(0);
}

// Damage met once the library is open ends the program as a request to end does, which here would end this
// test program too: the real program is run instead, on the library of SHELVARA_GROUP_CONTAINER with
// preferences of its own, and taken through `steps` by the test driver.
struct DrivenRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

std::unique_ptr<testsupport::StartedProgram> startDriven(const QStringList& steps) {
    auto program = std::make_unique<testsupport::StartedProgram>();
    QProcessEnvironment environment = shelltest::drivenEnvironment(
        qEnvironmentVariable("SHELVARA_GROUP_CONTAINER"), testsupport::makeTempDir(), steps);
    program->setProcessEnvironment(environment);
    program->start(QStringLiteral(SHELVARA_PROGRAM));
    return program;
}

DrivenRun endOf(testsupport::StartedProgram& program) {
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer makes the program several times slower.
    constexpr std::chrono::milliseconds bound(600000);
#else
    constexpr std::chrono::milliseconds bound = testsupport::patience;
#endif
    DrivenRun run;
    if (!program.waitForFinished(bound))
        program.kill();
    program.waitForFinished();
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

// Its damage window read (it names the reason and the library) and closed by its button.
QStringList damageWindowRead(const QString& reason, const QString& library) {
    return {QStringLiteral("see:Your library file is damaged"), QStringLiteral("see:") + reason,
            QStringLiteral("see:") + library, QStringLiteral("click:Close")};
}

} // namespace

namespace {

// What a program that wrote the library leaves when it is killed with the library open.
void leaveUncleanEnd(const QString& path) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(platform::StoreWriterMarks::hold(path) ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

// A damaged page that the start does not meet is named by the check of the whole file, which the start runs
// after a program that wrote the library ended uncleanly (otherwise by the first statement that meets it).
TEST(AppLauncher, ALibraryThatCannotBeOpenedIsShownInAnErrorWindowAndEndsWithStatusOne) {
    for (const persistencetest::BadStoreFile& bad : persistencetest::badStoreFiles()) {
        SCOPED_TRACE(bad.label);
        if (bad.needsPermissions && ::geteuid() == 0)
            continue; // the superuser may write anything: the intents tests run these as another user
        const QString folder = persistencetest::useFreshGroupContainer();
        ASSERT_TRUE(QDir().mkpath(folder));
        bad.make(folder);
        const QString path = folder + QStringLiteral("/library.sqlite");
        const QByteArray before = persistencetest::fileDigest(path);
        if (bad.damagedBook) {
            leaveUncleanEnd(path);
            // Met by the check that the unclean end calls for, once the library is open.
            auto program = startDriven(damageWindowRead(QLatin1String(bad.reason), folder));
            const DrivenRun run = endOf(*program);
            EXPECT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
            EXPECT_TRUE(run.out.contains("steps done")) << run.out.toStdString();
            EXPECT_EQ(persistencetest::fileDigest(path), before);
            continue;
        }

        // The window is read and closed as a person would; a program that went on would be stopped.
        QString shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = shownMessageBox()) {
                if (&bad == &persistencetest::badStoreFiles().front())
                    testsupport::saveScreenshot(box, QStringLiteral("shell-library-not-opened"));
                shown = box->text() + u'\n' + box->informativeText();
                box->reject();
            }
        });
        closer.start(20);
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, qApp, leaveTheLoop);
        stopper.start(20000);
        const int status = AppLauncher::run(*qApp, ScreenProviders());
        closer.stop();
        stopper.stop();
        ::chmod(QFile::encodeName(folder).constData(), 0700);

        EXPECT_EQ(status, 1);
        EXPECT_TRUE(shown.contains(QLatin1String(bad.reason))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(folder)) << shown.toStdString();
        EXPECT_EQ(persistencetest::fileDigest(path), before);
    }
}

namespace {

// Everything below the folder, links not followed: names, kinds and sizes.
QStringList listing(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        entries.append(info.filePath() + (info.isSymLink() ? QStringLiteral(" -> ") + info.symLinkTarget()
                                                           : QStringLiteral(" %1").arg(info.size())));
    }
    entries.sort();
    return entries;
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

// Whatever stands in the writers' marks folder's place or among the marks, the program itself starts at once
// (its first screen is painted), says what it did on standard error, writes nothing outside its library
// folder and ends as asked, leaving no mark of its own.
TEST(AppLauncher, NothingInTheMarksFolderHoldsTheStartOrLeadsOutsideTheLibrary) {
    struct Places {
        QString store;
        QString marks;
        QString outside;
    };
    struct Case {
        const char* label;
        std::function<bool(const Places&)> make; // false: the state cannot be made here
        const char* said;                        // on standard error; null: nothing about the marks
    };
    const auto folder = [](const Places& p, mode_t mode) {
        return ::mkdir(encoded(p.marks).constData(), 0700) == 0 &&
               ::chmod(encoded(p.marks).constData(), mode) == 0;
    };
    const Case cases[] = {
        {"a link to a FIFO among the marks",
         [&](const Places& p) {
             return folder(p, 0700) &&
                    ::mkfifo(encoded(p.outside + QStringLiteral("/fifo")).constData(), 0600) == 0 &&
                    QFile::link(p.outside + QStringLiteral("/fifo"), p.marks + QStringLiteral("/1-fifo00"));
         },
         "left alone what is not a mark among the writers' marks"},
        {"a dangling link among the marks",
         [&](const Places& p) {
             return folder(p, 0700) &&
                    QFile::link(p.outside + QStringLiteral("/gone"), p.marks + QStringLiteral("/1-gone00"));
         },
         "left alone what is not a mark among the writers' marks"},
        {"the folder a dangling link",
         [](const Places& p) { return QFile::link(p.outside + QStringLiteral("/made"), p.marks); },
         "it is a symbolic link"},
        {"the folder a link to a folder elsewhere",
         [](const Places& p) { return QFile::link(p.outside, p.marks); }, "it is a symbolic link"},
        {"a folder of another user",
         [&](const Places& p) {
             return folder(p, 0700) && ::chown(encoded(p.marks).constData(), 65534, 65534) == 0;
         },
         "it is owned by another user"},
        {"a folder its owner cannot write", [&](const Places& p) { return folder(p, 0500); },
         "it is closed to its owner"},
        {"a file in the folder's place",
         [](const Places& p) {
             QFile file(p.marks);
             return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
         },
         "it is not a folder"},
        {"5,000 stale marks",
         [&](const Places& p) {
             if (!folder(p, 0700))
                 return false;
             for (int i = 0; i < 5000; ++i) {
                 QFile mark(p.marks + QStringLiteral("/%1-stale0").arg(100000 + i));
                 if (!mark.open(QIODevice::WriteOnly))
                     return false;
             }
             return true;
         },
         nullptr},
        {"a mark another process holds locked", [&](const Places& p) { return folder(p, 0700); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/shelvara-marks-XXXXXX"));
        const QString library = home.path() + QStringLiteral("/library");
        const QString runtime = home.path() + QStringLiteral("/runtime");
        const QString config = home.path() + QStringLiteral("/config");
        const Places places{library + QStringLiteral("/library.sqlite"),
                            library + QStringLiteral("/library.sqlite-writers"),
                            home.path() + QStringLiteral("/outside")};
        for (const QString& made : QStringList{library, runtime, places.outside, config})
            ASSERT_TRUE(QDir().mkpath(made) && ::chmod(encoded(made).constData(), 0700) == 0);
        if (!c.make(places)) {
            // Only the superuser can give a folder to another user.
            EXPECT_NE(::geteuid(), 0u) << "the state cannot be made";
            continue;
        }
        // A later start than the first, which opens a welcome sheet over the window.
        QFile preferences(config + QStringLiteral("/shelvara.json"));
        ASSERT_TRUE(
            preferences.open(QIODevice::WriteOnly) &&
            preferences.write(R"({"com.quandrel.shelvara.firstlaunchkey": {"t": "bool", "v": false}})") > 0);
        preferences.close();
        const bool heldHere = QByteArrayView(c.label).startsWith("a mark another process");
        const auto heldMark = heldHere ? platform::StoreWriterMarks::hold(places.store) : nullptr;
        ASSERT_EQ(heldMark != nullptr, heldHere);
        const QStringList outsideBefore = listing(places.outside);
        const QStringList marksBefore = listing(places.marks);
        const bool unusable = c.said && QByteArrayView(c.said).startsWith("it is");

        testsupport::StartedProgram program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("SHELVARA_GROUP_CONTAINER"), library);
        environment.insert(QStringLiteral("SHELVARA_CONFIG_DIR"), config);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("SHELVARA_STARTUP_TRACE"), QStringLiteral("1"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SHELVARA_PROGRAM), QStringList());
        ASSERT_TRUE(program.waitForStarted());
        QString said;
        const auto saidSoFar = [&] {
            said += QString::fromLocal8Bit(program.readAllStandardError());
            return said;
        };
        // A start held by the marks never paints; the bound only spares a loaded machine a false alarm.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return saidSoFar().contains(QLatin1String("shelvara-startup: first-page-painted")) ||
                   program.state() == QProcess::NotRunning;
        })) << said.toStdString();
        EXPECT_EQ(program.state(), QProcess::Running) << said.toStdString();
        // Nothing written where the marks cannot be kept, not even for as long as the program runs.
        EXPECT_EQ(listing(places.outside), outsideBefore);
        if (unusable) {
            EXPECT_EQ(listing(places.marks), marksBefore);
        }
        if (QByteArrayView(c.label).endsWith("stale marks")) {
            // The library is checked as after unclean ends, found sound, and the marks of those ends go.
            EXPECT_TRUE(testsupport::waitUntil(
                [&] { return QDir(places.marks).entryList(QDir::Files).size() <= 1; }));
        }
        const QString pid = QString::number(program.processId());
        ::kill(pid_t(program.processId()), SIGTERM);
        EXPECT_TRUE(program.waitForFinished());
        said += QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << said.toStdString();

        if (c.said) {
            EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
            EXPECT_EQ(said.count(QLatin1String(c.said)), 1) << said.toStdString();
        } else {
            EXPECT_FALSE(said.contains(QLatin1String("marks"))) << said.toStdString();
        }
        EXPECT_EQ(listing(places.outside), outsideBefore);
        const QStringList left =
            QDir(places.marks)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : left)
            EXPECT_FALSE(entry.startsWith(pid + u'-')) << entry.toStdString();
        if (heldHere) {
            EXPECT_EQ(left.size(), 1);
        }
        ::chmod(encoded(places.marks).constData(), 0700);
    }
}

namespace {

// The bytes of the library file and its log as they are now (the log missing and the log empty read alike).
QByteArray filesDigest(const QString& path) {
    const QString log = path + u"-wal"_qs;
    return persistencetest::fileDigest(path) + '/' +
           (QFileInfo(log).size() > 0 ? persistencetest::fileDigest(log) : QByteArray());
}

// The number of the query planner's statistics of the books' table kept in the file (-1 when it has none).
qint64 bookStatistics(const QString& path) {
    auto connection = platform::SqliteConnection::openReadOnly(path);
    if (!connection)
        return -1;
    auto statement = (*connection)->prepare("SELECT count(*) FROM sqlite_stat1 WHERE tbl = 'CDBook'");
    return statement && statement->step().value_or(false) ? statement->int64(0) : -1;
}

// Planner statistics due at the open, in the two ways a library has them: never taken for a library that
// grew, or taken but for one of the books' indexes (as an index added since would be).
struct DueStatistics {
    const char* label;
    void (*make)(const QString& path);
};

const DueStatistics dueStatistics[] = {
    {"statistics never taken", [](const QString&) {}},
    {"an index without statistics",
     [](const QString& path) {
         auto connection = platform::SqliteConnection::open(path);
         ASSERT_TRUE(connection);
         ASSERT_TRUE((*connection)
                         ->exec("ANALYZE; DELETE FROM sqlite_stat1 WHERE idx = (SELECT max(idx) FROM "
                                "sqlite_stat1 WHERE tbl = 'CDBook'); PRAGMA wal_checkpoint(TRUNCATE);"));
     }},
};

} // namespace

// Damage done after a clean end, which the start may not meet, is named once the program is left alone: by
// the check of the whole file then, or by whatever statement met it first; the file and its log stay as
// they were, although the library's planner statistics are due at its open.
TEST(AppLauncher, AProgramLeftAloneNamesEachKindOfDamage) {
    qputenv("SHELVARA_STORE_CHECK_IDLE_MS", "200");
    // Side by side, each on a library of its own; its damage window is read and closed by the test driver.
    struct Run {
        QString path;
        QByteArray before;
        std::unique_ptr<testsupport::StartedProgram> program;
    };
    std::vector<Run> runs;
    for (const persistencetest::DamageKind& kind : persistencetest::damageKinds()) {
        const QString folder = persistencetest::useFreshGroupContainer();
        persistencetest::copyLibraryToDamage(folder);
        const QString path = folder + QStringLiteral("/library.sqlite");
        kind.make(path);
        const QByteArray before = filesDigest(path);
        runs.push_back({path, before, startDriven(damageWindowRead(QStringLiteral("is damaged"), path))});
    }
    for (size_t index = 0; index < runs.size(); ++index) {
        SCOPED_TRACE(persistencetest::damageKinds()[index].label);
        const DrivenRun run = endOf(*runs[index].program);
        EXPECT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("steps done")) << run.out.toStdString();
        EXPECT_EQ(filesDigest(runs[index].path), runs[index].before);
    }
    qunsetenv("SHELVARA_STORE_CHECK_IDLE_MS");
}

// The planner's statistics, due at the open of a library that grew, are writes: they are taken once the
// program's check of the whole file has passed, off the main thread, and kept.
TEST(AppLauncher, ThePlannersStatisticsFollowThePassOfTheCheck) {
    qputenv("SHELVARA_STORE_CHECK_IDLE_MS", "200");
    for (const DueStatistics& due : dueStatistics) {
        SCOPED_TRACE(due.label);
        const QString folder = persistencetest::useFreshGroupContainer();
        persistencetest::copyLibraryToDamage(folder);
        const QString path = folder + QStringLiteral("/library.sqlite");
        due.make(path);
        const qint64 before = bookStatistics(path);

        QTimer quitter;
        QObject::connect(&quitter, &QTimer::timeout, qApp, [&path, before] {
            if (bookStatistics(path) > before)
                leaveTheLoop();
        });
        quitter.start(50);
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, qApp, leaveTheLoop);
        stopper.start(120000);
        EXPECT_EQ(AppLauncher::run(*qApp, ScreenProviders()), 0);
        stopper.stop();
        quitter.stop();
        EXPECT_FALSE(platform::StoreCheckRecord::isDue(platform::UserDefaults::standard(), path));
        EXPECT_GT(bookStatistics(path), std::max<qint64>(before, 0));
    }
    qunsetenv("SHELVARA_STORE_CHECK_IDLE_MS");
}

// A program quit within its first seconds was never left alone: it read nothing beyond what its start
// needed, so a damage that only the whole-file check finds is not named, and no check is noted as passed.
// Nor has it written anything (the planner's statistics, due at this open, wait for a pass of the check).
TEST(AppLauncher, AProgramQuitSoonAfterItsStartChecksNothing) {
    for (const DueStatistics& due : dueStatistics) {
        SCOPED_TRACE(due.label);
        const QString folder = persistencetest::useFreshGroupContainer();
        persistencetest::copyLibraryToDamage(folder);
        const QString path = folder + QStringLiteral("/library.sqlite");
        due.make(path);
        for (const persistencetest::DamageKind& kind : persistencetest::damageKinds())
            if (QByteArray(kind.label).contains("index of the books"))
                kind.make(path);
        const QByteArray before = filesDigest(path);

        QTimer quitter;
        quitter.setSingleShot(true);
        QObject::connect(&quitter, &QTimer::timeout, qApp, leaveTheLoop);
        quitter.start(500);
        EXPECT_EQ(AppLauncher::run(*qApp, ScreenProviders()), 0);
        EXPECT_FALSE(platform::StoreDamage::isDamaged(path));
        EXPECT_TRUE(platform::StoreCheckRecord::isDue(platform::UserDefaults::standard(), path));
        EXPECT_EQ(filesDigest(path), before);
    }
}
