#pragma once
// Answers the request to change a book's details: finds the book by the object identifier of the
// request's book, writes every given detail into it, moves its read status when the request changes it,
// saves it, announces the save and answers with the saved book. Also resolves each parameter and lists the
// books, authors, categories, tags and series to choose from (merged with the legacy name lists of the books,
// in natural order).

#include "intents/IntentSaveAnnouncement.h"
#include "intents/RelatedRecordMatcher.h"
#include "kit/model/Book.h"
#include "kit/model/BookModifyDetailsIntentHandling.h"
#include "kit/persistence/LocalAuthorRepository.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalCategoryRepository.h"
#include "kit/persistence/LocalSeriesRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "kit/services/UserCalendar.h"

#include <QImage>
#include <memory>
#include <optional>

namespace shelvara {

class BookModifyDetailsIntentHandler : public BookModifyDetailsIntentHandling,
                                       public std::enable_shared_from_this<BookModifyDetailsIntentHandler> {
public:
    // Ratings are shown as up to five stars.
    static constexpr double maximumRating = 5;

    BookModifyDetailsIntentHandler(std::shared_ptr<LocalBookRepository> localBookRepository,
                                   std::shared_ptr<LocalAuthorRepository> localAuthorRepository,
                                   std::shared_ptr<LocalCategoryRepository> localCategoryRepository,
                                   std::shared_ptr<LocalSeriesRepository> localSeriesRepository,
                                   std::shared_ptr<LocalTagRepository> localTagRepository,
                                   UserCalendar calendar = UserCalendar(),
                                   IntentSaveAnnouncement::Announce didSave = IntentSaveAnnouncement::post);

    void resolveBook(const Intent& intent, Resolution<INBookResolutionResult> completion) override;
    void resolveTitle(const Intent& intent, Resolution<INStringResolutionResult> completion) override;
    void resolveBookDescription(const Intent& intent,
                                Resolution<INStringResolutionResult> completion) override;
    void resolveGoogleId(const Intent& intent, Resolution<INStringResolutionResult> completion) override;
    void resolveGoodreadsId(const Intent& intent, Resolution<INStringResolutionResult> completion) override;
    void resolveState(const Intent& intent, Resolution<INBookStateResolutionResult> completion) override;
    void resolveIsbn10(const Intent& intent, Resolution<INStringResolutionResult> completion) override;
    void resolveIsbn13(const Intent& intent, Resolution<INStringResolutionResult> completion) override;
    void resolveAuthors(const Intent& intent, ListResolution<INAuthorResolutionResult> completion) override;
    void resolveCategories(const Intent& intent,
                           ListResolution<INCategoryResolutionResult> completion) override;
    void resolvePublisher(const Intent& intent, Resolution<INStringResolutionResult> completion) override;
    void resolveReleaseDate(const Intent& intent,
                            Resolution<INDateComponentsResolutionResult> completion) override;
    void resolveStartReadingDate(const Intent& intent,
                                 Resolution<INDateComponentsResolutionResult> completion) override;
    void resolveEndReadingDate(const Intent& intent,
                               Resolution<INDateComponentsResolutionResult> completion) override;
    void resolveImage(const Intent& intent, Resolution<INFileResolutionResult> completion) override;
    // Absent: not required; negative: reason 1; above maximumRating: reason 2; else success.
    void resolveRating(const Intent& intent,
                       Resolution<BookModifyDetailsRatingResolutionResult> completion) override;
    // Absent: not required; negative: reason 1; else success.
    void resolvePages(const Intent& intent,
                      Resolution<BookModifyDetailsPagesResolutionResult> completion) override;
    void resolveReadStatus(const Intent& intent,
                           Resolution<INReadStatusResolutionResult> completion) override;
    void resolvePersonalComment(const Intent& intent,
                                Resolution<INStringResolutionResult> completion) override;
    void resolveTags(const Intent& intent, ListResolution<INTagResolutionResult> completion) override;
    void resolveSeries(const Intent& intent, Resolution<INSeriesResolutionResult> completion) override;
    void resolveQuotes(const Intent& intent, ListResolution<INStringResolutionResult> completion) override;

    void provideBookOptionsCollection(const Intent& intent, OptionsCollection<INBook> completion) override;
    // The stored authors, then those of the books' legacy name lists not yet among them.
    void provideAuthorsOptionsCollection(const Intent& intent,
                                         OptionsCollection<INAuthor> completion) override;
    // The stored categories, then those of the books' legacy name lists not yet among them.
    void provideCategoriesOptionsCollection(const Intent& intent,
                                            OptionsCollection<INCategory> completion) override;
    void provideTagsOptionsCollection(const Intent& intent, OptionsCollection<INTag> completion) override;
    void provideSeriesOptionsCollection(const Intent& intent,
                                        OptionsCollection<INSeries> completion) override;

    // Answers failure at once for a missing book, a rating or page count that resolves as unsupported, or an
    // image file that is no picture; then failure for a book that is not found or a failed read or save.
    // Once the lookup has answered, the rest runs only if the handler still exists. The edits are made to
    // the book as stored at the moment of the write, under the store's write lock: what another program
    // saved meanwhile in the fields the request leaves is kept. Only a request that moves the book to
    // another read status fills its missing reading dates (and, for read, completes its progress); one that
    // leaves the status as stored writes only what it names.
    void handle(const Intent& intent, Completion completion) override;

private:
    void findRelated(Book book, std::shared_ptr<const Intent> intent, std::optional<QImage> image,
                     Completion completion);
    void save(Book book, std::shared_ptr<const Intent> intent,
              std::shared_ptr<const RelatedRecordMatcher> matcher, std::optional<QImage> image,
              Completion completion);

    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<LocalAuthorRepository> m_localAuthorRepository;
    std::shared_ptr<LocalCategoryRepository> m_localCategoryRepository;
    std::shared_ptr<LocalSeriesRepository> m_localSeriesRepository;
    std::shared_ptr<LocalTagRepository> m_localTagRepository;
    UserCalendar m_calendar;
    IntentSaveAnnouncement::Announce m_didSave;
};

} // namespace shelvara
