#pragma once
// One cover of the strip of series books: nothing but the book's cover (its thumbnail, or the generated
// placeholder cover), with the loading look until it arrives. A cover that arrives for a book the cell no
// longer shows is dropped; a cell reused for another book cancels the earlier request.

#include "kit/model/Book.h"

#include <QWidget>
#include <optional>

namespace shelvara {

class LoadingImageView;

class BookCoverCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    explicit BookCoverCollectionViewCell(QWidget* parent = nullptr);

    LoadingImageView* loadingImageView() const { return m_loadingImageView; }
    const std::optional<Book>& book() const { return m_book; }

    virtual void configure(const Book& book);
    virtual void reset();
    // What a finished cover request delivers (public so that tests can deliver late answers).
    void coverDidLoad(const Book& book, const QImage& image);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LoadingImageView* m_loadingImageView;
    std::optional<Book> m_book;
};

} // namespace shelvara
