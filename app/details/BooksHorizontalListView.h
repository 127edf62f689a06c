#pragma once
// The strip of the other books of a series on the details screen: their covers side by side, scrolling
// horizontally, in the ratio 2:3 of the strip's height, 16 points apart and 16 points from either end. The
// owner fills it by applying snapshots (one section, the books in the order to show); a tap on a cover is
// told to the delegate. Cover cells are reused from one snapshot to the next, and a cell loads its cover
// only once it is scrolled near the visible part of the strip, so a long series costs no more than a short
// one.

#include "app/details/BooksHorizontalListViewDelegate.h"
#include "app/shell/books/BookSection.h"
#include "platform/ui/DiffableSnapshot.h"

#include <QWidget>
#include <memory>
#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace shelvara {

class BookCoverCollectionViewCell;

class BooksHorizontalListView : public QWidget {
    Q_OBJECT
public:
    using Snapshot = platform::DiffableSnapshot<BookSection, Book>;
    static constexpr int sectionInset = 16;
    static constexpr int lineSpacing = 16;

    explicit BooksHorizontalListView(QWidget* parent = nullptr);

    void setDelegate(std::weak_ptr<BooksHorizontalListViewDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    QScrollArea* collectionView() const { return m_scrollArea; }

    void apply(const Snapshot& snapshot, bool animatingDifferences = true);
    const Snapshot& snapshot() const { return m_snapshot; }
    // The cells showing the books, in order.
    std::vector<BookCoverCollectionViewCell*> visibleCells() const;
    // A cover's size: the strip's height, two thirds of it wide.
    QSize itemSize() const;

    // A tap on the cover at the index.
    void didSelectItem(int index);

    QSize sizeHint() const override { return QSize(320, 150); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCells();
    // Gives the cells within one strip width of the visible part their books (and so their covers).
    void configureCellsInView();

    QScrollArea* m_scrollArea;
    QWidget* m_content;
    QHBoxLayout* m_contentLayout;
    std::vector<BookCoverCollectionViewCell*> m_cells;
    Snapshot m_snapshot;
    std::weak_ptr<BooksHorizontalListViewDelegate> m_delegate;
};

} // namespace shelvara
