#pragma once
// The window toolbar "MainToolbar" of the tab-bar arrangement: a segmented switcher of the five top-level
// screens (library, wishlist, statistics, quotes, settings) centred between two flexible spaces. A click
// on a segment selects the tab of the same index; nothing else moves the selection. The screen a click
// leaves is told that its reads are over, as the sidebar tells the list it leaves.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QMainWindow;
class QToolBar;
class QWidget;

namespace shelvara {

class MainTabBarController;

class MainToolbarDelegate : public QObject {
    Q_OBJECT
public:
    static const QString toolbarIdentifier;          // "MainToolbar"
    static const QString segmentedControlIdentifier; // "tolbaritem.identifier.segmentedControl"
    static const QString addIdentifier;              // "tolbaritem.identifier.add"
    static const QString sortIdentifier;             // "tolbaritem.identifier.sort"
    static const QString filterIdentifier;           // "tolbaritem.identifier.filter"
    static const QString flexibleSpaceIdentifier;    // "toolbaritem.identifier.flexibleSpace"

    MainToolbarDelegate() = default;

    // The tab bar controller whose tab the switcher selects (held weakly).
    void setMainTabBarController(std::weak_ptr<MainTabBarController> controller) {
        m_mainTabBarController = std::move(controller);
    }
    std::shared_ptr<MainTabBarController> mainTabBarController() const {
        return m_mainTabBarController.lock();
    }
    // What leaving the screen shown for another one does (its list's reads are over); nothing by default.
    void setScreenLeft(std::function<void()> screenLeft) { m_screenLeft = std::move(screenLeft); }

    // Flexible space, switcher, flexible space.
    QStringList defaultItemIdentifiers() const;
    // Flexible space, add, sort, filter, switcher, flexible space.
    QStringList allowedItemIdentifiers() const;
    // The widget of an item: a new switcher for the switcher's identifier, an expanding space for the
    // flexible space, nothing for every other identifier.
    QWidget* itemForIdentifier(const QString& identifier, QWidget* parent);
    // A new switcher with the five titles, the first selected. Its buttons form the group named
    // "segmentedGroup" (QButtonGroup child of the switcher).
    QWidget* segmentedControlItem(QWidget* parent);
    // A segment was chosen: selects the tab of that index, when the tab bar controller is still there, having
    // told the screen it leaves.
    void groupSelectionChanged(int index);

    // Adds the toolbar with the default items to the window; it cannot be moved or changed by the user.
    QToolBar* install(QMainWindow& window);

private:
    std::weak_ptr<MainTabBarController> m_mainTabBarController;
    std::function<void()> m_screenLeft;
};

} // namespace shelvara
