/*
 * Fades a widget by animating an opacity effect set on itself. Opacity and visibility are separate
 * states that fade moves together: shown before fading in, hidden after fading out. m_fade is a
 * QPointer, so it turns null by itself when a finished animation is deleted.
 */
#include "app/shell/controls/PlaceholderContainer.h"

#include "app/shell/controls/PlaceholderView.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace shelvara {

namespace {

// Reuses the view's opacity effect, or makes one that the view then owns. A new one is set to 1
// because Qt's default is 0.7.
QGraphicsOpacityEffect* opacity(QWidget* view) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(1.0);
        view->setGraphicsEffect(effect);
    }
    return effect;
}

} // namespace

PlaceholderContainer::PlaceholderContainer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("placeholderContainerView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    m_placeholderView = new PlaceholderView(this);
    layout->addWidget(m_placeholderView);
    hide();
    opacity(this)->setOpacity(0);
}

void PlaceholderContainer::setContent(const std::optional<QImage>& image, const std::optional<QString>& message) {
    m_placeholderView->setImage(image);
    m_placeholderView->setMessage(message);
}

bool PlaceholderContainer::hasContent() const {
    return m_placeholderView->image().has_value() || m_placeholderView->message().has_value();
}

double PlaceholderContainer::alpha() const {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void PlaceholderContainer::fade(bool show, std::chrono::milliseconds duration) {
    const double target = show ? 1.0 : 0.0;
    // A running fade is replaced even if the opacity equals the target: a fade-out that has just
    // begun may still be at 1, and must be stopped before it hides the view.
    if (!m_fade && alpha() == target && isHidden() == !show)
        return;
    // Deleting the animation does not emit finished, so a cancelled fade-out never calls hide.
    delete m_fade.data(); // a fade in progress gives way to the new one
    if (show)
        QWidget::show();
    // No start value is set, so the animation begins at the current opacity: a fade interrupted at
    // 0.4 goes on from 0.4.
    auto* animation = new QPropertyAnimation(opacity(this), "opacity", this);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::InQuad);
    animation->setEndValue(target);
    if (!show)
        connect(animation, &QPropertyAnimation::finished, this, [this] { hide(); });
    m_fade = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PlaceholderContainer::centerIn(const QRect& bounds) {
    // Bounds of 800 by 600 give 420 by 360, and 300 by 200 give 260 by 160; below 40 the size
    // stops at 0.
    const QSize size(std::max(0, std::min(bounds.width() - 40, 420)),
                     std::max(0, std::min(bounds.height() - 40, 360)));
    setGeometry(QRect(bounds.center() - QPoint(size.width() / 2, size.height() / 2), size));
    raise();
}

} // namespace shelvara
