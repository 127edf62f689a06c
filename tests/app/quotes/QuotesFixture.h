#pragma once
// Shared ground of the quote tests: a real library in a fresh group container reached through the
// application's repository factory (books written with their quote texts), and stand-ins for the screens
// and the flows that record what the presenters ask of them.

#include "app/quotes/InsertBubbleViewProtocol.h"
#include "app/quotes/QuoteListViewProtocol.h"
#include "app/quotes/QuoteListing.h"
#include "app/quotes/Quoting.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/core/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace quotestest {

using namespace shelvara;

// One stored book as the tests describe it.
struct StoredBook {
    QString id;
    std::optional<QString> title;
    QStringList quotes;
    // "Name Surname" each.
    QStringList authors = {};
    BookState state = BookState::library;
};

Book makeBook(const StoredBook& entry);

class QuoteLibrary {
public:
    QuoteLibrary();

    std::unique_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<AppRepositoryFactory> factory;
    QStringList notices;

    std::shared_ptr<HapticFeedbackService> feedback() const;
    QList<FeedbackEvent::Kind> feedbackKinds() const;

    void addBooks(const std::vector<StoredBook>& books) const;
    std::optional<Book> stored(const QString& id) const;
    // The stored quote texts of the book, in order.
    QStringList quotesOf(const QString& id) const;
    // Waits for the store's queue and then the main queue to run dry (a save's change notice included).
    void settle() const;
    // Waits until the book's stored quotes are these.
    bool waitForQuotes(const QString& id, const QStringList& quotes) const;
};

// A book repository whose every operation fails (a store that cannot be read).
class FailingBookRepository : public LocalBookRepository {
public:
    static platform::Error error() { return platform::Error::generic(QStringLiteral("the store is gone")); }
    void fetch(BookListRequest, Completion<QList<Book>> completion) override {
        completion(platform::fail(error()));
    }
    void fetchLite(BookListRequest, Completion<QList<BookLite>> completion) override {
        completion(platform::fail(error()));
    }
    void add(BookState, const Book&, Completion<bool> completion) override { completion(platform::fail(error())); }
    void insert(const Book&, bool, Completion<bool> completion) override { completion(platform::fail(error())); }
    void insert(const QList<Book>&, Completion<ImportResponse> completion) override {
        completion(platform::fail(error()));
    }
    void update(const Book&, Completion<bool> completion) override { completion(platform::fail(error())); }
    void update(const QList<Book>&, Completion<bool> completion) override { completion(platform::fail(error())); }
    void remove(const Book&, Completion<bool> completion) override { completion(platform::fail(error())); }
    void removeAll(Completion<bool> completion) override { completion(platform::fail(error())); }
    void set(const Book&, ReadStatus, Completion<Book> completion) override { completion(platform::fail(error())); }
    void set(const Book&, std::optional<Progress>, std::optional<Progress>, ReadStatus,
             Completion<std::pair<Book, std::optional<Progress>>> completion) override {
        completion(platform::fail(error()));
    }
};

// The quote list screen stand-in.
class FakeQuoteListView : public QuoteListViewProtocol {
public:
    bool visible = true;
    std::vector<QList<QuoteSectionViewModel>> reloads;
    std::optional<QImage> placeholderImage;
    std::optional<QString> placeholderMessage;

    // The section titles and the quote texts of the last reload ("title: text | text").
    QStringList shown() const;
    QStringList titles() const;
    // The quote of the last reload with this text.
    std::optional<Quote> quote(const QString& text) const;

    bool isVisible() const override { return visible; }
    void tearDown() override {}
    void reloadQuotes(const QList<QuoteSectionViewModel>& sections) override { reloads.push_back(sections); }
    void setPlaceholder(const std::optional<QImage>& image, const std::optional<QString>& message) override {
        placeholderImage = image;
        placeholderMessage = message;
    }
};

// The Quotes tab flow stand-in.
class FakeQuoteListing : public QuoteListing {
public:
    int calls = 0;
    std::optional<Quote> quote;
    std::weak_ptr<QuoteCoordinatorDelegate> delegate;

    void showQuote(const std::optional<Quote>& shown,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& target) override {
        ++calls;
        quote = shown;
        delegate = target;
    }
};

// The editor flow stand-in.
class FakeQuoting : public Quoting {
public:
    QStringList calls;
    std::optional<Quote> shared;
    std::weak_ptr<ImageRecognizingCoordinatorDelegate> recognitionDelegate;
    std::weak_ptr<InsertQuoteBookListSelectPresenterDelegate> bookDelegate;

    void showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) override {
        calls << QStringLiteral("recognize");
        recognitionDelegate = delegate;
    }
    void showBookSelection(const std::shared_ptr<InsertQuoteBookListSelectPresenterDelegate>& delegate) override {
        calls << QStringLiteral("books");
        bookDelegate = delegate;
    }
    void showShare(const Quote& quote) override {
        calls << QStringLiteral("share");
        shared = quote;
    }
    void dismissBookSelection() override { calls << QStringLiteral("dismissBooks"); }
    void didFinish() override { calls << QStringLiteral("finish"); }
};

// The quote editor screen stand-in.
class FakeInsertBubbleView : public InsertBubbleViewProtocol {
public:
    std::optional<QString> text;
    int focusRequests = 0;
    std::optional<QColor> bubbleColor;
    std::optional<std::optional<Book>> book;
    std::optional<QString> title;
    // "Save" or "Close", and whether it is enabled.
    QString saveButton;
    bool saveEnabled = false;

    void setText(const std::optional<QString>& value) override {
        text = value;
        if (value && value->isEmpty())
            ++focusRequests;
    }
    void setBubbleColor(const std::optional<QColor>& color) override { bubbleColor = color; }
    void showBook(const std::optional<Book>& value) override { book = value; }
    void updateSaveButton(bool isChanged, bool isEnabled) override {
        saveButton = isChanged ? QStringLiteral("Save") : QStringLiteral("Close");
        saveEnabled = isEnabled;
    }
    void showLeftTitle(const QString& value) override { title = value; }
    void tearDown() override {}
};

// The pick-list screen stand-in.
class FakeSelectableListView : public SelectableListViewProtocol {
public:
    std::optional<QString> title;
    std::optional<bool> searchable;
    std::optional<bool> multiple;
    std::vector<std::vector<SelectableItemSectionViewModel>> reloads;

    QStringList rowTitles() const;
    std::optional<SelectableItem> row(const QString& id) const;

    void tearDown() override {}
    void setIsSearchable(bool value) override { searchable = value; }
    void setMultipleSelection(bool value) override { multiple = value; }
    void reload(const std::vector<SelectableItemSectionViewModel>& sections, bool) override {
        reloads.push_back(sections);
    }
    void setTitle(const QString& value) override { title = value; }
    void setSelectButtonHidden(bool) override {}
};

} // namespace quotestest
