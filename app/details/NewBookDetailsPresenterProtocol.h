#pragma once
// What the details screen asks of its presenter: the keyboard commands it offers, its life cycle, and every
// tap, edit and keyboard command of the reader. All calls come on the main thread.

#include "app/shell/flow/KeyAction.h"
#include "kit/model/Book.h"
#include "kit/model/Quote.h"
#include "kit/model/ReadStatus.h"

#include <QDateTime>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class NewBookDetailsViewProtocol;

class NewBookDetailsPresenterProtocol {
public:
    virtual ~NewBookDetailsPresenterProtocol() = default;

    virtual std::vector<KeyAction> keyActions() const = 0;
    // The screen passes itself once its view loaded; the presenter keeps it weakly.
    virtual void attach(const std::shared_ptr<NewBookDetailsViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    // The left bar button and the save, dismiss and delete commands: save, close or ask to delete.
    virtual void dismissAction() = 0;
    virtual void toggleLibrary() = 0;
    virtual void toggleWishlist() = 0;
    virtual void readStatusDidChange(ReadStatus status) = 0;
    virtual void currentPageDidChange(qint64 page) = 0;
    virtual void startDateDidChange(const std::optional<QDateTime>& date) = 0;
    virtual void finishDateDidChange(const std::optional<QDateTime>& date) = 0;
    // The page count typed into the screen's prompt.
    virtual void setPageCount(qint64 pageCount) = 0;
    virtual void personalCommentDidChange(const std::optional<QString>& comment) = 0;
    virtual void edit() = 0;
    virtual void showTags() = 0;
    virtual void showSeries() = 0;
    virtual void showSeriesBook(const Book& book) = 0;
    virtual void addQuote() = 0;
    virtual void editQuote(const Quote& quote) = 0;
    virtual void toggleLoan() = 0;
    virtual void openAmazon() = 0;
    virtual void openGoogleBooks() = 0;
    virtual void openGoodreads() = 0;
    virtual void share() = 0;
};

} // namespace shelvara
