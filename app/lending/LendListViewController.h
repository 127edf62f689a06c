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
#include "app/shell/controls/SearchableCardListViewController.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/LayoutEnvironment.h"

#include <chrono>
#include <memory>

namespace shelvara {

class LendListViewController : public SearchableCardListViewController, public LendListViewProtocol {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<LoanSection, Contact>;
    // Lists of this many contacts or more are not animated.
    static constexpr int animationLimit = 5000;
    static constexpr std::chrono::milliseconds menuActionDelay = DeleteMenu::delay;

    LendListViewController();
    ~LendListViewController() override;

    std::shared_ptr<LendListPresenterProtocol> presenter;

    // The number of cards side by side at the width.
    static int columnCount(double width, platform::SizeClass sizeClass);

    // Parts of the screen, for tests.
    QString reuseIdentifier() const { return QStringLiteral("LoanCollectionViewCell"); }
    DataSource* dataSource() const { return m_dataSource.get(); }
    QWidget* placeholderContainerView() const;
    const QList<Contact>& lastLoadedItems() const { return m_lastLoadedItems; }

    // LendListViewProtocol
    void reload(const QList<Contact>& contacts, bool animated) override;
    void setPlaceholder(const std::optional<QImage>& image, const QString& message) override;
    void tearDown() override;

    // What the user's gestures and commands reach.
    void didSelectItem(const platform::IndexPath& path);
    std::shared_ptr<platform::Menu> contextMenu(const platform::IndexPath& path);
    void addDidTap() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

    void searchTextDidChange(const QString& text) override;
    void searchDidCancel() override;

private:
    std::unique_ptr<DataSource> m_dataSource;
    LoanCollectionViewCell m_cell;
    QList<Contact> m_lastLoadedItems;
};

} // namespace shelvara
