/*
 * Lays out the statistics screen and passes input to its presenter. loadView() creates the
 * widgets, viewDidLoad() fills in their texts and then attaches the presenter, which answers
 * through showCounts(), showYearChart() and showMonthChart(). Each resize runs updateLayout(),
 * which sets the chart heights and lets placeCards() switch between stacked and side by side. The
 * arrows change m_selectedYear, which stays at or below m_maxYear, and the presenter redraws the
 * month chart for it. Card presses come in through the InfoCardViewDelegate methods.
 */
#include "app/statistics/StatisticsViewController.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/BarChartScrollView.h"
#include "app/shell/controls/BasicBarChart.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/statistics/CardView.h"
#include "app/statistics/InfoCardView.h"
#include "kit/model/Icons.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/ui/NavigationController.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(StatisticsViewController, AppStoryboard::statistic)

using platform::Localized;

namespace {

// Space between the cards and around the content, less the room each card keeps for its shadow.
constexpr int statisticsSpacing = 16 - CardView::shadowMargin;

// A colour with alpha 0, such as Qt::transparent, turns the filling off, so whatever lies behind
// the widget shows through.
void setBackground(QWidget* view, const QColor& color) {
    view->setAutoFillBackground(color.alpha() > 0);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
}

QLabel* titleLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // In line with the cards' edges, inside their shadow margins.
    label->setContentsMargins(CardView::shadowMargin, 0, 0, 0);
    return label;
}

QIcon arrowIcon(bool left) {
    const QColor tint = BookCellProtocol::tint();
    // One image serves both arrows: the left one is the right chevron flipped horizontally. It is
    // drawn at 48 pixels, twice the 24 the buttons show.
    QImage image = Icons::image(QStringLiteral("chevron.right"), QSize(48, 48), tint);
    if (left)
        image = image.mirrored(true, false);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// The screen opens on the current year, which is also the latest one the arrows reach. Members are
// initialised in the order of their declaration, so m_maxYear has to be declared before
// m_selectedYear, which copies it.
StatisticsViewController::StatisticsViewController()
    : m_maxYear(platform::Clock::today().year()), m_selectedYear(m_maxYear) {}

StatisticsViewController::~StatisticsViewController() = default;

// The limit itself already counts as regular.
platform::SizeClass StatisticsViewController::sizeClass(double width) {
    return width < compactWidthLimit ? platform::SizeClass::compact : platform::SizeClass::regular;
}

double StatisticsViewController::chartHeight(double width) {
    if (sizeClass(width) == platform::SizeClass::regular)
        return regularChartHeight;
    // Two thirds of the width left after the margins, up to the regular height: 300 left gives 200
    // if the cap allows it. A view narrower than its margins would come out negative, so that case
    // is held at 0.
    return std::min(regularChartHeight, std::max(0.0, width - compactMargins) * 2 / 3);
}

InfoCardView* StatisticsViewController::makeCard(QWidget* parent, const char* name) {
    auto* card = new InfoCardView(parent);
    card->setObjectName(QLatin1String(name));
    return card;
}

// Gives back two widgets: the chart as the result, for the data, and the surrounding card through
// the reference, because updateLayout() sets the height on the card.
BasicBarChart* StatisticsViewController::makeChart(QWidget* parent, CardView*& card, const char* name) {
    card = new CardView(parent);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0); // the card's own margins keep the chart off the shadow
    auto* chart = new BasicBarChart(card);
    chart->setObjectName(QLatin1String(name));
    layout->addWidget(chart);
    return chart;
}

QWidget* StatisticsViewController::loadView() {
    auto* view = new QWidget;
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollArea = new QScrollArea(view);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport. With the horizontal bar switched off, content
    // wider than that could not be reached by a scroll bar.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scrollArea);

    // The content, centred in the page and no wider than it needs.
    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addStretch(1);
    m_containerView = new QWidget(page);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    // At 1000 against 1 on each side, the container takes nearly all the width until it reaches
    // the maximum set in placeCards(); what is left then goes to the two stretches equally, which
    // centres it.
    pageLayout->addWidget(m_containerView, 1000);
    pageLayout->addStretch(1);
    // The direction is just a starting value; placeCards() turns it to LeftToRight when the view
    // is wide enough for cards and charts side by side.
    m_columnsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_containerView);
    m_columnsLayout->setContentsMargins(statisticsSpacing, statisticsSpacing, statisticsSpacing,
                                        statisticsSpacing);
    m_columnsLayout->setSpacing(2 * statisticsSpacing);

    m_cardsPanel = new QWidget(m_containerView);
    m_cardsLayout = new QGridLayout(m_cardsPanel);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(statisticsSpacing);
    m_libraryInfoCardView = makeCard(m_cardsPanel, "libraryInfoCardView");
    m_wishlistInfoCardView = makeCard(m_cardsPanel, "wishlistInfoCardView");
    m_toReadInfoCardView = makeCard(m_cardsPanel, "toReadInfoCardView");
    m_readingInfoCardView = makeCard(m_cardsPanel, "readingInfoCardView");
    m_readInfoCardView = makeCard(m_cardsPanel, "readInfoCardView");
    m_columnsLayout->addWidget(m_cardsPanel, 0, Qt::AlignTop);

    auto* charts = new QWidget(m_containerView);
    auto* layout = new QVBoxLayout(charts);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(statisticsSpacing);
    m_yearsTitleLabel = titleLabel(charts, "yearsTitleLabel");
    layout->addWidget(m_yearsTitleLabel);
    m_yearChartContainerView = makeChart(charts, m_yearChartCard, "yearChartContainerView");
    layout->addWidget(m_yearChartCard);
    layout->addSpacing(statisticsSpacing);
    auto* monthsHeader = new QHBoxLayout;
    monthsHeader->setSpacing(4);
    monthsHeader->setContentsMargins(0, 0, CardView::shadowMargin, 0);
    m_monthsTitleLabel = titleLabel(charts, "monthsTitleLabel");
    monthsHeader->addWidget(m_monthsTitleLabel, 1);
    m_monthsLeftArrowButton = new QToolButton(charts);
    m_monthsLeftArrowButton->setObjectName(QStringLiteral("monthsLeftArrowButton"));
    m_monthsRightArrowButton = new QToolButton(charts);
    m_monthsRightArrowButton->setObjectName(QStringLiteral("monthsRightArrowButton"));
    m_monthsLabel = new QLabel(charts);
    m_monthsLabel->setObjectName(QStringLiteral("monthsLabel"));
    m_monthsLabel->setAlignment(Qt::AlignCenter);
    // Both arrows get the same settings; what differs, the icon, the tool tip and whether the
    // arrow is hidden, is set in setupViews() and updateYear().
    for (QToolButton* button : {m_monthsLeftArrowButton, m_monthsRightArrowButton}) {
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        // A hidden arrow keeps its place, so that the year does not jump.
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
    monthsHeader->addWidget(m_monthsLeftArrowButton, 0, Qt::AlignVCenter);
    monthsHeader->addWidget(m_monthsLabel, 0, Qt::AlignVCenter);
    monthsHeader->addWidget(m_monthsRightArrowButton, 0, Qt::AlignVCenter);
    layout->addLayout(monthsHeader);
    m_monthChartContainerView = makeChart(charts, m_monthChartCard, "monthChartContainerView");
    layout->addWidget(m_monthChartCard);
    layout->addStretch(1);
    m_columnsLayout->addWidget(charts, 1);
    m_scrollArea->setWidget(page);

    connect(m_monthsLeftArrowButton, &QToolButton::clicked, this, [this] { leftMonthArrowDidTap(); });
    connect(m_monthsRightArrowButton, &QToolButton::clicked, this, [this] { rightMonthArrowDidTap(); });
    // The chart's scroll view changes size with the layout, not through a call made here, so its
    // resize events are watched in eventFilter().
    m_yearChartContainerView->scrollView()->installEventFilter(this);
    return view;
}

void StatisticsViewController::viewDidLoad() {
    setupNavigationBar();
    setupViews();
    // The presenter has to be set before the view loads, since this is the one place here that
    // attaches it. Without one the screen stays up with its titles but no figures.
    if (!presenter)
        return;
    // attach() calls the show methods before it returns, so it comes after setupViews(). The lock
    // gives null unless a shared pointer owns this screen, and then nothing is attached.
    if (auto self = std::dynamic_pointer_cast<StatisticsViewProtocol>(weak_from_this().lock()))
        presenter->attach(self, m_selectedYear);
}

void StatisticsViewController::viewWillAppear(bool) {
    sizeNavigationBarToFitLater(*this);
}

void StatisticsViewController::viewDidAppear(bool) {
    if (presenter)
        presenter->viewDidAppear();
}

void StatisticsViewController::viewDidResize(const QSize&, const QSize&) {
    updateLayout();
}

bool StatisticsViewController::eventFilter(QObject* watched, QEvent* event) {
    // The chart draws itself again for a new size; the newest year stays at its right edge.
    if (m_yearChartContainerView && watched == m_yearChartContainerView->scrollView() &&
        event->type() == QEvent::Resize)
        scrollYearChartToEnd(false);
    return platform::ViewController::eventFilter(watched, event);
}

void StatisticsViewController::setupNavigationBar() {
    setLeftTitle(navigationItem(), Localized::string(QStringLiteral("Statistics")));
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, BookCellProtocol::groupedBackground());
}

void StatisticsViewController::setupViews() {
    updateLayout();
    struct CardSetup {
        InfoCardView* card;
        const char* titleKey;
        bool large;
    };
    // The library and wishlist cards are the large ones, with a 24 title and a 34 figure; the
    // three status cards use 16 and 26.
    const CardSetup cards[] = {{m_libraryInfoCardView, "Library", true},
                               {m_wishlistInfoCardView, "Wishlist", true},
                               {m_toReadInfoCardView, "to-read", false},
                               {m_readingInfoCardView, "reading", false},
                               {m_readInfoCardView, "read", false}};
    const auto delegate = std::dynamic_pointer_cast<InfoCardViewDelegate>(weak_from_this().lock());
    for (const CardSetup& setup : cards) {
        setup.card->setTitle(Localized::string(QLatin1String(setup.titleKey)));
        setup.card->setTitleFont(ScaledFont::system(setup.large ? 24 : 16, QFont::DemiBold));
        setup.card->setMessageFont(ScaledFont::system(setup.large ? 34 : 26, QFont::Bold));
        setup.card->setTitleColor(BookCellProtocol::secondaryText());
        setup.card->setMessageColor(BookCellProtocol::primaryText());
        setup.card->setDelegate(delegate);
    }
    m_yearsTitleLabel->setText(Localized::string(QStringLiteral("ReadBooksYear")));
    m_yearsTitleLabel->setFont(ScaledFont::system(28, QFont::Bold));
    m_monthsTitleLabel->setText(Localized::string(QStringLiteral("ReadBooksMonth")));
    m_monthsTitleLabel->setFont(ScaledFont::system(28, QFont::Bold));
    m_monthsLabel->setFont(ScaledFont::system(20, QFont::DemiBold));
    m_monthsLeftArrowButton->setIcon(arrowIcon(true));
    m_monthsLeftArrowButton->setToolTip(Localized::string(QStringLiteral("PreviousYear")));
    m_monthsRightArrowButton->setIcon(arrowIcon(false));
    m_monthsRightArrowButton->setToolTip(Localized::string(QStringLiteral("NextYear")));
    // At first the selected year equals m_maxYear, so the screen opens with this arrow hidden.
    m_monthsRightArrowButton->setHidden(m_selectedYear == m_maxYear);
    m_monthsLabel->setText(QString::number(m_selectedYear));
}

void StatisticsViewController::updateLayout() {
    // A resize can be reported when there is no view yet, and the code below uses widgets that
    // loadView() creates.
    if (!isViewLoaded())
        return;
    const QColor grouped = BookCellProtocol::groupedBackground();
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, grouped);
    setBackground(view(), grouped);
    setBackground(m_scrollArea->viewport(), grouped);
    const double width = view()->width();
    setBackground(m_containerView,
                  sizeClass(width) == platform::SizeClass::regular ? grouped : QColor(Qt::transparent));
    const int height = int(std::lround(chartHeight(width)));
    // The height is meant for the chart itself, so the card gets its shadow margin on top, once
    // above and once below.
    for (CardView* card : {m_monthChartCard, m_yearChartCard})
        card->setFixedHeight(height + 2 * CardView::shadowMargin);
    placeCards(width >= twoColumnViewWidth);
}

void StatisticsViewController::placeCards(bool twoColumns) {
    // Resizes that keep the arrangement end here and leave the grid alone. The count is zero
    // before the first placement, so that one goes through even if m_twoColumns already holds the
    // wanted value.
    if (m_twoColumns == twoColumns && m_cardsLayout->count() > 0)
        return;
    m_twoColumns = twoColumns;
    InfoCardView* const cards[] = {m_libraryInfoCardView, m_wishlistInfoCardView, m_toReadInfoCardView,
                                   m_readingInfoCardView, m_readInfoCardView};
    // removeWidget() takes a card out of the grid but leaves it a child of the panel, so the same
    // cards can be added again in other cells.
    for (InfoCardView* card : cards)
        m_cardsLayout->removeWidget(card);
    // Six grid columns: the two list cards take three each, the three status cards two each; beside the
    // charts, every card takes a row of its own.
    for (int column = 0; column < 6; ++column)
        m_cardsLayout->setColumnStretch(column, twoColumns ? 0 : 1);
    // Here each card spans all six columns, in rows 0 to 4, which makes a plain vertical list.
    if (twoColumns) {
        for (int row = 0; row < 5; ++row)
            m_cardsLayout->addWidget(cards[row], row, 0, 1, 6);
    } else {
        m_cardsLayout->addWidget(m_libraryInfoCardView, 0, 0, 1, 3);
        m_cardsLayout->addWidget(m_wishlistInfoCardView, 0, 3, 1, 3);
        // Indexes 0, 1 and 2 start at columns 0, 2 and 4, so the status cards fill the second row
        // exactly.
        for (int index = 0; index < 3; ++index)
            m_cardsLayout->addWidget(cards[2 + index], 1, index * 2, 1, 2);
    }
    m_columnsLayout->setDirection(twoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // setFixedWidth() sets the minimum as well as the maximum. For the stacked form
    // QWIDGETSIZE_MAX lifts the upper limit, but the minimum has to go back to 0 afterwards, or
    // the panel would demand that enormous width.
    m_cardsPanel->setFixedWidth(twoColumns ? cardsColumnWidth : QWIDGETSIZE_MAX);
    if (!twoColumns)
        m_cardsPanel->setMinimumWidth(0);
    m_containerView->setMaximumWidth(twoColumns ? twoColumnWidth : singleColumnWidth);
}

// Years without finished books come back from the tally as zeros, so stepping past the earliest
// one shows a flat month chart.
void StatisticsViewController::leftMonthArrowDidTap() {
    --m_selectedYear;
    updateYear();
}

void StatisticsViewController::rightMonthArrowDidTap() {
    // Keeps the year from passing m_maxYear; updateYear() tests for equality, so a larger year
    // would bring the arrow back.
    if (m_selectedYear >= m_maxYear)
        return;
    ++m_selectedYear;
    updateYear();
}

// The arrow and the label change at once from m_selectedYear; the presenter then answers select()
// with a call to showMonthChart().
void StatisticsViewController::updateYear() {
    m_monthsRightArrowButton->setHidden(m_selectedYear == m_maxYear);
    m_monthsLabel->setText(QString::number(m_selectedYear));
    if (presenter)
        presenter->select(m_selectedYear);
}

// StatisticsViewProtocol
// ---------------------------------------------------------------------------------------

void StatisticsViewController::showYearChart(const QList<ChartDataEntry>& entries) {
    // The chart pointer is set in loadView(), so the view must exist before the entries are handed
    // over. The other two show methods begin this way for the same reason.
    loadViewIfNeeded();
    m_yearChartContainerView->updateDataEntries(entries, true);
    // Comes after the new entries, because the end position is worked out from the width of the
    // content.
    scrollYearChartToEnd(true);
}

void StatisticsViewController::showMonthChart(const QList<ChartDataEntry>& entries) {
    loadViewIfNeeded();
    m_monthChartContainerView->updateDataEntries(entries, true);
}

void StatisticsViewController::showCounts(qsizetype library, qsizetype wishlist, qsizetype toRead,
                                          qsizetype reading, qsizetype read) {
    loadViewIfNeeded();
    m_libraryInfoCardView->setMessage(library);
    m_wishlistInfoCardView->setMessage(wishlist);
    m_toReadInfoCardView->setMessage(toRead);
    m_readingInfoCardView->setMessage(reading);
    m_readInfoCardView->setMessage(read);
}

void StatisticsViewController::scrollYearChartToEnd(bool animated) {
    BarChartScrollView* scroll = m_yearChartContainerView->scrollView();
    const double content = scroll->contentSize().width();
    const double shown = scroll->width();
    // Bars narrower than the chart stand against its right edge; the inset keeps them there when the
    // user scrolls.
    scroll->setContentInset(QMargins(int(std::max(0.0, std::ceil(shown - content))), 0, 0, 0));
    scroll->setContentOffset(QPointF(content - shown, 0), animated);
}

// Detaching comes first, while the pointer is still there. If something else keeps the presenter
// alive for a moment, a late answer finds no view and draws nothing. After the reset the other
// methods see a null presenter and skip their calls.
void StatisticsViewController::tearDown() {
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

// InfoCardViewDelegate
// -----------------------------------------------------------------------------------------

void StatisticsViewController::infoCardViewDidBeginPress(InfoCardView& card) {
    const InfoCardView* cards[] = {m_libraryInfoCardView, m_wishlistInfoCardView, m_toReadInfoCardView,
                                   m_readingInfoCardView, m_readInfoCardView};
    // Cards are told apart by address, so a card that is not one of these five gives no feedback.
    if (presenter && std::find(std::begin(cards), std::end(cards), &card) != std::end(cards))
        presenter->didBeginCardPress();
}

// Maps the pressed card to its list; the presenter gives the closing feedback and asks the
// coordinator to open it. A card that matches none of the five is ignored.
void StatisticsViewController::infoCardViewDidEndPress(InfoCardView& card) {
    if (!presenter)
        return;
    if (&card == m_libraryInfoCardView)
        presenter->didSelectCard(BookListType::library());
    else if (&card == m_wishlistInfoCardView)
        presenter->didSelectCard(BookListType::wishlist());
    else if (&card == m_toReadInfoCardView)
        presenter->didSelectCard(BookListType::toRead());
    else if (&card == m_readingInfoCardView)
        presenter->didSelectCard(BookListType::reading());
    else if (&card == m_readInfoCardView)
        presenter->didSelectCard(BookListType::read());
}

} // namespace shelvara
