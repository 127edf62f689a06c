#include "platform/ui/ScrollBarStyle.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/DiffableDataSource.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <string>

using namespace platform;

namespace {

// The application's style for the time of a test, as the program sets it.
class ScrollBarStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = QApplication::style()->name();
        QApplication::setStyle(new ScrollBarStyle);
    }
    void TearDown() override { QApplication::setStyle(m_previous); }

private:
    QString m_previous;
};

// Rows of a list, drawn as nothing but their height.
struct Rows : CellRenderer<int> {
    void paint(QPainter&, const CellContext&, const int&) const override {}
    int heightForWidth(int, const int&) const override { return 40; }
};

// Where the bar's handle shows: "top", "middle" or "bottom", found in the picture of the bar as the
// user sees it (the darker part, on a light palette, is the one that stands out), not from the bar's value,
// which can be right while the bar is drawn the other way up. The groove is looked at in its top, middle and
// bottom fifths; the handle is where the one fifth is clearly darker than the other two.
std::string shownHandle(QScrollBar& bar) {
    const QImage picture = bar.grab().toImage();
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.subControls = QStyle::SC_All;
    const QRect groove =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
    // The mean brightness across the middle of the bar, from one share of the groove's length to another.
    const auto brightness = [&](double from, double to) {
        double sum = 0;
        int count = 0;
        for (int y = groove.top() + int(from * groove.height()); y < groove.top() + int(to * groove.height());
             ++y)
            for (int x = groove.left() + groove.width() / 4; x <= groove.right() - groove.width() / 4; ++x) {
                sum += qGray(picture.pixel(x, y));
                ++count;
            }
        return count ? sum / count : 0.0;
    };
    const std::vector<std::pair<std::string, double>> parts = {
        {"top", brightness(0, 0.2)}, {"middle", brightness(0.4, 0.6)}, {"bottom", brightness(0.8, 1)}};
    for (const auto& [name, shade] : parts)
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const auto& other) { return other.first == name || shade < other.second - 10; }))
            return name;
    return "nowhere";
}

// A view shown with content many times its height, and what it needs kept.
struct Shown {
    std::unique_ptr<QAbstractScrollArea> view;
    std::shared_ptr<void> keep;
};

struct ScrolledView {
    const char* name;
    std::function<Shown()> make;
};

} // namespace

// In a long list and in a long pane, the handle sits at the top of the bar while the view shows the top,
// in the middle at the middle, and at the bottom at the end.
TEST_F(ScrollBarStyleTest, TheHandleShowsWhereTheViewIs) {
    const std::vector<ScrolledView> views = {
        {"a list",
         [] {
             auto list = std::make_unique<CollectionView>();
             auto rows = std::make_shared<Rows>();
             auto source = std::make_shared<DiffableDataSource<int, int>>(
                 list.get(), [rows](const IndexPath&, const int&) { return rows.get(); });
             // The lists of the program draw on a light grey.
             list->setBackgroundColor(QColor(242, 242, 247));
             list->resize(400, 300);
             DiffableSnapshot<int, int> snapshot;
             snapshot.appendSections({0});
             std::vector<int> items(200);
             std::iota(items.begin(), items.end(), 0);
             snapshot.appendItems(items, 0);
             source->apply(std::move(snapshot));
             list->show();
             return Shown{std::move(list),
                          std::make_shared<std::pair<decltype(rows), decltype(source)>>(rows, source)};
         }},
        {"a pane",
         [] {
             auto area = std::make_unique<QScrollArea>();
             auto* page = new QLabel(QStringLiteral("A long page"));
             page->setMinimumHeight(6000);
             area->setWidget(page);
             area->setWidgetResizable(true);
             area->resize(400, 300);
             area->show();
             return Shown{std::move(area), nullptr};
         }},
    };
    for (const ScrolledView& view : views) {
        SCOPED_TRACE(view.name);
        Shown shown = view.make();
        testsupport::drainMainQueue();
        QScrollBar& bar = *shown.view->verticalScrollBar();
        ASSERT_GT(bar.maximum(), 5 * bar.pageStep()) << "not a long view";
        bar.setValue(bar.minimum());
        EXPECT_EQ(shownHandle(bar), "top");
        bar.setValue((bar.minimum() + bar.maximum()) / 2);
        EXPECT_EQ(shownHandle(bar), "middle");
        bar.setValue(bar.maximum());
        EXPECT_EQ(shownHandle(bar), "bottom");
    }
}
