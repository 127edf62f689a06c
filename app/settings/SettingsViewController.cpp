/*
 * Shows the settings rows and passes taps, switch changes and closing on to the presenter. Loading
 * the view builds the table, its data source and the footer, and only then asks the presenter for
 * rows, which come back through reload(). The data source identifies a row by its item, so share()
 * and presentActionSheet() use it to check that their row is still listed. A single cell object
 * serves the whole table and asks this controller which row is chosen. After tearDown() the
 * presenter is gone and the handlers that would call it do nothing.
 */
#include "app/settings/SettingsViewController.h"

#include "app/settings/AppInfo.h"
#include "app/settings/ExportFileSaver.h"
#include "app/settings/SettingsStyle.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/flow/KeyAction.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/transfer/ExportFileWriter.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(SettingsViewController, AppStoryboard::settings)

namespace {

// Keeps the first occurrence of each item and the order, so A, B, A becomes A, B. Items are the
// row identifiers, so a repeated one would not point to a single row.
std::vector<IconCellItem> uniques(const QList<IconCellItem>& items) {
    std::vector<IconCellItem> out;
    for (const auto& item : items)
        if (std::find(out.begin(), out.end(), item) == out.end())
            out.push_back(item);
    return out;
}
} // namespace

// The cell keeps no selection of its own: it asks here for each item, so changing m_selected and
// repainting the table is enough to move the highlight.
SettingsViewController::SettingsViewController() : m_cell(std::make_shared<SettingsIconCell>()) {
    m_cell->isChosen = [this](const IconCellItem& item) { return m_selected && *m_selected == item; };
}

SettingsViewController::~SettingsViewController() {
    // Members are destroyed in reverse order, so m_cell would go before the data source, whose
    // provider holds a raw pointer to the cell. Dropping the data source first avoids that.
    m_dataSource.reset();
}

QString SettingsViewController::footerText(const QString& name, const QString& version, const QString& build,
                                           int year) {
    // With "Reader", "1.2", "34" and 2020 the first line is "Reader. 1.2 (34)". The year is filled
    // into the localized notice alone, so a percent sign in the name is left as it is.
    return name + QStringLiteral(". ") + version + QStringLiteral(" (") + build + QStringLiteral(")\n") +
           platform::Localized::string(QStringLiteral("SettingsRights")).arg(year);
}

QWidget* SettingsViewController::loadView() {
    auto* view = makeGroupedBackgroundView();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_table = new platform::CollectionView(view);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setBackgroundColor(settingsGroupedBackground());
    // The stretch of 1 gives the table all spare height; the footer takes only what its wrapped
    // text needs.
    layout->addWidget(m_table, 1);
    m_footer = new QLabel(view);
    m_footer->setObjectName(QStringLiteral("footerLabel"));
    // Keeps characters such as "<" in the text from being read as markup.
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setWordWrap(true);
    m_footer->setFont(ScaledFont::system(12));
    m_footer->setContentsMargins(16, 8, 16, 16);
    QPalette footerPalette = m_footer->palette();
    footerPalette.setColor(QPalette::WindowText, QColor(142, 142, 147));
    m_footer->setPalette(footerPalette);
    layout->addWidget(m_footer);
    return view;
}

void SettingsViewController::viewDidLoad() {
    m_table->setContentInset(QMargins(0, 16, 0, 16));
    m_table->setCollectionLayout([](int, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection section;
        section.itemHeight = 48;
        section.estimatedHeight = true;
        section.contentInsets = QMargins(0, 0, 0, 16);
        return section;
    });
    // shared_from_this() needs a shared_ptr that already owns the controller, so this cannot move
    // to the constructor.
    if (auto self = std::dynamic_pointer_cast<IconTableViewCellDelegate>(shared_from_this()))
        m_cell->setDelegate(self);
    SettingsIconCell* cell = m_cell.get();
    // The provider returns the same cell for every row, so nothing specific to one row may be
    // stored in it as if it lasted.
    m_dataSource = std::make_unique<DataSource>(
        m_table, [cell](const platform::IndexPath&, const IconCellItem&) { return cell; });
    connect(m_table, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didTapRow(path); });

    const AppInfo info = AppInfo::current();
    m_footer->setText(
        footerText(info.name, info.shortVersion, info.buildVersion, platform::Clock::today().year()));

    setLeftTitle(navigationItem(), platform::Localized::string(QStringLiteral("Settings")));
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, settingsGroupedBackground());
    // Kept last: the presenter may answer with reload() at once, and that needs the data source
    // made above.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<SettingsViewProtocol>(shared_from_this()))
            presenter->loadSettingRows(self);
}

void SettingsViewController::viewWillAppear(bool) {
    sizeNavigationBarToFitLater(*this);
}

void SettingsViewController::didTapRow(const platform::IndexPath& path) {
    if (!m_dataSource)
        return;
    const IconCellItem* found = m_dataSource->itemIdentifier(path);
    if (!found)
        return;
    // A copy, because the pointer leads into the data source and the presenter's action may
    // replace the rows while the item is still in use.
    const IconCellItem item = *found;
    // Rows that open a screen beside the list stay chosen; the others act without staying highlighted.
    if (item.accessory == IconCellAccessory::detail) {
        m_selected = item;
        // Repainting makes the cell ask again which item is chosen, which also clears the former
        // highlight.
        m_table->viewport()->update();
    } else if (item.accessory == IconCellAccessory::switcher) {
        return; // only the switch itself acts
    }
    if (presenter)
        presenter->didSelectSettingAction(item);
}

void SettingsViewController::clearSelection() {
    m_selected.reset();
    // The table does not exist until the view is loaded, but the selection can be cleared before
    // that.
    if (m_table)
        m_table->viewport()->update();
}

void SettingsViewController::dismissDidTap() {
    if (presenter)
        presenter->dismiss();
}

std::vector<platform::KeyCommand> SettingsViewController::keyCommands() const {
    // The cast is needed because this method is const while dismissDidTap() is not.
    auto* self = const_cast<SettingsViewController*>(this);
    return {keyCommand(KeyAction::dismiss, [self] { self->dismissDidTap(); })};
}

void SettingsViewController::tearDown() {
    // The presenter is told to let go of the view before this side releases it; the order matters
    // because reset() may destroy it.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

void SettingsViewController::reload(const QList<IconCellItem>& data, const QList<IconCellItem>& other,
                                    const QList<IconCellItem>& info) {
    // viewDidLoad() creates the data source, which is used unchecked below, so rows that arrive
    // early must load the view first.
    loadViewIfNeeded();
    DataSource::Snapshot snapshot;
    // The three sections are added even when a list is empty, and before the items that refer to
    // them.
    snapshot.appendSections({SettingSection::data, SettingSection::other, SettingSection::info});
    snapshot.appendItems(uniques(data), SettingSection::data);
    snapshot.appendItems(uniques(other), SettingSection::other);
    snapshot.appendItems(uniques(info), SettingSection::info);
    m_dataSource->apply(std::move(snapshot), false);
}

void SettingsViewController::setDismissButton(bool visible) {
    auto items = navigationItem().leftBarButtonItems();
    // The earlier close button is taken out first, so repeated calls with true leave just one, and
    // false leaves the other left items untouched. The navigation item owns the button;
    // m_dismissItem only remembers which one it is.
    if (auto current = m_dismissItem.lock())
        std::erase(items, current);
    m_dismissItem.reset();
    if (visible) {
        // A strong reference here would let the controller's own button keep the controller alive.
        std::weak_ptr<platform::ViewController> weakSelf = weak_from_this();
        auto close =
            platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::close, [weakSelf] {
                if (auto self = std::static_pointer_cast<SettingsViewController>(weakSelf.lock()))
                    self->dismissDidTap();
            });
        close->setToolTip(platform::Localized::string(QStringLiteral("Dismiss")));
        items.insert(items.begin(), close);
        m_dismissItem = close;
    }
    navigationItem().setLeftBarButtonItems(std::move(items));
}

void SettingsViewController::share(const QUrl& url, const IconCellItem& from) {
    // With the row no longer listed nothing is offered, and the exported file is discarded instead
    // of being left on disk.
    if (!m_dataSource || !m_dataSource->indexPath(from)) {
        ExportFileWriter::discard(url);
        return;
    }
    std::weak_ptr<platform::ViewController> weakSelf = weak_from_this();
    ExportFileSaver::save(view(), url, [weakSelf](platform::Result<std::optional<QString>> saved) {
        auto self = std::static_pointer_cast<SettingsViewController>(weakSelf.lock());
        // An alert appears only for an error. A result without a path still counts as success and
        // stays silent, as does a controller that has gone in the meantime.
        if (!self || saved)
            return;
        self->showAlert(platform::Localized::string(QStringLiteral("ExportErrorTitle")),
                        QString(platform::Localized::string(QStringLiteral("ExportErrorMessage")) +
                                QStringLiteral("\n\n") + saved.error().message()),
                        {platform::AlertAction::make(platform::Localized::string(QStringLiteral("Ok")),
                                                     platform::AlertAction::Style::defaultStyle)},
                        platform::AlertStyle::alert);
    });
}

void SettingsViewController::presentActionSheet(const std::optional<QString>& title,
                                                const std::vector<platform::AlertAction>& actions,
                                                const IconCellItem& from) {
    if (!m_dataSource || !m_dataSource->indexPath(from))
        return;
    showAlert(title, std::nullopt, actions, platform::AlertStyle::actionSheet);
}

void SettingsViewController::switchDidChange(IconTableViewCell&, const IconCellItem& item, bool isOn) {
    // This is the only way a switch row reaches the presenter, since didTapRow() ignores taps on
    // such rows.
    if (presenter)
        presenter->switchChanged(item, isOn);
}

} // namespace shelvara
