/*
 * Builds the import screen as a two-section table and passes its taps to the presenter.
 * viewDidLoad creates the data source and the bar button before it attaches itself to the
 * presenter, so a presenter that answers at once with show or setImportEnabled finds both in
 * place. Rows come in through show, which turns them into a snapshot; a tap goes the other way and
 * finds its item in the data source by index path.
 */
#include "app/settings/ImportViewController.h"

#include "app/settings/SettingsStyle.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(ImportViewController, AppStoryboard::settings)

ImportViewController::~ImportViewController() {
    // m_cell is declared after m_dataSource and would be destroyed before it, while the data
    // source's callback still returns the cell's address. Resetting here makes the data source go
    // first.
    m_dataSource.reset();
}

QWidget* ImportViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new platform::CollectionView(view);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setBackgroundColor(settingsGroupedBackground());
    layout->addWidget(m_table);
    return view;
}

void ImportViewController::viewDidLoad() {
    m_table->setCollectionLayout([](int section, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection layout;
        layout.itemHeight = 44;
        layout.estimatedHeight = true;
        layout.contentInsets = QMargins(0, section == 0 ? 16 : 24, 0, 16);
        return layout;
    });
    // Each row is served by the same m_cell, whatever its path or item, so nothing that belongs to
    // one row can be kept in the cell.
    m_dataSource = std::make_unique<DataSource>(
        m_table, [this](const platform::IndexPath&, const ImportItem&) { return &m_cell; });
    connect(m_table, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didTapRow(path); });

    const QString title = platform::Localized::string(QStringLiteral("Import"));
    setLeftTitle(navigationItem(), std::nullopt);
    setLeftTitle(navigationItem(), title);
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, settingsGroupedBackground());
    // The screen owns the button through m_importItem; a strong pointer in the button's callback
    // would close a cycle and keep the screen alive.
    std::weak_ptr<platform::ViewController> weakSelf = weak_from_this();
    m_importItem =
        platform::BarButtonItem::withTitle(title, platform::BarButtonItem::Style::done, [weakSelf] {
            if (auto self = std::static_pointer_cast<ImportViewController>(weakSelf.lock()))
                self->importDidTap();
        });
    navigationItem().setRightBarButtonItems({m_importItem});

    if (presenter)
        if (auto self = std::dynamic_pointer_cast<ImportViewProtocol>(shared_from_this()))
            presenter->attach(self);
}

void ImportViewController::viewWillAppear(bool) {
    sizeNavigationBarToFitLater(*this);
}

void ImportViewController::didTapRow(const platform::IndexPath& path) {
    if (!presenter || !m_dataSource)
        return;
    // The file row is known by its position alone, since show puts the select section first. A tap
    // in section 1 needs the item itself, and a path without one is ignored.
    if (path.section == 0) {
        presenter->selectFile();
        return;
    }
    if (const ImportItem* item = m_dataSource->itemIdentifier(path))
        presenter->didSelect(*item);
}

void ImportViewController::importDidTap() {
    if (presenter)
        presenter->importDidTap();
}

void ImportViewController::tearDown() {
    if (presenter)
        presenter->detachView();
    // Once the pointer is empty, late taps on a row or on the button do nothing.
    presenter.reset();
}

void ImportViewController::show(const ImportItem& selectItem, const QList<ImportItem>& items) {
    // The data source exists only after viewDidLoad, so a call that comes early has to load the
    // view first.
    loadViewIfNeeded();
    DataSource::Snapshot snapshot;
    // This order gives the sections their numbers: select is 0 and items is 1, which the insets in
    // viewDidLoad and the test in didTapRow depend on.
    snapshot.appendSections({ImportSection::select, ImportSection::items});
    snapshot.appendItems({selectItem}, ImportSection::select);
    snapshot.appendItems(std::vector<ImportItem>(items.begin(), items.end()), ImportSection::items);
    m_dataSource->apply(std::move(snapshot), false);
}

void ImportViewController::setImportEnabled(bool enabled) {
    loadViewIfNeeded();
    if (m_importItem)
        m_importItem->setEnabled(enabled);
}

} // namespace shelvara
