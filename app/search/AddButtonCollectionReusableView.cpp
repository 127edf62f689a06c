/*
 * Wraps one button in a fixed-height row and passes its clicks through buttonDidTap to a weakly
 * held delegate.
 */
#include "app/search/AddButtonCollectionReusableView.h"

#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "platform/core/Localized.h"

#include <QHBoxLayout>

namespace shelvara {

AddButtonCollectionReusableView::AddButtonCollectionReusableView(QWidget* parent) : QWidget(parent) {
    // Here height is the class constant 50, which hides QWidget::height(); with zero margins the
    // button fills the whole row.
    setFixedHeight(height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new PrimaryButton(this);
    button->setText(platform::Localized::string(QStringLiteral("AddRule")));
    button->setFont(ScaledFont::preferred(ScaledFont::TextStyle::callout));
    button->setMinimumHeight(height);
    m_button = button;
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { buttonDidTap(); });
}

void AddButtonCollectionReusableView::buttonDidTap() {
    // Once the delegate is gone the lock fails and a tap does nothing.
    if (auto delegate = m_delegate.lock())
        delegate->didTapAddButton();
}

} // namespace shelvara
