/*
 * Builds the sheet's widgets in code and fills them on the presenter's orders. Once the view has
 * loaded, the screen attaches itself to the presenter, which answers by calling the title, button
 * and row setters. The presenter must therefore be set before the view loads. Taps on the button
 * go back to the presenter until tearDown lets it go.
 */
#include "app/settings/OnboardingViewController.h"

#include "app/settings/OnboardingView.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(OnboardingViewController, AppStoryboard::main)

QWidget* OnboardingViewController::loadView() {
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 40, 40, 32);
    layout->setSpacing(0);
    m_titleLabel = new QLabel(view);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(ScaledFont::system(30, QFont::Bold));
    layout->addWidget(m_titleLabel);
    layout->addSpacing(32);
    m_stack = new QWidget(view);
    m_stack->setObjectName(QStringLiteral("stackView"));
    m_stackLayout = new QVBoxLayout(m_stack);
    m_stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stackLayout->setSpacing(24);
    layout->addWidget(m_stack);
    // The stretch takes the spare height and holds the button at the bottom; the spacing after it
    // keeps at least 24 between rows and button when there is none to spare.
    layout->addStretch(1);
    layout->addSpacing(24);
    m_button = new PrimaryButton(view);
    m_button->setObjectName(QStringLiteral("button"));
    m_button->setMinimumHeight(50);
    m_button->setDefault(true);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { buttonDidTap(); });
    return view;
}

void OnboardingViewController::viewDidLoad() {
    // The sheet shows no bar: the screen's own title heads it.
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    // The view protocol is a separate base class, so the shared pointer is cast across at run time
    // and shares ownership with the controller's own.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<OnboardingViewProtocol>(shared_from_this()))
            presenter->attach(self);
}

// Empty before the view is loaded, as the layout does not exist yet. The pointers are good only
// until the next show(), which deletes the rows.
QList<OnboardingView*> OnboardingViewController::rows() const {
    QList<OnboardingView*> rows;
    if (!m_stackLayout)
        return rows;
    for (int i = 0; i < m_stackLayout->count(); ++i)
        if (auto* row = qobject_cast<OnboardingView*>(m_stackLayout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

void OnboardingViewController::buttonDidTap() {
    if (presenter)
        presenter->continueDidTap();
}

void OnboardingViewController::tearDown() {
    // Detached before it is released, as others may still hold the presenter. Later taps then find
    // no presenter and do nothing.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

void OnboardingViewController::setTitle(const QString& title) {
    // The labels, the button and the row layout are created in loadView, so a setter called early
    // has to load the view first.
    loadViewIfNeeded();
    platform::ViewController::setTitle(title);
    m_titleLabel->setText(title);
}

void OnboardingViewController::setButtonTitle(const QString& title) {
    loadViewIfNeeded();
    m_button->setText(title);
}

void OnboardingViewController::show(const QList<OnboardingViewModel>& viewModels) {
    loadViewIfNeeded();
    // takeAt gives up the layout item but not the widget it points to, so both are deleted here.
    // It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_stackLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const OnboardingViewModel& model : viewModels) {
        auto* row = new OnboardingView(m_stack);
        row->setTitle(model.title);
        row->setMessage(model.message);
        row->setIcon(model.image);
        row->setIconColor(model.tintColor);
        m_stackLayout->addWidget(row);
    }
}

} // namespace shelvara
