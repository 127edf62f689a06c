#pragma once
// What the book form's presenter tells its screen: each field's value (an absent or empty text shows the
// field's placeholder), the tag clouds, the read status with its dates, the rating, the quotes, whether
// Save is enabled and the fill link shown, and the cover; and where the cover sits, so that a picture can
// be sized to it.

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/Quote.h"
#include "kit/model/ReadStatus.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace shelvara {

class BookDetailsViewProtocol : public MainViewProtocol {
public:
    virtual void setTitle(const std::optional<QString>& title) = 0;
    virtual void authorTagViews(const QList<Author>& authors) = 0;
    virtual void categoryTagViews(const QList<Category>& categories) = 0;
    virtual void setPublisher(const std::optional<QString>& publisher) = 0;
    virtual void setIsbn(const std::optional<QString>& isbn) = 0;
    virtual void setPages(const std::optional<QString>& pages) = 0;
    // The date as text (placeholder when absent) and the date for the picker (kept when absent).
    virtual void setReleaseDate(const std::optional<QString>& text, const std::optional<QDateTime>& date) = 0;
    // Markup is shown as its plain text.
    virtual void setDescription(const std::optional<QString>& description) = 0;
    virtual void setPersonalComment(const std::optional<QString>& comment) = 0;
    virtual void setTags(const QList<Tag>& tags) = 0;
    virtual void setSeries(const std::optional<Series>& series) = 0;
    // The language's name in the reader's language.
    virtual void setLanguage(const std::optional<QString>& language) = 0;
    virtual void setFillButtonVisible(bool visible) = 0;
    // Puts the keyboard focus in the title field once the form is on screen (the form of a new book).
    virtual void focusTitle() = 0;
    virtual void setReadStatus(ReadStatus readStatus, const std::optional<QDateTime>& startedDate,
                               const std::optional<QDateTime>& finishedDate) = 0;
    virtual void setRating(double rating) = 0;
    virtual void setQuotes(const QList<Quote>& quotes) = 0;
    // Lists every quote, not only the first ones.
    virtual void expandQuotes() = 0;
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual void setCoverImage(const std::optional<QImage>& image) = 0;
    // The cover's place in its container and its own bounds, in points.
    virtual QRectF coverFrame() const = 0;
    virtual QRectF coverBounds() const = 0;
};

} // namespace shelvara
