/*
 * Shows the filter's rows in a table with an info line below, and passes taps, buttons and the
 * close key to the presenter. viewDidLoad builds the table and the navigation items before it
 * attaches, because attaching makes the presenter call straight back into the show and set
 * methods, which need them. Each such call carries the full state, so the screen keeps no filter
 * of its own. Handlers hold the screen weakly, and tearDown parts it from the presenter.
 */
#include "app/search/FilterViewController.h"

#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(FilterViewController, AppStoryboard::search)

namespace {
using platform::BarButtonItem;
using platform::Localized;
// Shared by the view, the table and the navigation bar, so that they look like one surface.
const QColor filterBackground(242, 242, 247);
} // namespace

FilterViewController::FilterViewController() {
    // The choice lists open in this sheet: it is wide enough for their search fields.
    setPreferredContentSize(QSize(SelectableListViewController::searchableSheetWidth, 520));
}

FilterViewController::~FilterViewController() {
    // Releases the data source while m_tableView and m_cell, which it works with, still exist.
    m_dataSource.reset();
}

QWidget* FilterViewController::loadView() {
    auto* view = new QWidget;
    // A plain QWidget paints the window colour of its palette only with this switched on.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, filterBackground);
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tableView = new platform::CollectionView(view);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setBackgroundColor(filterBackground);
    // The stretch of 1 gives the spare height to the table; the label takes just what its text
    // needs.
    layout->addWidget(m_tableView, 1);
    m_infoLabel = new QLabel(view);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    // Keeps Qt from reading markup into the text: a '<' is shown as it is.
    m_infoLabel->setTextFormat(Qt::PlainText);
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setContentsMargins(20, 12, 20, 16);
    m_infoLabel->setFont(ScaledFont::preferred(ScaledFont::TextStyle::callout));
    m_infoLabel->setStyleSheet(QStringLiteral("color: #3c3c43;"));
    layout->addWidget(m_infoLabel);
    return view;
}

void FilterViewController::viewDidLoad() {
    setUpTable();
    setUpNavigation();
    // Attaching comes last, since the presenter answers with rows and info text before attach
    // returns.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<FilterViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void FilterViewController::setUpTable() {
    m_tableView->setCollectionLayout([](int, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection section;
        section.itemHeight = 56;
        section.estimatedHeight = true;
        section.contentInsets = QMargins(16, 12, 16, 8);
        return section;
    });
    // Done here and not in the constructor, where weak_from_this() is still empty and the delegate
    // would be null.
    m_cell->setDelegate(std::dynamic_pointer_cast<IconTableViewCellDelegate>(weak_from_this().lock()));
    m_infoLabel->clear();
    // The same cell object is returned for every row, so it cannot hold state that belongs to one
    // row.
    m_dataSource = std::make_unique<DataSource>(
        m_tableView, [this](const platform::IndexPath&, const IconCellItem&) { return m_cell.get(); });
    connect(m_tableView, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didTapRow(path); });
}

void FilterViewController::setUpNavigation() {
    setLeftTitle(navigationItem(), Localized::string(QStringLiteral("Filters")));
    // Without a navigation controller there is no bar to colour, and only the title is set.
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, filterBackground);
}

void FilterViewController::viewWillAppear(bool) {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // Queued, so the bar is measured after the current main-queue work is done; the screen may be
    // gone by then, hence the weak reference.
    platform::DispatchQueue::main().async([weak] {
        if (auto self = weak.lock())
            if (auto navigation = self->navigationController())
                navigation->navigationBar()->sizeToFit();
    });
}

void FilterViewController::show(const QList<IconCellItem>& bookFields,
                                const QList<IconCellItem>& personalFields) {
    // Rows may arrive before the view was loaded, and the table and data source exist only after
    // that.
    loadViewIfNeeded();
    DataSource::Snapshot snapshot;
    snapshot.appendSections({FilterSection::bookFields, FilterSection::personalFields});
    snapshot.appendItems(std::vector<IconCellItem>(bookFields.begin(), bookFields.end()),
                         FilterSection::bookFields);
    snapshot.appendItems(std::vector<IconCellItem>(personalFields.begin(), personalFields.end()),
                         FilterSection::personalFields);
    m_dataSource->apply(std::move(snapshot), false);
    // Asks for a repaint of the whole visible area, whatever the snapshot changed.
    m_tableView->viewport()->update();
}

void FilterViewController::setSaveEnabled(bool enabled) {
    auto items = navigationItem().leftBarButtonItems();
    // Takes out the previous button first, or each update would add one more. Other items on the
    // left stay, in their order, behind the new button.
    std::erase(items, m_dismissBarButtonItem);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // Turns a method of this class into a button handler that looks the screen up only when tapped
    // and does nothing if it is gone.
    auto call = [weak](void (FilterViewController::*method)()) {
        return [weak, method] {
            if (auto self = std::dynamic_pointer_cast<FilterViewController>(weak.lock()))
                ((*self).*method)();
        };
    };
    // One place, two roles: with edits the button saves them, without edits it closes the screen.
    m_dismissBarButtonItem =
        enabled ? BarButtonItem::withSystemItem(BarButtonItem::SystemItem::save, call(&FilterViewController::saveDidTap))
                : BarButtonItem::withSystemItem(BarButtonItem::SystemItem::close,
                                                call(&FilterViewController::dismissDidTap));
    items.insert(items.begin(), m_dismissBarButtonItem);
    navigationItem().setLeftBarButtonItems(std::move(items));
}

void FilterViewController::setResetVisible(bool visible) {
    if (visible) {
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        m_resetBarButtonItem = BarButtonItem::withTitle(Localized::string(QStringLiteral("ResetFilter")),
                                                        BarButtonItem::Style::plain, [weak] {
                                                            if (auto self = std::dynamic_pointer_cast<
                                                                    FilterViewController>(weak.lock()))
                                                                self->resetDidTap();
                                                        });
        // Replaces all items on the right with this one, so repeated calls do not pile up buttons.
        navigationItem().setRightBarButtonItems({m_resetBarButtonItem});
        return;
    }
    // No button was added since the last hiding, so there is nothing to remove.
    if (!m_resetBarButtonItem)
        return;
    auto items = navigationItem().rightBarButtonItems();
    std::erase(items, m_resetBarButtonItem);
    navigationItem().setRightBarButtonItems(std::move(items));
    // Forgets the button, so that a second call to hide it returns early.
    m_resetBarButtonItem.reset();
}

void FilterViewController::setInfo(const QString& text) {
    loadViewIfNeeded();
    m_infoLabel->setText(text);
}

void FilterViewController::didTapRow(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    // A path without an item gives null, and the tap is ignored.
    const IconCellItem* item = m_dataSource->itemIdentifier(path);
    if (item && presenter)
        presenter->didSelect(*item);
}

void FilterViewController::saveDidTap() {
    if (presenter)
        presenter->apply();
}

void FilterViewController::resetDidTap() {
    if (presenter)
        presenter->reset();
}

void FilterViewController::dismissDidTap() {
    if (presenter)
        presenter->dismiss();
}

std::vector<platform::KeyCommand> FilterViewController::keyCommands() const {
    // The method is const, but the handler must call a non-const method, so the weak reference is
    // taken from a non-const pointer. Unlike the left button, this command closes the screen even
    // when there are edits.
    auto* self = const_cast<FilterViewController*>(this);
    std::weak_ptr<platform::ViewController> weak = self->weak_from_this();
    const QString title = Localized::string(QStringLiteral("Dismiss"));
    return {platform::KeyCommand{QStringLiteral("W"), platform::KeyCommand::command, title, title, [weak] {
                                     if (auto screen = std::dynamic_pointer_cast<FilterViewController>(weak.lock()))
                                         screen->dismissDidTap();
                                 }}};
}

void FilterViewController::tearDown() {
    // Detached before it is released: a choice list or a running count may still hold the
    // presenter, which would otherwise go on updating this screen.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara
