/*
 * Checks the tag bubbles and the cloud that lays them out: bubble sizes and state colours, the
 * wrapping and alignment of rows, editing by index and title, and what a tap reports. Expected
 * widths are computed from the same font metrics or from a bubble's own size hint, so they hold
 * whichever font is installed. Many checks read the cloud right after a change, because a change
 * to its bubbles or alignment lays it out at once. The count of layout passes shows how much work
 * an edit caused.
 */
#include "app/shell/controls/CloseButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/TagListView.h"
#include "app/shell/controls/TagView.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// Must use the font a bubble has by default, or the exact comparisons of widths would fail.
double textWidth(const QString& text) {
    return QFontMetricsF(ScaledFont::system(12)).horizontalAdvance(text);
}

// Keeps the titles in the order the calls arrive, with taps on a bubble apart from taps on its
// close button.
struct RecordingDelegate : TagListViewDelegate {
    QStringList pressed;
    QStringList removePressed;
    void tagPressed(const QString& title, TagView&, TagListView&) override { pressed << title; }
    void tagRemoveButtonPressed(const QString& title, TagView&, TagListView&) override {
        removePressed << title;
    }
};

// A cloud of the given width whose bubbles have the given widths (titles are made to measure).
std::unique_ptr<TagListView> cloud(int width) {
    auto view = std::make_unique<TagListView>();
    view->resize(width, 200);
    return view;
}

} // namespace

TEST(TagView, SizeFollowsTheTitlePaddingsAndCloseButton) {
    TagView bubble(QStringLiteral("Science fiction"));
    const double text = textWidth(QStringLiteral("Science fiction"));
    // The title has a padding of 5 on the left and on the right, which makes the 10.
    EXPECT_DOUBLE_EQ(bubble.intrinsicContentSize().width(), text + 10);
    EXPECT_DOUBLE_EQ(bubble.intrinsicContentSize().height(), 16);

    bubble.setEnableRemoveButton(true);
    // The close button widens the bubble by 17. The right inset grows by the same amount, from 5
    // to 22, which keeps the title clear of the button.
    EXPECT_DOUBLE_EQ(bubble.intrinsicContentSize().width(), text + 10 + 17);
    EXPECT_DOUBLE_EQ(bubble.titleInsets().right(), 22);
    bubble.show(); // layout passes run for shown widgets
    bubble.resize(bubble.sizeHint());
    EXPECT_TRUE(bubble.removeButton()->isVisibleTo(&bubble));
    // The button covers the whole right inset, 22 wide and as high as the bubble.
    EXPECT_EQ(bubble.removeButton()->geometry(), QRect(bubble.width() - 22, 0, 22, bubble.height()));
    bubble.setEnableRemoveButton(false);
    EXPECT_FALSE(bubble.removeButton()->isVisibleTo(&bubble));
    EXPECT_DOUBLE_EQ(bubble.titleInsets().right(), 5);

    TagView letter(QStringLiteral("i"));
    EXPECT_DOUBLE_EQ(letter.intrinsicContentSize().width(), 16); // never narrower than high
}

// Shows which colour wins: highlighted comes before selected, and selected before the plain one. A
// state without a colour of its own falls back to the plain colour.
TEST(TagView, StateStyles) {
    TagView bubble(QStringLiteral("Tag"));
    bubble.setTagBackgroundColor(Qt::blue);
    bubble.setBorderColor(QColor(Qt::red));
    bubble.setSelectedTextColor(Qt::yellow);
    bubble.setHighlighted(true);
    EXPECT_EQ(bubble.currentBackgroundColor(), QColor(Qt::blue)); // no highlight colour: unchanged
    bubble.setHighlighted(false);
    bubble.setSelected(true);
    EXPECT_EQ(bubble.currentBackgroundColor(), QColor(Qt::blue));
    EXPECT_EQ(bubble.currentBorderColor(), QColor(Qt::red));
    EXPECT_EQ(bubble.currentTitleColor(), QColor(Qt::yellow));
    bubble.setSelectedBackgroundColor(QColor(Qt::green));
    bubble.setHighlightedBackgroundColor(QColor(Qt::black));
    // The black set just above has no effect yet, since the bubble is selected but not
    // highlighted.
    EXPECT_EQ(bubble.currentBackgroundColor(), QColor(Qt::green));
    bubble.setHighlighted(true);
    EXPECT_EQ(bubble.currentBackgroundColor(), QColor(Qt::black));
    // Clipping follows the corner radius: off without one, on once it is 3.
    EXPECT_FALSE(bubble.clipsToBounds());
    bubble.setCornerRadius(3);
    EXPECT_TRUE(bubble.clipsToBounds());
}

TEST(TagListView, RowsWrapAtTheWidthAndTheHeightFollows) {
    auto view = cloud(300);
    EXPECT_EQ(view->rows(), 0);
    EXPECT_EQ(view->sizeHint().height(), 0);
    view->appendTags({"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota", "Kappa",
                      "Lambda", "Omicron", "Sigma", "Upsilon"});
    // Without a second row the checks on wrapping below would prove nothing, so the test stops
    // here.
    ASSERT_GT(view->rows(), 1);
    EXPECT_EQ(static_cast<int>(view->rowViews().size()), view->rows());
    // A row is 16 high with a margin of 2 between rows, and the last has no margin after it: three
    // rows give 3 * 18 - 2 = 52.
    EXPECT_EQ(view->sizeHint().height(), static_cast<int>(std::ceil(view->rows() * 18.0 - 2)));
    EXPECT_EQ(view->heightForWidth(300), view->sizeHint().height());
    // A row's width includes the margin after its last bubble. That part may stick out past the
    // cloud's edge, so it is taken off before comparing.
    for (auto* row : view->rowViews())
        EXPECT_LE(row->x() + row->width() - view->marginX(), 300);
    // Each row starts where the one above ends plus the margin.
    for (std::size_t index = 1; index < view->rowViews().size(); ++index)
        EXPECT_EQ(view->rowViews()[index]->y(), static_cast<int>(index) * 18);
}

TEST(TagListView, ExactFitStaysInTheRowAndWideBubblesAreNarrowed) {
    auto probe = std::make_unique<TagListView>();
    // Bubbles made but never appended to a cloud belong to whoever made them.
    const int a = std::unique_ptr<TagView>(probe->makeTagView(QStringLiteral("Alpha")))->sizeHint().width();
    const int b = std::unique_ptr<TagView>(probe->makeTagView(QStringLiteral("Beta")))->sizeHint().width();
    // The 5 is the margin between two bubbles. With widths of 40 and 34 a cloud of 79 holds both
    // in one row, and at 78 the second wraps.
    auto exact = cloud(a + 5 + b);
    exact->appendTags({"Alpha", "Beta"});
    EXPECT_EQ(exact->rows(), 1);
    auto tight = cloud(a + 5 + b - 1);
    tight->appendTags({"Alpha", "Beta"});
    EXPECT_EQ(tight->rows(), 2);

    auto narrow = cloud(40);
    // A bubble wider than the cloud is cut down to the cloud's width and does not leave an empty
    // row before it.
    TagView* wide = narrow->appendTag(QStringLiteral("A title far wider than the cloud"));
    EXPECT_EQ(narrow->rows(), 1);
    EXPECT_EQ(wide->width(), 40);

    auto empty = cloud(0); // before the first real layout every bubble sits alone
    empty->appendTags({"One", "Two", "Three"});
    EXPECT_EQ(empty->rows(), 3);
    // Qt holds back the resize event of a hidden widget, so the cloud is shown first for the new
    // width to lead to a layout.
    empty->show();
    empty->resize(400, 100);
    EXPECT_EQ(empty->rows(), 1);
}

TEST(TagListView, AlignmentAndRightToLeft) {
    auto view = cloud(300);
    TagView* bubble = view->appendTag(QStringLiteral("Solo"));
    const int width = bubble->width();
    EXPECT_EQ(view->rowViews()[0]->x(), 0);
    view->setAlignment(TagListView::Alignment::center);
    // Half of the free width, rounded: a row 51 wide would start at 124.5, which becomes 125.
    EXPECT_EQ(view->rowViews()[0]->x(), static_cast<int>(std::lround((300 - width) * 0.5)));
    view->setAlignment(TagListView::Alignment::right);
    EXPECT_EQ(view->rowViews()[0]->x(), 300 - width);
    // Leading and trailing follow the reading direction, so from here on leading means the right
    // edge and trailing the left.
    view->setLayoutDirection(Qt::RightToLeft);
    view->setAlignment(TagListView::Alignment::leading);
    EXPECT_EQ(view->rowViews()[0]->x(), 300 - width);
    view->setAlignment(TagListView::Alignment::trailing);
    EXPECT_EQ(view->rowViews()[0]->x(), 0);
    // A bubble sits inside a background view, so positions within the row are compared through the
    // parents.
    TagView* second = view->appendTag(QStringLiteral("Second"));
    // Right to left: the second bubble sits left of the first within the row.
    EXPECT_LT(second->parentWidget()->x(), bubble->parentWidget()->x());
    // An unknown raw value gives an empty optional, not a default alignment.
    EXPECT_FALSE(TagListView::alignmentFromRawValue(5).has_value());
    EXPECT_EQ(TagListView::alignmentFromRawValue(1), TagListView::Alignment::center);
}

TEST(TagListView, EditingTheBubbles) {
    auto view = cloud(300);
    view->appendTags({"Fantasy", "Crime", "Fantasy"});
    // The baseline for the counts below: an empty list causes no layout pass, and one appended
    // bubble causes two.
    int passes = view->layoutPasses();
    view->appendTags({});
    EXPECT_EQ(view->layoutPasses(), passes);
    view->appendTag(QStringLiteral("Poetry"));
    EXPECT_EQ(view->layoutPasses(), passes + 2);

    // Out of range: ignored.
    EXPECT_EQ(view->insertTag(QStringLiteral("Late"), 9), nullptr);
    EXPECT_EQ(view->insertTag(QStringLiteral("Negative"), -1), nullptr);
    view->setTagTitle(QStringLiteral("Nothing"), 17);
    EXPECT_EQ(view->tagViews().size(), 4u);
    TagView* first = view->insertTag(QStringLiteral("First"), 0);
    EXPECT_EQ(view->tagViews().front(), first);

    // Index 1 is the first Fantasy, moved along by the insertion at 0. This changes the text shown
    // but not the title, which stays the key for finding the bubble.
    view->setTagTitle(QStringLiteral("Renamed"), 1);
    EXPECT_EQ(view->tagViews()[1]->displayedText(), QStringLiteral("Renamed"));
    EXPECT_EQ(view->tagViews()[1]->title(), QStringLiteral("Fantasy"));

    view->tagViews()[2]->setSelected(true);
    EXPECT_EQ(view->selectedTagViews(), std::vector<TagView*>{view->tagViews()[2]});

    passes = view->layoutPasses();
    // Matches by title, so the bubble shown as Renamed goes together with the other Fantasy: two
    // removals, two layout passes.
    view->removeTags(QStringLiteral("Fantasy"));
    EXPECT_EQ(view->layoutPasses(), passes + 2);
    QStringList left;
    for (auto* bubble : view->tagViews())
        left << bubble->title();
    EXPECT_EQ(left, QStringList({"First", "Crime", "Poetry"}));
    // A background view leaves with its bubble, so three remain for three bubbles.
    EXPECT_EQ(view->tagBackgroundViews().size(), 3u);
    view->removeAllTagViews();
    EXPECT_EQ(view->rows(), 0);
    EXPECT_TRUE(view->tagBackgroundViews().empty());
}

TEST(TagListView, TapsReachTheDelegateButNothingIsRemovedOrSelected) {
    auto view = cloud(300);
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setDelegate(delegate);
    view->setEnableRemoveButton(true);
    // The markup in the title must reach the delegate as plain characters, unchanged.
    TagView* bubble = view->appendTag(QStringLiteral("<b>Bold</b>"));
    int taps = 0;
    bubble->onTap = [&](TagView&) { ++taps; };
    bubble->click();
    // A click on the close button is reported by itself and does not count as a tap on the bubble,
    // so taps stays at 1.
    bubble->removeButton()->click();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(delegate->pressed, QStringList({"<b>Bold</b>"}));
    EXPECT_EQ(delegate->removePressed, QStringList({"<b>Bold</b>"}));
    // The cloud just reports the press; taking the bubble away or selecting it is left to the
    // delegate.
    EXPECT_EQ(view->tagViews().size(), 1u);
    EXPECT_FALSE(bubble->isSelected());

    CloseButton orphan;
    view->removeButtonPressed(&orphan); // a close button whose bubble is gone reaches nobody
    EXPECT_EQ(delegate->removePressed.size(), 1);
}
