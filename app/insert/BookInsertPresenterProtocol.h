#pragma once
// What the book form's screen tells its presenter: the view's life cycle, every field the reader edits
// (texts as typed, the placeholder's absence as no text), taps on the tag clouds, the quotes, the cover,
// the fill link, and Save and Cancel. The screen owns the presenter; the presenter holds the screen weakly.

#include "kit/model/Quote.h"
#include "kit/model/ReadStatus.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

namespace shelvara {

class BookDetailsViewProtocol;

class BookInsertPresenterProtocol {
public:
    virtual ~BookInsertPresenterProtocol() = default;

    // The screen passes itself once its view loaded; the presenter fills it from the book.
    virtual void attach(const std::shared_ptr<BookDetailsViewProtocol>& view) = 0;
    virtual void detachView() = 0;

    virtual void titleDidChange(const std::optional<QString>& text) = 0;
    virtual void publisherDidChange(const std::optional<QString>& text) = 0;
    virtual void isbnDidChange(const std::optional<QString>& text) = 0;
    virtual void descriptionDidChange(const std::optional<QString>& text) = 0;
    virtual void personalCommentDidChange(const std::optional<QString>& text) = 0;
    virtual void pagesDidChange(const std::optional<QString>& text) = 0;
    virtual void releaseDateDidChange(const std::optional<QDateTime>& date) = 0;
    virtual void readStatusDidChange(ReadStatus readStatus) = 0;
    virtual void startedDateDidChange(const std::optional<QDateTime>& date) = 0;
    virtual void finishedDateDidChange(const std::optional<QDateTime>& date) = 0;
    // 0 when the rating is reset.
    virtual void ratingDidChange(double rating) = 0;

    virtual void authorsDidTap() = 0;
    virtual void categoriesDidTap() = 0;
    virtual void tagsDidTap() = 0;
    virtual void seriesDidTap() = 0;
    virtual void languageDidTap() = 0;
    virtual void seriesRemoveDidTap() = 0;
    virtual void languageRemoveDidTap() = 0;
    virtual void addQuoteDidTap() = 0;
    virtual void quoteDidSelect(const Quote& quote) = 0;
    virtual void imageDidTap() = 0;
    virtual void imageDidDrop(const QImage& image) = 0;
    virtual void descriptionCameraDidTap() = 0;
    virtual void fillDidTap() = 0;
    virtual void cancelDidTap() = 0;
    virtual void saveDidTap() = 0;
};

} // namespace shelvara
