// The real program, started as a user's would be, ends when it is asked to (SIGTERM, SIGINT, SIGHUP) whatever
// it shows: the main window, a sheet or an alert (the one before the main window too).
// It ends within a few seconds with its status, lets its writer's mark go and leaves the library whole, an
// The program is driven into each state from inside by the test
// plugin (tests/driver), and each case runs on a library of its own, side by side with the others.

#include "kit/model/Preferences.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "kit/remote/RemoteSettings.h"
#include "kit/transfer/CoverLookupSettings.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace shelvara;

namespace {

using std::chrono::milliseconds;

// Generous: the program ends in well under a second on an idle machine; the bound only tells an end from a
// program that runs on.
constexpr milliseconds endBound(30000);
constexpr milliseconds stateBound(120000);
enum class State { mainWindow, welcome, bookForm, damagedAtStart };

struct Case {
    const char* label;
    State state;
    // The steps that bring the program there (ProgramDriver).
    QStringList steps() const {
        switch (state) {
        case State::mainWindow:
            return {QStringLiteral("see:Shelvara")};
        case State::welcome:
            return {QStringLiteral("see:Welcome to Shelvara")};
        case State::bookForm:
            return {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:=A Book Typed In")};
        case State::damagedAtStart:
            return {QStringLiteral("see:Your library file is damaged")};
        }
        return {};
    }
    int exitCode() const { return state == State::damagedAtStart ? 1 : 0; }
};

const Case cases[] = {
    {"the main window alone", State::mainWindow},
    {"the welcome sheet of a first start", State::welcome},
    {"the book form with a typed title", State::bookForm},
    {"the alert of a damaged library at start", State::damagedAtStart},
};

QString storeOf(const QString& folder) {
    return folder + QStringLiteral("/library.sqlite");
}

std::optional<qint64> storedBooks(const QString& folder) {
    auto connection = platform::SqliteConnection::openReadOnly(storeOf(folder));
    if (!connection)
        return std::nullopt;
    auto statement = (*connection)->prepare("SELECT count(*) FROM CDBook");
    if (!statement || !statement->step().value_or(false))
        return std::nullopt;
    return statement->int64(0);
}

QString integrity(const QString& folder) {
    auto connection = platform::SqliteConnection::openReadOnly(storeOf(folder));
    if (!connection)
        return connection.error().message();
    auto statement = (*connection)->prepare("PRAGMA integrity_check");
    if (!statement)
        return statement.error().message();
    QStringList found;
    while (statement->step().value_or(false))
        found.append(statement->text(0));
    return found.join(u'\n');
}

QStringList writerMarks(const QString& folder) {
    return QDir(storeOf(folder) + QStringLiteral("-writers")).entryList(QDir::Files | QDir::Hidden);
}

// One start of the program on a library of its own.
class Start {
public:
    explicit Start(const Case& c, QString folder = {}) : m_case(c) {
        m_root = testsupport::makeTempDir();
        m_folder = folder.isEmpty() ? m_root + QStringLiteral("/library") : std::move(folder);
        QDir().mkpath(m_folder);
        const QString config = m_root + QStringLiteral("/config");
        QDir().mkpath(config);
        // The catalogues and cover hosts are nowhere: nothing leaves the machine.
        platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
        const QString nowhere = QStringLiteral("http://127.0.0.1:9/");
        for (const QLatin1String key :
             {CoverLookupSettings::webAddressKey, CoverLookupSettings::contentAddressKey,
              RemoteSettings::googleBooksAddressKey, RemoteSettings::googleBooksCoverAddressKey,
              RemoteSettings::goodreadsAddressKey, RemoteSettings::goodreadsWebAddressKey})
            preferences.set(key, nowhere);
        if (c.state != State::welcome)
            preferences.set(Preferences::isFirstLaunchKey, false);
        if (c.state == State::damagedAtStart) {
            persistencetest::badStoreFiles().at(1).make(m_folder);
            m_damagedDigest = persistencetest::fileDigest(storeOf(m_folder));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SHELVARA_GROUP_CONTAINER"), m_folder);
        environment.insert(QStringLiteral("SHELVARA_CONFIG_DIR"), config);
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), m_root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(SHELVARA_TEST_PLUGINS));
        environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("shelvaradriver"));
        environment.insert(QStringLiteral("SHELVARA_TEST_STEPS"), c.steps().join(u'\n'));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out.append(m_process.readAllStandardOutput()); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err.append(m_process.readAllStandardError()); });
        m_process.start(QStringLiteral(SHELVARA_PROGRAM));
    }
    ~Start() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    const Case& testCase() const { return m_case; }
    const QString& folder() const { return m_folder; }
    QProcess& process() { return m_process; }
    const QByteArray& err() const { return m_err; }
    bool ready() const { return m_out.contains("steps done"); }
    bool failed() const { return m_out.contains("step failed") || m_process.state() == QProcess::NotRunning; }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    QByteArray damagedDigest() const { return m_damagedDigest; }
    QString describe() const {
        return QStringLiteral("%1\nout: %2\nerr: %3")
            .arg(QLatin1String(m_case.label), QString::fromUtf8(m_out), QString::fromUtf8(m_err).right(2000));
    }

private:
    const Case& m_case;
    QString m_root;
    QString m_folder;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    QByteArray m_damagedDigest;
};

// Brings every run to its state.
bool bringToState(std::vector<std::unique_ptr<Start>>& runs) {
    const bool reached = testsupport::waitUntil(
        [&] {
            return std::all_of(runs.begin(), runs.end(), [](const auto& run) {
                if (run->failed())
                    return true;
                return run->ready();
            });
        },
        stateBound);
    for (const auto& run : runs)
        EXPECT_TRUE(run->ready() && !run->ended()) << run->describe().toStdString();
    return reached;
}

void expectEndedAsAsked(Start& run, const char* signalName) {
    const std::string label = std::string(run.testCase().label) + ", " + signalName;
    ASSERT_TRUE(run.ended()) << label << " did not end\n" << run.describe().toStdString();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << label;
    EXPECT_EQ(run.process().exitCode(), run.testCase().exitCode()) << label << "\n"
                                                                   << run.describe().toStdString();
    EXPECT_EQ(writerMarks(run.folder()), QStringList()) << label;
    if (run.testCase().state == State::damagedAtStart) {
        EXPECT_EQ(persistencetest::fileDigest(storeOf(run.folder())), run.damagedDigest()) << label;
        return;
    }
    EXPECT_EQ(integrity(run.folder()), QStringLiteral("ok")) << label;
    // The typed book was never saved: it goes as with the menu's Quit.
    EXPECT_EQ(storedBooks(run.folder()), 0) << label;
}

} // namespace

TEST(ProgramEnd, OneSignalEndsTheProgramWhateverItShows) {
    const std::pair<int, const char*> requests[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [number, name] : requests) {
        SCOPED_TRACE(name);
        std::vector<std::unique_ptr<Start>> runs;
        for (const Case& c : cases)
            runs.push_back(std::make_unique<Start>(c));
        if (!bringToState(runs))
            continue;
        for (const auto& run : runs)
            run->signal(number);
        testsupport::waitUntil(
            [&] {
                return std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run->ended(); });
            },
            endBound);
        for (const auto& run : runs)
            expectEndedAsAsked(*run, name);
    }
}
