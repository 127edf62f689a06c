/*
 * Forwards the four link taps of the about screen to the settings flow, and ignores them when it
 * was built without one.
 */
#include "app/settings/InfoPresenter.h"

#include "app/settings/InfoViewProtocol.h"
#include "app/settings/Setting.h"

namespace shelvara {

InfoPresenter::InfoPresenter(std::shared_ptr<Setting> settingCoordinator)
    : m_settingCoordinator(std::move(settingCoordinator)) {}

void InfoPresenter::attach(const std::shared_ptr<InfoViewProtocol>& view) {
    // Held weakly because the screen owns its presenter; a strong pointer back would keep both
    // alive.
    m_view = view;
}

void InfoPresenter::detachView() {
    m_view.reset();
}

void InfoPresenter::redditDidTap() {
    if (m_settingCoordinator)
        m_settingCoordinator->openReddit();
}

void InfoPresenter::websiteDidTap() {
    if (m_settingCoordinator)
        m_settingCoordinator->openWebsite();
}

void InfoPresenter::twitterDidTap() {
    if (m_settingCoordinator)
        m_settingCoordinator->openTwitter();
}

void InfoPresenter::facebookDidTap() {
    if (m_settingCoordinator)
        m_settingCoordinator->openFacebook();
}

} // namespace shelvara
