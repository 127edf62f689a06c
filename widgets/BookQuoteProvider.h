#pragma once
// The timeline provider of the quote widget: one quote, drawn at random on every lookup, of the configured
// book (or of the most recently updated book when none is configured), as one entry that asks for a new
// timeline an hour later.

#include "kit/model/BookSelectionIntent.h"
#include "kit/persistence/LocalBookRepository.h"
#include "widgets/QuoteViewModel.h"
#include "widgets/WidgetTimelineProvider.h"

#include <functional>
#include <memory>

namespace shelvara {

class BookQuoteProvider : public WidgetTimelineProvider {
public:
    // Picks one of the quotes (never called with an empty list); by default uniformly at random.
    using QuoteChooser = std::function<qsizetype(qsizetype count)>;

    BookQuoteProvider(std::shared_ptr<LocalBookRepository> localBookRepository,
                      QuoteViewModel mockQuote = standByQuote(), QuoteChooser chooser = randomChoice());

    // Now, the stand-by quote, relevance 0.3; reads nothing.
    WidgetEntry placeholder() const override;
    void getSnapshot(const BookSelectionIntent& configuration, EntryCompletion completion) override;
    // One entry; a new timeline is due one hour after now.
    void getTimeline(const BookSelectionIntent& configuration, TimelineCompletion completion) override;
    bool takeNoticeOfChange() override {
        return m_localBookRepository && m_localBookRepository->takeNoticeOfChange();
    }

    // The book's identifier and title with one of its quotes (none when it has none); the stand-by quote
    // when no book matches or the fetch fails. Exactly once.
    void fetchQuote(const BookSelectionIntent& configuration, std::function<void(QuoteViewModel)> completion);

    // Book "id" named "---", no quote.
    static QuoteViewModel standByQuote();
    static QuoteChooser randomChoice();
    static constexpr float relevanceScore = 0.3f;

private:
    static BookQuoteEntry entry(const QuoteViewModel& quote);

    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    QuoteViewModel m_mockQuote;
    QuoteChooser m_chooser;
};

} // namespace shelvara
