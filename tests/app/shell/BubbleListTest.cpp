// The quote bubble list: what it shows collapsed and expanded, the show-more button, repeated quotes,
// lists given before the panel is shown, the delegate's taps, and a rendering to look at.

#include "app/shell/controls/BubbleListView.h"
#include "app/shell/controls/SelfSizedTableView.h"
#include "kit/services/HapticFeedbackService.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// Gathers the list's reports in the order they arrive, so a test can compare counts and sequence
// after several taps.
class RecordingDelegate : public BubbleListViewDelegate {
public:
    int adds = 0;
    QList<Quote> selected;
    void addDidTap(BubbleListView&) override { ++adds; }
    void bubbleDidSelect(BubbleListView&, const Quote& quote) override { selected.append(quote); }
};

// Ids and texts both carry the index, so no two quotes are equal and none merge as repeats:
// quotes(3) gives q0, q1 and q2. A count of 0 gives an empty list.
QList<Quote> quotes(int count) {
    QList<Quote> list;
    for (int index = 0; index < count; ++index)
        list.append(Quote(QStringLiteral("q%1").arg(index), QStringLiteral("Quote number %1").arg(index)));
    return list;
}

QStringList ids(const QList<Quote>& list) {
    QStringList found;
    for (const Quote& quote : list)
        found << quote.id();
    return found;
}

} // namespace

TEST(BubbleListView, CollapsedAndExpanded) {
    struct Case {
        int count;
        bool expanded;
        int shown;
        bool showMore;
        const char* showMoreTitle;
    };
    // Two is the collapsed limit. With up to two quotes the button stays hidden and its title
    // empty. From the third quote on it is there in both states, since an expanded list needs it
    // to collapse again.
    for (const Case& test : std::vector<Case>{{0, false, 0, false, ""},
                                              {1, false, 1, false, ""},
                                              {2, true, 2, false, ""},
                                              {3, false, 2, true, "Show More"},
                                              {3, true, 3, true, "Show Less"},
                                              {7, false, 2, true, "Show More"}}) {
        SCOPED_TRACE(testing::Message() << test.count << (test.expanded ? " expanded" : " collapsed"));
        BubbleListView panel;
        panel.resize(360, 400);
        // The panel is shown before the update because a panel not yet shown holds its list back
        // and would report no rows.
        panel.show();
        panel.setExpanded(test.expanded);
        panel.update(quotes(test.count));
        EXPECT_EQ(panel.shownItems().size(), test.shown);
        // isVisibleTo asks about the button relative to the panel, so the answer does not hang on
        // the state of the window.
        EXPECT_EQ(panel.showMoreButton()->isVisibleTo(&panel), test.showMore);
        EXPECT_EQ(panel.showMoreButton()->text(), QString::fromUtf8(test.showMoreTitle));
        EXPECT_EQ(panel.tableViewBottomMargin(), test.shown > 0 ? 16 : 0);
        // An empty update still leaves a list, of size 0, rather than no value. The assertion also
        // guards the dereference below, where the full count is kept although fewer rows show: 7
        // given, 2 shown, 7 here.
        ASSERT_TRUE(panel.allItems().has_value());
        EXPECT_EQ(panel.allItems()->size(), test.count);
    }
}

TEST(BubbleListView, ShowMoreFlipsAndGivesOneTap) {
    BubbleListView panel;
    // Feedback is switched on explicitly, so the single event expected after the first click does
    // not depend on how the service starts out.
    panel.feedbackService().setIsEnabled(true);
    panel.resize(360, 400);
    panel.show();
    panel.update(quotes(3));
    EXPECT_EQ(ids(panel.shownItems()), (QStringList{"q0", "q1"}));
    panel.showMoreButton()->click();
    EXPECT_TRUE(panel.isExpanded());
    EXPECT_EQ(ids(panel.shownItems()), (QStringList{"q0", "q1", "q2"}));
    EXPECT_EQ(panel.showMoreButton()->text(), QStringLiteral("Show Less"));
    EXPECT_EQ(panel.feedbackService().events().size(), 1);
    panel.showMoreButton()->click();
    EXPECT_EQ(panel.shownItems().size(), 2);
}

TEST(BubbleListView, EqualQuotesShowOnceAndHiddenPanelsWait) {
    BubbleListView panel;
    panel.resize(360, 400);
    const Quote quote(QStringLiteral("same"), QStringLiteral("Twice"));
    // Expanded on purpose: a collapsed list stops at two rows and would also give 2 if repeats
    // were kept.
    panel.setExpanded(true);
    // Equality takes in the text as well as the id. The second entry repeats the first and is
    // dropped, the third shares only the id and stays, so three become two.
    panel.update({quote, quote, Quote(QStringLiteral("same"), QStringLiteral("Other text"))});
    // Not shown yet: the list waits.
    EXPECT_TRUE(panel.shownItems().isEmpty());
    // Showing the panel is enough to bring in the waiting list; no second update is needed.
    panel.show();
    EXPECT_EQ(panel.shownItems().size(), 2);
}

TEST(BubbleListView, TapsGoToTheDelegate) {
    auto delegate = std::make_shared<RecordingDelegate>();
    BubbleListView panel;
    panel.setDelegate(delegate);
    panel.resize(360, 400);
    panel.show();
    panel.update({Quote(QStringLiteral("a"), QString()), Quote(QStringLiteral("b"), QStringLiteral("B"))});
    panel.addButton()->click();
    EXPECT_EQ(delegate->adds, 1);
    // An empty bubble still reports its quote; a row out of range reports nothing.
    panel.didSelectRow(0);
    panel.didSelectRow(5);
    // This goes through the table's own tap instead of the panel's handler. Section 0, row 1 is
    // the second quote, b.
    panel.tableView()->tapItem(platform::IndexPath{0, 1});
    EXPECT_EQ(ids(delegate->selected), (QStringList{"a", "b"}));
}

TEST(BubbleListView, Rendering) {
    QWidget page;
    page.setAutoFillBackground(true);
    page.setPalette(QPalette(Qt::white));
    page.resize(380, 420);
    auto* layout = new QVBoxLayout(&page);
    // Created without a parent; adding it to the layout makes it a child of the page, which then
    // deletes it.
    auto* panel = new BubbleListView;
    panel->setText(QStringLiteral("Quotes"));
    layout->addWidget(panel);
    layout->addStretch(1);
    page.show();
    panel->update(
        {Quote(QStringLiteral("1"), QStringLiteral("It was the best of times, it was the worst of times, it "
                                                   "was the age of wisdom, it was the age of foolishness.")),
         Quote(QStringLiteral("2"), QStringLiteral("<b>Not bold</b> & not a tag")),
         Quote(QStringLiteral("3"), QStringLiteral("Third"))});
    testsupport::drainMainQueue();
    // Still collapsed, so two of the three quotes have rows. Their joint height must pass 88, more
    // than 44 each on average, which the long first quote helps to reach by wrapping.
    EXPECT_GT(panel->tableView()->height(), 2 * 44);
    page.grab().save(QDir(testsupport::outputDir()).filePath(QStringLiteral("bubbles-collapsed.png")));
}
