/*
 * Draws an editable list in a table and lets one row at a time be typed into. Rows are painted,
 * measured and hit-tested through one shared off-screen cell, m_stamp, while a second real widget,
 * m_live, is laid over the row being edited. Rows come in through reloadRows; taps, edits,
 * deletions, searches and mode changes go out through the presenter hooks. Until the next reload,
 * m_edited holds changed items and m_marks the selection marks, both laid over the table's
 * snapshot. setEditingMode switches the whole screen, closing the live cell before the presenter
 * hears of the change.
 */
#include "app/taxonomy/EditableListViewController.h"

#include "app/shell/controls/TitleSearchField.h"
#include "app/shell/flow/KeyAction.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/taxonomy/InsertTableViewCell.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/CellRenderer.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"

#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace shelvara {

namespace {
const QColor systemGroupedBackground(242, 242, 247);
constexpr int separatorInset = 16;
} // namespace

// Draws, measures and clicks every row through the screen's row widget configured for that row.
class EditableListViewController::RowRenderer : public platform::CellRenderer<InsertItem> {
public:
    explicit RowRenderer(EditableListViewController& screen) : m_screen(screen) {}

    // The background, focus frame and separator are painted first, because the row widget is then
    // rendered over them without a background of its own.
    void paint(QPainter& painter, const platform::CellContext& cell, const InsertItem& item) const override {
        if (cell.highlighted)
            painter.fillRect(cell.rect, cell.palette.color(QPalette::Midlight));
        else if (cell.hovered && !m_screen.m_editing)
            painter.fillRect(cell.rect, cell.palette.color(QPalette::AlternateBase));
        if (cell.focused) {
            // A one-pixel outline from drawRect reaches one pixel past the rectangle on the right
            // and bottom, so the frame is shrunk by one to stay inside the row.
            painter.setPen(QPen(cell.palette.color(QPalette::Highlight), 1));
            painter.drawRect(cell.rect.adjusted(0, 0, -1, -1));
        }
        painter.setPen(cell.palette.color(QPalette::Mid));
        // QRect::bottom() is the last pixel row inside the rectangle: for a row at y 88 that is 44
        // high, the line lies at y 131. positionLiveCell leaves this pixel row uncovered.
        painter.drawLine(cell.rect.left() + separatorInset, cell.rect.bottom(), cell.rect.right(),
                         cell.rect.bottom());
        // The live row covers its row.
        if (m_screen.m_liveId && *m_screen.m_liveId == item.id())
            return;
        // configuredRow settles only the width, so the height the table gave the row is applied
        // here.
        InsertTableViewCell* row = m_screen.configuredRow(item, cell.rect.width());
        row->resize(cell.rect.width(), cell.rect.height());
        // Qt normally puts layout off until the event loop runs; activating it now gives the
        // children their places before they are rendered.
        if (row->layout())
            row->layout()->activate();
        painter.save();
        painter.translate(cell.rect.topLeft());
        // DrawChildren alone leaves out the widget's own window background, which keeps the
        // highlight and hover fill visible.
        row->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }

    // The row being edited is measured from the live cell, as its text can be ahead of the
    // snapshot. The floor of 44 also covers a heightForWidth of -1, Qt's answer for a widget that
    // has none.
    int heightForWidth(int width, const InsertItem& item) const override {
        if (m_screen.m_liveId && *m_screen.m_liveId == item.id() && m_screen.m_live)
            return std::max(44, m_screen.m_live->heightForWidth(width));
        return std::max(44, m_screen.configuredRow(item, width)->heightForWidth(width));
    }

    // Repeats the layout used for painting and asks the shared cell what lies under the position,
    // taken in the row's own coordinates. The answer is true only when a deletion or the start of
    // typing was accepted; outside editing mode it is false.
    bool click(const platform::CellContext& cell, const QPoint& position, const InsertItem& item) override {
        if (!m_screen.m_editing)
            return false;
        InsertTableViewCell* row = m_screen.configuredRow(item, cell.rect.width());
        row->resize(cell.rect.width(), cell.rect.height());
        if (row->layout())
            row->layout()->activate();
        QWidget* hit = row->childAt(position);
        // childAt gives the deepest child, which may sit inside the delete button, so the search
        // climbs through the parents up to the row.
        for (QWidget* widget = hit; widget && widget != row; widget = widget->parentWidget())
            if (widget == row->deleteButton())
                return m_screen.pressDelete(item.id());
        if (!hit || !m_screen.rowsTakeText())
            return false;
        // The field may be nested several widgets deep, so its origin is mapped into row
        // coordinates before it is compared with the position.
        const QRect field(row->insertTextField()->mapTo(row, QPoint()), row->insertTextField()->size());
        // The name field, with the background it sits on.
        QRect area = field;
        // The parent counts as the field's background only if it is not the row itself; otherwise
        // a click anywhere in the row would start typing.
        if (QWidget* background = row->insertTextField()->parentWidget(); background && background != row)
            area = QRect(background->mapTo(row, QPoint()), background->size());
        if (area.contains(position))
            return m_screen.beginEditing(item.id());
        return false;
    }

    QString accessibleText(const InsertItem& item) const override { return item.name(); }

private:
    EditableListViewController& m_screen;
};

EditableListViewController::EditableListViewController() = default;

EditableListViewController::~EditableListViewController() {
    // Released in the destructor body, while the other members still exist, because its cell
    // provider reads m_renderer through this screen.
    m_dataSource.reset();
}

QWidget* EditableListViewController::loadView() {
    // The table is a child of this view and is deleted with it by Qt; m_table only refers to it.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new platform::CollectionView(view);
    m_table->setObjectName(QStringLiteral("tableView"));
    layout->addWidget(m_table);
    return view;
}

// The order matters: the cells exist before the renderer that uses them, the renderer before the
// data source that hands it out, and the presenter is attached last, so rows it sends at once find
// everything in place.
void EditableListViewController::viewDidLoad() {
    // The table.
    m_table->setCollectionLayout([](int, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection section;
        // 44 is only an estimate; the height of a row comes from RowRenderer::heightForWidth.
        section.itemHeight = 44;
        section.estimatedHeight = true;
        return section;
    });
    m_stamp.reset(makeCell());
    // Drawn into the table, never shown on screen itself; shown for Qt so that its layout works at once.
    m_stamp->setAttribute(Qt::WA_DontShowOnScreen);
    m_stamp->show();
    m_live = makeCell();
    // As a child of the viewport the live cell shares the coordinates of the row rectangles and is
    // clipped with the rows.
    m_live->setParent(m_table->viewport());
    m_live->setObjectName(QStringLiteral("liveCell"));
    // Opaque over the row it covers.
    m_live->setBackgroundRole(QPalette::Base);
    m_live->setAutoFillBackground(true);
    m_live->hide();
    // When typing ends in the live cell, its row goes back to being drawn by the shared cell.
    connect(m_live, &InsertTableViewCell::didEndEditing, this, [this] { deactivateLiveCell(); });
    // The live cell is a separate widget, so it has to be moved after its row at each scroll step.
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { positionLiveCell(); });
    m_renderer = std::make_unique<RowRenderer>(*this);
    m_dataSource = std::make_unique<DataSource>(
        m_table, [this](const platform::IndexPath&, const InsertItem&) { return m_renderer.get(); });
    connect(m_table, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didTapRow(path); });
    m_table->setContextMenuProvider(
        [this](const platform::IndexPath& path) -> std::shared_ptr<platform::Menu> {
            // A path without an item gives no menu.
            const InsertItem* item = m_dataSource ? m_dataSource->itemIdentifier(path) : nullptr;
            return item ? contextMenu(*item) : nullptr;
        });
    m_editing = false;
    if (reportsEditingModeOnLoad())
        updateEditingMode();
    configureSearchBar();
    configureBarButtons();
    if (hasPresenter())
        attachPresenter();
}

void EditableListViewController::viewWillAppear(bool) {
    configureSearchBar();
    sizeNavigationBarToFitLater(*this);
}

void EditableListViewController::viewDidAppear(bool) {
    // A pick list opens ready for typing.
    if (!std::exchange(m_appeared, true))
        TitleSearchField::focusInSheet(*this, searchBar());
}

void EditableListViewController::viewDidResize(const QSize&, const QSize&) {
    // A new width can bring the search bar in or take it away, and it can change the rectangle of
    // the row under the live cell.
    configureSearchBar();
    positionLiveCell();
}

// Search ---------------------------------------------------------------------------------------------------

double EditableListViewController::referenceWidth() {
    // The search bar sits in the navigation bar, so that bar's width decides; the view's own width
    // stands in when there is no navigation controller.
    if (auto navigation = navigationController())
        return navigation->navigationBar()->width();
    return view()->width();
}

platform::SearchBar* EditableListViewController::makeSearchBar() {
    auto* bar = new platform::SearchBar;
    bar->setPlaceholder(platform::Localized::string(QStringLiteral("Search")));
    bar->setFieldBackgroundColor(Colors::systemGray6());
    connect(bar, &platform::SearchBar::textDidChange, this, [this](const QString& text) {
        if (!hasPresenter())
            return;
        // Emptying the field sends two calls in this order: a search for the empty text, then the
        // end of the search.
        presenterSearch(text);
        if (text.isEmpty())
            presenterCancelSearch();
    });
    connect(bar, &platform::SearchBar::cancelButtonClicked, this, [this] {
        if (hasPresenter())
            presenterCancelSearch();
    });
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, systemGroupedBackground);
    return bar;
}

platform::SearchBar* EditableListViewController::searchBar() const {
    // The title view is the only record of the search bar, so a null result means that none is
    // installed at present.
    return qobject_cast<platform::SearchBar*>(navigationItem().titleView());
}

// Shows the search bar only while the width is strictly above searchBarMinimumWidth. Nothing
// happens when the bar's presence already fits the width, so a resize that stays on one side of
// the limit keeps the bar and its typed text.
void EditableListViewController::configureSearchBar() {
    const bool wide = referenceWidth() > searchBarMinimumWidth;
    if (wide == (searchBar() != nullptr))
        return;
    navigationItem().setTitleView(wide ? makeSearchBar() : nullptr);
    auto* bar = searchBar();
    // The table must follow each replacement, or it would go on referring to the field of the bar
    // just removed.
    m_table->setSearchField(bar ? bar->textField() : nullptr);
}

void EditableListViewController::searchCommand() {
    if (auto* bar = searchBar())
        bar->focus();
}

// Bar items and commands -----------------------------------------------------------------------------------

void EditableListViewController::configureBarButtons() {
    auto edit = platform::BarButtonItem::withImage(Icons::edit(), platform::BarButtonItem::Style::done,
                                                   [this] { editDidTap(); });
    edit->setToolTip(platform::Localized::string(QStringLiteral("Edit")));
    auto add = platform::BarButtonItem::withImage(Icons::add(), platform::BarButtonItem::Style::done,
                                                  [this] { addDidTap(); });
    add->setToolTip(platform::Localized::string(QStringLiteral("Add")));
    // Only weak references are kept, the navigation item being the holder of the buttons; an
    // expired m_add makes addCommand do nothing.
    m_edit = edit;
    m_add = add;
    navigationItem().setRightBarButtonItems({edit, add});
}

// Can be called repeatedly: a Save button already among the left items is left as it is. A new one
// goes first on the left and starts disabled if the list is being edited.
void EditableListViewController::updateSaveButton(bool visible) {
    loadViewIfNeeded();
    auto items = navigationItem().leftBarButtonItems();
    auto save = m_save.lock();
    if (visible) {
        if (save && std::find(items.begin(), items.end(), save) != items.end())
            return;
        save = platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::save,
                                                       [this] { saveDidTap(); });
        save->setEnabled(!m_editing);
        items.insert(items.begin(), save);
        m_save = save;
    } else {
        if (save)
            std::erase(items, save);
        // Reset by hand, because the local pointer still keeps the button alive and m_save would
        // not yet count as expired when the key commands are reloaded below.
        m_save.reset();
    }
    navigationItem().setLeftBarButtonItems(std::move(items));
    reloadKeyCommands();
    if (m_table)
        m_table->viewport()->update();
}

void EditableListViewController::setLeftTitle(const QString& title) {
    m_title = title;
    shelvara::setLeftTitle(navigationItem(), std::nullopt);
    shelvara::setLeftTitle(navigationItem(), title);
}

std::vector<platform::KeyCommand> EditableListViewController::keyCommands() const {
    // The query is const, but the actions change the screen, hence the cast. The set depends on
    // the editing mode and on m_save, so a change of either is followed by reloadKeyCommands.
    auto* self = const_cast<EditableListViewController*>(this);
    std::vector<platform::KeyCommand> commands;
    commands.push_back(keyCommand(KeyAction::search, [self] { self->searchCommand(); }));
    if (!m_editing)
        commands.push_back(keyCommand(KeyAction::addNew, [self] { self->addCommand(); }));
    if (!m_save.expired())
        commands.push_back(keyCommand(KeyAction::save, [self] { self->saveCommand(); }));
    return commands;
}

void EditableListViewController::addCommand() {
    if (!m_add.expired())
        addDidTap();
}

void EditableListViewController::saveCommand() {
    // The save shortcut stays listed in editing mode, so the mode is checked here, matching the
    // disabled Save button.
    if (!m_editing && hasPresenter())
        presenterDone();
}

void EditableListViewController::saveDidTap() {
    if (hasPresenter())
        presenterDone();
}

// Editing mode ---------------------------------------------------------------------------------------------

void EditableListViewController::editDidTap() {
    setEditingMode(!m_editing);
}

void EditableListViewController::setEditingMode(bool editing) {
    // There is no early return for an unchanged mode: each call resets the search, closes the live
    // cell and informs the presenter again.
    m_editing = editing;
    updateEditingMode();
}

// Applies m_editing to the whole screen. The search is dropped first, then typing ends, and the
// presenter is told last, so an edit reported while the live cell closes reaches it before it
// learns that editing is over.
void EditableListViewController::updateEditingMode() {
    if (auto* bar = searchBar()) {
        if (hasPresenter())
            presenterCancelSearch();
        bar->setText(QString());
        if (bar->textField())
            bar->textField()->clearFocus();
    }
    // Every row takes the mode: typing ends.
    deactivateLiveCell();
    if (auto save = m_save.lock())
        save->setEnabled(!m_editing);
    if (auto edit = m_edit.lock())
        edit->setImage(m_editing ? Icons::exitEdit() : Icons::edit());
    if (m_table)
        m_table->viewport()->update();
    reloadKeyCommands();
    presenterEditingDidChange(m_editing);
}

void EditableListViewController::addDidTap() {
    addNewItem();
}

// Adds an empty row through the presenter. If the list is scrolled down it first goes to the top
// and waits scrollToTopDelayMs; otherwise the row is added at once.
void EditableListViewController::addNewItem() {
    bool scrolled = false;
    if (m_table && m_table->verticalScrollBar()->value() > 0 && m_table->numberOfSections() > 0 &&
        m_table->numberOfItems(0) > 0) {
        m_table->scrollToItem(platform::IndexPath{0, 0}, QAbstractItemView::PositionAtTop);
        scrolled = true;
    }
    // The delayed block may run after the screen is gone, so it holds a weak reference and then
    // does nothing.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto add = [weak] {
        auto self = std::dynamic_pointer_cast<EditableListViewController>(weak.lock());
        if (!self)
            return;
        // Editing mode must be on before the row arrives, since reloadRows opens the live cell
        // only in that mode.
        if (!self->m_editing)
            self->setEditingMode(true);
        const QString id = platform::makeUuidString();
        // Remembered before presenterAdd, which may reload the rows before it returns; reloadRows
        // looks for this id to give the new row the focus.
        self->m_itemIdToFocus = id;
        if (self->hasPresenter())
            self->presenterAdd(self->newItem(id));
    };
    if (scrolled)
        platform::DispatchQueue::main().asyncAfter(std::chrono::milliseconds(scrollToTopDelayMs), add);
    else
        add();
}

// Puts names that were not stored back into their rows. Editing mode is entered before the edits
// are recorded, because the mode change may reload the rows, and a reload clears m_edited. With
// unsaved rows A and B, both show their edited text and typing resumes in A if it is listed.
void EditableListViewController::keepUnsavedEdits(const QList<InsertItem>& unsaved) {
    loadViewIfNeeded();
    if (!m_editing)
        setEditingMode(true);
    for (const InsertItem& item : unsaved) {
        m_edited.insert(item.id(), item);
        if (hasPresenter())
            presenterUpdate(item);
    }
    m_table->viewport()->update();
    if (unsaved.isEmpty() || !rowsTakeText())
        return;
    if (auto path = pathOf(unsaved.first().id())) {
        m_table->scrollToItem(*path);
        // The snapshot's item may still hold the old name; prepareRow replaces it with the copy in
        // m_edited.
        activateLiveCell(*m_dataSource->itemIdentifier(*path), true);
    }
}

// Rows -----------------------------------------------------------------------------------------------------

void EditableListViewController::reloadRows(const QList<InsertItem>& items, bool animated) {
    loadViewIfNeeded();
    if (!m_dataSource)
        return;
    DataSource::Snapshot snapshot;
    snapshot.appendSections({InsertSection::section1});
    snapshot.appendItems(std::vector<InsertItem>(items.begin(), items.end()), InsertSection::section1);
    // The presenter's rows are the truth again: edited copies and drawn marks go.
    m_edited.clear();
    // Both caches are emptied before the snapshot is applied, so that rows measured or painted
    // during it do not pick up old text or marks.
    m_marks.clear();
    // Only lists with fewer rows than animationLimit are animated.
    m_dataSource->apply(std::move(snapshot), animated && items.size() < animationLimit);
    m_table->viewport()->update();
    // A live row that is no longer listed is closed; one that remains may have moved, so its cell
    // is placed again.
    if (m_liveId && !pathOf(*m_liveId))
        deactivateLiveCell();
    else
        positionLiveCell();
    // The row just added takes the focus the first time it shows.
    if (m_itemIdToFocus)
        if (auto path = pathOf(*m_itemIdToFocus)) {
            // A copy, because the scrolling and reloading that follow should not depend on a
            // pointer into the data source.
            const InsertItem item = *m_dataSource->itemIdentifier(*path);
            // Cleared before the row is opened, so later reloads do not take the focus again. If
            // the row is not listed yet, the id waits for the next reload.
            m_itemIdToFocus.reset();
            m_table->scrollToItem(*path);
            if (m_editing && rowsTakeText())
                activateLiveCell(item, false);
        }
}

// Returns the rows as last applied, without the edits held in m_edited.
QList<InsertItem> EditableListViewController::shownItems() const {
    QList<InsertItem> items;
    if (!m_dataSource)
        return items;
    const auto& snapshot = m_dataSource->snapshot();
    if (snapshot.numberOfSections() == 0)
        return items;
    for (int index = 0; index < snapshot.numberOfItemsInSection(0); ++index)
        items.append(*snapshot.item(platform::IndexPath{0, index}));
    return items;
}

// Searches by id alone, so a row is still found after its name has changed. The cost grows with
// the number of rows.
std::optional<platform::IndexPath> EditableListViewController::pathOf(const QString& id) const {
    if (!m_dataSource)
        return std::nullopt;
    const auto& snapshot = m_dataSource->snapshot();
    for (int section = 0; section < snapshot.numberOfSections(); ++section)
        for (int index = 0; index < snapshot.numberOfItemsInSection(section); ++index)
            if (snapshot.item(platform::IndexPath{section, index})->id() == id)
                return platform::IndexPath{section, index};
    return std::nullopt;
}

InsertItem EditableListViewController::displayed(const InsertItem& item) const {
    // An edited copy wins over the snapshot's item until reloadRows clears it.
    return m_edited.value(item.id(), item);
}

// Asks the presenter once for each item and remembers the answer, so repainting does not ask
// again. reloadRows empties these marks, and didTapRow overwrites the tapped row's mark.
bool EditableListViewController::isShownSelected(const InsertItem& item) {
    auto found = m_marks.constFind(item);
    if (found != m_marks.constEnd())
        return *found;
    const bool chosen = hasPresenter() && presenterIsSelected(item);
    m_marks.insert(item, chosen);
    return chosen;
}

// Both the shared cell and the live cell are set up here, which keeps the row looking the same
// when one takes over from the other.
void EditableListViewController::prepareRow(InsertTableViewCell& row, const InsertItem& item) {
    row.isTextEditable = rowsTakeText();
    row.configure(displayed(item), selectionEnabled());
    row.updateSelection(isShownSelected(item));
    row.editingMode = m_editing;
    row.updateEditingMode();
}

// The returned widget is shared by all drawn rows: its content holds only until the next call, so
// it must be used at once and not kept.
InsertTableViewCell* EditableListViewController::configuredRow(const InsertItem& item, int width) {
    loadViewIfNeeded();
    prepareRow(*m_stamp, item);
    if (width > 0 && m_stamp->width() != width)
        m_stamp->resize(width, m_stamp->height());
    return m_stamp.get();
}

void EditableListViewController::didTapRow(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    const InsertItem* tapped = m_dataSource->itemIdentifier(path);
    if (!tapped)
        return;
    // Copied before the presenter is called, as selecting may reload the rows and leave the
    // pointer dangling.
    const InsertItem item = *tapped;
    if (m_editing) {
        rowTappedInEditingMode(item);
        return;
    }
    if (hasPresenter())
        presenterSelect(item);
    // The mark is read back from the presenter instead of being toggled here, so a selection it
    // declines is not shown.
    const bool chosen = hasPresenter() && presenterIsSelected(item);
    if (!m_multipleSelection)
        for (const auto& visible : m_table->indexPathsForVisibleItems())
            if (visible.section == path.section)
                if (const InsertItem* row = m_dataSource->itemIdentifier(visible))
                    m_marks.insert(*row, false);
    m_marks.insert(item, chosen);
    m_table->viewport()->update();
}

// Answers whether the live cell was opened; it needs editing mode, rows that take text and a
// listed id.
bool EditableListViewController::beginEditing(const QString& id) {
    if (!m_editing || !rowsTakeText())
        return false;
    const auto path = pathOf(id);
    if (!path)
        return false;
    activateLiveCell(*m_dataSource->itemIdentifier(*path), true);
    return true;
}

bool EditableListViewController::pressDelete(const QString& id) {
    if (!m_editing)
        return false;
    const auto path = pathOf(id);
    if (!path)
        return false;
    // The presenter receives the item with its latest typed name, not the older one in the
    // snapshot.
    const InsertItem item = displayed(*m_dataSource->itemIdentifier(*path));
    if (hasPresenter())
        presenterDelete(item);
    return true;
}

// The live row ---------------------------------------------------------------------------------------------

InsertTableViewCell* EditableListViewController::liveCell() const {
    // The widget m_live exists throughout, so m_liveId is what tells whether a row is being
    // edited.
    return m_liveId ? m_live : nullptr;
}

// Lays the live cell over a row, closing it on any other row first so that only one row is live. A
// closed cell gets its delegate only after it has been filled, so filling it is not taken for an
// edit.
void EditableListViewController::activateLiveCell(const InsertItem& item, bool focusNow) {
    if (m_liveId && *m_liveId != item.id())
        deactivateLiveCell();
    m_live->prepareForReuse();
    prepareRow(*m_live, item);
    m_live->delegate = this;
    // Set before the row is reloaded, because painting then skips the row's content and measuring
    // uses the live cell.
    m_liveId = item.id();
    if (auto path = pathOf(item.id()))
        m_table->reloadItems({*path});
    positionLiveCell();
    m_live->show();
    m_live->raise();
    m_live->toFocus = true;
    if (focusNow)
        m_live->insertTextField()->setFocus(Qt::MouseFocusReason);
    else
        m_live->focusIfNeeded();
}

// Hands the row back to the shared cell. Hiding a focused field can end its editing and lead back
// here through didEndEditing; the emptied m_liveId and the m_deactivating flag make that inner
// call return at once.
void EditableListViewController::deactivateLiveCell() {
    if (!m_liveId || m_deactivating)
        return;
    m_deactivating = true;
    const QString id = *m_liveId;
    m_liveId.reset();
    m_live->toFocus = false;
    m_live->editingMode = false;
    m_live->updateEditingMode();
    m_live->hide();
    // Detached only after the cell has closed, so a last change it reports on the way still
    // reaches itemDidChange.
    m_live->delegate = nullptr;
    // Reloaded once m_liveId is empty, so the row is measured and drawn by the shared cell, with
    // the edited text from m_edited.
    if (auto path = pathOf(id))
        m_table->reloadItems({*path});
    m_deactivating = false;
}

void EditableListViewController::positionLiveCell() {
    if (!m_liveId || !m_live)
        return;
    const auto path = pathOf(*m_liveId);
    if (!path)
        return;
    const QRect rect = m_table->rectForItem(*path);
    // One pixel shorter than the row, to leave the separator visible: a row at y 88 that is 44
    // high is covered from 88 to 130, and the line stays at 131.
    m_live->setGeometry(rect.adjusted(0, 0, 0, -1));
}

// Row delegate ---------------------------------------------------------------------------------------------

void EditableListViewController::returnDidTap(InsertTableViewCell&) {
    // Return ends editing for the whole list, not just for this row.
    if (m_editing)
        setEditingMode(false);
}

void EditableListViewController::heightDidChange(InsertTableViewCell& cell) {
    // Reports from any cell other than the active live one are ignored.
    if (&cell != m_live || !m_liveId)
        return;
    // The row is measured again first, since the live cell takes its new height from the row's
    // rectangle.
    if (auto path = pathOf(*m_liveId))
        m_table->reloadItems({*path});
    positionLiveCell();
}

void EditableListViewController::itemDidChange(InsertTableViewCell&, const InsertItem& item) {
    // The snapshot keeps the old item while the user types; this copy lets the drawn row show the
    // new text once the live cell closes.
    m_edited.insert(item.id(), item);
    if (hasPresenter())
        presenterUpdate(item);
}

void EditableListViewController::deleteDidTap(InsertTableViewCell&, const InsertItem& item) {
    // Serves the live cell's own delete button; a click on a drawn row's button arrives through
    // pressDelete instead.
    if (hasPresenter())
        presenterDelete(item);
}

// Farewell -------------------------------------------------------------------------------------------------

void EditableListViewController::tearDownList() {
    // The presenter is let go first, and the bar's signals are disconnected before the bar is
    // removed, so a text change on its way out starts no search.
    releasePresenter();
    if (auto* bar = searchBar())
        disconnect(bar, nullptr, this, nullptr);
    navigationItem().setTitleView(nullptr);
    if (m_table)
        m_table->setSearchField(nullptr);
}

} // namespace shelvara
