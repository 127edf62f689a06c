#pragma once
// The timeline provider of the reading-progress widget: the configured book (or, with none configured, the
// most recently updated book of the store) with its cover thumbnail and its newest reading record, as one
// entry that never asks for a successor; the widget changes when all timelines are reloaded.

#include "kit/model/BookSelectionIntent.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "widgets/BookViewModel.h"
#include "widgets/WidgetTimelineProvider.h"

#include <functional>
#include <memory>

namespace shelvara {

class BookProgressProvider : public WidgetTimelineProvider {
public:
    BookProgressProvider(std::shared_ptr<LocalBookRepository> localBookRepository,
                         std::shared_ptr<LocalProgressRepository> localProgressRepository,
                         BookViewModel mockBook = standByBook());

    // Now, the stand-by book, relevance 0; reads nothing.
    WidgetEntry placeholder() const override;
    void getSnapshot(const BookSelectionIntent& configuration, EntryCompletion completion) override;
    // One entry, reload policy never.
    void getTimeline(const BookSelectionIntent& configuration, TimelineCompletion completion) override;
    bool takeNoticeOfChange() override {
        return m_localBookRepository && m_localBookRepository->takeNoticeOfChange();
    }

    // The view model of the book the configuration names (by any of its five identifiers; the most
    // recently updated one among several matches), or of the most recently updated book when it names
    // none. The stand-by book when nothing matches, the fetch fails or the cover fails. Exactly once.
    void fetchBook(const BookSelectionIntent& configuration, std::function<void(BookViewModel)> completion);

    // Identifier "id", title "---", nothing else.
    static BookViewModel standByBook();
    // The cover thumbnail's size in points.
    static constexpr double thumbnailWidth = 45;
    static constexpr double thumbnailHeight = 60;

private:
    static BookProgressEntry entry(const BookViewModel& book);

    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<LocalProgressRepository> m_localProgressRepository;
    BookViewModel m_mockBook;
};

} // namespace shelvara
