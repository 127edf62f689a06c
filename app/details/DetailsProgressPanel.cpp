/*
 * Lays out the progress row and turns a left click into a signal. setProgress() cleans the
 * fraction once and feeds the same value to the ring and the percent label, so the two agree.
 */
#include "app/details/DetailsProgressPanel.h"

#include "app/details/DetailsSectionPanel.h"
#include "app/details/DetailsTextFormat.h"
#include "app/details/PlainCircularProgressBar.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace shelvara {

DetailsProgressPanel::DetailsProgressPanel(QWidget* parent) : RoundedPanel(28, false, parent) {
    setObjectName(QStringLiteral("progressContainerView"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 18, 6);
    layout->setSpacing(12);
    m_progressView = new PlainCircularProgressBar(this);
    // The ring's 44 and the margins of 6 above and below make 56, twice the corner radius of 28,
    // which gives the capsule its round ends.
    m_progressView->setFixedSize(44, 44);
    m_progressLabel = DetailsSectionPanel::plainLabel(this, ScaledFont::system(16, QFont::Medium), false);
    m_progressTitleLabel = DetailsSectionPanel::plainLabel(this, ScaledFont::system(15), false);
    auto* disclosure = new QLabel(this);
    disclosure->setPixmap(Icons::icon(QStringLiteral("chevron.down"), QColor(142, 142, 147)).pixmap(14, 14));
    layout->addWidget(m_progressView);
    layout->addWidget(m_progressLabel);
    layout->addStretch(1);
    layout->addWidget(m_progressTitleLabel);
    layout->addWidget(disclosure);

    ViewHelpers::addRaisedShadow(this, 28);
    m_progressTitleLabel->setText(DetailsSectionPanel::text("ReadProgress"));
    m_progressView->setColor(Colors::defaultTintColor());
    setProgress(0);
}

void DetailsProgressPanel::setProgress(double fraction) {
    // 1.2 becomes 1 and -0.1 becomes 0. The finite check comes first because std::clamp would pass
    // a NaN through; infinity also ends up as 0.
    const double shown = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_progressLabel->setText(DetailsTextFormat::percent(shown));
    m_progressView->setProgress(shown);
}

// The release must fall inside the panel, so dragging off it before letting go cancels the tap.
// Other releases go on to the base class.
void DetailsProgressPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit tapped();
        return;
    }
    RoundedPanel::mouseReleaseEvent(event);
}

} // namespace shelvara
