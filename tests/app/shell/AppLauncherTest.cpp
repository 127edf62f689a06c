#include "app/shell/startup/AppLauncher.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreWriterMarks.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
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
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SHELVARA_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForFinished(30000)) << label;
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
        if (bad.damagedBook)
            leaveUncleanEnd(path);

        // The window is read and closed as a person would; a program that went on would be stopped.
        QString shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (&bad == &persistencetest::badStoreFiles().front())
                    testsupport::saveScreenshot(box, QStringLiteral("shell-library-not-opened"));
                shown = box->text() + u'\n' + box->informativeText();
                box->reject();
            }
        });
        closer.start(20);
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, qApp, &QCoreApplication::quit);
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

// Damage done after a clean end, which the start may not meet, is named once the program is left alone: by
// the check of the whole file then, or by whatever statement met it first; the file stays as it was.
TEST(AppLauncher, AProgramLeftAloneNamesEachKindOfDamage) {
    qputenv("SHELVARA_STORE_CHECK_IDLE_MS", "200");
    for (const persistencetest::DamageKind& kind : persistencetest::damageKinds()) {
        SCOPED_TRACE(kind.label);
        const QString folder = persistencetest::useFreshGroupContainer();
        persistencetest::copyLibraryToDamage(folder);
        const QString path = folder + QStringLiteral("/library.sqlite");
        kind.make(path);
        const QByteArray before = persistencetest::fileDigest(path);

        QString shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text() + u'\n' + box->informativeText();
                box->reject();
            }
        });
        closer.start(20);
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, qApp, &QCoreApplication::quit);
        stopper.start(120000);
        const int status = AppLauncher::run(*qApp, ScreenProviders());
        closer.stop();
        stopper.stop();

        EXPECT_EQ(status, 1);
        EXPECT_TRUE(shown.contains(u"is damaged"_qs)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
        EXPECT_EQ(persistencetest::fileDigest(path), before);
    }
    qunsetenv("SHELVARA_STORE_CHECK_IDLE_MS");
}

// A program quit within its first seconds was never left alone: it read nothing beyond what its start
// needed, so a damage that only the whole-file check finds is not named, and no check is noted as passed.
TEST(AppLauncher, AProgramQuitSoonAfterItsStartChecksNothing) {
    const QString folder = persistencetest::useFreshGroupContainer();
    persistencetest::copyLibraryToDamage(folder);
    const QString path = folder + QStringLiteral("/library.sqlite");
    for (const persistencetest::DamageKind& kind : persistencetest::damageKinds())
        if (QByteArray(kind.label).contains("index of the books"))
            kind.make(path);

    QTimer quitter;
    quitter.setSingleShot(true);
    QObject::connect(&quitter, &QTimer::timeout, qApp, &QCoreApplication::quit);
    quitter.start(500);
    EXPECT_EQ(AppLauncher::run(*qApp, ScreenProviders()), 0);
    EXPECT_FALSE(platform::StoreDamage::isDamaged(path));
    EXPECT_TRUE(platform::StoreCheckRecord::isDue(platform::UserDefaults::standard(), path));
}
