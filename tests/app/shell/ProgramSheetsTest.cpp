// The real program under each of its sheets, driven from inside by the test plugin (tests/driver) as a user's
// program: while a sheet covers the main window, none of the items of the window's menu bar but Quit and the
// Edit commands, none of their keys or of the window's own keys pressed in the window itself, and no mnemonic
// of it does anything to the window (it keeps its state, and no screen or sheet opens); once the sheet has
// gone, the Settings key opens the settings.

#include "app/shell/ShellTestSupport.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace shelvara;
using shelltest::drivenEnvironment;
using shelltest::keepOffline;
using shelltest::storeOf;

namespace {

using std::chrono::milliseconds;

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer makes the program several times slower.
constexpr milliseconds stateBound(600000);
#else
constexpr milliseconds stateBound(180000);
#endif

// A library of one book, "1984", let go by the program that made it.
const QString& libraryOfOneBook() {
    static const QString made = [] {
        const QString folder = testsupport::makeTempDir() + QStringLiteral("/one");
        const QByteArray previous = qgetenv("SHELVARA_GROUP_CONTAINER");
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        {
            auto library = persistencetest::Library::openCurrent();
            const Book book =
                persistencetest::makeBook(QStringLiteral("9780451524935"), QStringLiteral("1984"));
            EXPECT_TRUE(
                persistencetest::await<bool>([&](auto done) { library.books->insert(book, false, done); }));
            EXPECT_TRUE(testsupport::settle());
        }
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

// The library of 2,400 books with a damage that only the check of the whole file finds.
QString libraryWhoseCheckMeetsDamage() {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/library");
    persistencetest::copyLibraryToDamage(folder);
    for (const persistencetest::DamageKind& kind : persistencetest::damageKinds())
        if (QByteArrayView(kind.label).contains("search index"))
            kind.make(storeOf(folder));
    return folder;
}

// How the program starts: on the library of one book, as the first start of the program (which shows the
// welcome sheet), or on a library whose damage the check of the whole file finds at once.
enum class Start { usual, first, damaged };

// One start of the program, on a library of its own, taken through the steps.
class ProgramRun {
public:
    ProgramRun(const QStringList& steps, Start start) {
        const bool damaged = start == Start::damaged;
        const QString root = testsupport::makeTempDir();
        m_folder = damaged ? libraryWhoseCheckMeetsDamage() : copyOf(libraryOfOneBook());
        const QString config = root + QStringLiteral("/config");
        QDir().mkpath(config);
        platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
        keepOffline(preferences);
        if (start != Start::first)
            preferences.set(Preferences::isFirstLaunchKey, false);
        if (!damaged)
            platform::StoreCheckRecord::notePassed(preferences,
                                                   QFileInfo(storeOf(m_folder)).absoluteFilePath());
        QProcessEnvironment environment = drivenEnvironment(m_folder, config, steps);
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("SHELVARA_STORE_CHECK_IDLE_MS"),
                           damaged ? QStringLiteral("200") : QStringLiteral("3600000"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out.append(m_process.readAllStandardOutput()); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err.append(m_process.readAllStandardError()); });
        m_process.start(QStringLiteral(SHELVARA_PROGRAM));
    }
    ~ProgramRun() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool over() const {
        return m_out.contains("steps done") || m_out.contains("step failed") ||
               m_process.state() == QProcess::NotRunning;
    }
    bool done() const { return m_out.contains("steps done\n"); }
    bool saw(const char* line) const { return m_out.contains(QByteArray(QByteArray(line) + '\n')); }
    // What each "tell:" step wrote, in turn.
    QStringList told() const {
        QStringList lines;
        for (const QByteArray& line : m_out.split('\n'))
            if (line.startsWith("told: "))
                lines << QString::fromUtf8(line.mid(6));
        return lines;
    }
    std::string describe() const {
        return QStringLiteral("out: %1\nerr: %2")
            .arg(QString::fromUtf8(m_out), QString::fromUtf8(m_err).right(3000))
            .toStdString();
    }

private:
    QString m_folder;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// What the main window offers but Quit and the Edit commands, tried under a sheet: each other item of its
// menu bar clicked in its open menu, the items' keys and the program's keys that open a screen, pressed in
// the main window itself as when the window manager gives it the keyboard, and the mnemonic of the driver's
// probe button.
QStringList everythingButQuitAndEdit() {
    QStringList steps = {QStringLiteral("tryitem:File/Settings…"), QStringLiteral("tryitem:Window/Minimize"),
                         QStringLiteral("tryitem:Window/Maximize"),
                         QStringLiteral("tryitem:Window/Full Screen")};
    for (const char* keys : {"Alt+P", "Ctrl+,", "Ctrl+M", "F11", "Ctrl+N", "Ctrl+Alt+N"})
        steps << QStringLiteral("keysin:Shelvara|") + QLatin1String(keys);
    return steps;
}

} // namespace

// Each sheet the program shows over its main window (the book form, a book's details, the online search, the
// settings, a picker over the form, the welcome sheet of a first start, the alert of a damaged library file)
// holds back everything of the window but Quit and the Edit commands: the window stays as it was, no other
// window opens, and the probe's mnemonic is not pressed. Once the sheet has gone, the Settings key opens the
// settings (it did not after the File menu had been opened under a sheet). Without a sheet the same clicks
// and keys do act on the window: they are the user's, as the program takes them.
TEST(ProgramSheets, ASheetHoldsBackEverythingOfItsWindowButQuitAndTheEditCommands) {
    struct Case {
        const char* label;
        QStringList show;  // the steps that show the sheet, the last one once it shows
        QStringList close; // the steps that take it down (none: the program ends with it)
        Start start = Start::usual;
    };
    const Case cases[] = {
        {"the book form",
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:=")},
         {QStringLiteral("key:Ctrl+W")}},
        {"a book's details",
         {QStringLiteral("click:1984"), QStringLiteral("see:Reading progress")},
         {QStringLiteral("key:Ctrl+W")}},
        {"the online search",
         {QStringLiteral("key:Ctrl+Alt+N"),
          QStringLiteral("see:Search the catalogues by title, author or ISBN.")},
         {QStringLiteral("key:Ctrl+W")}},
        {"the settings",
         {QStringLiteral("click:Settings"), QStringLiteral("see:Settings")},
         {QStringLiteral("close:Settings")}},
        {"the tags picker over the book form",
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:="), QStringLiteral("click:Add#3"),
          QStringLiteral("type:Search=")},
         {QStringLiteral("keys:Escape"), QStringLiteral("key:Ctrl+W")}},
        {"the welcome sheet of a first start",
         {QStringLiteral("see:Welcome to Shelvara")},
         {QStringLiteral("click:Continue")},
         Start::first},
        {"the alert of a damaged library",
         {QStringLiteral("see:Your library file is damaged")},
         {},
         Start::damaged},
    };
    ASSERT_TRUE(QFileInfo::exists(storeOf(libraryOfOneBook())));
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (const Case& c : cases) {
        QStringList steps = QStringList{QStringLiteral("probe:")} + c.show;
        steps << QStringLiteral("tell:") << everythingButQuitAndEdit() << QStringLiteral("tell:");
        if (!c.close.isEmpty())
            steps << c.close << QStringLiteral("keysin:Shelvara|Ctrl+,") << QStringLiteral("see:Settings")
                  << QStringLiteral("tell:");
        runs.push_back(std::make_unique<ProgramRun>(steps, c.start));
    }
    // The same clicks and keys on the window alone, each seen to act.
    const QStringList uncovered = {QStringLiteral("probe:"),
                                   QStringLiteral("keysin:Shelvara|Alt+P"),
                                   QStringLiteral("tryitem:Window/Full Screen"),
                                   QStringLiteral("tell:"),
                                   QStringLiteral("keysin:Shelvara|F11"),
                                   QStringLiteral("tryitem:Window/Maximize"),
                                   QStringLiteral("tell:"),
                                   QStringLiteral("tryitem:File/Settings…"),
                                   QStringLiteral("see:Settings"),
                                   QStringLiteral("close:Settings"),
                                   QStringLiteral("keysin:Shelvara|Ctrl+M"),
                                   QStringLiteral("tell:")};
    ProgramRun control(uncovered, Start::usual);
    testsupport::waitUntil(
        [&] {
            return control.over() &&
                   std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run->over(); });
        },
        stateBound);

    for (size_t index = 0; index < runs.size(); ++index) {
        SCOPED_TRACE(cases[index].label);
        const ProgramRun& run = *runs[index];
        EXPECT_TRUE(run.done()) << run.describe();
        const QStringList told = run.told();
        if (told.size() < 2) {
            ADD_FAILURE() << "the sheet never showed\n" << run.describe();
            continue;
        }
        // The sheet is there, over the window as it was, and stays so.
        EXPECT_TRUE(told[0].contains(QStringLiteral("Shelvara [normal]"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(cases[index].start == Start::damaged ? QStringLiteral("QMessageBox")
                                                                          : QStringLiteral("SheetWindow")))
            << told[0].toStdString();
        EXPECT_EQ(told[1].toStdString(), told[0].toStdString());
        EXPECT_FALSE(run.saw("probe pressed"));
        if (!cases[index].close.isEmpty()) {
            EXPECT_EQ(told.value(2).toStdString(),
                      "Settings [normal] platform::SheetWindow | Shelvara [normal] platform::Window");
        }
    }
    ASSERT_TRUE(control.done()) << control.describe();
    EXPECT_TRUE(control.saw("probe pressed")) << control.describe();
    EXPECT_EQ(control.told().join(u'\n').toStdString(), "Shelvara [full screen] platform::Window\n"
                                                        "Shelvara [maximized] platform::Window\n"
                                                        "Shelvara [minimized] platform::Window")
        << control.describe();
}
