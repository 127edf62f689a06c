#pragma once
// One card of the details screen's sections (description, publisher, loan, comment, the series strip, the
// tiles of the info row): rounded by 16 points with the light card shadow, its title (when it has one) over
// the content its owner adds to content(). Also makes the plain-text labels every panel of the screen uses.

#include "app/shell/controls/RoundedPanel.h"

#include <QString>

class QFont;
class QLabel;
class QVBoxLayout;

namespace shelvara {

class DetailsSectionPanel : public RoundedPanel {
    Q_OBJECT
public:
    // An empty title adds no title label.
    explicit DetailsSectionPanel(const QString& title = QString(), QWidget* parent = nullptr);

    QVBoxLayout* content() const { return m_content; }

    // A label that shows its text as plain text in the font, wrapping it unless told not to.
    static QLabel* plainLabel(QWidget* parent, const QFont& font, bool wrap = true);
    // A section's title: 19 points, semibold.
    static QLabel* sectionTitle(const QString& title, QWidget* parent);
    // The text of the key in the details screen's string table.
    static QString text(const char* key);

private:
    QVBoxLayout* m_content;
};

} // namespace shelvara
