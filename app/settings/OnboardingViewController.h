#pragma once
// The onboarding sheet: a title, the rows of what the application does, and the Continue button.

#include "app/settings/OnboardingPresenterProtocol.h"
#include "app/settings/OnboardingViewProtocol.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QLabel;
class QVBoxLayout;

namespace shelvara {

class OnboardingView;
class PrimaryButton;

class OnboardingViewController : public platform::ViewController, public OnboardingViewProtocol {
    Q_OBJECT
public:
    std::shared_ptr<OnboardingPresenterProtocol> presenter;

    QLabel* titleLabel() const { return m_titleLabel; }
    PrimaryButton* button() const { return m_button; }
    // The rows shown, in order.
    QList<OnboardingView*> rows() const;

    void buttonDidTap();

    // OnboardingViewProtocol
    void tearDown() override;
    void setTitle(const QString& title) override;
    void setButtonTitle(const QString& title) override;
    void show(const QList<OnboardingViewModel>& viewModels) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    QLabel* m_titleLabel = nullptr;
    QWidget* m_stack = nullptr;
    QVBoxLayout* m_stackLayout = nullptr;
    PrimaryButton* m_button = nullptr;
};

} // namespace shelvara
