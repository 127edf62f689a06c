/*
 * Keeps a title row, a table of quotes and a toggle button in step with one stored list. A new
 * list, a tap on the toggle and the panel becoming visible all lead to update(items), which stores
 * the list, cuts it to the collapsed length, hands a snapshot to the data source and then sets
 * button, margin and visibility. Row taps are looked up in the data source's snapshot, not in the
 * stored list, because the two can differ in length.
 */
#include "app/shell/controls/BubbleListView.h"

#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/SelfSizedTableView.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "kit/model/Preferences.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/core/Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace shelvara {

namespace {
constexpr int bottomMarginWithItems = 16;
constexpr int largeListLimit = 5000; // differences of longer lists are not animated
} // namespace

// Creates the child widgets and their layout first and calls setupView last, since that uses the
// table, the title and the show-more button.
BubbleListView::BubbleListView(QWidget* parent)
    : QWidget(parent),
      m_feedbackService(std::make_unique<HapticFeedbackService>(Preferences().hapticFeedbackEnabled())) {
    m_titleLabel = new QLabel(this);
    // Plain text keeps QLabel from reading a title that contains markup as rich text.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setAutoRaise(true);
    m_addButton->setIcon(Icons::icon(QStringLiteral("plus.circle.fill"), Colors::defaultTintColor()));
    m_addButton->setIconSize(QSize(24, 24));
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setToolTip(platform::Localized::string(QStringLiteral("Add")));
    m_showMoreButton = new QPushButton(this);
    m_showMoreButton->setObjectName(QStringLiteral("showMoreButton"));
    m_showMoreButton->setFlat(true);
    m_showMoreButton->setCursor(Qt::PointingHandCursor);
    m_tableView = new SelfSizedTableView(this);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 8, 8);
    // The stretch gives the title all spare width, which holds the add button at the trailing
    // edge.
    header->addWidget(m_titleLabel, 1);
    header->addWidget(m_addButton);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addLayout(header);
    m_layout->addWidget(m_tableView);
    m_layout->addWidget(m_showMoreButton, 0, Qt::AlignHCenter);
    m_layout->addSpacing(0);

    connect(m_addButton, &QToolButton::clicked, this, [this] { addDidTap(); });
    connect(m_showMoreButton, &QPushButton::clicked, this, [this] { showMoreDidTap(); });
    setupView();
}

BubbleListView::~BubbleListView() = default;

void BubbleListView::setupView() {
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setBackgroundColor(Qt::transparent);
    // The row height is only an estimate, because a bubble grows with its wrapped text.
    m_tableView->setCollectionLayout([](int, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection section;
        section.itemHeight = BubbleTableViewCell::estimatedRowHeight;
        section.estimatedHeight = true;
        return section;
    });
    // The cell gets the quote with each call and stores nothing about it, so one member can serve
    // every row.
    m_dataSource = std::make_unique<DataSource>(
        m_tableView, [this](const platform::IndexPath&, const Quote&) -> platform::CellRenderer<Quote>* {
            return &m_cell;
        });
    // The item index alone names the row, as the list has a single section.
    connect(m_tableView, &platform::CollectionView::didSelectItem, this,
            [this](const platform::IndexPath& path) { didSelectRow(path.item); });

    m_titleLabel->setFont(ScaledFont::system(19, QFont::DemiBold));
    m_showMoreButton->setFont(ScaledFont::preferred(ScaledFont::TextStyle::callout));
    QPalette palette = m_showMoreButton->palette();
    palette.setColor(QPalette::ButtonText, Colors::defaultTintColor());
    m_showMoreButton->setPalette(palette);
    // Without a list there is nothing to show or expand; update brings both widgets back when
    // needed.
    m_showMoreButton->hide();
    m_tableView->hide();
}

QString BubbleListView::text() const {
    return m_titleLabel->text();
}

void BubbleListView::setText(const QString& text) {
    m_titleLabel->setText(text);
}

QColor BubbleListView::textColor() const {
    return m_titleLabel->palette().color(QPalette::WindowText);
}

void BubbleListView::setTextColor(const QColor& color) {
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    m_titleLabel->setPalette(palette);
}

QFont BubbleListView::font() const {
    return m_titleLabel->font();
}

void BubbleListView::setFont(const QFont& font) {
    m_titleLabel->setFont(font);
}

void BubbleListView::update(const QList<Quote>& items) {
    // Stored before the visibility test, so that showEvent finds a list that came while the panel
    // was hidden. When the argument is the stored list itself, the assignment changes nothing.
    m_allItems = items;
    // Also false while a parent is hidden. Qt marks a widget visible before it sends the show
    // event, so the call from showEvent gets past this test.
    if (!isVisible())
        return;
    // The cut comes before equal quotes are merged: five different quotes give two bubbles when
    // collapsed, while A, A, B gives one.
    QList<Quote> shown = items;
    if (!m_isExpanded && shown.size() > maxItemsNotExpandedMode)
        shown = shown.first(maxItemsNotExpandedMode);
    DataSource::Snapshot snapshot;
    snapshot.appendSections({InsertSection::section1});
    // The snapshot keeps the first of equal quotes: two quotes repeat only when identifier, text and book
    // are all equal.
    snapshot.appendItems(std::vector<Quote>(shown.begin(), shown.end()), InsertSection::section1);
    // The length of the full list decides, even when collapsed: 4999 quotes are animated, 5000 are
    // not.
    m_dataSource->apply(std::move(snapshot), items.size() < largeListLimit);
    refreshShowMoreButton();

    const bool any = m_dataSource->snapshot().numberOfItems() > 0;
    m_tableViewBottomMargin = any ? bottomMarginWithItems : 0;
    m_tableView->setVisible(any);
    m_layout->setContentsMargins(0, 0, 0, m_tableViewBottomMargin);
    // The table's height may have changed, and with it the panel's, so both ask their surrounding
    // layouts to measure again.
    m_tableView->updateGeometry();
    updateGeometry();
}

// Reads the snapshot, so while the panel is hidden this is still what was last applied, not the
// list last given.
QList<Quote> BubbleListView::shownItems() const {
    const auto& items = m_dataSource->snapshot().itemIdentifiers(InsertSection::section1);
    return QList<Quote>(items.begin(), items.end());
}

// Goes by the full list, not by the bubbles shown, so the button stays after expanding and can
// collapse the list again. Three quotes show it, two hide it.
void BubbleListView::refreshShowMoreButton() {
    if (m_allItems && m_allItems->size() > maxItemsNotExpandedMode) {
        m_showMoreButton->setText(platform::Localized::string(m_isExpanded ? QStringLiteral("ShowLess")
                                                                           : QStringLiteral("ShowMore")));
        m_showMoreButton->show();
    } else {
        m_showMoreButton->hide();
        m_showMoreButton->setText(QString());
    }
}

void BubbleListView::addDidTap() {
    // Locking keeps the delegate alive during the call; if it is gone, the tap has no effect.
    if (auto delegate = m_delegate.lock())
        delegate->addDidTap(*this);
}

void BubbleListView::showMoreDidTap() {
    m_feedbackService->feedbackOnTap();
    // Flipped before update, which reads the flag to decide on the cut. Without a list the new
    // state simply waits for the next update.
    m_isExpanded = !m_isExpanded;
    if (m_allItems)
        update(*m_allItems);
}

void BubbleListView::didSelectRow(int row) {
    const auto& items = m_dataSource->snapshot().itemIdentifiers(InsertSection::section1);
    if (row < 0 || row >= int(items.size()))
        return;
    // A copy, so the quote stays valid if the delegate gives the panel a new list during the call.
    const Quote quote = items[size_t(row)];
    if (auto delegate = m_delegate.lock())
        delegate->bubbleDidSelect(*this, quote);
}

void BubbleListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius is a dynamic property set from outside; while it is unset it reads as 0 and the
    // corners are square.
    const double radius = property("cornerRadius").toDouble();
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(background, palette().color(QPalette::Base));
}

void BubbleListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_allItems)
        update(*m_allItems);
}

} // namespace shelvara
