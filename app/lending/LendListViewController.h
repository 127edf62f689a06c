#pragma once
// The lending list screen: one card per contact with the contact's name and a badge with the number of
// books lent to it, in one column up to 500 points, else two, or three from 1024 points in the regular size
// class. Under the title "LoanedOut" it offers a search bar in the navigation bar while the bar is wider than
// 500 points, an add button, the key commands "Add" and "Search", and a context menu with "Delete" on each
// card; a tap opens the contact's lent books. An empty list shows the presenter's empty state, faded in.
// It decides nothing: its presenter does, and the screen forwards every gesture to it.

#include "app/lending/LendListPresenterProtocol.h"
#include "app/lending/LendListViewProtocol.h"
#include "app/lending/LoanCollectionViewCell.h"
#include "app/lending/LoanSection.h"
#include "app/shell/controls/DeleteMenu.h"
#include "app/shell/controls/TitleSearchField.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/LayoutEnvironment.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <memory>

namespace platform {
class SearchBar;
}

namespace shelvara {

class PlaceholderContainer;
class PlaceholderView;

class LendListViewController : public platform::ViewController, public LendListViewProtocol {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<LoanSection, Contact>;
    static constexpr int searchBarMinimumWidth = TitleSearchField::minimumBarWidth;
    // Lists of this many contacts or more are not animated.
    static constexpr int animationLimit = 5000;
    static constexpr std::chrono::milliseconds placeholderFade{200};
    static constexpr std::chrono::milliseconds menuActionDelay = DeleteMenu::delay;

    LendListViewController();
    ~LendListViewController() override;

    std::shared_ptr<LendListPresenterProtocol> presenter;

    // The number of cards side by side at the width.
    static int columnCount(double width, platform::SizeClass sizeClass);

    // Parts of the screen, for tests.
    QString reuseIdentifier() const { return QStringLiteral("LoanCollectionViewCell"); }
    platform::CollectionView* collectionView() const { return m_collectionView; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    QWidget* placeholderContainerView() const;
    PlaceholderView* placeholderView() const;
    // The placeholder's opacity (1 when no fade was ever applied).
    double placeholderAlpha() const;
    platform::SearchBar* searchBar() const;
    std::shared_ptr<platform::BarButtonItem> addBarButtonItem() const { return m_addBarButtonItem.lock(); }
    const QList<Contact>& lastLoadedItems() const { return m_lastLoadedItems; }

    // LendListViewProtocol
    void reload(const QList<Contact>& contacts, bool animated) override;
    void setPlaceholder(const std::optional<QImage>& image, const QString& message) override;
    void tearDown() override;

    // What the user's gestures and commands reach.
    void didSelectItem(const platform::IndexPath& path);
    std::shared_ptr<platform::Menu> contextMenu(const platform::IndexPath& path);
    void addDidTap();
    void searchCommand();
    std::vector<platform::KeyCommand> keyCommands() const override;
    // Installs or removes the search bar for the current width, and the add button.
    void configureSearchBarAndAddButton();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

private:
    double referenceWidth();

    platform::CollectionView* m_collectionView = nullptr;
    PlaceholderContainer* m_placeholderContainer = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    LoanCollectionViewCell m_cell;
    std::weak_ptr<platform::BarButtonItem> m_addBarButtonItem;
    QList<Contact> m_lastLoadedItems;
};

} // namespace shelvara
