/*
 * Exercises the widgets shown while content loads or is missing, by driving their public calls and
 * reading back the state they leave. Overlays such as the skeleton are looked up as direct
 * children by object name, so a count of one shows that a repeated call neither stacks a second
 * overlay nor loses the first. Deferred deletes are delivered by hand, because no event loop runs
 * inside a test body. Geometry and timing are compared with worked numbers rather than with
 * pictures.
 */
#include "app/shell/controls/LoadingAlert.h"
#include "app/shell/controls/LoadingImageView.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/controls/SelfSizedTableView.h"
#include "app/shell/controls/SpinnerView.h"
#include "app/shell/controls/ViewHelpers.h"
#include "platform/core/Localized.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/SearchBar.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <cmath>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

int childrenNamed(const QWidget& widget, const char* name) {
    return static_cast<int>(
        widget.findChildren<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly).size());
}

// Qt holds back objects passed to deleteLater until an event loop gets control; naming the event
// type here delivers those deletions at once.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(SpinnerView, KeyframesOfOneCycle) {
    const auto times = SpinnerView::keyTimes();
    ASSERT_EQ(times.size(), 9u);
    EXPECT_DOUBLE_EQ(times[1], 0.6 / 2.6);
    // The last two keys share the time 1.0 and the final rotation is 0, so the cycle ends in a
    // jump. The checks at 2.6 s expect the values before that jump.
    EXPECT_DOUBLE_EQ(times[7], 1.0);
    EXPECT_DOUBLE_EQ(times[8], 1.0);
    EXPECT_DOUBLE_EQ(SpinnerView::rotations()[4], 3.75 * M_PI);
    EXPECT_DOUBLE_EQ(SpinnerView::rotations()[8], 0);
    EXPECT_DOUBLE_EQ(SpinnerView::strokeEnds()[3], 0.1);
    // Half a turn and half the circle at 0.6 s; three turns and 0.7 of the circle at the end of the cycle.
    EXPECT_NEAR(SpinnerView::strokeEndAt(0.6), 0.5, 1e-9);
    EXPECT_NEAR(SpinnerView::rotationAt(0.6), M_PI, 1e-9);
    EXPECT_NEAR(SpinnerView::rotationAt(2.6), 6 * M_PI, 1e-9);
    EXPECT_NEAR(SpinnerView::strokeEndAt(2.6), 0.7, 1e-9);
    EXPECT_NEAR(SpinnerView::strokeEndAt(0.3), 0.6, 1e-9);
    EXPECT_NEAR(SpinnerView::strokeColorAt(6.5).hueF(), 0.5, 0.01);

    SpinnerView spinner;
    EXPECT_FALSE(spinner.isAnimating());
    spinner.show();
    EXPECT_TRUE(spinner.isAnimating());
    spinner.animate();
    // The bound is loose because time may pass between the two calls.
    EXPECT_LT(spinner.elapsedSeconds(), 0.5);
    spinner.hide();
    EXPECT_FALSE(spinner.isAnimating());
}

TEST(ViewHelpers, SkeletonIsAddedOnceAndDashedBorderReplaced) {
    QWidget view;
    view.resize(100, 60);
    ViewHelpers::hideSkeleton(&view); // nothing to hide
    EXPECT_EQ(view.children().size(), 0);
    ViewHelpers::showSkeleton(&view);
    ViewHelpers::showSkeleton(&view);
    EXPECT_EQ(childrenNamed(view, "skeletonName"), 1);
    ViewHelpers::hideSkeleton(&view);
    EXPECT_FALSE(ViewHelpers::isShowingSkeleton(&view));
    // The skeleton must already count as hidden above, before its deferred deletion is delivered
    // here.
    flushDeletes();

    ViewHelpers::addDashedBorder(&view, Qt::white);
    ViewHelpers::addDashedBorder(&view, Qt::red);
    // No deletes are flushed between the two calls, so the white border must stop being found by
    // name as soon as the red one is added.
    EXPECT_EQ(childrenNamed(view, "dashedBorderLayer"), 1);

    ViewHelpers::addCardShadow(&view, 16);
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(view.graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    // The tolerance leaves room for the rounding of a colour's stored alpha: 0.1 kept in 8 bits is
    // 26/255, about 0.102.
    EXPECT_NEAR(shadow->color().alphaF(), 0.1, 0.01);
    EXPECT_EQ(shadow->offset(), QPointF(1, 1));
    EXPECT_EQ(view.property("cornerRadius").toDouble(), 16);

    // Gradient points are fractions of the view: a fade over 0.3 at the right edge starts at 1 -
    // 0.3 = 0.7 and ends at 1.
    const auto fade = ViewHelpers::fadeGradient(FadeEdge::right, 0.3);
    EXPECT_EQ(fade.start(), QPointF(0.7, 0.5));
    EXPECT_EQ(fade.finalStop(), QPointF(1, 0.5));
    const auto both = ViewHelpers::fadeGradient(FadeEdge::topAndBottom, 0.2);
    ASSERT_EQ(both.stops().size(), 4);
    EXPECT_DOUBLE_EQ(both.stops()[1].first, 0.2);
    EXPECT_EQ(both.stops()[0].second.alpha(), 0);

    ViewHelpers::setSearchFieldBackgroundColor(nullptr, Qt::red); // no search bar: nothing
    platform::SearchBar bar;
    ViewHelpers::setSearchFieldBackgroundColor(&bar, QColor(242, 242, 247));
    EXPECT_EQ(bar.fieldBackgroundColor(), QColor(242, 242, 247));
    ViewHelpers::setLoading(&bar, true);
    EXPECT_TRUE(bar.isLoading());
}

TEST(LoadingImageView, TwoLooksAndOneSkeleton) {
    LoadingImageView view;
    view.resize(120, 180);
    view.show();
    // The widths run 120, 121, 122, so the view is 122 wide when the cover is fitted below.
    for (int pass = 0; pass < 3; ++pass) {
        view.setImage(std::nullopt);
        view.resize(120 + pass, 180); // every layout pass asks for the loading look again
    }
    EXPECT_TRUE(view.isLoading());
    EXPECT_EQ(childrenNamed(*view.containerView(), "skeletonName"), 1);
    QImage cover(60, 120, QImage::Format_ARGB32);
    cover.fill(Qt::darkBlue);
    view.setImage(cover);
    EXPECT_FALSE(ViewHelpers::isShowingSkeleton(view.containerView()));
    EXPECT_EQ(view.imageRect(), QRectF(16, 0, 90, 180)); // fitted: 60 x 120 at 1.5 in a 122 x 180 view
    view.setImage(std::nullopt);
    EXPECT_TRUE(ViewHelpers::isShowingSkeleton(view.containerView()));
}

TEST(PlaceholderView, MessageAndImage) {
    PlaceholderView view;
    EXPECT_TRUE(view.messageLabel()->text().isEmpty());
    view.setMessage(QStringLiteral("<h1>No books</h1>"));
    // With Qt's default automatic format the label would take this text for markup and hide the
    // tags.
    EXPECT_EQ(view.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.messageLabel()->text(), QStringLiteral("<h1>No books</h1>"));
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    view.setImage(image);
    EXPECT_FALSE(view.imageView()->pixmap().isNull());
    view.setImage(std::nullopt);
    EXPECT_TRUE(view.imageView()->pixmap().isNull());
}

namespace {
// Painting is left empty because only the row heights matter to the size hint.
struct Row : platform::CellRenderer<int> {
    void paint(QPainter&, const platform::CellContext&, const int&) const override {}
};
} // namespace

TEST(SelfSizedTableView, AsksForTheHeightOfAllItsRows) {
    SelfSizedTableView table;
    table.setCollectionLayout([](int, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection section;
        section.itemHeight = 44;
        return section;
    });
    // The data source hands out a pointer to this renderer, so it is declared first and outlives
    // the source.
    Row row;
    platform::DiffableDataSource<int, int> source(
        &table, [&](const platform::IndexPath&, const int&) { return &row; });
    platform::DiffableSnapshot<int, int> snapshot;
    snapshot.appendSections({0});
    snapshot.appendItems({1, 2, 3});
    source.apply(snapshot);
    // Three rows of 44 make 132, and the frame adds its width at the top and at the bottom.
    EXPECT_EQ(table.sizeHint().height(), 132 + 2 * table.frameWidth());
}

TEST(LoadingAlert, AWaitingMessageWithASpinner) {
    auto alert = makeLoadingAlert();
    EXPECT_EQ(alert->message(), platform::Localized::string(QStringLiteral("WaitLoading")));
    EXPECT_FALSE(alert->alertTitle().has_value());
    EXPECT_TRUE(alert->actions().empty());
    EXPECT_NE(qobject_cast<SpinnerView*>(alert->accessoryWidget()), nullptr);
}
