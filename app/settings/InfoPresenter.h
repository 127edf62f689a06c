#pragma once
// The about screen's logic: each link button asks the settings flow to open its link.

#include "app/settings/InfoPresenterProtocol.h"

namespace shelvara {

class Setting;

class InfoPresenter : public InfoPresenterProtocol {
public:
    explicit InfoPresenter(std::shared_ptr<Setting> settingCoordinator);

    void attach(const std::shared_ptr<InfoViewProtocol>& view) override;
    void detachView() override;
    void redditDidTap() override;
    void websiteDidTap() override;
    void twitterDidTap() override;
    void facebookDidTap() override;

    std::shared_ptr<InfoViewProtocol> view() const { return m_view.lock(); }

private:
    std::weak_ptr<InfoViewProtocol> m_view;
    std::shared_ptr<Setting> m_settingCoordinator;
};

} // namespace shelvara
