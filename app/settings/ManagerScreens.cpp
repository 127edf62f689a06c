#include "app/settings/ManagerScreens.h"

#include "app/lending/LendCoordinator.h"
#include "app/shell/PlaceholderScreen.h"
#include "platform/core/Localized.h"

namespace shelvara {

std::shared_ptr<platform::ViewController>
ManagerScreens::manager(Kind kind, bool, const std::shared_ptr<RepositoryFactory>&,
                        const std::shared_ptr<SettingCoordinator>&) {
    // The managers' screens come with the authors, categories, series and tags area; until then each
    // shows its placeholder.
    switch (kind) {
    case Kind::tags:
        return platform::ViewController::make<PlaceholderScreen>(
            platform::Localized::string(QStringLiteral("ManageTags")), QStringLiteral("tag"));
    case Kind::series:
        return platform::ViewController::make<PlaceholderScreen>(
            platform::Localized::string(QStringLiteral("ManageSeries")),
            QStringLiteral("rectangle.on.rectangle.angled"));
    case Kind::authors:
        return platform::ViewController::make<PlaceholderScreen>(
            platform::Localized::string(QStringLiteral("ManageAuthors")), QStringLiteral("person"));
    case Kind::categories:
        return platform::ViewController::make<PlaceholderScreen>(
            platform::Localized::string(QStringLiteral("ManageCategories")), QStringLiteral("tray.2"));
    }
    return nullptr;
}

std::shared_ptr<Coordinator>
ManagerScreens::lending(std::shared_ptr<platform::NavigationController> navigation,
                        std::shared_ptr<RepositoryFactory> factory, const AppLinks& links) {
    return std::make_shared<LendCoordinator>(std::move(navigation), std::move(factory), links);
}

} // namespace shelvara
