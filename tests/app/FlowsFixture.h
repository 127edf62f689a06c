#pragma once
// The program's window over a library of its own, with every area's flows installed as main.cpp installs
// them, and the gestures a user makes on their screens: a tap on a bar button the navigation bar drew, a
// menu entry, a key command, Esc on a sheet, the window manager's close button. The providers are watched
// (each flow they make is noted, weakly) so that a test can find the flow a gesture opened and see it go.

#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/SceneDelegate.h"
#include "kit/model/Book.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ViewController.h"
#include "support/StubHttpServer.h"

#include <QKeySequence>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QToolButton;
class QWidget;

namespace platform {
class BarButtonItem;
class UserDefaults;
class ViewController;
class Window;
} // namespace platform

namespace shelvara {
class AppRepositoryFactory;
class NavigateCoordinator;
class SearchableBookListCollectionViewController;
} // namespace shelvara

namespace flowstest {

using namespace shelvara;

// The books the library starts with: "Alpha" (tags, series, authors, categories, a quote), "Beta" (lent
// to Ada Lovelace) and "Gamma" in the wishlist.
Book alpha();
Book beta();
Book gamma();

// The desktop's stand-in: the file its chooser answers with (none: the user cancelled) and the links it
// was asked to open. No chooser window opens.
class Desktop : public platform::DesktopServices {
public:
    std::optional<QString> chosenFile;
    QList<QUrl> opened;

    bool openUrl(const QUrl& url) override;
    bool hasSchemeHandler(const QString& scheme) override;
    void chooseFileToOpen(QWidget* parent, const QString& title, const QStringList& nameFilters,
                          StartFolder folder, FileCompletion completion) override;
    void chooseFileToSave(QWidget* parent, const QString& title, const QString& suggestedPath,
                          const QStringList& nameFilters, StartFolder folder,
                          FileCompletion completion) override;
};

class ProgramWindow {
public:
    ProgramWindow();
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // Builds the window (the sidebar arrangement) and waits until the library shows its books.
    void open();

    platform::Window& window() const;
    SceneDelegate& scene() const { return *m_scene; }
    std::shared_ptr<AppRepositoryFactory> factory() const { return m_factory; }
    testsupport::StubHttpServer& catalogue() { return m_catalogue; }
    Desktop& desktop() const { return *m_desktop; }
    // A small picture file, for the choosers that ask for one.
    QString pictureFile() const;
    std::shared_ptr<NavigateCoordinator> library() const;
    std::shared_ptr<SearchableBookListCollectionViewController> libraryScreen() const;

    // The tab of this class (the library, the wishlist, the statistics, the quotes).
    template <class Tab> std::shared_ptr<Tab> tab() const {
        for (const auto& made : m_tabs)
            if (auto flow = std::dynamic_pointer_cast<Tab>(made.lock()))
                return flow;
        return nullptr;
    }
    // The flow of this class the providers made last, while it runs.
    template <class Flow> std::shared_ptr<Flow> made() const {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
            if (auto flow = std::dynamic_pointer_cast<Flow>(it->lock()))
                return flow;
        return nullptr;
    }
    // The flows made over the tabs (not the tabs themselves) that still exist.
    std::vector<std::shared_ptr<Coordinator>> living() const;
    // The sheet shown in front of the window (the window itself when none is).
    QWidget* frontSheet() const;

private:
    void watch(ScreenProviders& providers);

    testsupport::StubHttpServer m_catalogue;
    std::shared_ptr<Desktop> m_desktop = std::make_shared<Desktop>();
    QString m_folder;
    std::unique_ptr<platform::UserDefaults> m_defaults;
    std::shared_ptr<AppRepositoryFactory> m_factory;
    std::unique_ptr<SceneDelegate> m_scene;
    std::vector<std::weak_ptr<Coordinator>> m_made;
    std::vector<std::weak_ptr<Coordinator>> m_tabs;
};

// Gestures. Each fails the test when what it acts on is not there to be acted on.
//
// The button the controller's navigation bar drew for the item, once the bar has drawn what changed; none
// (and a failure) when it is not there, hidden or disabled.
QToolButton* barButton(const platform::ViewController& screen,
                       const std::shared_ptr<platform::BarButtonItem>& item);
// A click on the button the controller's navigation bar drew for the item.
void tap(const platform::ViewController& screen, const std::shared_ptr<platform::BarButtonItem>& item);
// A click on a button of a screen.
void click(QAbstractButton* button);
// The menu entry with the title (a key of the string tables), in the item's menu.
void choose(const std::shared_ptr<platform::BarButtonItem>& item, const QString& titleKey);
// Save of a name list (the tag, series, author and category pickers).
void tapSave(const platform::ViewController& list);
// The screen's key command with this sequence (Ctrl+S, Ctrl+W, ...), as the shortcut runs it.
void press(platform::ViewController& screen, const QKeySequence& keys);
// Esc on the sheet window of the controller.
void escape(const platform::ViewController& presented);
// The window manager's close button on the sheet window of the controller.
void closeWindow(const platform::ViewController& presented);
// The button of the alert in front with this title (a key of the string tables).
void answerAlert(ProgramWindow& program, const QString& titleKey);

// Runs the main queue and the background queues until nothing is left; fails the test when it takes long.
void settle();

// The first screen of the type in the controller's tree: what it contains and what it presents.
template <class Screen>
std::shared_ptr<Screen> findScreen(const std::shared_ptr<platform::ViewController>& root) {
    if (!root)
        return nullptr;
    if (auto screen = std::dynamic_pointer_cast<Screen>(root))
        return screen;
    for (const auto& child : root->childViewControllers())
        if (auto screen = findScreen<Screen>(child))
            return screen;
    for (const auto& presented : root->presentedViewControllers())
        if (auto screen = findScreen<Screen>(presented))
            return screen;
    return nullptr;
}

// The row of the list whose item matches, if any.
template <class DataSource, class Match>
std::optional<platform::IndexPath> rowWhere(const DataSource& source, Match match) {
    const auto& snapshot = source.snapshot();
    for (int section = 0; section < snapshot.numberOfSections(); ++section) {
        const auto& items = snapshot.itemsInSection(section);
        for (int item = 0; item < int(items.size()); ++item)
            if (match(items[size_t(item)]))
                return platform::IndexPath{section, item};
    }
    return std::nullopt;
}

} // namespace flowstest
