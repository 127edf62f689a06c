#pragma once
// The reading-progress row of the details card: the ring and the percent read, the panel's title and a
// disclosure chevron in a capsule with the raised shadow. A left click on it comes out as tapped(); what
// a tap does (the page-count prompt or the editor under it) is the screen's.

#include "app/shell/controls/RoundedPanel.h"

class QLabel;

namespace shelvara {

class PlainCircularProgressBar;

class DetailsProgressPanel : public RoundedPanel {
    Q_OBJECT
public:
    explicit DetailsProgressPanel(QWidget* parent = nullptr);

    PlainCircularProgressBar* progressView() const { return m_progressView; }
    QLabel* progressLabel() const { return m_progressLabel; }

    // The share read, from 0 to 1 (outside it, or not a number, is clamped to it or taken as 0).
    void setProgress(double fraction);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PlainCircularProgressBar* m_progressView;
    QLabel* m_progressLabel;
    QLabel* m_progressTitleLabel;
};

} // namespace shelvara
