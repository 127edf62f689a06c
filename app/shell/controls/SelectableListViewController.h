#pragma once
// The one generic pick list: rows of SelectableItem in at most two sections, a search bar in the navigation
// bar when the bar is wider than 500 points (the keyboard starts there in a sheet, and typing on the list
// searches), an optional select button under the list and key commands. It never decides what a tap
// means: it tells its presenter and then shows what the presenter reports as chosen. The screen owns its
// presenter (set before the view loads); the presenter holds it weakly.

#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "app/shell/controls/SelectableTableViewCell.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <memory>
#include <optional>
#include <unordered_map>

class QPushButton;

namespace platform {
class SearchBar;
}

namespace shelvara {

class SelectableListViewController : public platform::ViewController, public SelectableListViewProtocol {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<SelectableItemSection, SelectableItem>;
    static constexpr int searchBarMinimumWidth = 500;
    // The width of a sheet that holds a searchable list: enough for the search field in its bar.
    static constexpr int searchableSheetWidth = 540;

    SelectableListViewController();
    ~SelectableListViewController() override;

    std::shared_ptr<SelectableListPresenterProtocol> presenter;
    QString reuseIdentifier() const { return QStringLiteral("SelectableTableViewCell"); }

    platform::CollectionView* tableView() const { return m_table; }
    QPushButton* selectButton() const { return m_selectButton; }
    QWidget* selectButtonContainerView() const { return m_selectContainer; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    std::optional<QString> rawTitle() const { return m_rawTitle; }
    bool multipleSelection() const { return m_multipleSelection; }
    // The search bar when it is the navigation item's title view.
    platform::SearchBar* searchBar() const;
    // Whether the row of the item shows a check mark, as last drawn or tapped.
    bool checkmark(const SelectableItem& item);

    // SelectableListViewProtocol
    void tearDown() override;
    void setIsSearchable(bool searchable) override;
    void setMultipleSelection(bool multiple) override;
    void reload(const std::vector<SelectableItemSectionViewModel>& sections, bool animated) override;
    void setTitle(const QString& title) override;
    void setSelectButtonHidden(bool hidden) override;
    void showCloseButton(bool show) override;
    void showDoneButton(const std::optional<QString>& title) override;
    void showAddButton(bool show) override;
    // The bar items of the screen (the title follows the left ones).
    void setRightBarButtonItems(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items);
    virtual void setLeftBarButtonItems(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items);
    // The leading button made by showCloseButton or showDoneButton, if shown.
    std::shared_ptr<platform::BarButtonItem> leadingButton() const { return m_leadingButton; }
    // The trailing button made by showAddButton, if shown.
    std::shared_ptr<platform::BarButtonItem> addButton() const { return m_addButton; }

    // What the user's gestures and commands do.
    void didTapRow(const platform::IndexPath& path);
    void selectDidTap();
    void searchCommand();
    void dismissCommand();
    std::vector<platform::KeyCommand> keyCommands() const override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

    virtual platform::CellRenderer<SelectableItem>* cellRenderer() { return &m_cell; }
    void setupTableView();
    // Puts a search bar in the title view when the list searches and the bar is wider than 500 points, and
    // removes it otherwise; a search bar already there stays, with its text.
    void updateSearchBar();
    double referenceWidth();
    void showLeftTitle(const std::optional<QString>& title);

    std::optional<QString> m_rawTitle;
    bool m_multipleSelection = true;

private:
    platform::SearchBar* makeSearchBar();

    platform::CollectionView* m_table = nullptr;
    QWidget* m_selectContainer = nullptr;
    QPushButton* m_selectButton = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    SelectableTableViewCell m_cell;
    std::unordered_map<SelectableItem, bool> m_checkmarks;
    bool m_searchable = true;
    bool m_appeared = false;
    std::shared_ptr<platform::BarButtonItem> m_leadingButton;
    std::shared_ptr<platform::BarButtonItem> m_addButton;
};

} // namespace shelvara
