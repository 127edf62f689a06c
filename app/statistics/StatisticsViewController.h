#pragma once
// The statistics screen: five cards counting the books of the library, the wishlist and each read status
// (a card press opens that list), a chart of the books finished per year, scrolled to the newest year, and
// a chart of the books finished per month of one year, chosen with two arrows between which the year
// shows; the right arrow hides at the current year. The screen follows its width: narrower than 600 points
// it lays out as a phone does (compact), with charts two thirds as high as wide (at most 280 points) on a
// clear container; wider, the charts are 280 points high on the grouped background, and from 980 points
// the cards stand in a column beside the charts. It decides nothing: its presenter does, and the screen
// forwards every gesture to it.

#include "app/statistics/InfoCardViewDelegate.h"
#include "app/statistics/StatisticsPresenterProtocol.h"
#include "app/statistics/StatisticsViewProtocol.h"
#include "platform/ui/LayoutEnvironment.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace shelvara {

class BasicBarChart;
class CardView;
class InfoCardView;

class StatisticsViewController : public platform::ViewController,
                                 public StatisticsViewProtocol,
                                 public InfoCardViewDelegate {
    Q_OBJECT
public:
    // Views narrower than this are laid out in the compact size class.
    static constexpr double compactWidthLimit = 600;
    static constexpr double regularChartHeight = 280;
    // The charts of a compact screen: two thirds of the width left beside the margins, at most 280.
    static constexpr double compactMargins = 32;
    // The content is no wider than twelve bars need (or than the cards beside them, from the width where
    // both fit side by side), centred in wider views, so that neither chart strays from its bars.
    static constexpr int singleColumnWidth = 624;
    static constexpr int cardsColumnWidth = 320;
    static constexpr int twoColumnWidth = 964;
    // Views at least this wide (the content and room for a scroll bar) put the cards beside the charts.
    static constexpr int twoColumnViewWidth = twoColumnWidth + 16;

    StatisticsViewController();
    ~StatisticsViewController() override;

    std::shared_ptr<StatisticsPresenterProtocol> presenter;

    static platform::SizeClass sizeClass(double width);
    // The height of both charts in a view of that width.
    static double chartHeight(double width);

    // Parts of the screen, for tests.
    QWidget* containerView() const { return m_containerView; }
    InfoCardView* libraryInfoCardView() const { return m_libraryInfoCardView; }
    InfoCardView* wishlistInfoCardView() const { return m_wishlistInfoCardView; }
    InfoCardView* toReadInfoCardView() const { return m_toReadInfoCardView; }
    InfoCardView* readingInfoCardView() const { return m_readingInfoCardView; }
    InfoCardView* readInfoCardView() const { return m_readInfoCardView; }
    BasicBarChart* yearChartContainerView() const { return m_yearChartContainerView; }
    BasicBarChart* monthChartContainerView() const { return m_monthChartContainerView; }
    QLabel* yearsTitleLabel() const { return m_yearsTitleLabel; }
    QLabel* monthsTitleLabel() const { return m_monthsTitleLabel; }
    QLabel* monthsLabel() const { return m_monthsLabel; }
    QToolButton* monthsLeftArrowButton() const { return m_monthsLeftArrowButton; }
    QToolButton* monthsRightArrowButton() const { return m_monthsRightArrowButton; }
    // The current year when the screen was made; the right arrow stops there.
    int maxYear() const { return m_maxYear; }
    int selectedYear() const { return m_selectedYear; }

    // The arrows: the previous and the next year of the month chart.
    void leftMonthArrowDidTap();
    void rightMonthArrowDidTap();

    // StatisticsViewProtocol
    void showYearChart(const QList<ChartDataEntry>& entries) override;
    void showMonthChart(const QList<ChartDataEntry>& entries) override;
    void showCounts(qsizetype library, qsizetype wishlist, qsizetype toRead, qsizetype reading,
                    qsizetype read) override;
    void tearDown() override;

    // InfoCardViewDelegate
    void infoCardViewDidBeginPress(InfoCardView& card) override;
    void infoCardViewDidEndPress(InfoCardView& card) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupNavigationBar();
    void setupViews();
    void updateLayout();
    void updateYear();
    // The cards in two rows above the charts, or in a column beside them.
    void placeCards(bool twoColumns);
    // Puts the newest year at the chart's right edge (the bars against it when they do not fill the chart).
    void scrollYearChartToEnd(bool animated);
    InfoCardView* makeCard(QWidget* parent, const char* name);
    BasicBarChart* makeChart(QWidget* parent, CardView*& card, const char* name);

    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_containerView = nullptr;
    QBoxLayout* m_columnsLayout = nullptr;
    QWidget* m_cardsPanel = nullptr;
    QGridLayout* m_cardsLayout = nullptr;
    bool m_twoColumns = false;
    InfoCardView* m_libraryInfoCardView = nullptr;
    InfoCardView* m_wishlistInfoCardView = nullptr;
    InfoCardView* m_toReadInfoCardView = nullptr;
    InfoCardView* m_readingInfoCardView = nullptr;
    InfoCardView* m_readInfoCardView = nullptr;
    CardView* m_yearChartCard = nullptr;
    BasicBarChart* m_yearChartContainerView = nullptr;
    CardView* m_monthChartCard = nullptr;
    BasicBarChart* m_monthChartContainerView = nullptr;
    QLabel* m_yearsTitleLabel = nullptr;
    QLabel* m_monthsTitleLabel = nullptr;
    QLabel* m_monthsLabel = nullptr;
    QToolButton* m_monthsLeftArrowButton = nullptr;
    QToolButton* m_monthsRightArrowButton = nullptr;
    int m_maxYear = 0;
    int m_selectedYear = 0;
};

} // namespace shelvara
