#pragma once
// The onboarding's logic: the title, the four rows (adding books, the library, the wishlist, where the
// library is kept) and Continue, which ends the sheet.

#include "app/settings/OnboardingPresenterProtocol.h"
#include "app/settings/OnboardingViewModel.h"

#include <QList>

namespace shelvara {

class Onboarding;

class OnboardingPresenter : public OnboardingPresenterProtocol {
public:
    explicit OnboardingPresenter(std::shared_ptr<Onboarding> onboardingCoordinator);

    void attach(const std::shared_ptr<OnboardingViewProtocol>& view) override;
    void detachView() override;
    void continueDidTap() override;

    // The rows in the order shown.
    static QList<OnboardingViewModel> viewModels();

private:
    std::weak_ptr<OnboardingViewProtocol> m_view;
    std::shared_ptr<Onboarding> m_onboardingCoordinator;
};

} // namespace shelvara
