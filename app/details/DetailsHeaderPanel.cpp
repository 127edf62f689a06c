/*
 * Builds the head of the details card and keeps its visibility in step with its contents. Each
 * setter writes its value into a child widget, shows or hides that widget, and then calls
 * updateVisibility(), which works out from the children whether the panel itself may show. Chip
 * taps come back through one forwarder shared by both tag lists, which hands the tapped list to
 * chipTapped() to be turned into a signal. The constructor creates all the children before
 * anything reads their state.
 */
#include "app/details/DetailsHeaderPanel.h"

#include "app/details/DetailsSectionPanel.h"
#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/StarView.h"
#include "app/shell/controls/TagListView.h"
#include "app/shell/controls/TagView.h"
#include "kit/model/Colors.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace shelvara {

namespace {

// The tag lists hold their delegate weakly; this one lives as long as the panel and tells it of taps.
class ChipForwarder : public TagListViewDelegate {
public:
    // The forwarder keeps only a QPointer to the panel, which turns null when the panel is
    // destroyed, so a tap arriving after that does nothing.
    explicit ChipForwarder(DetailsHeaderPanel* panel) : m_panel(panel) {}
    void tagPressed(const QString&, TagView&, TagListView& sender) override {
        if (m_panel)
            m_panel->chipTapped(sender);
    }

private:
    QPointer<DetailsHeaderPanel> m_panel;
};

} // namespace

// The forwarder is made in the initializer list because the setup methods called from the body
// already hand it to both lists.
DetailsHeaderPanel::DetailsHeaderPanel(QWidget* parent)
    : QWidget(parent),
      m_titleTextView(DetailsSectionPanel::plainLabel(this, ScaledFont::system(26, QFont::DemiBold))),
      m_authorsTextView(DetailsSectionPanel::plainLabel(this, ScaledFont::system(20, QFont::Medium))),
      m_categoriesTextView(DetailsSectionPanel::plainLabel(this, ScaledFont::system(18))),
      m_chipForwarder(std::make_shared<ChipForwarder>(this)) {
    // The rows stand as far apart as the card's sections; the three lines of text closer together.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    for (QLabel* label : {m_titleTextView, m_authorsTextView, m_categoriesTextView}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(label);
        label->hide();
    }
    // The palette is copied, changed and set again because palette() gives read-only access;
    // WindowText is the role QLabel draws its text with.
    QPalette secondary = m_categoriesTextView->palette();
    secondary.setColor(QPalette::WindowText, QColor(142, 142, 147));
    m_categoriesTextView->setPalette(secondary);
    layout->addLayout(lines);

    m_starView = new StarView(this);
    layout->addWidget(m_starView, 0, Qt::AlignHCenter);
    m_starView->hide();
    m_tagListView = new TagListView(this);
    layout->addWidget(m_tagListView);
    m_seriesListView = new TagListView(this);
    layout->addWidget(m_seriesListView);
    setupTagList();
    setupSeriesList();
    // This has to come last: updateVisibility() reads all six children. They are all hidden at
    // this point, so the panel starts hidden too.
    updateVisibility();
}

// The forwarder member is released before QWidget's destructor deletes the child lists, so the
// lists briefly outlive their delegate.
DetailsHeaderPanel::~DetailsHeaderPanel() = default;

void DetailsHeaderPanel::setupTagList() {
    m_tagListView->setDelegate(m_chipForwarder);
    m_tagListView->setAlignment(TagListView::Alignment::center);
    // These colours are the list's defaults; setTags() then sets the colours of each chip it adds.
    m_tagListView->setTagBackgroundColor(Colors::darkGreen());
    m_tagListView->setTagHighlightedBackgroundColor(Colors::darkGreen());
    m_tagListView->setTagSelectedBackgroundColor(Colors::darkGreen());
    m_tagListView->setTextColor(Colors::label());
    m_tagListView->setTextFont(ScaledFont::system(12, QFont::DemiBold));
    m_tagListView->setPaddingX(10);
    m_tagListView->setPaddingY(5);
    m_tagListView->setMarginX(6);
    m_tagListView->setMarginY(6);
    m_tagListView->hide();
}

void DetailsHeaderPanel::setupSeriesList() {
    m_seriesListView->setDelegate(m_chipForwarder);
    m_seriesListView->setAlignment(TagListView::Alignment::center);
    // With a transparent fill in every state, only the border and the text of the series chip are
    // drawn.
    m_seriesListView->setTagBackgroundColor(Qt::transparent);
    m_seriesListView->setTagHighlightedBackgroundColor(QColor(Qt::transparent));
    m_seriesListView->setTagSelectedBackgroundColor(QColor(Qt::transparent));
    m_seriesListView->setTextColor(Colors::defaultTintColor());
    m_seriesListView->setBorderColor(Colors::defaultTintColor());
    m_seriesListView->setRemoveIconLineColor(Colors::defaultTintColor());
    m_seriesListView->setBorderWidth(1);
    m_seriesListView->setRemoveButtonIconSize(12);
    m_seriesListView->setTextFont(ScaledFont::system(12, QFont::DemiBold));
    m_seriesListView->setPaddingX(10);
    m_seriesListView->setPaddingY(5);
    m_seriesListView->hide();
}

// Absent and empty text are treated alike: the label is cleared and hidden. The label's visibility
// must change before updateVisibility() reads it.
void DetailsHeaderPanel::setLine(QLabel* label, const std::optional<QString>& value) {
    label->setText(value.value_or(QString()));
    label->setVisible(value && !value->isEmpty());
    updateVisibility();
}

void DetailsHeaderPanel::setTitle(const std::optional<QString>& title) {
    setLine(m_titleTextView, title);
}

void DetailsHeaderPanel::setAuthors(const std::optional<QString>& authors) {
    setLine(m_authorsTextView, authors);
}

void DetailsHeaderPanel::setCategories(const std::optional<QString>& categories) {
    setLine(m_categoriesTextView, categories);
}

void DetailsHeaderPanel::setRating(double rating) {
    m_starView->setRating(rating);
    // Only a rating of exactly 0 hides the stars; 0.5 shows them.
    m_starView->setVisible(rating != 0);
    updateVisibility();
}

// An empty list only hides the view and leaves the old chips in it. They are removed by the next
// call that has tags, before the new ones are added in the order given.
void DetailsHeaderPanel::setTags(const QList<Tag>& tags) {
    if (tags.isEmpty()) {
        m_tagListView->hide();
        updateVisibility();
        return;
    }
    m_tagListView->show();
    m_tagListView->removeAllTagViews();
    for (const Tag& tag : tags) {
        TagView* view = m_tagListView->appendTag(tag.name());
        // The fallback is resolved once, so the fill and the text colour chosen against it agree
        // even for a tag without a colour.
        const QColor colour = tag.color().value_or(Colors::darkGreen());
        view->setSelectedBackgroundColor(tag.color());
        view->setHighlightedBackgroundColor(tag.color());
        view->setTagBackgroundColor(colour);
        // The text is white on a dark background, black on a light one (the default green is dark).
        view->setTextColor(textColorOn(colour));
    }
    // Half a chip's height as radius gives round ends: a chip 24 high gets 12. The first chip
    // stands for all, since the list gives them the same font and padding, and it can be measured
    // only after the loop has added it.
    if (!m_tagListView->tagViews().empty())
        m_tagListView->setCornerRadius(m_tagListView->tagViews().front()->intrinsicContentSize().height() /
                                       2);
    updateVisibility();
}

// As with the tags, no series leaves the old chip in the hidden list; the next series replaces it,
// so the list holds at most one chip.
void DetailsHeaderPanel::setSeries(const std::optional<Series>& series) {
    if (!series) {
        m_seriesListView->hide();
        updateVisibility();
        return;
    }
    m_seriesListView->show();
    m_seriesListView->removeAllTagViews();
    TagView* chip = m_seriesListView->appendTag(series->name());
    m_seriesListView->setCornerRadius(chip->intrinsicContentSize().height() / 2);
    updateVisibility();
}

// The list is recognised by its address, and the signal carries no tag or name. A list that is
// neither of the two is ignored.
void DetailsHeaderPanel::chipTapped(const TagListView& sender) {
    if (&sender == m_tagListView)
        emit tagsTapped();
    else if (&sender == m_seriesListView)
        emit seriesTapped();
}

// A panel that shows nothing is hidden, so the card leaves no gap for it.
void DetailsHeaderPanel::updateVisibility() {
    // isHidden() tells whether the child itself was hidden, whatever its parent's state.
    // isVisible() would be false for every child of a hidden panel, so the panel could never show
    // again.
    const bool empty = m_titleTextView->isHidden() && m_authorsTextView->isHidden() &&
                       m_categoriesTextView->isHidden() && m_starView->isHidden() &&
                       m_tagListView->isHidden() && m_seriesListView->isHidden();
    setVisible(!empty);
}

} // namespace shelvara
