/*
 * Builds three equal tiles and shows just those that have a value. The public setters all go
 * through setTile(), which updates one tile and then decides from all three whether the row shows.
 * The constructor must therefore have made every tile before a setter runs.
 */
#include "app/details/DetailsInfoRow.h"

#include "app/details/DetailsSectionPanel.h"
#include "app/shell/controls/ScaledFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

DetailsInfoRow::DetailsInfoRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_yearContainerView = makeTile("Year", m_yearLabel);
    m_languageContainerView = makeTile("Language", m_languageLabel);
    m_pagesContainerView = makeTile("Pages", m_pagesLabel);
    for (QWidget* tile : {m_yearContainerView, m_languageContainerView, m_pagesContainerView})
        tile->hide();
    hide();
}

// Returns the tile and hands its value label back through the reference, so one call fills both
// members. The empty title keeps the section panel from adding a heading of its own.
QWidget* DetailsInfoRow::makeTile(const char* key, QLabel*& value) {
    auto* tile = new DetailsSectionPanel(QString(), this);
    QVBoxLayout* layout = tile->content();
    // Replaces the wider insets the section panel set in its constructor.
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(2);
    QLabel* caption = DetailsSectionPanel::plainLabel(tile, ScaledFont::system(13), false);
    caption->setText(DetailsSectionPanel::text(key));
    QPalette grey = caption->palette();
    grey.setColor(QPalette::WindowText, QColor(142, 142, 147));
    caption->setPalette(grey);
    value = DetailsSectionPanel::plainLabel(tile, ScaledFont::system(17, QFont::DemiBold), false);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    layout->addWidget(value, 0, Qt::AlignHCenter);
    // Equal stretch shares the width among the visible tiles; the layout gives a hidden one no
    // room, so two tiles take half each.
    m_layout->addWidget(tile, 1);
    return tile;
}

void DetailsInfoRow::setTile(QLabel* label, QWidget* tile, const std::optional<QString>& value) {
    label->setText(value.value_or(QString()));
    tile->setVisible(value && !value->isEmpty());
    // isHidden() looks at each tile's own state, so a tile just shown counts even while the row is
    // still hidden.
    setVisible(!(m_yearContainerView->isHidden() && m_languageContainerView->isHidden() &&
                 m_pagesContainerView->isHidden()));
}

void DetailsInfoRow::setYear(const std::optional<QString>& year) {
    setTile(m_yearLabel, m_yearContainerView, year);
}

void DetailsInfoRow::setLanguage(const std::optional<QString>& language) {
    setTile(m_languageLabel, m_languageContainerView, language);
}

void DetailsInfoRow::setPages(const std::optional<QString>& pages) {
    setTile(m_pagesLabel, m_pagesContainerView, pages);
}

} // namespace shelvara
