/*
 * Fills a selectable list with the icons and asks the icon host to change the icon when a row is
 * chosen. The selection starts from the host's current icon name and is held in m_selectedIcon,
 * which isSelected compares with each row's associated icon. didSelect leaves that field alone
 * until the host reports success; then the main thread updates it and reloads the rows, which
 * moves the mark.
 */
#include "app/settings/DefaultIconPresenter.h"
#include "app/shell/flow/OnMain.h"

#include "app/settings/AlternateIconHost.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

DefaultIconPresenter::DefaultIconPresenter(std::shared_ptr<Setting> settingCoordinator,
                                           std::shared_ptr<AlternateIconHost> iconHost)
    : m_settingCoordinator(std::move(settingCoordinator)), m_iconHost(std::move(iconHost)) {
    // No host, no name and a name that matches no icon all end at defaultIcon, so m_selectedIcon
    // has a value once construction is over.
    const auto name = m_iconHost ? m_iconHost->alternateIconName() : std::nullopt;
    m_selectedIcon = name ? alternativeIconFromRawValue(*name) : std::nullopt;
    if (!m_selectedIcon)
        m_selectedIcon = AlternativeIcon::defaultIcon;
}

const QList<AlternativeIcon>& DefaultIconPresenter::allIcons() {
    static const QList<AlternativeIcon> order{AlternativeIcon::defaultIcon, AlternativeIcon::bigSurIcon,
                                              AlternativeIcon::blackIcon, AlternativeIcon::whiteIcon,
                                              AlternativeIcon::launchedIcon};
    return order;
}

void DefaultIconPresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setTitle(platform::Localized::string(QStringLiteral("SelectIcon")));
        view->setSelectButtonHidden(true);
        view->setIsSearchable(false);
        view->setMultipleSelection(false);
    }
    loadIcons();
}

void DefaultIconPresenter::detachView() {
    m_view.reset();
}

void DefaultIconPresenter::loadIcons() {
    SelectableItemSectionViewModel section;
    section.section = SelectableItemSection::section1;
    for (AlternativeIcon icon : allIcons()) {
        SelectableItem item;
        item.id = rawValue(icon);
        item.title = platform::Localized::string(rawValue(icon));
        item.image = Icons::image(assetName(icon), QSize(80, 80));
        // didSelect and isSelected recognise a row by this value, not by its id or title; a row
        // without it can be neither marked nor chosen.
        item.associatedItem = icon;
        section.items.push_back(std::move(item));
    }
    if (auto view = m_view.lock())
        view->reload({section}, false);
}

bool DefaultIconPresenter::isSelected(const SelectableItem& item) const {
    const auto* icon = item.associated<AlternativeIcon>();
    return icon && m_selectedIcon && *icon == *m_selectedIcon;
}

void DefaultIconPresenter::didSelect(const SelectableItem& item) {
    const auto* chosen = item.associated<AlternativeIcon>();
    if (!chosen || !m_iconHost)
        return;
    if (m_selectedIcon && *m_selectedIcon == *chosen)
        return;
    // Copied because chosen points into the caller's item, which may be gone when the completion
    // runs.
    const AlternativeIcon icon = *chosen;
    // The primary icon is asked for by an absent name, so defaultIcon never sends
    // "AppIconDefault"; blackIcon sends "AppIconBlack".
    const std::optional<QString> name =
        icon == AlternativeIcon::defaultIcon ? std::nullopt : std::optional<QString>(rawValue(icon));
    // Held weakly so that a pending change does not keep the presenter alive.
    std::weak_ptr<DefaultIconPresenter> weak = weak_from_this();
    m_iconHost->setAlternateIconName(name, [weak, icon](std::optional<platform::Error> error) {
        if (error)
            return;
        onMain(weak, [icon](DefaultIconPresenter& self) {
            self.m_selectedIcon = icon;
            self.loadIcons();
        });
    });
}

} // namespace shelvara
