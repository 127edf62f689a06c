#pragma once
// An ordered list of cards (title, description, delete button) in one to three columns by width, reordered
// by dragging a card inside the list, with an add button below the last card and Ctrl+N (add) and Ctrl+S
// (save). It knows nothing of what the rows stand for: it reports every action to its presenter and shows
// the rows the presenter hands it. The screen owns its presenter (set before the view loads).

#include "app/search/AddButtonCollectionReusableView.h"
#include "app/search/GroupedAddListPresenterProtocol.h"
#include "app/search/GroupedAddListViewProtocol.h"
#include "app/search/GroupedItemCollectionViewCell.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionDropDelegate.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/LayoutEnvironment.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>

class QScrollArea;

namespace shelvara {

class GroupedAddListViewController : public platform::ViewController,
                                     public GroupedAddListViewProtocol,
                                     public GroupedItemCollectionViewCellDelegate,
                                     public AddButtonCollectionReusableViewDelegate,
                                     public platform::CollectionDropDelegate {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<GroupedSection, GroupedItem>;

    GroupedAddListViewController();
    ~GroupedAddListViewController() override;

    std::shared_ptr<GroupedAddListPresenterProtocol> presenter;

    // Columns for a content width: 1 up to 560 points; wider, 3 from 1400 points and 2 below in the regular
    // size class, 1 in any other.
    static int columns(double width, platform::SizeClass sizeClass);

    platform::CollectionView* collectionView() const { return m_collectionView; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    AddButtonCollectionReusableView* footer() const { return m_footer; }
    const std::optional<QString>& rawTitle() const { return m_rawTitle; }
    // The drag data of the row at the path (null without a row).
    QMimeData* dragData(const platform::IndexPath& path) const;

    // GroupedAddListViewProtocol
    void setTitle(const QString& title) override;
    void showSaveButton(bool show) override;
    std::shared_ptr<platform::BarButtonItem> saveButton() const { return m_saveButton; }
    void show(const QList<GroupedItem>& items, bool animated) override;
    void tearDown() override;

    // The cell and the footer.
    void didTapDelete(const GroupedItem& item) override;
    void didTapAddButton() override;

    // CollectionDropDelegate: only rows of this list are accepted, as a move.
    bool canHandleDrop(const QMimeData* data) override;
    platform::DropOperation dropProposal(const QMimeData* data,
                                         std::optional<platform::IndexPath> destination) override;
    void performDrop(const QMimeData* data, std::optional<platform::IndexPath> destination,
                     platform::DropOperation operation) override;

    void insertCommand();
    void saveCommand();
    std::vector<platform::KeyCommand> keyCommands() const override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void setupCollectionView();

    QScrollArea* m_scrollArea = nullptr;
    platform::CollectionView* m_collectionView = nullptr;
    AddButtonCollectionReusableView* m_footer = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    std::shared_ptr<GroupedItemCollectionViewCell> m_cell = std::make_shared<GroupedItemCollectionViewCell>();
    std::optional<QString> m_rawTitle;
    std::shared_ptr<platform::BarButtonItem> m_saveButton;
};

} // namespace shelvara
