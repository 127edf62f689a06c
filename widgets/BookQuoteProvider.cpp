/*
 * Turns the configured book into widget entries. Snapshot and timeline both go through fetchQuote,
 * which passes the repository and the configuration to WidgetBookQuery and makes a view model of
 * the optional book it reports; entry() then adds the current time and the relevance. The
 * callbacks hold their own copies of the mock quote and the chooser, and entry() is static, so
 * they do not use the provider itself when the query reports back.
 */
#include "widgets/BookQuoteProvider.h"

#include "platform/core/Clock.h"
#include "widgets/WidgetBookQuery.h"

#include <QRandomGenerator>
#include <algorithm>

namespace shelvara {

BookQuoteProvider::BookQuoteProvider(std::shared_ptr<LocalBookRepository> localBookRepository,
                                     QuoteViewModel mockQuote, QuoteChooser chooser)
    : m_localBookRepository(std::move(localBookRepository)), m_mockQuote(std::move(mockQuote)),
      m_chooser(std::move(chooser)) {}

QuoteViewModel BookQuoteProvider::standByQuote() {
    return QuoteViewModel{QStringLiteral("id"), QStringLiteral("---"), std::nullopt};
}

BookQuoteProvider::QuoteChooser BookQuoteProvider::randomChoice() {
    // bounded(n) yields 0 to n - 1, so the count must be at least 1; with 3 quotes the result is
    // 0, 1 or 2.
    return [](qsizetype count) { return qsizetype(QRandomGenerator::system()->bounded(quint64(count))); };
}

BookQuoteEntry BookQuoteProvider::entry(const QuoteViewModel& quote) {
    return BookQuoteEntry{platform::Clock::now(), quote, TimelineEntryRelevance{relevanceScore, 0}};
}

WidgetEntry BookQuoteProvider::placeholder() const {
    return entry(m_mockQuote);
}

void BookQuoteProvider::getSnapshot(const BookSelectionIntent& configuration, EntryCompletion completion) {
    fetchQuote(configuration,
               [completion = std::move(completion)](QuoteViewModel quote) { completion(entry(quote)); });
}

void BookQuoteProvider::getTimeline(const BookSelectionIntent& configuration, TimelineCompletion completion) {
    fetchQuote(configuration, [completion = std::move(completion)](QuoteViewModel quote) {
        const BookQuoteEntry made = entry(quote);
        QDateTime reload = made.date.addSecs(60 * 60);
        // When adding the 3600 seconds gives no valid date, the entry's own date is used, so the
        // policy is not handed the invalid sum.
        if (!reload.isValid())
            reload = made.date;
        completion(WidgetTimeline{{made}, TimelineReloadPolicy::after(reload)});
    });
}

void BookQuoteProvider::fetchQuote(const BookSelectionIntent& configuration,
                                   std::function<void(QuoteViewModel)> completion) {
    WidgetBookQuery::fetch(m_localBookRepository, configuration,
                           [mock = m_mockQuote, chooser = m_chooser,
                            completion = std::move(completion)](std::optional<Book> book) {
                               // The return keeps the completion to a single call and the empty
                               // optional from being dereferenced below.
                               if (!book) {
                                   completion(mock);
                                   return;
                               }
                               std::optional<QString> quote;
                               // at() needs an index inside the list, and a chooser can come from
                               // the caller, so its answer is clamped: with 3 quotes, -1 becomes 0
                               // and 7 becomes 2. An empty list skips the chooser and leaves the
                               // quote unset.
                               if (const qsizetype count = book->quoteList.size(); count > 0)
                                   quote = book->quoteList.at(
                                       std::clamp<qsizetype>(chooser(count), 0, count - 1));
                               completion(QuoteViewModel::fromBook(*book, quote));
                           });
}

} // namespace shelvara
