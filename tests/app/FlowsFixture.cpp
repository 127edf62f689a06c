/*
 * Runs the whole program inside a test against a library in a temporary folder. The constructor
 * seeds that library through the program's own repository and book service, and open() then wraps
 * the providers so that each flow they make is noted, and connects the scene. Tests reach screens
 * through the noted flows and act on them with the gesture functions, which fail the test when
 * their target is absent. Construct, open() and gesture is the required order, with settle() after
 * whatever leaves queued work.
 */
#include "FlowsFixture.h"

#include "ProgramProviders.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/taxonomy/EditableListViewController.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/RemoteSettings.h"
#include "kit/services/BookServiceProtocol.h"
#include "platform/core/Localized.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Menu.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SheetWindow.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace flowstest {

namespace {

Book stored(const QString& id, const QString& title, BookState state) {
    Book book(id, nullptr);
    book.title = title;
    book.state = state;
    return book;
}

// Notes each flow the provider makes, and hands it on unchanged.
template <class Provider> void note(Provider& provider, std::vector<std::weak_ptr<Coordinator>>& made) {
    // The init capture copies the old provider before the assignment replaces it, so the wrapper
    // calls the original and not itself. The list is captured by reference and must outlive every
    // copy of the provider. It stores weak pointers, so noting a flow never prolongs its life.
    provider = [inner = provider, &made](auto&&... arguments) {
        auto flow = inner(std::forward<decltype(arguments)>(arguments)...);
        made.push_back(flow);
        return flow;
    };
}

std::shared_ptr<platform::NavigationController> navigationOf(const platform::ViewController& screen) {
    if (auto navigation = screen.navigationController())
        return navigation;
    // Reached when the screen sits in no navigation controller; it may be one itself. The
    // const_cast is needed because shared_from_this() on a const object yields a pointer to const.
    // Any other screen gives null, which barButton reports.
    auto* self = const_cast<platform::ViewController*>(&screen);
    return std::dynamic_pointer_cast<platform::NavigationController>(self->shared_from_this());
}

} // namespace

Book alpha() {
    Book book = stored(u"A"_qs, u"Alpha"_qs, BookState::library);
    book.authorList = {Author(u"W1"_qs, u"Mara"_qs, u"Vell"_qs)};
    book.categoryList = {Category(u"C1"_qs, u"Poetry"_qs)};
    book.tagList = {Tag(u"T1"_qs, u"Summer"_qs, 0)};
    book.series = Series(u"S1"_qs, u"Moor"_qs);
    book.readStatus = ReadStatus::read;
    return book;
}

Book beta() {
    Book book = stored(u"B"_qs, u"Beta"_qs, BookState::library);
    book.authorList = {Author(u"W2"_qs, u"Bo"_qs, u"Abel"_qs)};
    book.loaned = Contact(u"K1"_qs, u"Ada"_qs, u"Lovelace"_qs, 0);
    // A fixed UTC instant, independent of the machine's clock and time zone.
    book.loanedDate = QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
    return book;
}

Book gamma() {
    return stored(u"G"_qs, u"Gamma"_qs, BookState::wishlist);
}

bool Desktop::openUrl(const QUrl& url) {
    opened.append(url);
    return true;
}

bool Desktop::hasSchemeHandler(const QString&) {
    return true;
}

void Desktop::chooseFileToOpen(QWidget*, const QString&, const QStringList&, StartFolder,
                               FileCompletion completion) {
    // Answers before this call returns, with whatever chosenFile holds at that moment, so a test
    // sets it before the gesture. It isn't cleared, so the next chooser gets the same file.
    completion(chosenFile);
}

void Desktop::chooseFileToSave(QWidget*, const QString&, const QString&, const QStringList&, StartFolder,
                               FileCompletion completion) {
    // Saving is answered as cancelled whatever chosenFile holds.
    completion(std::nullopt);
}

ProgramWindow::ProgramWindow() {
    const QString folder = testsupport::makeTempDir();
    m_folder = folder;
    platform::DesktopServices::setShared(m_desktop);
    QImage picture(240, 360, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    // The .png suffix selects the format, and m_folder must already be set because pictureFile()
    // builds on it.
    picture.save(pictureFile());
    qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
    m_defaults = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
    // The catalogues answer from here, never from the network.
    for (const auto key : {RemoteSettings::googleBooksAddressKey, RemoteSettings::googleBooksCoverAddressKey,
                           RemoteSettings::goodreadsAddressKey, RemoteSettings::goodreadsWebAddressKey})
        m_defaults->set(key, m_catalogue.baseAddress());
    AppRepositoryFactory::Environment environment;
    // A raw pointer: m_defaults is declared before m_factory, so it is destroyed after the
    // fixture's share of the factory.
    environment.userDefaults = m_defaults.get();
    m_factory = std::make_shared<AppRepositoryFactory>(environment);

    auto books = m_factory->localBookRepository();
    for (const Book& book : {alpha(), beta(), gamma()}) {
        // Empty means not answered yet, which keeps a late answer distinct from a failed insert.
        // The callback writes to this local, so the wait below has to finish before the iteration
        // ends.
        std::optional<bool> saved;
        books->insert(book, true, [&](platform::Result<bool> result) { saved = bool(result); });
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(testsupport::waitUntil([&] { return saved.has_value(); }));
        EXPECT_TRUE(saved.value_or(false)) << book.title->toStdString();
    }
    std::optional<bool> quoted;
    m_factory->bookService()->add(Quote(u"Q1"_qs, u"Salt on the wind."_qs, alpha()), alpha(),
                                  [&](platform::Result<bool> result) { quoted = bool(result); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return quoted.has_value(); }));
    EXPECT_TRUE(quoted.value_or(false));
}

ProgramWindow::~ProgramWindow() {
    // The scene goes first, and the drain then runs what its teardown queued while the factory,
    // the defaults and the desktop still exist.
    m_scene.reset();
    testsupport::drainMainQueue();
    platform::DesktopServices::setShared(nullptr);
}

QString ProgramWindow::pictureFile() const {
    return m_folder + QStringLiteral("/cover.png");
}

// Tabs get a list of their own so that living() can leave them out. A provider not named here
// still works, but made() and living() won't see its flows.
void ProgramWindow::watch(ScreenProviders& providers) {
    for (auto* tab : {&providers.library, &providers.wishlist, &providers.statistics, &providers.quotes})
        note(*tab, m_tabs);
    note(providers.settings, m_made);
    note(providers.bookList, m_made);
    note(providers.lending, m_made);
    note(providers.details, m_made);
    note(providers.bookForm, m_made);
    note(providers.search, m_made);
    note(providers.scan, m_made);
    note(providers.sort, m_made);
    note(providers.filter, m_made);
    note(providers.tagPicker, m_made);
    note(providers.seriesPicker, m_made);
    note(providers.authorPicker, m_made);
    note(providers.categoryPicker, m_made);
    note(providers.quoteEditor, m_made);
    note(providers.contactPicker, m_made);
    note(providers.textRecognition, m_made);
    note(providers.coverEditor, m_made);
    note(providers.onboarding, m_made);
}

void ProgramWindow::open() {
    // What main.cpp installs, and AppLauncher::run hands to the coordinators and the scene.
    ScreenProviders providers = apptest::programProviders();
    // Must come before install() and the scene, as both are handed the wrapped providers.
    watch(providers);
    ScreenProviders::install(providers);

    auto factory = m_factory;
    m_scene = std::make_unique<SceneDelegate>(
        providers, AppLinks::standard(), [factory] { return factory; }, m_defaults.get());
    m_scene->connectScene({SceneDelegate::Arrangement::sidebar, {}});
    settle();
    auto list = libraryScreen();
    ASSERT_TRUE(list);
    // Two is Alpha plus Beta; Gamma is in the wishlist state and doesn't count.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->shownBooks().size() == 2; }));
    settle();
}

// Valid only after open(), which creates m_scene.
platform::Window& ProgramWindow::window() const {
    return *m_scene->window();
}

std::shared_ptr<NavigateCoordinator> ProgramWindow::library() const {
    // The class alone doesn't decide; the book state must match too. An expired entry locks to
    // null and is passed over.
    for (const auto& tab : m_tabs)
        if (auto flow = std::dynamic_pointer_cast<NavigateCoordinator>(tab.lock());
            flow && flow->bookState() == BookState::library)
            return flow;
    return nullptr;
}

std::shared_ptr<SearchableBookListCollectionViewController> ProgramWindow::libraryScreen() const {
    auto flow = library();
    return flow ? flow->rootScreen() : nullptr;
}

// The result holds strong pointers, so a test that expects a flow to disappear must let go of this
// vector first.
std::vector<std::shared_ptr<Coordinator>> ProgramWindow::living() const {
    std::vector<std::shared_ptr<Coordinator>> flows;
    for (const auto& made : m_made)
        if (auto flow = made.lock())
            flows.push_back(flow);
    return flows;
}

QWidget* ProgramWindow::frontSheet() const {
    return platform::SheetWindow::topmostOver(&window());
}

QToolButton* barButton(const platform::ViewController& screen,
                       const std::shared_ptr<platform::BarButtonItem>& item) {
    QToolButton* found = nullptr;
    // ASSERT needs a function returning void, hence the lambda; on failure found stays null.
    [&] {
        ASSERT_TRUE(item);
        auto navigation = navigationOf(screen);
        ASSERT_TRUE(navigation);
        // The bar draws a changed item on a later turn.
        testsupport::drainMainQueue();
        QToolButton* button = navigation->navigationBar()->buttonFor(item.get());
        ASSERT_TRUE(button) << item->displayTitle().toStdString();
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << item->displayTitle().toStdString();
        found = button;
    }();
    return found;
}

void tap(const platform::ViewController& screen, const std::shared_ptr<platform::BarButtonItem>& item) {
    // Null means barButton has already recorded the failure.
    if (QToolButton* button = barButton(screen, item))
        button->click();
}

void tapSave(const platform::ViewController& list) {
    const auto* names = dynamic_cast<const EditableListViewController*>(&list);
    ASSERT_TRUE(names) << "not a name list";
    tap(list, names->saveBarButtonItem());
}

void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    // Qt ignores click() on a disabled button, so without this check the gesture would silently do
    // nothing.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
    button->click();
}

void choose(const std::shared_ptr<platform::BarButtonItem>& item, const QString& titleKey) {
    ASSERT_TRUE(item && item->menu());
    const platform::MenuAction* action = item->menu()->findAction(platform::Localized::string(titleKey));
    ASSERT_TRUE(action && action->handler && !action->disabled) << titleKey.toStdString();
    // The handler is called directly without opening the menu, so the disabled state has to be
    // checked above.
    action->handler();
}

void press(platform::ViewController& screen, const QKeySequence& keys) {
    ASSERT_TRUE(screen.performKeyCommand(keys)) << keys.toString().toStdString();
}

void escape(const platform::ViewController& presented) {
    QWidget* sheet = presented.sheetWindow();
    ASSERT_TRUE(sheet && sheet->isVisible());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(sheet, &key);
}

void closeWindow(const platform::ViewController& presented) {
    QWidget* sheet = presented.sheetWindow();
    ASSERT_TRUE(sheet && sheet->isVisible());
    QCloseEvent close;
    // Sending the event runs only the sheet's close handling; unlike QWidget::close(), it doesn't
    // hide the widget by itself.
    QApplication::sendEvent(sheet, &close);
}

void answerAlert(ProgramWindow& program, const QString& titleKey) {
    settle();
    QWidget* alert = program.frontSheet();
    // frontSheet() falls back to the window itself when no sheet is shown.
    ASSERT_NE(alert, &program.window());
    const QString title = platform::Localized::string(titleKey);
    for (auto* button : alert->findChildren<QPushButton*>())
        if (button->text() == title && button->isVisible()) {
            button->click();
            // Leaves at once, since the click may destroy the alert and the buttons still to be
            // visited.
            return;
        }
    FAIL() << "no button " << title.toStdString();
}

void settle() {
    // The qualifier matters: a plain settle() here would call itself.
    ASSERT_TRUE(testsupport::settle());
}

} // namespace flowstest
