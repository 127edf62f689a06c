/*
 * Lays out a row of cover cells in a horizontal scroll area and fills them lazily. apply() stores
 * the snapshot, adds cells if there are too few, sizes and resets them, and then
 * configureCellsInView() gives books to those near the visible part. Scrolling and resizing run
 * that last step again. Taps travel back by index through didSelectItem() to the weakly held
 * delegate.
 */
#include "app/details/BooksHorizontalListView.h"

#include "app/details/BookCoverCollectionViewCell.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace shelvara {

BooksHorizontalListView::BooksHorizontalListView(QWidget* parent)
    : QWidget(parent), m_scrollArea(new QScrollArea(this)), m_content(new QWidget),
      m_contentLayout(new QHBoxLayout(m_content)) {
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_contentLayout->setContentsMargins(sectionInset, 0, sectionInset, 0);
    m_contentLayout->setSpacing(lineSpacing);
    // The content takes exactly the size its cells ask for, so a long row overflows and scrolls
    // instead of being squeezed.
    m_contentLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_scrollArea->setWidget(m_content);
    m_content->setAutoFillBackground(false); // the scroll area fills the widget it is given
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);
    connect(m_scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { configureCellsInView(); });
}

QSize BooksHorizontalListView::itemSize() const {
    const auto coverOfHeight = [](int height) {
        // At least 1 high, so a strip without height still gives a valid size.
        height = std::max(1, height);
        return QSize(height * 2 / 3, height);
    };
    // As tall as the strip while every cover fits in its width; else as tall as the room above the scroll
    // bar, which then shows, so that no cover runs under it.
    const QSize full = coverOfHeight(height());
    const int count = int(m_snapshot.numberOfItems());
    // Both insets, the covers and the gaps between them. In a strip of 320 by 150 a cover is 100
    // wide: two books need 32 + 200 + 16 = 248 and fit, three need 32 + 300 + 32 = 364 and bring
    // in the scroll bar.
    const int needed = 2 * sectionInset + count * full.width() + std::max(0, count - 1) * lineSpacing;
    if (needed <= width())
        return full;
    return coverOfHeight(height() - m_scrollArea->horizontalScrollBar()->sizeHint().height());
}

void BooksHorizontalListView::apply(const Snapshot& snapshot, bool) {
    m_snapshot = snapshot;
    const std::vector<Book> books = snapshot.itemIdentifiers();
    // Cells are added but not removed or reordered, so the index captured for the tap stays right
    // for the cell's lifetime.
    while (m_cells.size() < books.size()) {
        auto* cell = new BookCoverCollectionViewCell(m_content);
        const int index = int(m_cells.size());
        connect(cell, &BookCoverCollectionViewCell::tapped, this, [this, index] { didSelectItem(index); });
        m_contentLayout->addWidget(cell);
        m_cells.push_back(cell);
    }
    // Sizes come before configuring because a cell requests its cover at its current size. The
    // snapshot must already be stored, as itemSize() counts its books.
    layoutCells();
    for (size_t index = 0; index < m_cells.size(); ++index) {
        BookCoverCollectionViewCell* cell = m_cells[index];
        // Every cell is reset, even one that will show the same book again; cells beyond the last
        // book are hidden and take no room in the layout.
        cell->reset();
        cell->setVisible(index < books.size());
    }
    m_content->adjustSize();
    configureCellsInView();
}

void BooksHorizontalListView::configureCellsInView() {
    const std::vector<Book>& books = m_snapshot.itemIdentifiers(BookSection::books);
    const int step = itemSize().width() + lineSpacing;
    const int offset = m_scrollArea->horizontalScrollBar()->value();
    // At least one step wide, so a strip not laid out yet still reaches its first cells.
    const int viewWidth = std::max(width(), step);
    // With a width of 320, a step of 116 and an offset of 1000, first is 664 / 116 = 5 and last is
    // 1640 / 116 = 14.
    const int first = std::max(0, (offset - viewWidth - sectionInset) / step);
    const int last = std::min(int(books.size()) - 1, (offset + 2 * viewWidth) / step);
    for (int index = first; index <= last && index < int(m_cells.size()); ++index) {
        BookCoverCollectionViewCell* cell = m_cells[size_t(index)];
        const Book& book = books[size_t(index)];
        // A cell already showing an equal book is left alone, so scrolling does not restart its
        // request. The same id with changed contents is configured again.
        if (!cell->book() || cell->book()->id != book.id || !(*cell->book() == book))
            cell->configure(book);
    }
}

// One cell for each book of the snapshot, including those scrolled out of sight; the hidden
// surplus cells are left out.
std::vector<BookCoverCollectionViewCell*> BooksHorizontalListView::visibleCells() const {
    const size_t count = size_t(m_snapshot.numberOfItems());
    return std::vector<BookCoverCollectionViewCell*>(m_cells.begin(),
                                                     m_cells.begin() + std::min(count, m_cells.size()));
}

void BooksHorizontalListView::layoutCells() {
    const QSize size = itemSize();
    // itemSize() returns less than the full height when it has kept room for the scroll bar, so
    // the height tells whether to show it.
    m_scrollArea->setHorizontalScrollBarPolicy(size.height() < height() ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAlwaysOff);
    for (BookCoverCollectionViewCell* cell : m_cells)
        cell->setFixedSize(size);
}

void BooksHorizontalListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCells();
    m_content->adjustSize();
    configureCellsInView();
}

void BooksHorizontalListView::didSelectItem(int index) {
    // Works on a copy, so the book passed on stays valid even if the delegate applies a new
    // snapshot during the call.
    const std::vector<Book> books = m_snapshot.itemIdentifiers();
    if (index < 0 || index >= int(books.size()))
        return;
    if (auto delegate = m_delegate.lock())
        delegate->didSelectBook(books[size_t(index)]);
}

} // namespace shelvara
