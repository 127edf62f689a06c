#pragma once
// The logic of the application icon list: one row per icon with its picture and name, a check mark on
// the icon in use, and a tap that changes the application's icon. The mark moves only once the change
// succeeded.

#include "app/settings/AlternativeIcon.h"
#include "app/shell/controls/SelectableListPresenterProtocol.h"

#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

class AlternateIconHost;
class Setting;

class DefaultIconPresenter : public SelectableListPresenterProtocol,
                             public std::enable_shared_from_this<DefaultIconPresenter> {
public:
    DefaultIconPresenter(std::shared_ptr<Setting> settingCoordinator,
                         std::shared_ptr<AlternateIconHost> iconHost);

    std::optional<std::vector<KeyAction>> keyActions() const override { return std::nullopt; }
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override;
    void viewWillDisappear() override {}
    void search(const QString&) override {}
    void cancelSearch() override {}
    void didSelect(const SelectableItem& item) override;
    void done() override {}
    void dismiss() override {}
    bool isSelected(const SelectableItem& item) const override;

    std::optional<AlternativeIcon> selectedIcon() const { return m_selectedIcon; }
    // The rows in the order shown: default, Big Sur, black, white, launched.
    static const QList<AlternativeIcon>& allIcons();

private:
    void loadIcons();

    std::weak_ptr<SelectableListViewProtocol> m_view;
    std::shared_ptr<Setting> m_settingCoordinator;
    std::shared_ptr<AlternateIconHost> m_iconHost;
    std::optional<AlternativeIcon> m_selectedIcon;
};

} // namespace shelvara
