#pragma once
// The card of the other books of the book's series: its title over a strip of their covers, 150 points
// high. Without books the card is hidden and the strip empty. A tap on a cover comes out as bookSelected().

#include "app/details/DetailsSectionPanel.h"
#include "kit/model/Book.h"

#include <QList>
#include <memory>

namespace shelvara {

class BooksHorizontalListView;
class BooksHorizontalListViewDelegate;

class DetailsSeriesStripPanel : public DetailsSectionPanel {
    Q_OBJECT
public:
    static constexpr int stripHeight = 150;
    // The strip fills this long after its card appeared, so the two changes do not run at once.
    static constexpr int fillDelayMilliseconds = 100;

    explicit DetailsSeriesStripPanel(QWidget* parent = nullptr);
    ~DetailsSeriesStripPanel() override;

    BooksHorizontalListView* seriesBookListView() const { return m_seriesBookListView; }

    // The books to show, in order; none empties the strip and hides the card.
    void setBooks(const QList<Book>& books);

signals:
    void bookSelected(const Book& book);

private:
    void fill(const QList<Book>& books);

    BooksHorizontalListView* m_seriesBookListView;
    std::shared_ptr<BooksHorizontalListViewDelegate> m_selectionForwarder;
};

} // namespace shelvara
