/*
 * Builds the sidebar's four sections and turns a choice among them into the content of the split
 * view's secondary column. m_sections holds the rows and m_expanded the open state;
 * applySections() makes a snapshot of both, so a change goes into these arrays first. Clicks, tab
 * changes and the loss of the selected entry all pass through didSelectItem(), which sends main
 * entries to the tab bar controller and other entries to a cached or new list coordinator. Tags
 * and series are fetched in the background of this, at loading and after each book update, and
 * applied on the main queue.
 */
#include "app/shell/window/MainSidebarViewController.h"

#include "app/shell/flow/KeyAction.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/SidebarCellRenderer.h"
#include "app/shell/window/SidebarCoordinator.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "kit/persistence/LocalSeriesRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/SortDescriptor.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/SplitViewController.h"

#include <QVBoxLayout>

namespace shelvara {

namespace {

// Section numbers run from 0 to 3. Any other number, such as -1 or 4, gives nullopt, so callers
// can stop instead of casting it to a section that does not exist.
std::optional<SidebarSection> sectionAt(int index) {
    if (index < 0 || index > 3)
        return std::nullopt;
    return static_cast<SidebarSection>(index);
}

int indexOf(SidebarSection section) {
    return static_cast<int>(section);
}

std::vector<platform::SortDescriptor> byName() {
    return {platform::SortDescriptor(QStringLiteral("name"), true,
                                     platform::SortDescriptor::Comparison::localizedStandard)};
}

} // namespace

// The drop handler is built from the member m_repositoryFactory, not from the parameter, which is
// moved from. Members are initialised in the order the class declares them, so m_repositoryFactory
// has to be declared before m_dropHandler.
MainSidebarViewController::MainSidebarViewController(
    std::shared_ptr<RepositoryFactory> repositoryFactory, AppLinks links, ScreenProviders providers,
    std::shared_ptr<MainTabBarController> mainTabBarController)
    : m_repositoryFactory(std::move(repositoryFactory)), m_links(std::move(links)),
      m_providers(providers.completed()), m_mainTabBarController(std::move(mainTabBarController)),
      m_dropHandler(std::make_shared<SidebarDropHandler>(m_repositoryFactory)) {}

MainSidebarViewController::~MainSidebarViewController() {
    // The data source refers to the view and the renderer; it goes first.
    m_dataSource.reset();
}

// The list widget belongs to the returned view through Qt's parent relation. It has to exist when
// this returns, since viewDidLoad() configures it without a null test.
QWidget* MainSidebarViewController::loadView() {
    auto* view = new QWidget;
    // A narrow window narrows the content, not the sidebar's labels.
    view->setMinimumWidth(minimumWidth);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_collectionView = new platform::CollectionView(view);
    m_collectionView->setObjectName(QStringLiteral("sidebarList"));
    m_collectionView->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_collectionView);
    return view;
}

// The steps depend on each other: the renderer is there before the data source that hands it out,
// the sections are applied before the first selection looks up a row, and the fetches start last,
// on a list that already stands.
void MainSidebarViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    QPalette palette = view()->palette();
    palette.setColor(QPalette::Highlight, Colors::defaultTintColor());
    view()->setPalette(palette);

    m_collectionView->setCollectionLayout([](int section, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection layout;
        layout.itemHeight = SidebarCellRenderer::rowHeight;
        layout.estimatedHeight = true;
        layout.contentInsets = QMargins(0, section == 0 ? 8 : 10, 0, 0);
        return layout;
    });
    m_collectionView->setDropDelegate(this);
    // Sets the sidebar slightly apart from the window in light and dark themes alike. A light grey
    // of 240 becomes about 231, a dark grey of 40 becomes about 46.
    QColor background = view()->palette().color(QPalette::Window);
    m_collectionView->setBackgroundColor(background.lightness() > 128 ? background.darker(104)
                                                                      : background.lighter(115));

    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    SidebarCellRenderer::Callbacks callbacks;
    // Compares section and id, not the row number, so the mark stays with its entry when a reload
    // moves it to another row.
    callbacks.isSelected = [this](int section, const SidebarItem& item) {
        return m_lastSelected && indexOf(m_lastSelected->section) == section && m_lastSelected->id == item.id;
    };
    // The range test comes first because the number is used directly as an index into four flags.
    callbacks.isExpanded = [this](int section) { return section >= 0 && section < 4 && m_expanded[section]; };
    callbacks.toggleExpanded = [weakSelf](int section) {
        // Applying a snapshot from inside the view's click is deferred to the next turn of the event loop.
        platform::DispatchQueue::main().async([weakSelf, section] {
            // The controller may have been destroyed between the click and this turn of the loop;
            // the weak pointer then yields null and nothing happens.
            auto self = std::static_pointer_cast<MainSidebarViewController>(weakSelf.lock());
            if (!self)
                return;
            // The state is read here, not at the click, so two quick clicks open and close the
            // section again instead of both asking for the same state.
            if (auto typed = sectionAt(section))
                self->setSectionExpanded(*typed, !self->isSectionExpanded(*typed));
        });
    };
    m_renderer = std::make_unique<SidebarCellRenderer>(std::move(callbacks));
    m_dataSource = std::make_unique<DataSource>(
        m_collectionView,
        [this](const platform::IndexPath&, const SidebarItem&) { return m_renderer.get(); });
    connect(m_collectionView, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didSelectItem(path); });

    // The first two sections are fixed. Tags and series start without entries and are filled when
    // their fetches answer.
    m_sections[indexOf(SidebarSection::main)] = SidebarContent::mainSection();
    m_sections[indexOf(SidebarSection::readingStatus)] = SidebarContent::readingStatusSection();
    m_sections[indexOf(SidebarSection::tags)] = SidebarContent::tagsSection({});
    m_sections[indexOf(SidebarSection::series)] = SidebarContent::seriesSection({});
    applySections(false);

    // The button goes into this controller's own navigation item; capturing a weak pointer keeps
    // the button from holding its controller alive.
    auto settingsButton = platform::BarButtonItem::withImage(
        Icons::settings(), platform::BarButtonItem::Style::plain, [weakSelf] {
            if (auto self = weakSelf.lock())
                static_cast<MainSidebarViewController*>(self.get())->showSettings();
        });
    settingsButton->setToolTip(platform::Localized::string(QStringLiteral("Settings")));
    navigationItem().setRightBarButtonItems({settingsButton});

    m_sidebarCoordinator = std::make_shared<SidebarCoordinator>(
        m_repositoryFactory, m_links, m_providers.settings,
        platform::ViewController::make<MainNavigationController>(), weak_from_this());
    if (auto navigation = m_sidebarCoordinator->navigationController())
        navigation->setDelegate(
            std::static_pointer_cast<platform::NavigationControllerDelegate>(m_sidebarCoordinator));

    // Requires that a shared_ptr already owns the controller; otherwise shared_from_this() throws.
    auto self = std::static_pointer_cast<MainSidebarViewController>(shared_from_this());
    if (m_mainTabBarController)
        m_mainTabBarController->setDelegate(
            std::static_pointer_cast<platform::TabBarControllerDelegate>(self));

    // Starts with the first main entry, taking the same path as a click, so the highlight and the
    // secondary column agree from the beginning.
    didSelectItem({indexOf(SidebarSection::main), 0});

    reloadTagsAndSeries();

    std::weak_ptr<MainSidebarViewController> weakSidebar = self;
    addObserver(platform::NotificationCenter::defaultCenter(), NotificationCenterName::booksDidUpdate,
                std::static_pointer_cast<const void>(self), [weakSidebar](const platform::Notification&) {
                    // Posting to the main queue keeps the reload there whichever thread sends the
                    // notification. The pointer is tested inside the block, as the controller can
                    // go while the block waits.
                    platform::DispatchQueue::main().async([weakSidebar] {
                        if (auto sidebar = weakSidebar.lock())
                            sidebar->reloadTagsAndSeries();
                    });
                });
}

std::vector<platform::KeyCommand> MainSidebarViewController::keyCommands() const {
    std::weak_ptr<const ViewController> weakSelf = weak_from_this();
    // In this const method weak_from_this() gives a pointer to const, so the constness is cast
    // away when the key is used, before showSettings() is called.
    return {keyCommand(KeyAction::settings, [weakSelf] {
        if (auto self = std::const_pointer_cast<ViewController>(weakSelf.lock()))
            static_cast<MainSidebarViewController*>(self.get())->showSettings();
    })};
}

void MainSidebarViewController::showSettings() {
    // The coordinator is created in viewDidLoad(); before that the call does nothing.
    if (m_sidebarCoordinator)
        m_sidebarCoordinator->showSettings();
}

// Content ------------------------------------------------------------------------------------------------

void MainSidebarViewController::applySections(bool animated) {
    // Before viewDidLoad() there is no data source; a change then stays in the arrays without
    // being shown.
    if (!m_dataSource)
        return;
    Snapshot snapshot;
    // All four sections are appended, even empty ones, and in the order of their values. That
    // keeps the view's section number equal to the SidebarSection value, which sectionAt() and
    // indexOf() rely on.
    for (int index = 0; index < 4; ++index) {
        const auto section = static_cast<SidebarSection>(index);
        snapshot.appendSections({section});
        const auto& content = m_sections[index];
        std::vector<SidebarItem> items;
        if (content.header)
            items.push_back(*content.header);
        // A header is itself row 0 of its section. With three entries the section has four rows
        // when expanded and only the header when collapsed. A section without a header shows its
        // entries whatever its flag says.
        if (!content.header || m_expanded[index])
            items.insert(items.end(), content.items.begin(), content.items.end());
        snapshot.appendItems(items, section);
    }
    m_dataSource->apply(std::move(snapshot), animated);
    // The mark depends on m_lastSelected, which is not part of the snapshot, so the rows are
    // repainted separately.
    refreshHighlight();
}

// Replaces a section's rows as a whole. Both fetches end here, so a successful reload also opens a
// section that was collapsed.
void MainSidebarViewController::setSection(SidebarSection section, SidebarSectionContent content,
                                           bool animated) {
    m_sections[indexOf(section)] = std::move(content);
    // A rebuilt section shows expanded.
    m_expanded[indexOf(section)] = true;
    applySections(animated);
}

bool MainSidebarViewController::isSectionExpanded(SidebarSection section) const {
    return m_expanded[indexOf(section)];
}

void MainSidebarViewController::setSectionExpanded(SidebarSection section, bool expanded) {
    // The main section cannot be collapsed, and asking for the present state applies no new
    // snapshot.
    if (section == SidebarSection::main || m_expanded[indexOf(section)] == expanded)
        return;
    m_expanded[indexOf(section)] = expanded;
    applySections(true);
}

// Searches the rows now in the snapshot, header included, so the first entry below a header has
// item number 1. An entry of a collapsed section is not in the snapshot and gives nullopt although
// it still exists.
std::optional<platform::IndexPath> MainSidebarViewController::indexPath(SidebarSection section,
                                                                        const QString& id) const {
    if (!m_dataSource)
        return std::nullopt;
    const auto& items = m_dataSource->snapshot().itemsInSection(indexOf(section));
    for (int index = 0; index < static_cast<int>(items.size()); ++index)
        if (items[index].id == id)
            return platform::IndexPath{indexOf(section), index};
    return std::nullopt;
}

// Gives nullopt both when nothing is selected and when the selected entry lies in a collapsed
// section; the selection itself is kept in that case.
std::optional<platform::IndexPath> MainSidebarViewController::selectedIndexPath() const {
    if (!m_lastSelected)
        return std::nullopt;
    return indexPath(m_lastSelected->section, m_lastSelected->id);
}

void MainSidebarViewController::refreshHighlight() {
    if (m_collectionView)
        m_collectionView->viewport()->update();
}

// The two fetches are independent: either may finish first, and a failure of one leaves the
// other's section to be updated.
void MainSidebarViewController::reloadTagsAndSeries() {
    loadTags();
    loadSeries();
}

// Without a factory or a repository the section stays as it is. The callback holds only a weak
// pointer, so a running fetch does not keep the sidebar alive.
void MainSidebarViewController::loadTags() {
    auto repository = m_repositoryFactory ? m_repositoryFactory->localTagRepository() : nullptr;
    if (!repository)
        return;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    repository->fetch(std::nullopt, byName(), {}, {}, std::nullopt, std::nullopt,
                      [weakSelf](platform::Result<QList<Tag>> result) {
                          if (!result)
                              return; // the section keeps what it shows
                          // The tags are moved into the block, so nothing in it refers to the
                          // fetch result, which may be gone by then. Sections and widgets are
                          // touched only inside the block.
                          platform::DispatchQueue::main().async([weakSelf, tags = std::move(*result)] {
                              auto self =
                                  std::static_pointer_cast<MainSidebarViewController>(weakSelf.lock());
                              if (!self)
                                  return;
                              // The new rows are applied before sectionDidReload(), which may
                              // select another entry and looks its row up in the current snapshot.
                              self->setSection(SidebarSection::tags, SidebarContent::tagsSection(tags), true);
                              QSet<QString> ids;
                              for (const Tag& tag : tags)
                                  ids.insert(tag.id());
                              self->sectionDidReload(SidebarSection::tags, ids);
                          });
                      });
}

// Works as loadTags() does, for the series section and its cached lists.
void MainSidebarViewController::loadSeries() {
    auto repository = m_repositoryFactory ? m_repositoryFactory->localSeriesRepository() : nullptr;
    if (!repository)
        return;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    repository->fetch(
        std::nullopt, byName(), {}, {}, std::nullopt, std::nullopt,
        [weakSelf](platform::Result<QList<Series>> result) {
            // A failed fetch changes neither the rows nor the cached lists. Treating it as an
            // empty result would drop every series list and could move the selection to the
            // library.
            if (!result)
                return;
            platform::DispatchQueue::main().async([weakSelf, seriesList = std::move(*result)] {
                auto self = std::static_pointer_cast<MainSidebarViewController>(weakSelf.lock());
                if (!self)
                    return;
                self->setSection(SidebarSection::series, SidebarContent::seriesSection(seriesList), true);
                QSet<QString> ids;
                for (const Series& series : seriesList)
                    ids.insert(series.id());
                self->sectionDidReload(SidebarSection::series, ids);
            });
        });
}

// ids are the entries that still exist. If tag B is selected and a reload brings only A and C, the
// selection moves to the first main entry; if A is selected, it stays.
void MainSidebarViewController::sectionDidReload(SidebarSection section, const QSet<QString>& ids) {
    // Every section other than tags counts as series here, so the method is meant for these two
    // sections only.
    m_listCache.prune(
        section == SidebarSection::tags ? SidebarListCache::Kind::tags : SidebarListCache::Kind::series, ids);
    // The list on screen belonged to an entry that is gone: its screens were just emptied, so the library
    // takes its place.
    if (m_lastSelected && m_lastSelected->section == section && !ids.contains(m_lastSelected->id))
        didSelectItem({indexOf(SidebarSection::main), 0});
}

// Selection ----------------------------------------------------------------------------------------------

void MainSidebarViewController::didSelectItem(const platform::IndexPath& path) {
    // The common entrance for a choice, whether it comes from a click, the tab bar or the code. A
    // path without a row or outside the four sections is ignored and leaves the selection as it
    // was.
    if (!m_dataSource)
        return;
    const SidebarItem* found = m_dataSource->itemIdentifier(path);
    if (!found)
        return;
    // Copied because the pointer leads into the data source, whose rows a later snapshot can
    // replace.
    const SidebarItem item = *found;
    const auto section = sectionAt(path.section);
    if (!section)
        return;
    if (*section == SidebarSection::main)
        selectMainEntry(item);
    else
        selectListEntry(*section, item);
    refreshHighlight();
}

// Records the choice without showing anything; the callers do that. Choosing the same entry again,
// or choosing for the first time, leaves no list and so ends no reads.
void MainSidebarViewController::select(const Selection& selection) {
    // The list left keeps its screen, but its reads are over until it is shown again.
    if (m_lastSelected && *m_lastSelected != selection && m_repositoryFactory)
        if (auto books = m_repositoryFactory->localBookRepository())
            books->listLeft();
    m_lastSelected = selection;
}

// An entry whose id stands for no tab is ignored before the selection changes. Without a tab bar
// controller the choice is still recorded and highlighted.
void MainSidebarViewController::selectMainEntry(const SidebarItem& item) {
    const auto tab = SidebarContent::tabIndex(item.id);
    if (!tab)
        return;
    select(Selection{SidebarSection::main, item.id});
    if (!m_mainTabBarController)
        return;
    showInSecondaryColumn(m_mainTabBarController);
    m_mainTabBarController->setSelectedIndex(*tab);
}

void MainSidebarViewController::selectListEntry(SidebarSection section, const SidebarItem& item) {
    // A header keeps the previous choice (its disclosure expands and collapses).
    if (item.type == SidebarItemType::header)
        return;
    const Selection selection{section, item.id};
    // The entry is already chosen, so its list stays as it is.
    if (m_lastSelected == selection)
        return;

    // The kind set here serves the reading status section; tags and series replace it below.
    // listType stays empty for the main section and for an id that is no reading status, and the
    // method then ends with the selection unchanged.
    SidebarListCache::Kind kind = SidebarListCache::Kind::readStatus;
    std::optional<BookListType> listType;
    switch (section) {
    case SidebarSection::readingStatus:
        if (const auto status = SidebarContent::readStatus(item.id)) {
            listType = *status == ReadStatus::toRead    ? BookListType::toRead()
                       : *status == ReadStatus::reading ? BookListType::reading()
                                                        : BookListType::read();
        }
        break;
    case SidebarSection::tags:
        kind = SidebarListCache::Kind::tags;
        listType = BookListType::tag(item.id, item.title);
        break;
    case SidebarSection::series:
        kind = SidebarListCache::Kind::series;
        listType = BookListType::series(item.id, item.title);
        break;
    case SidebarSection::main:
        break;
    }
    if (!listType)
        return;
    // Has to come before a new list is started: listLeft() is then called for the list being left,
    // before the new one can begin its reads.
    select(selection);
    // Coming back to an entry shows its earlier navigation controller again instead of building a
    // new list.
    if (auto cached = m_listCache.coordinator(kind, item.id)) {
        showInSecondaryColumn(cached->navigationController());
        return;
    }
    auto coordinator = makeListCoordinator(*listType);
    if (!coordinator)
        return;
    showInSecondaryColumn(coordinator->navigationController());
    m_listCache.insert(kind, item.id, coordinator);
}

// Each list gets a navigation controller of its own, so screens opened in one list do not appear
// in another. The coordinator is started before it is returned, ahead of its being shown. A
// provider that gives no coordinator leads to null.
std::shared_ptr<Coordinator> MainSidebarViewController::makeListCoordinator(const BookListType& listType) {
    auto navigation = platform::ViewController::make<MainNavigationController>();
    auto coordinator = m_providers.bookList(false, listType, m_links, m_repositoryFactory, navigation);
    if (!coordinator)
        return nullptr;
    coordinator->start();
    return coordinator;
}

void MainSidebarViewController::showInSecondaryColumn(
    const std::shared_ptr<platform::ViewController>& controller) {
    // The split view is looked up at each call; while the sidebar is not inside one, nothing is
    // shown.
    auto split = ancestor<platform::SplitViewController>();
    if (!split || !controller)
        return;
    // Moving between main entries keeps the same tab bar controller, which is therefore not set
    // again over itself.
    if (split->viewController(platform::SplitViewController::Column::secondary) != controller)
        split->setViewController(controller, platform::SplitViewController::Column::secondary);
}

// Brings a change of tab back to the sidebar. The tab's position is used as the row number, so the
// main section's rows have to stand in tab order without a header: the tab at index 2 selects row
// 2.
void MainSidebarViewController::tabBarControllerDidSelect(platform::TabBarController& tabBarController,
                                                          platform::ViewController& selected) {
    const auto& controllers = tabBarController.viewControllers();
    for (int index = 0; index < static_cast<int>(controllers.size()); ++index)
        if (controllers[index].get() == &selected) {
            didSelectItem({indexOf(SidebarSection::main), index});
            return;
        }
}

// Drops --------------------------------------------------------------------------------------------------

bool MainSidebarViewController::canHandleDrop(const QMimeData* data) {
    return SidebarDropHandler::canHandle(data);
}

platform::DropOperation
MainSidebarViewController::dropProposal(const QMimeData* data,
                                        std::optional<platform::IndexPath> destination) {
    // Answers while the drag is still moving. A place that is on no row is refused here, as is
    // data the drop handler cannot take.
    if (!SidebarDropHandler::canHandle(data) || !destination || !m_dataSource)
        return platform::DropOperation::forbidden;
    return SidebarDropHandler::proposal(sectionAt(destination->section),
                                        m_dataSource->itemIdentifier(*destination));
}

void MainSidebarViewController::performDrop(const QMimeData* data,
                                            std::optional<platform::IndexPath> destination,
                                            platform::DropOperation operation) {
    if (!m_dataSource || operation != platform::DropOperation::copy)
        return;
    const int mainCount = m_dataSource->snapshot().numberOfItemsInSection(indexOf(SidebarSection::main));
    // A drop without a destination counts as one on the last main row: with three rows that is
    // section 0, item 2.
    const platform::IndexPath path = destination.value_or(platform::IndexPath{0, mainCount - 1});
    const Book* book = SidebarDropHandler::draggedBook(data);
    const SidebarItem* item = m_dataSource->itemIdentifier(path);
    const auto section = sectionAt(path.section);
    if (!book || !item || !section)
        return;
    // Asked again at the drop itself, because the fallback row was never put to dropProposal() and
    // a reload may have changed the rows since the last proposal.
    if (SidebarDropHandler::proposal(section, item) != platform::DropOperation::copy)
        return;
    m_dropHandler->drop(*book, *section, *item);
}

} // namespace shelvara
