#pragma once
// What the three name-list screens (tags, authors, series and categories) share: a searchable table of
// editable rows, an editing mode in which rows take new names, are added and deleted, and, while the
// presenter is a picker, a Save button that confirms the selection. The screen keeps no entries of its own:
// it draws what its presenter hands it, reports every action, and asks the presenter which rows are chosen.
//
// Rows are drawn by one row widget configured for each row in turn, so that a list of any length needs no
// widget per row; the row whose name is being typed gets a second, live row widget placed over it. A search
// field sits in the navigation bar while the bar is wider than 500 points; the keyboard starts there when
// the list opens in a sheet, and typing on the rows searches. Main thread only.

#include "app/taxonomy/InsertItem.h"
#include "app/taxonomy/InsertTableViewCellDelegate.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ViewController.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

namespace platform {
class CollectionView;
class SearchBar;
} // namespace platform

namespace shelvara {

class InsertTableViewCell;

class EditableListViewController : public platform::ViewController, public InsertTableViewCellDelegate {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<InsertSection, InsertItem>;
    static constexpr int searchBarMinimumWidth = 500;
    // Reloads of this many rows or more are applied without animating the differences.
    static constexpr int animationLimit = 5000;
    // How long the add action waits for the list to scroll to its top.
    static constexpr int scrollToTopDelayMs = 500;

    ~EditableListViewController() override;

    platform::CollectionView* tableView() const { return m_table; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    bool isEditingMode() const { return m_editing; }
    std::shared_ptr<platform::BarButtonItem> saveBarButtonItem() const { return m_save.lock(); }
    std::shared_ptr<platform::BarButtonItem> editBarButtonItem() const { return m_edit.lock(); }
    std::shared_ptr<platform::BarButtonItem> addBarButtonItem() const { return m_add.lock(); }
    // The search field when it is the navigation item's title view.
    platform::SearchBar* searchBar() const;
    const std::optional<QString>& itemIdToFocus() const { return m_itemIdToFocus; }
    // The live row over the row whose name is being typed, while there is one.
    InsertTableViewCell* liveCell() const;
    // The rows shown, in order, as the presenter handed them.
    QList<InsertItem> shownItems() const;
    // Whether the row shows as chosen (as last drawn or tapped).
    bool isShownSelected(const InsertItem& item);
    // The row widget that draws the rows, configured for the row (for tests and the row renderer).
    InsertTableViewCell* configuredRow(const InsertItem& item, int width);

    // What the user's gestures and commands do.
    void editDidTap();
    virtual void addDidTap();
    void saveDidTap();
    void didTapRow(const platform::IndexPath& path);
    // Starts typing into the name of the row with the identifier, as a click into its field does (in
    // editing mode only); false when there is no such row or it takes no text.
    bool beginEditing(const QString& id);
    // Presses the delete button of the row with the identifier (in editing mode only).
    bool pressDelete(const QString& id);
    void searchCommand();
    void addCommand();
    void saveCommand();
    std::vector<platform::KeyCommand> keyCommands() const override;

    // InsertTableViewCellDelegate
    void returnDidTap(InsertTableViewCell& cell) override;
    void heightDidChange(InsertTableViewCell& cell) override;
    void itemDidChange(InsertTableViewCell& cell, const InsertItem& item) override;
    void deleteDidTap(InsertTableViewCell& cell, const InsertItem& item) override;

    // The view side the three screens share.
    // A write of the names failed, and the rows show the names as stored: the list is in editing mode
    // again, these rows hold the names (and colours) typed before in their fields, unsaved, and the
    // presenter has them again as edits, so that ending the editing saves them once more. The first of them
    // takes the keyboard.
    void keepUnsavedEdits(const QList<InsertItem>& unsaved);
    void updateSaveButton(bool visible);
    void setLeftTitle(const QString& title);
    // The screens' farewell (MainViewProtocol, which each screen adopts through its view protocol): lets
    // go of the presenter and the search field.
    void tearDownList();

protected:
    EditableListViewController();

    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

    // Replaces the rows (repeats dropped), animating the differences only when asked and below the limit.
    void reloadRows(const QList<InsertItem>& items, bool animated);
    // Sets the editing mode and applies it.
    void setEditingMode(bool editing);
    // Ends a search, refreshes the rows and the bar items, and tells the presenter (where it listens).
    void updateEditingMode();
    // A search field in the title view above 500 points of bar width, none at or below.
    void configureSearchBar();
    // Adds an unnamed row on top (scrolling there first) in editing mode, its name field to take the focus.
    void addNewItem();
    bool multipleSelectionShown() const { return m_multipleSelection; }
    void setMultipleSelectionShown(bool multiple) { m_multipleSelection = multiple; }

    // What each screen supplies.
    virtual InsertTableViewCell* makeCell() const = 0;
    virtual bool hasPresenter() const = 0;
    virtual void attachPresenter() = 0;
    // The presenter's detachView(), then the screen lets go of it.
    virtual void releasePresenter() = 0;
    virtual void presenterSearch(const QString& text) = 0;
    virtual void presenterCancelSearch() = 0;
    virtual void presenterDone() = 0;
    virtual void presenterSelect(const InsertItem& item) = 0;
    virtual bool presenterIsSelected(const InsertItem& item) const = 0;
    virtual void presenterAdd(const InsertItem& item) = 0;
    virtual void presenterUpdate(const InsertItem& item) = 0;
    virtual void presenterDelete(const InsertItem& item) = 0;
    virtual void presenterEditingDidChange(bool isEditing) { (void)isEditing; }
    // The row the add action hands the presenter.
    virtual InsertItem newItem(const QString& id) const { return InsertItem(id, QString()); }
    // A tap on a row in editing mode (the author list opens its edit dialog there).
    virtual void rowTappedInEditingMode(const InsertItem& item) { (void)item; }
    // False: names are never typed into the rows (the author list edits them in a dialog).
    virtual bool rowsTakeText() const { return true; }
    // Whether setting up the view reports the (initial) editing mode to the presenter before attaching.
    virtual bool reportsEditingModeOnLoad() const { return true; }
    virtual std::shared_ptr<platform::Menu> contextMenu(const InsertItem& item) {
        (void)item;
        return {};
    }

private:
    class RowRenderer;
    friend class RowRenderer;

    platform::SearchBar* makeSearchBar();
    void configureBarButtons();
    double referenceWidth();
    // The row as it is to be drawn: the presenter's, or the copy its row edited since the last reload.
    InsertItem displayed(const InsertItem& item) const;
    bool selectionEnabled() const { return !m_save.expired(); }
    void prepareRow(InsertTableViewCell& row, const InsertItem& item);
    std::optional<platform::IndexPath> pathOf(const QString& id) const;
    void activateLiveCell(const InsertItem& item, bool focusNow);
    void deactivateLiveCell();
    void positionLiveCell();

    platform::CollectionView* m_table = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    std::unique_ptr<RowRenderer> m_renderer;
    std::unique_ptr<InsertTableViewCell> m_stamp;
    InsertTableViewCell* m_live = nullptr;
    std::optional<QString> m_liveId;
    bool m_deactivating = false;
    std::weak_ptr<platform::BarButtonItem> m_save;
    std::weak_ptr<platform::BarButtonItem> m_edit;
    std::weak_ptr<platform::BarButtonItem> m_add;
    std::optional<QString> m_itemIdToFocus;
    bool m_editing = false;
    bool m_appeared = false;
    bool m_multipleSelection = true;
    QHash<QString, InsertItem> m_edited;
    QHash<InsertItem, bool> m_marks;
    std::optional<QString> m_title;
};

} // namespace shelvara
