/*
 * Shows a series' books in a horizontal strip inside a card that is hidden while there are none.
 * setBooks() decides when the strip is filled, and fill() hands it a complete new snapshot. A tap
 * on a cover travels from the strip through the forwarder to the panel's bookSelected() signal.
 */
#include "app/details/DetailsSeriesStripPanel.h"

#include "app/details/BooksHorizontalListView.h"
#include "app/details/BooksHorizontalListViewDelegate.h"
#include "app/shell/controls/Animations.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace shelvara {

namespace {

// The strip holds its delegate weakly; this one lives as long as the panel and passes taps on.
class SelectionForwarder : public BooksHorizontalListViewDelegate {
public:
    // The QPointer turns null with the panel, so a late tap emits nothing.
    explicit SelectionForwarder(DetailsSeriesStripPanel* panel) : m_panel(panel) {}
    void didSelectBook(const Book& book) override {
        if (m_panel)
            emit m_panel->bookSelected(book);
    }

private:
    QPointer<DetailsSeriesStripPanel> m_panel;
};

} // namespace

DetailsSeriesStripPanel::DetailsSeriesStripPanel(QWidget* parent)
    : DetailsSectionPanel(QString(), parent),
      m_selectionForwarder(std::make_shared<SelectionForwarder>(this)) {
    // The covers run from edge to edge; only the title keeps the card's inset.
    content()->setContentsMargins(0, 14, 0, 16);
    QLabel* title = sectionTitle(text("OtherFromSeries"), this);
    title->setContentsMargins(16, 0, 16, 0);
    content()->addWidget(title);
    m_seriesBookListView = new BooksHorizontalListView(this);
    m_seriesBookListView->setFixedHeight(stripHeight);
    content()->addWidget(m_seriesBookListView);
    m_seriesBookListView->setDelegate(m_selectionForwarder);
    hide();
}

DetailsSeriesStripPanel::~DetailsSeriesStripPanel() = default;

void DetailsSeriesStripPanel::setBooks(const QList<Book>& books) {
    if (books.isEmpty()) {
        // The strip is emptied at once, without the delay, since its card is going away.
        fill({});
        hide();
        return;
    }
    show();
    if (!Animations::enabled()) {
        fill(books);
        return;
    }
    QPointer<DetailsSeriesStripPanel> panel(this);
    // The strip is the timer's context, so the call is dropped if the strip is destroyed first.
    // The books are captured by value because the caller's list may be gone after the 100
    // milliseconds.
    QTimer::singleShot(fillDelayMilliseconds, m_seriesBookListView, [panel, books] {
        if (panel)
            panel->fill(books);
    });
}

void DetailsSeriesStripPanel::fill(const QList<Book>& books) {
    BooksHorizontalListView::Snapshot snapshot;
    // The section is added even without books and before its items, which are placed into it by
    // name.
    snapshot.appendSections({BookSection::books});
    if (!books.isEmpty())
        snapshot.appendItems(std::vector<Book>(books.begin(), books.end()), BookSection::books);
    m_seriesBookListView->apply(snapshot);
}

} // namespace shelvara
