#pragma once
// What the details presenter may ask of the details screen: every section filled from values the presenter
// formatted, the left bar button's mode, the share menu, and the reading-progress editor. Strings are shown
// as they come, as plain text; an absent or empty value hides its section.

#include "app/details/DetailsDismissButtonMode.h"
#include "app/details/EditProgressViewProtocol.h"
#include "app/details/ShareItems.h"
#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/Book.h"
#include "kit/model/BookState.h"
#include "kit/model/Quote.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace shelvara {

class NewBookDetailsViewProtocol : public MainViewProtocol {
public:
    // The cover view's size and bounds, to load the cover at the size it is shown.
    virtual QSizeF coverSize() const = 0;
    virtual QRectF coverBounds() const = 0;
    virtual EditProgressViewProtocol& editProgressContainerView() = 0;

    virtual void setImage(const std::optional<QImage>& image) = 0;
    // Stars are hidden at 0.
    virtual void setRating(double rating) = 0;
    virtual void setLanguage(const std::optional<QString>& language) = 0;
    virtual void setTitle(const std::optional<QString>& title) = 0;
    virtual void setAuthors(const std::optional<QString>& authors) = 0;
    virtual void setCategories(const std::optional<QString>& categories) = 0;
    virtual void setPublisher(const std::optional<QString>& publisher) = 0;
    virtual void setIsbn(const std::optional<QString>& isbn) = 0;
    // An HTML description is shown as its plain text.
    virtual void setDescription(const std::optional<QString>& description) = 0;
    virtual void setBookState(BookState state) = 0;
    virtual void setPersonalComment(const std::optional<QString>& comment) = 0;
    virtual void setTags(const QList<Tag>& tags) = 0;
    // The series chip and the other books of the series (none: chip and strip hidden).
    virtual void setSeries(const std::optional<Series>& series, const QList<Book>& books) = 0;
    virtual void setQuotes(const QList<Quote>& quotes) = 0;
    // Shows every quote from now on and applies the list again.
    virtual void expandQuotes() = 0;
    virtual void setAmazonButtonHidden(bool hidden) = 0;
    virtual void setGoogleBookButtonHidden(bool hidden) = 0;
    virtual void setGoodreadsButtonHidden(bool hidden) = 0;
    virtual void setLoan(const std::optional<QString>& loan) = 0;
    virtual void setPages(const std::optional<QString>& pages) = 0;
    virtual void setYear(const std::optional<QString>& year) = 0;
    virtual void setEditButtonVisible(bool visible) = 0;
    virtual void setDismissButton(DetailsDismissButtonMode mode) = 0;
    // The share of the book read, from 0 to 1: the ring and its percent label.
    virtual void setProgress(double fraction) = 0;
    virtual void presentShareSheet(const ShareItems& items) = 0;
};

} // namespace shelvara
