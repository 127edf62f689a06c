/*
 * Builds the onboarding's localized content and pushes it to the screen. Attaching a view sends
 * the title, then the button's title, then the rows, in one pass. A tap on Continue goes the other
 * way and becomes a finish() call on the coordinator.
 */
#include "app/settings/OnboardingPresenter.h"

#include "app/settings/Onboarding.h"
#include "app/settings/OnboardingViewProtocol.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

namespace shelvara {

namespace {

// Looks both texts up by key on each call and fills every optional field of the row, so the view
// gets no unset values from here.
OnboardingViewModel onboardingRow(const QIcon& image, const char* titleKey, const char* messageKey,
                                  const QColor& tint) {
    return {image, platform::Localized::string(QLatin1String(titleKey)),
            platform::Localized::string(QLatin1String(messageKey)), tint};
}

} // namespace

OnboardingPresenter::OnboardingPresenter(std::shared_ptr<Onboarding> onboardingCoordinator)
    : m_onboardingCoordinator(std::move(onboardingCoordinator)) {}

QList<OnboardingViewModel> OnboardingPresenter::viewModels() {
    // The order of this list is the order on screen. The numbers in the keys do not follow it: the
    // row with the Onboarding3 texts comes first, then 1, 2 and 4.
    return {
        onboardingRow(Icons::add(), "Onboarding3Title", "Onboarding3Message", QColor(52, 199, 89)),
        onboardingRow(Icons::librarySelected(), "Onboarding1Title", "Onboarding1Message",
                      QColor(255, 149, 0)),
        onboardingRow(Icons::wishlistSelected(), "Onboarding2Title", "Onboarding2Message",
                      QColor(255, 59, 48)),
        onboardingRow(Icons::icloudSelected(), "Onboarding4Title", "Onboarding4Message", QColor(0, 122, 255)),
    };
}

void OnboardingPresenter::attach(const std::shared_ptr<OnboardingViewProtocol>& view) {
    // Held weakly, since the screen owns this presenter. A null view just replaces the former one
    // and sends nothing.
    m_view = view;
    if (!view)
        return;
    view->setTitle(platform::Localized::string(QStringLiteral("OnboardingTitle")));
    view->setButtonTitle(platform::Localized::string(QStringLiteral("Continue")));
    view->show(viewModels());
}

void OnboardingPresenter::detachView() {
    m_view.reset();
}

void OnboardingPresenter::continueDidTap() {
    if (m_onboardingCoordinator)
        m_onboardingCoordinator->finish();
}

} // namespace shelvara
