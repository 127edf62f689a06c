#pragma once
// The book picker: the books of the library as rows with cover, title, authors and a check mark, in two
// columns when the window is wide, with a search bar in the navigation bar when it is wider than 500
// points (in a row of its own above the books when narrower; the keyboard starts there in a sheet, and
// typing on the books searches) and key commands. The presenter behind it loads and filters the books,
// keeps the choice and closes the screen; the screen shows what it is given and forwards taps and the
// settled search text.

#include "app/shell/books/BookCoverCache.h"
#include "app/shell/books/SelectableBookCollectionViewCell.h"
#include "app/shell/controls/DebouncedSearch.h"
#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/ViewController.h"

#include <QHash>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

namespace platform {
class SearchBar;
}

namespace shelvara {

class SelectableBookListViewController : public platform::ViewController, public SelectableListViewProtocol {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<SelectableItemSection, SelectableItem>;
    static constexpr int searchBarMinimumWidth = 500;
    static constexpr std::chrono::milliseconds searchDelay{400};

    SelectableBookListViewController();
    ~SelectableBookListViewController() override;

    std::shared_ptr<SelectableListPresenterProtocol> presenter;

    QString reuseIdentifier() const { return QStringLiteral("SelectableBookCollectionViewCell"); }
    platform::CollectionView* collectionView() const { return m_collectionView; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    bool multipleSelection() const { return m_multipleSelection; }
    // The search field, in the navigation bar or in the row above the books; null when not searchable.
    platform::SearchBar* searchBar() const;
    bool isSearchBarInNavigationBar() const;
    // Whether the row of the item shows the picked mark, as last drawn or tapped.
    bool isMarked(const SelectableItem& item);

    // SelectableListViewProtocol
    void tearDown() override;
    void setIsSearchable(bool searchable) override;
    void setMultipleSelection(bool multiple) override { m_multipleSelection = multiple; }
    void reload(const std::vector<SelectableItemSectionViewModel>& sections, bool animated) override;
    void setTitle(const QString& title) override;
    void setSelectButtonHidden(bool) override {}
    // The bar items of the screen (the title follows the left ones).
    void setRightBarButtonItems(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items);
    void setLeftBarButtonItems(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items);
    // The leading button: Close calls the presenter's dismiss(), the titled done button its done().
    void showCloseButton(bool show) override;
    void showDoneButton(const std::optional<QString>& title) override;
    std::shared_ptr<platform::BarButtonItem> leadingButton() const { return m_leadingButton; }

    void didTapItem(const platform::IndexPath& path);
    void searchTextDidChange(const QString& text);
    void reloadSearch();
    void layoutSearchBar();
    std::vector<platform::KeyCommand> keyCommands() const override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

private:
    void removeSearchBar();

    QWidget* m_searchRow = nullptr;
    QPointer<platform::SearchBar> m_searchBar;
    platform::CollectionView* m_collectionView = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    BookCoverCache* m_covers = nullptr;
    SelectableBookCollectionViewCell m_cell;
    QHash<SelectableItem, bool> m_marks;
    bool m_multipleSelection = true;
    bool m_searchable = false;
    bool m_appeared = false;
    std::optional<QString> m_title;
    DebouncedSearch m_search{searchDelay, DebouncedSearch::handlersOf(this)};
    std::shared_ptr<platform::BarButtonItem> m_leadingButton;
};

} // namespace shelvara
