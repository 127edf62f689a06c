#pragma once
// What the onboarding presenter tells its screen: the title, the button's title and the rows.

#include "app/settings/OnboardingViewModel.h"
#include "app/shell/flow/MainViewProtocol.h"

#include <QList>

namespace shelvara {

class OnboardingViewProtocol : public MainViewProtocol {
public:
    virtual void setTitle(const QString& title) = 0;
    virtual void setButtonTitle(const QString& title) = 0;
    // Replaces the rows shown.
    virtual void show(const QList<OnboardingViewModel>& viewModels) = 0;
};

} // namespace shelvara
