/*
 * Shows one book's cover across the whole widget. configure() stores the book and asks it for an
 * image; the answer is moved to the main queue and handed to coverDidLoad(), which compares ids
 * before drawing it. reset() returns the cell to its empty state.
 */
#include "app/details/BookCoverCollectionViewCell.h"

#include "app/shell/controls/LoadingImageView.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QMouseEvent>
#include <QPointer>

namespace shelvara {

BookCoverCollectionViewCell::BookCoverCollectionViewCell(QWidget* parent)
    : QWidget(parent), m_loadingImageView(new LoadingImageView(this)) {
    setCursor(Qt::PointingHandCursor);
}

void BookCoverCollectionViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_loadingImageView->setGeometry(rect());
}

void BookCoverCollectionViewCell::configure(const Book& book) {
    m_book = book;
    m_loadingImageView->setImage(std::nullopt);
    // The answer may come after the cell is deleted; the guarded pointer is then null and the
    // answer is dropped.
    QPointer<BookCoverCollectionViewCell> cell(this);
    // The image is requested at the cell's present size, so the cell must be sized before
    // configure().
    const QSizeF size = this->size();
    book.getThumbnailImageOrPlaceholder(size, QRectF(QPointF(0, 0), size), [cell](Book::ImageResult result) {
        if (!result)
            return; // the loading look stays
        platform::DispatchQueue::main().async([cell, result = std::move(result)] {
            if (cell)
                cell->coverDidLoad(result->first, result->second);
        });
    });
}

void BookCoverCollectionViewCell::coverDidLoad(const Book& book, const QImage& image) {
    if (!m_book || m_book->id != book.id)
        return;
    m_loadingImageView->setImage(image);
}

void BookCoverCollectionViewCell::reset() {
    // Cancelling goes through the stored book, so it has to happen before m_book is cleared.
    if (m_book)
        m_book->cancelGetThumbnailImage();
    m_loadingImageView->setImage(std::nullopt);
    m_book.reset();
}

void BookCoverCollectionViewCell::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Dragging off the cover before letting go gives no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace shelvara
