/*
 * Shows the presenter's rows as cards and turns taps, drops and key presses into presenter calls.
 * Nothing here edits the rows: a delete, an add or a move goes to the presenter, and the cards
 * change when it calls show() with a new list. viewDidLoad() builds the data source and only then
 * attaches to the presenter, because show() ignores rows that arrive before the data source
 * exists. After tearDown() the presenter is null and the actions do nothing.
 */
#include "app/search/GroupedAddListViewController.h"

#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/core/Localized.h"
#include "platform/ui/LocalDragData.h"
#include "platform/ui/NavigationController.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(GroupedAddListViewController, AppStoryboard::main)

namespace {
const QColor listBackground(242, 242, 247);
constexpr int cardSpacing = 16;
} // namespace

GroupedAddListViewController::GroupedAddListViewController() {
    // A container 620 wide is past the 560 limit in columns(), so it gets two columns in the
    // regular size class.
    setPreferredContentSize(QSize(620, 520));
}

GroupedAddListViewController::~GroupedAddListViewController() {
    // Members are destroyed in reverse order, which would release m_cell before the data source
    // whose provider returns it. Resetting here ends the data source first.
    m_dataSource.reset();
}

// The narrow check comes first and holds for every size class. In the regular class 560 gives 1,
// 561 gives 2, 1399 gives 2 and 1400 gives 3; a compact width of 1400 still gives 1.
int GroupedAddListViewController::columns(double width, platform::SizeClass sizeClass) {
    if (width <= 560)
        return 1;
    if (sizeClass != platform::SizeClass::regular)
        return 1;
    return width >= 1400 ? 3 : 2;
}

// One scroll area holds both the cards and the add button, so the button scrolls along with the
// cards instead of staying at the bottom of the screen.
QWidget* GroupedAddListViewController::loadView() {
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, listBackground);
    view->setPalette(palette);
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(view);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    outer->addWidget(m_scrollArea);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(palette);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, cardSpacing);
    layout->setSpacing(0);
    m_collectionView = new platform::CollectionView(content);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    m_collectionView->setBackgroundColor(listBackground);
    // The list takes the height of its cards and leaves scrolling to the outer area; the footer
    // then sits right below the last card.
    m_collectionView->setSizesToContent(true);
    layout->addWidget(m_collectionView);
    m_footer = new AddButtonCollectionReusableView(content);
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(cardSpacing, 0, cardSpacing, 0);
    footerRow->addWidget(m_footer);
    layout->addLayout(footerRow);
    // Takes up the spare height when the cards are few, so that the footer is not pushed down.
    layout->addStretch(1);
    m_scrollArea->setWidget(content);
    return view;
}

// The presenter must be set by now, as this is the one place that attaches it. The order matters
// too: attach() may lead straight to show(), which needs the data source made in
// setupCollectionView().
void GroupedAddListViewController::viewDidLoad() {
    setupCollectionView();
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, listBackground);
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<GroupedAddListViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void GroupedAddListViewController::setupCollectionView() {
    auto self = weak_from_this().lock();
    m_cell->setDelegate(std::dynamic_pointer_cast<GroupedItemCollectionViewCellDelegate>(self));
    m_footer->setDelegate(std::dynamic_pointer_cast<AddButtonCollectionReusableViewDelegate>(self));
    // The layout works out the columns from the environment it is given, so it captures nothing
    // from the screen.
    m_collectionView->setCollectionLayout([](int, const platform::LayoutEnvironment& environment) {
        platform::CollectionLayoutSection section;
        section.columns = columns(environment.containerWidth, environment.horizontalSizeClass);
        section.itemHeight = GroupedItemCollectionViewCell::estimatedHeight;
        section.estimatedHeight = true;
        section.interItemSpacing = cardSpacing;
        section.interGroupSpacing = cardSpacing;
        section.contentInsets = QMargins(cardSpacing, cardSpacing, cardSpacing, cardSpacing);
        return section;
    });
    // A single cell object serves all rows; the row's item is handed to it with each call, so it
    // must not keep anything about one row.
    m_dataSource = std::make_unique<DataSource>(
        m_collectionView, [this](const platform::IndexPath&, const GroupedItem&) { return m_cell.get(); });
    // Starts with the one section and no rows, so that section 0 is there before the first show().
    DataSource::Snapshot empty;
    empty.appendSections({GroupedSection::main});
    m_dataSource->apply(std::move(empty), false);
    m_collectionView->setDragProvider([this](const platform::IndexPath& path) { return dragData(path); });
    m_collectionView->setDropDelegate(this);
}

// The drop reads the GroupedItem itself; the text is only the row's id in plain form. The caller
// receives a newly allocated object.
QMimeData* GroupedAddListViewController::dragData(const platform::IndexPath& path) const {
    if (!m_dataSource)
        return nullptr;
    const GroupedItem* item = m_dataSource->itemIdentifier(path);
    if (!item)
        return nullptr;
    auto* data = new platform::LocalDragData(*item);
    data->setText(item->id);
    return data;
}

bool GroupedAddListViewController::canHandleDrop(const QMimeData* data) {
    return platform::LocalDragData::localObject<GroupedItem>(data) != nullptr;
}

platform::DropOperation GroupedAddListViewController::dropProposal(const QMimeData* data,
                                                                   std::optional<platform::IndexPath>) {
    return canHandleDrop(data) ? platform::DropOperation::move : platform::DropOperation::forbidden;
}

void GroupedAddListViewController::performDrop(const QMimeData* data,
                                               std::optional<platform::IndexPath> destination,
                                               platform::DropOperation operation) {
    if (operation != platform::DropOperation::move || !m_dataSource)
        return;
    const GroupedItem* item = platform::LocalDragData::localObject<GroupedItem>(data);
    if (!item)
        return;
    // Below the last row: the last position.
    const int row = destination ? destination->item : m_collectionView->numberOfItems(0) - 1;
    if (presenter && row >= 0)
        presenter->move(*item, row);
}

// The text is kept so that showSaveButton() can put the title back after it replaces the left bar
// items.
void GroupedAddListViewController::setTitle(const QString& title) {
    m_rawTitle = title;
    setLeftTitle(navigationItem(), std::nullopt);
    setLeftTitle(navigationItem(), title);
}

void GroupedAddListViewController::showSaveButton(bool show) {
    m_saveButton.reset();
    if (show) {
        // The screen owns the button and the button owns this handler, so a strong pointer here
        // would form a cycle and keep the screen alive.
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        m_saveButton =
            platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::save, [weak] {
                if (auto self = std::dynamic_pointer_cast<GroupedAddListViewController>(weak.lock()))
                    self->saveCommand();
            });
        navigationItem().setLeftBarButtonItems({m_saveButton});
    } else {
        navigationItem().setLeftBarButtonItems({});
    }
    // The title follows the button.
    if (m_rawTitle)
        setLeftTitle(navigationItem(), m_rawTitle);
}

// Replaces the whole list instead of patching it. Since equality covers id, title and description,
// a row with a changed title counts as a different row, even under the same id.
void GroupedAddListViewController::show(const QList<GroupedItem>& items, bool animated) {
    if (!m_dataSource)
        return;
    DataSource::Snapshot snapshot;
    snapshot.appendSections({GroupedSection::main});
    snapshot.appendItems(std::vector<GroupedItem>(items.begin(), items.end()), GroupedSection::main);
    m_dataSource->apply(std::move(snapshot), animated);
    // The list's height follows its content, so the surrounding layout has to be told to measure
    // it again.
    m_collectionView->updateGeometry();
    m_collectionView->viewport()->update();
}

void GroupedAddListViewController::didTapDelete(const GroupedItem& item) {
    if (presenter)
        presenter->deleteItem(item);
}

void GroupedAddListViewController::didTapAddButton() {
    if (presenter)
        presenter->add();
}

void GroupedAddListViewController::insertCommand() {
    if (presenter)
        presenter->add();
}

void GroupedAddListViewController::saveCommand() {
    if (presenter)
        presenter->done();
}

// The const_cast is needed because weak_from_this() on a const object gives a pointer to const,
// while the handlers call non-const methods. They hold the screen weakly and do nothing once it is
// gone.
std::vector<platform::KeyCommand> GroupedAddListViewController::keyCommands() const {
    auto* self = const_cast<GroupedAddListViewController*>(this);
    std::weak_ptr<platform::ViewController> weak = self->weak_from_this();
    auto call = [weak](void (GroupedAddListViewController::*method)()) {
        return [weak, method] {
            if (auto screen = std::dynamic_pointer_cast<GroupedAddListViewController>(weak.lock()))
                ((*screen).*method)();
        };
    };
    const QString add = platform::Localized::string(QStringLiteral("AddRule"));
    const QString save = platform::Localized::string(QStringLiteral("Save"));
    return {platform::KeyCommand{QStringLiteral("N"), platform::KeyCommand::command, add, add,
                                 call(&GroupedAddListViewController::insertCommand)},
            platform::KeyCommand{QStringLiteral("S"), platform::KeyCommand::command, save, save,
                                 call(&GroupedAddListViewController::saveCommand)}};
}

// Detaches before letting go of the presenter, which may live on if something else shares it.
void GroupedAddListViewController::tearDown() {
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara
