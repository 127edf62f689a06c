// The real program under each of its sheets, driven from inside by the test plugin (tests/driver) as a user's
// program: while a sheet covers the main window, none of the items of the window's menu bar but Quit and the
// Edit commands, none of their keys or of the window's own keys pressed in the window itself, and no mnemonic
// of it does anything to the window (it keeps its state, and no screen or sheet opens); once the sheet has
// gone, the Settings key opens the settings. An alert over a sheet asks in that sheet's words. Under a window
// manager (an X display of their own), the sheets and the file dialogs over them stay, with what was typed in
// them, whatever the keys and the window manager do.

#include "app/shell/ShellTestSupport.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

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

// A library of the one book "1984" (with a cover of its own when asked), let go by the program that made it.
QString libraryOf1984(bool withACover) {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/one");
    const QByteArray previous = qgetenv("SHELVARA_GROUP_CONTAINER");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    {
        auto library = persistencetest::Library::openCurrent();
        Book book = persistencetest::makeBook(QStringLiteral("9780451524935"), QStringLiteral("1984"));
        if (withACover) {
            QImage cover(120, 180, QImage::Format_RGB32);
            cover.fill(Qt::darkRed);
            book.setImage(cover);
        }
        EXPECT_TRUE(
            persistencetest::await<bool>([&](auto done) { library.books->insert(book, false, done); }));
        EXPECT_TRUE(testsupport::settle());
    }
    qputenv("SHELVARA_GROUP_CONTAINER", previous);
    return folder;
}

const QString& libraryOfOneBook() {
    static const QString made = libraryOf1984(false);
    return made;
}

const QString& libraryOfOneBookWithACover() {
    static const QString made = libraryOf1984(true);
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
// welcome sheet), or on a library whose damage the check of the whole file finds at once; or on the library
// whose one book has a cover.
enum class Start { usual, first, damaged, withACover };

// One start of the program, on a library of its own, taken through the steps.
class ProgramRun {
public:
    // On the offscreen platform, or on the X display given; as a later start after the run given (on its
    // library and its preferences), or on a library and preferences of its own.
    ProgramRun(const QStringList& steps, Start start, const QString& display = {},
               const ProgramRun* after = nullptr) {
        const bool damaged = start == Start::damaged;
        const QString root = testsupport::makeTempDir();
        if (after) {
            m_folder = after->m_folder;
            m_config = after->m_config;
        } else {
            m_folder = damaged                      ? libraryWhoseCheckMeetsDamage()
                       : start == Start::withACover ? copyOf(libraryOfOneBookWithACover())
                                                    : copyOf(libraryOfOneBook());
            m_config = root + QStringLiteral("/config");
            QDir().mkpath(m_config);
            platform::UserDefaults preferences(m_config + QStringLiteral("/shelvara.json"));
            keepOffline(preferences);
            if (start != Start::first)
                preferences.set(Preferences::isFirstLaunchKey, false);
            if (!damaged)
                platform::StoreCheckRecord::notePassed(preferences,
                                                       QFileInfo(storeOf(m_folder)).absoluteFilePath());
        }
        QProcessEnvironment environment = drivenEnvironment(m_folder, m_config, steps);
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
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

    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    const QByteArray& output() const { return m_out; }

private:
    QString m_folder;
    QString m_config;
    testsupport::StartedProgram m_process;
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
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=")},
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
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title="), QStringLiteral("click:Add#3"),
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

// The Edit commands stay usable under a sheet and act on the sheet's field: chosen from the covered window's
// menu bar, Select All, Cut and Paste twice leave the book form's title doubled.
TEST(ProgramSheets, TheEditCommandsActOnTheSheetsFieldFromTheCoveredWindowsMenuBar) {
    ASSERT_TRUE(QFileInfo::exists(storeOf(libraryOfOneBook())));
    ProgramRun run({QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=Dune"),
                    QStringLiteral("tell:"), QStringLiteral("menu:Edit/Select All"),
                    QStringLiteral("menu:Edit/Cut"), QStringLiteral("menu:Edit/Paste"),
                    QStringLiteral("menu:Edit/Paste"), QStringLiteral("has:Book title=DuneDune"),
                    QStringLiteral("tell:")},
                   Start::usual);
    testsupport::waitUntil([&] { return run.over(); }, stateBound);
    ASSERT_TRUE(run.done()) << run.describe();
    const QStringList told = run.told();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].contains(QStringLiteral("SheetWindow"))) << told[0].toStdString();
    EXPECT_EQ(told[1].toStdString(), told[0].toStdString());
}

// Each delete asks about what it deletes, in its own screen's words: the details' Delete about the one book,
// the settings' Delete All Books about all of them. The alert's title is its window's title and its heading.
// (The string tables are merged by key: a key that two of them gave different texts showed "Delete All
// Books?" over the details' one book.)
TEST(ProgramSheets, EachDeleteAlertAsksAboutWhatItDeletes) {
    struct Case {
        const char* label;
        QStringList open; // the steps to the gesture that asks, that gesture last
        const char* title;
        const char* message; // the start of it
    };
    const Case cases[] = {
        {"the details' delete of a book taken out of the library",
         {QStringLiteral("click:1984"), QStringLiteral("see:Reading progress"), QStringLiteral("tip:Library"),
          QStringLiteral("click:Delete")},
         "Delete",
         "Do you want to delete this book?"},
        {"the settings' Delete All Books",
         {QStringLiteral("click:Settings"), QStringLiteral("see:Settings"),
          QStringLiteral("click:Delete All Books")},
         "Delete All Books?",
         "Every book and its reading progress will be deleted."},
    };
    ASSERT_TRUE(QFileInfo::exists(storeOf(libraryOfOneBook())));
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (const Case& c : cases)
        runs.push_back(std::make_unique<ProgramRun>(
            c.open + QStringList{QStringLiteral("see:") + QLatin1String(c.message), QStringLiteral("tell:")},
            Start::usual));
    testsupport::waitUntil(
        [&] { return std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run->over(); }); },
        stateBound);

    for (size_t index = 0; index < runs.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.label);
        const ProgramRun& run = *runs[index];
        ASSERT_TRUE(run.done()) << run.describe();
        const QStringList windows = run.told().value(0).split(QStringLiteral(" | "));
        EXPECT_TRUE(
            windows.contains(QLatin1String(c.title) + QStringLiteral(" [normal] platform::SheetWindow")))
            << "the windows shown: " << windows.join(QStringLiteral(" | ")).toStdString();
    }
}

namespace {

// An X display of its own (Xvfb) with a window manager (openbox): what a window manager does to the program's
// windows (the activation it gives, minimising, full screen) cannot be seen on the offscreen platform.
class ManagedDisplay {
public:
    ManagedDisplay() {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // The server chooses a free display and names it on its standard output.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        QByteArray number;
        testsupport::waitUntil([&] {
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() == QProcess::NotRunning;
        });
        if (!number.contains('\n'))
            return;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_manager.setProcessEnvironment(environment());
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(QStringLiteral("openbox"), {});
        m_ready = testsupport::waitUntil([&] {
            return run({QStringLiteral("wmctrl"), QStringLiteral("-m")}).has_value();
        });
    }
    ~ManagedDisplay() {
        for (testsupport::StartedProgram* process : {&m_manager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished())
                process->kill();
            process->waitForFinished();
        }
    }

    bool ready() const { return m_ready; }
    const QString& display() const { return m_display; }

    // Runs a tool of the window system on the display (its program, then its arguments); its output when it
    // ended well.
    std::optional<QString> run(const QStringList& command) const {
        testsupport::StartedProgram tool;
        tool.setProcessEnvironment(environment());
        tool.start(command.first(), command.mid(1));
        if (!tool.waitForFinished() || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // The program's windows that the window manager manages, each with the window it stands over (0 for
    // none).
    std::map<qulonglong, qulonglong> windows() const {
        std::map<qulonglong, qulonglong> found;
        const QStringList lines =
            run({QStringLiteral("wmctrl"), QStringLiteral("-l")}).value_or(QString()).split(u'\n');
        for (const QString& line : lines) {
            const QString id = line.section(u' ', 0, 0);
            if (id.isEmpty())
                continue;
            const QString over =
                run({QStringLiteral("xprop"), QStringLiteral("-id"), id, QStringLiteral("WM_TRANSIENT_FOR")})
                    .value_or(QString());
            found[id.toULongLong(nullptr, 0)] =
                over.contains(u'#') ? over.section(u' ', -1).toULongLong(nullptr, 0) : 0;
        }
        return found;
    }
    // The window over no other, and the topmost over it (the one no other window stands over); 0 for none.
    std::pair<qulonglong, qulonglong> mainAndTopmost() const {
        const auto found = windows();
        qulonglong main = 0;
        qulonglong top = 0;
        for (const auto& [id, over] : found) {
            if (!over)
                main = id;
            else if (std::none_of(found.begin(), found.end(),
                                  [&](const auto& other) { return other.second == id; }))
                top = id;
        }
        return {main, top};
    }
    qulonglong activeWindow() const {
        return run({QStringLiteral("xdotool"), QStringLiteral("getactivewindow")})
            .value_or(QString())
            .toULongLong();
    }
    // The window manager's state of the window: "Normal" or "Iconic".
    QString state(qulonglong window) const {
        return run({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(window),
                    QStringLiteral("WM_STATE")})
            .value_or(QString())
            .section(QStringLiteral("window state: "), 1)
            .section(u'\n', 0, 0);
    }

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        return environment;
    }

    testsupport::StartedProgram m_server;
    testsupport::StartedProgram m_manager;
    QString m_display;
    bool m_ready = false;
};

// One thing done to the program through the window system: a tool run on the display ("{main}" stands for the
// main window), then the driver step that waits for what it did (none: the next follows at once).
struct Move {
    QStringList tool;
    QString seen;
};

// What the window manager and the keyboard may do to a window under a sheet.
struct Cell {
    const char* label;
    std::vector<Move> moves;
};

QStringList xdotool(std::initializer_list<const char*> arguments) {
    QStringList command{QStringLiteral("xdotool")};
    for (const char* argument : arguments)
        command << QString::fromLatin1(argument);
    return command;
}

QStringList wmctrl(std::initializer_list<const char*> arguments) {
    QStringList command{QStringLiteral("wmctrl")};
    for (const char* argument : arguments)
        command << QString::fromLatin1(argument);
    return command;
}

int count(const QByteArray& text, const QByteArray& part) {
    return int(text.count(part));
}

// The tests on one display of their own, which their own ctest entry runs (test_app_shell_window_manager).
class SheetsUnderAWindowManager : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!qEnvironmentVariableIsEmpty("SHELVARA_WINDOW_MANAGER_TESTS"))
            shared() = std::make_unique<ManagedDisplay>();
    }
    static void TearDownTestSuite() { shared().reset(); }
    void SetUp() override {
        if (!shared())
            GTEST_SKIP()
                << "run by its own ctest entry, test_app_shell_window_manager (Xvfb, openbox, xdotool)";
        ASSERT_TRUE(shared()->ready()) << "no X display with a window manager (Xvfb, openbox, wmctrl) on "
                                       << shared()->display().toStdString();
        m_display = shared().get();
    }

    const ManagedDisplay* m_display = nullptr;

private:
    static std::unique_ptr<ManagedDisplay>& shared() {
        static std::unique_ptr<ManagedDisplay> display;
        return display;
    }
};

} // namespace

// Each sheet over the main window, under a window manager, through the keyboard and the window manager: the
// menu bar opened from the sheet by its mnemonic and left with Esc, then the Minimize key; the window
// minimised and activated by the window manager; a click on the covered window, then the Minimize key; the
// window put in full screen and back; another desktop shown and this one again. Afterwards the sheet shows
// over its window with what was typed in it, and has the keyboard; the window did nothing (its state, the
// windows shown); and the welcome sheet, not gone through, shows again at the next start.
TEST_F(SheetsUnderAWindowManager, ASheetStaysOverItsWindowWhateverTheWindowManagerAndTheKeysDo) {
    struct Sheet {
        const char* label;
        QStringList show;  // the steps that show the sheet, the last one once it shows
        QStringList typed; // the driver's steps that find what was typed in it
        Start start = Start::usual;
    };
    const QString csv = QStringLiteral(SHELVARA_GOODREADS_SAMPLE);
    const Sheet sheets[] = {
        {"the welcome sheet", {QStringLiteral("see:Welcome to Shelvara")}, {}, Start::first},
        {"the book form",
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In")},
         {QStringLiteral("has:Book title=A Book Typed In")}},
        {"a book's details with a changed value",
         {QStringLiteral("click:1984"), QStringLiteral("see:Reading progress"),
          QStringLiteral("type:Write what you think of the book…=Read twice")},
         {QStringLiteral("has:Write what you think of the book…=Read twice")}},
        {"the settings", {QStringLiteral("click:Settings"), QStringLiteral("see:Settings")}, {}},
        {"the import's columns",
         {QStringLiteral("click:Settings"), QStringLiteral("click:Import"),
          QStringLiteral("click:File: Choose a CSV file"), QStringLiteral("file:") + csv,
          QStringLiteral("see:File: ") + QFileInfo(csv).fileName()},
         {}},
        {"the tags picker over the book form",
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In"),
          QStringLiteral("click:Add#3"), QStringLiteral("type:Search=sci")},
         {QStringLiteral("has:Search=sci")}},
        // A new quote from the details; its text field has the keyboard once it shows.
        {"the quote editor",
         {QStringLiteral("click:1984"), QStringLiteral("see:Reading progress"), QStringLiteral("click:Add"),
          QStringLiteral("type:Freedom is the freedom")},
         {QStringLiteral("has:=Freedom is the freedom")}},
    };
    const Cell cells[] = {
        {"Alt+F, Esc, then the Minimize key",
         {{xdotool({"key", "alt+f"}), QStringLiteral("popup:File")},
          {xdotool({"key", "Escape"}), QStringLiteral("popup:")},
          {xdotool({"key", "ctrl+m"}), {}}}},
        {"minimised, then activated by the window manager",
         {{xdotool({"windowminimize", "{main}"}), QStringLiteral("state:Shelvara=minimized")},
          {xdotool({"windowactivate", "{main}"}), QStringLiteral("state:Shelvara=normal")}}},
        {"a click on the covered window, then the Minimize key",
         {{xdotool({"mousemove", "--window", "{main}", "40", "420", "click", "1"}), {}},
          {xdotool({"key", "ctrl+m"}), {}}}},
        {"full screen on and off",
         {{wmctrl({"-i", "-r", "{main}", "-b", "add,fullscreen"}),
           QStringLiteral("state:Shelvara=full screen")},
          {wmctrl({"-i", "-r", "{main}", "-b", "remove,fullscreen"}),
           QStringLiteral("state:Shelvara=normal")}}},
        {"another desktop and back", {{wmctrl({"-s", "1"}), {}}, {wmctrl({"-s", "0"}), {}}}},
    };
    const ManagedDisplay& display = *m_display;
    ASSERT_TRUE(QFileInfo::exists(csv)) << csv.toStdString();
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.label);
        const QString gates = testsupport::makeTempDir();
        const auto gate = [&](size_t cell, const QString& move) -> QString {
            return gates + QStringLiteral("/cell%1-%2").arg(cell).arg(move);
        };
        // The driver's steps: the sheet shown and told, then for each cell a gate before each move (and the
        // step that waits for what it did), and at its end the mark that all it brought was taken, what was
        // typed, and the windows told.
        QStringList steps = sheet.show;
        steps << QStringLiteral("tell:");
        std::vector<std::vector<int>> seenAt(std::size(cells));
        std::vector<int> toldAt;
        for (size_t c = 0; c < std::size(cells); ++c) {
            for (size_t m = 0; m < cells[c].moves.size(); ++m) {
                steps << QStringLiteral("wait:") + gate(c, QString::number(m));
                if (!cells[c].moves[m].seen.isEmpty())
                    steps << cells[c].moves[m].seen;
                seenAt[c].push_back(int(steps.size()));
            }
            steps << QStringLiteral("wait:") + gate(c, QStringLiteral("end"))
                  << QStringLiteral("marks:%1").arg(c + 1) << sheet.typed << QStringLiteral("tell:");
            toldAt.push_back(int(steps.size()));
        }
        ProgramRun run(steps, sheet.start, display.display());
        const auto taken = [&](int steps) {
            return testsupport::waitUntil(
                [&] { return count(run.output(), "step done: ") >= steps || run.over(); }, stateBound);
        };
        ASSERT_TRUE(taken(int(sheet.show.size()) + 1) && run.told().size() == 1) << run.describe();
        qulonglong main = 0;
        qulonglong top = 0;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                std::tie(main, top) = display.mainAndTopmost();
                return main && top && display.activeWindow() == top;
            },
            stateBound))
            << "the sheet never had the keyboard\n"
            << run.describe();
        for (size_t c = 0; c < std::size(cells); ++c) {
            SCOPED_TRACE(cells[c].label);
            for (size_t m = 0; m < cells[c].moves.size(); ++m) {
                QStringList tool = cells[c].moves[m].tool;
                tool.replaceInStrings(QStringLiteral("{main}"), QString::number(main));
                ASSERT_TRUE(display.run(tool)) << tool.join(u' ').toStdString();
                ASSERT_TRUE(QFile(gate(c, QString::number(m))).open(QIODevice::WriteOnly));
                ASSERT_TRUE(taken(seenAt[c][m])) << run.describe();
            }
            ASSERT_TRUE(testsupport::waitUntil([&] { return display.activeWindow() == top; }, stateBound))
                << "the keyboard is with " << display.activeWindow() << ", not the sheet " << top;
            // A key the program takes nowhere, into the sheet after all the cell brought: once it has reached
            // the program, so has the rest.
            ASSERT_TRUE(display.run(xdotool({"key", "Pause"})));
            ASSERT_TRUE(QFile(gate(c, QStringLiteral("end"))).open(QIODevice::WriteOnly));
            ASSERT_TRUE(taken(toldAt[c]) && size_t(run.told().size()) == c + 2) << run.describe();
            EXPECT_EQ(run.told().back().toStdString(), run.told().front().toStdString());
            EXPECT_EQ(display.state(main).toStdString(), "Normal");
            EXPECT_EQ(display.state(top).toStdString(), "Normal");
        }
        if (sheet.start == Start::first) {
            // Quit while the welcome sheet shows: the next start shows it again.
            ASSERT_TRUE(display.run(xdotool({"key", "ctrl+q"})));
            ASSERT_TRUE(testsupport::waitUntil([&] { return run.ended(); }, stateBound)) << run.describe();
            ProgramRun next({QStringLiteral("see:Welcome to Shelvara"), QStringLiteral("tell:")}, sheet.start,
                            display.display(), &run);
            testsupport::waitUntil([&] { return next.over(); }, stateBound);
            EXPECT_TRUE(next.done()) << next.describe();
        }
    }
}

// A file dialog over a sheet, under a window manager: a click on one of the sheet's rows or buttons (which
// the window manager answers by giving the sheet the keyboard), the wheel there and the sheet's key to close
// pressed at once do nothing to it (no page changes, no sheet opens or closes, what was typed stays), and the
// dialog stays until it is answered.
TEST_F(SheetsUnderAWindowManager, AFileDialogOverASheetHoldsTheSheetUntilItIsAnswered) {
    struct Dialog {
        const char* label;
        QStringList show;   // the steps that show the dialog, the last one once it shows
        QString target;     // a row or button of the sheet that would act on a click
        QStringList still;  // the steps that find the sheet as it was
        QStringList answer; // the steps that answer the dialog, and see the answer taken
        Start start = Start::usual;
    };
    const QString csv = QStringLiteral(SHELVARA_GOODREADS_SAMPLE);
    const QString folder = testsupport::makeTempDir();
    const QString picture = folder + QStringLiteral("/picture.png");
    QImage image(200, 300, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(picture));
    const QString saved = folder + QStringLiteral("/cover.png");
    const Dialog dialogs[] = {
        {"the import's file dialog over the settings",
         {QStringLiteral("click:Settings"), QStringLiteral("click:Import"),
          QStringLiteral("click:File: Choose a CSV file"), QStringLiteral("see:Choose a CSV file")},
         QStringLiteral("Tags"),
         {QStringLiteral("where:File: Choose a CSV file")},
         {QStringLiteral("file:") + csv, QStringLiteral("see:File: ") + QFileInfo(csv).fileName()}},
        {"the cover picture's file dialog over the book form",
         {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In"),
          QStringLiteral("click:Choose a cover picture"), QStringLiteral("see:Choose a cover picture")},
         QStringLiteral("Add"),
         {QStringLiteral("has:Book title=A Book Typed In")},
         {QStringLiteral("file:") + picture, QStringLiteral("has:Book title=A Book Typed In")}},
        {"the cover's save dialog over a book's details",
         {QStringLiteral("click:1984"), QStringLiteral("see:Reading progress"), QStringLiteral("click:Share"),
          QStringLiteral("click:Save Cover Image…"), QStringLiteral("see:Save Cover Image")},
         QStringLiteral("Add"),
         {QStringLiteral("see:Reading progress")},
         {QStringLiteral("file:") + saved, QStringLiteral("wait:") + saved},
         Start::withACover},
    };
    const ManagedDisplay& display = *m_display;
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.label);
        const QString gate = testsupport::makeTempDir() + QStringLiteral("/done");
        const QStringList steps =
            dialog.show +
            QStringList{QStringLiteral("where:") + dialog.target, QStringLiteral("tell:"),
                        QStringLiteral("wait:") + gate, QStringLiteral("marks:1")} +
            dialog.still + QStringList{QStringLiteral("tell:")} + dialog.answer;
        ProgramRun run(steps, dialog.start, display.display());
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.told().size() == 1 || run.over(); }, stateBound))
            << run.describe();
        ASSERT_EQ(run.told().size(), 1) << run.describe();
        const QByteArray at = "at: " + dialog.target.toUtf8() + ' ';
        const QList<QByteArray> place =
            run.output().mid(run.output().indexOf(at) + at.size()).split('\n').value(0).split(' ');
        ASSERT_EQ(place.size(), 2) << run.describe();
        qulonglong top = 0;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                top = display.mainAndTopmost().second;
                return top && display.activeWindow() == top;
            },
            stateBound))
            << "the dialog never had the keyboard\n"
            << run.describe();
        for (const QStringList& tool :
             {xdotool({"mousemove", place[0].constData(), place[1].constData(), "click", "1"}),
              xdotool({"click", "5"}), xdotool({"key", "ctrl+w"})})
            ASSERT_TRUE(display.run(tool)) << tool.join(u' ').toStdString();
        // The dialog has the keyboard back; the mark that all this was taken goes to it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return display.activeWindow() == top; }, stateBound))
            << "the keyboard is with " << display.activeWindow() << ", not the dialog " << top;
        ASSERT_TRUE(display.run(xdotool({"key", "Pause"})));
        ASSERT_TRUE(QFile(gate).open(QIODevice::WriteOnly));
        testsupport::waitUntil([&] { return run.over(); }, stateBound);
        EXPECT_TRUE(run.done()) << run.describe();
        const QStringList told = run.told();
        ASSERT_EQ(told.size(), 2) << run.describe();
        EXPECT_EQ(told[1].toStdString(), told[0].toStdString());
    }
}
