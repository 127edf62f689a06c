#pragma once
// The sidebar of the main window: the four top-level screens, the reading statuses, every tag and every
// series. Choosing a top-level entry shows the tab bar controller with that tab; choosing a status, tag or
// series shows its book list in the secondary column, kept in a cache so that returning to it finds it as
// it was left. The chosen entry is remembered by section and entry id, so a reload that moves rows keeps
// the choice on the same entry; when a reload removes the chosen tag or series, the library is chosen.
// Tags and series reload whenever the library changes. Books dragged from the lists can be dropped on the
// entries. The settings button in its bar (and Ctrl+,) opens the settings through the sidebar
// coordinator.

#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/AppLinks.h"
#include "app/shell/window/SidebarContent.h"
#include "app/shell/window/SidebarDropHandler.h"
#include "app/shell/window/SidebarListCache.h"
#include "platform/ui/CollectionDropDelegate.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <optional>

namespace shelvara {

class MainTabBarController;
class RepositoryFactory;
class SidebarCellRenderer;
class SidebarCoordinator;

class MainSidebarViewController : public platform::ViewController,
                                  public platform::CollectionDropDelegate,
                                  public platform::TabBarControllerDelegate {
    Q_OBJECT
public:
    using MoveError = SidebarMoveError;
    using DataSource = platform::DiffableDataSource<SidebarSection, SidebarItem>;
    using Snapshot = DataSource::Snapshot;
    // The sidebar is never narrower than this, so that its entries show whole.
    static constexpr int minimumWidth = 200;

    // The entry chosen last.
    struct Selection {
        SidebarSection section;
        QString id;
        bool operator==(const Selection&) const = default;
    };

    MainSidebarViewController(std::shared_ptr<RepositoryFactory> repositoryFactory, AppLinks links,
                              ScreenProviders providers,
                              std::shared_ptr<MainTabBarController> mainTabBarController);
    ~MainSidebarViewController() override;

    // The selection handler: what choosing the entry at the index path does.
    void didSelectItem(const platform::IndexPath& path);
    // Fetches the tags and then the series, and shows them when they arrive.
    void reloadTagsAndSeries();
    void showSettings();

    std::optional<Selection> lastSelected() const { return m_lastSelected; }
    // Where the chosen entry stands now, if it is shown.
    std::optional<platform::IndexPath> selectedIndexPath() const;
    std::optional<platform::IndexPath> indexPath(SidebarSection section, const QString& id) const;
    const SidebarListCache& listCache() const { return m_listCache; }
    std::shared_ptr<SidebarCoordinator> sidebarCoordinator() const { return m_sidebarCoordinator; }
    std::shared_ptr<MainTabBarController> mainTabBarController() const { return m_mainTabBarController; }
    platform::CollectionView* collectionView() const { return m_collectionView; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    // A collapsed section shows its header only.
    bool isSectionExpanded(SidebarSection section) const;
    void setSectionExpanded(SidebarSection section, bool expanded);

    std::vector<platform::KeyCommand> keyCommands() const override;

    // CollectionDropDelegate
    bool canHandleDrop(const QMimeData* data) override;
    platform::DropOperation dropProposal(const QMimeData* data,
                                         std::optional<platform::IndexPath> destination) override;
    void performDrop(const QMimeData* data, std::optional<platform::IndexPath> destination,
                     platform::DropOperation operation) override;

    // TabBarControllerDelegate: the top-level entry of the chosen tab becomes the chosen entry.
    void tabBarControllerDidSelect(platform::TabBarController& tabBarController,
                                   platform::ViewController& selected) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void applySections(bool animated);
    void setSection(SidebarSection section, SidebarSectionContent content, bool animated);
    void showInSecondaryColumn(const std::shared_ptr<platform::ViewController>& controller);
    void selectMainEntry(const SidebarItem& item);
    void selectListEntry(SidebarSection section, const SidebarItem& item);
    // Makes the selection the last one; the entry left lets its list's reads go.
    void select(const Selection& selection);
    std::shared_ptr<Coordinator> makeListCoordinator(const BookListType& listType);
    void loadTags();
    void loadSeries();
    void sectionDidReload(SidebarSection section, const QSet<QString>& ids);
    void refreshHighlight();

    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    AppLinks m_links;
    ScreenProviders m_providers;
    std::shared_ptr<MainTabBarController> m_mainTabBarController;
    std::shared_ptr<SidebarCoordinator> m_sidebarCoordinator;
    std::shared_ptr<SidebarDropHandler> m_dropHandler;

    platform::CollectionView* m_collectionView = nullptr;
    std::unique_ptr<SidebarCellRenderer> m_renderer;
    std::unique_ptr<DataSource> m_dataSource;
    std::array<SidebarSectionContent, 4> m_sections;
    std::array<bool, 4> m_expanded{true, true, true, true};

    std::optional<Selection> m_lastSelected;
    SidebarListCache m_listCache;
};

} // namespace shelvara
