#include "QuotesFixture.h"

#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/PersistenceTestSupport.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace quotestest {

using persistencetest::await;

Book makeBook(const StoredBook& entry) {
    Book book(entry.id, nullptr);
    book.title = entry.title;
    book.state = entry.state;
    book.readStatus = ReadStatus::toRead;
    book.quoteList = entry.quotes;
    // The first space splits a name, so "J. R. R. Tolkien" becomes "J." and "R. R. Tolkien", and a
    // one-word name gets an empty second part. The book's id is part of the author's id, so the
    // same name in two books gives two ids.
    for (const QString& name : entry.authors)
        book.authorList.append(Author(entry.id + QLatin1Char('-') + name, name.section(QLatin1Char(' '), 0, 0),
                                      name.section(QLatin1Char(' '), 1)));
    return book;
}

QuoteLibrary::QuoteLibrary() {
    const QString folder = testsupport::makeTempDir();
    qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
    defaults = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
    AppRepositoryFactory::Environment environment;
    environment.userDefaults = defaults.get();
    // The callback keeps a pointer to this object, which must therefore stay in place while the
    // factory can still report.
    environment.feedbackNoticePresenter = [this](const QString& text, const QString&) { notices << text; };
    factory = std::make_shared<AppRepositoryFactory>(environment);
}

std::shared_ptr<HapticFeedbackService> QuoteLibrary::feedback() const {
    return std::dynamic_pointer_cast<HapticFeedbackService>(factory->feedbackService());
}

QList<FeedbackEvent::Kind> QuoteLibrary::feedbackKinds() const {
    QList<FeedbackEvent::Kind> kinds;
    for (const FeedbackEvent& event : feedback()->events())
        kinds.append(event.kind);
    return kinds;
}

void QuoteLibrary::addBooks(const std::vector<StoredBook>& books) const {
    auto repository = factory->localBookRepository();
    for (const StoredBook& entry : books) {
        auto result = await<bool>([&](auto done) { repository->insert(makeBook(entry), true, done); });
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().description().toStdString());
    }
    settle();
}

std::optional<Book> QuoteLibrary::stored(const QString& id) const {
    auto repository = factory->localBookRepository();
    auto result = await<QList<Book>>(
        [&](auto done) { repository->fetch(BookListRequest(BookListRequest::Books::withIds({id})), done); });
    // A failed fetch and an unknown id give the same nullopt.
    if (!result || result->isEmpty())
        return std::nullopt;
    return result->first();
}

QStringList QuoteLibrary::quotesOf(const QString& id) const {
    const std::optional<Book> book = stored(id);
    // The marker keeps a missing book apart from a stored book without quotes, which gives an
    // empty list.
    return book ? QStringList(book->quoteList) : QStringList{QStringLiteral("(no book)")};
}

void QuoteLibrary::settle() const {
    EXPECT_TRUE(testsupport::settle());
}

bool QuoteLibrary::waitForQuotes(const QString& id, const QStringList& quotes) const {
    // Each poll reads the store again. Settling follows even after a timeout, so that later steps
    // don't meet a save still under way.
    const bool reached = testsupport::waitUntil([&] { return quotesOf(id) == quotes; });
    settle();
    return reached;
}

QStringList FakeQuoteListView::shown() const {
    QStringList lines;
    if (reloads.empty())
        return lines;
    // Two quotes under Alpha give the single line "Alpha: first | second".
    for (const QuoteSectionViewModel& section : reloads.back()) {
        QStringList texts;
        for (const Quote& quote : section.items)
            texts << quote.text();
        lines << section.section.title + QStringLiteral(": ") + texts.join(QStringLiteral(" | "));
    }
    return lines;
}

QStringList FakeQuoteListView::titles() const {
    QStringList result;
    if (!reloads.empty())
        for (const QuoteSectionViewModel& section : reloads.back())
            result << section.section.title;
    return result;
}

std::optional<Quote> FakeQuoteListView::quote(const QString& text) const {
    if (!reloads.empty())
        for (const QuoteSectionViewModel& section : reloads.back())
            for (const Quote& quote : section.items)
                if (quote.text() == text)
                    return quote;
    return std::nullopt;
}

QStringList FakeSelectableListView::rowTitles() const {
    QStringList titles;
    if (!reloads.empty())
        for (const auto& section : reloads.back())
            for (const SelectableItem& item : section.items)
                titles << item.title;
    return titles;
}

std::optional<SelectableItem> FakeSelectableListView::row(const QString& id) const {
    if (!reloads.empty())
        for (const auto& section : reloads.back())
            for (const SelectableItem& item : section.items)
                if (item.id == id)
                    return item;
    return std::nullopt;
}

} // namespace quotestest
