// The resolutions of a modify-details request's parameters and its choice lists.

#include "intents/BookModifyDetailsIntentHandler.h"

#include "intents/IntentBookChoices.h"
#include "kit/model/NaturalOrder.h"
#include "kit/services/INBookConversion.h"

#include <cmath>

namespace shelvara {

namespace {

// A text that is present and not empty resolves as success; anything else needs no value.
INStringResolutionResult nonEmptyText(const std::optional<QString>& text) {
    // Presence is tested before emptiness, so the optional is read only when it holds a value. A
    // title of "" ends the same way as no title at all, while " " counts as text because nothing
    // is trimmed.
    if (text && !text->isEmpty())
        return INStringResolutionResult::success(*text);
    return INStringResolutionResult::notRequired();
}

// Presence alone decides the result: the components are passed on as they came, and no calendar is
// consulted here.
INDateComponentsResolutionResult presentDate(const std::optional<DateComponents>& date) {
    if (date)
        return INDateComponentsResolutionResult::success(*date);
    return INDateComponentsResolutionResult::notRequired();
}

// One success per element of a present, non-empty list; else one result that needs no value.
template <class Result, class Value> QList<Result> eachElement(const std::optional<QList<Value>>& list) {
    // An empty list is answered like a missing one, with a list holding a single notRequired
    // result, so the caller gets at least one result in either case. A request with three tags
    // skips this branch and gets three successes, in the order of the request.
    if (!list || list->isEmpty())
        return {Result::notRequired()};
    QList<Result> results;
    results.reserve(list->size());
    for (const Value& value : *list)
        results.append(Result::success(value));
    return results;
}

// Converts the values one by one and keeps their order, so a caller that wants a sorted choice
// list must sort before calling. T appears in no argument and has to be named at the call, as in
// collection<INTag>(...); the converter and element types are deduced.
template <class T, class Convert, class Value>
INObjectCollection<T> collection(const QList<Value>& values, Convert convert) {
    QList<T> items;
    items.reserve(values.size());
    for (const Value& value : values)
        items.append(convert(value));
    return INObjectCollection<T>(std::move(items));
}

// Compares the two parts separately and leaves identifiers out, so a stored author and one taken
// from a book match even when their identifiers differ. "Ann" with "Lee Smith" is not the same
// author as "Ann Lee" with "Smith", though both read alike when joined.
bool sameAuthor(const Author& a, const Author& b) {
    return a.name() == b.name() && a.surname() == b.surname();
}

} // namespace

// The book is the one parameter here that cannot simply be left out: without it the answer asks
// for confirmation, with nullopt because there is no book to propose. A book that is present
// succeeds without being looked up in the store.
void BookModifyDetailsIntentHandler::resolveBook(const Intent& intent,
                                                 Resolution<INBookResolutionResult> completion) {
    if (intent.book)
        completion(INBookResolutionResult::success(*intent.book));
    else
        completion(INBookResolutionResult::confirmationRequired(std::nullopt));
}

// An empty title is treated as not given, so it cannot be used to ask for a blank title, unlike an
// empty personal comment.
void BookModifyDetailsIntentHandler::resolveTitle(const Intent& intent,
                                                  Resolution<INStringResolutionResult> completion) {
    completion(nonEmptyText(intent.title));
}

void BookModifyDetailsIntentHandler::resolveBookDescription(const Intent& intent,
                                                            Resolution<INStringResolutionResult> completion) {
    completion(nonEmptyText(intent.bookDescription));
}

// The four identifier parameters (this one, the Goodreads id and both ISBNs) share one rule: text
// that is not empty succeeds unchanged, and its form is not examined at this step.
void BookModifyDetailsIntentHandler::resolveGoogleId(const Intent& intent,
                                                     Resolution<INStringResolutionResult> completion) {
    completion(nonEmptyText(intent.googleId));
}

void BookModifyDetailsIntentHandler::resolveGoodreadsId(const Intent& intent,
                                                        Resolution<INStringResolutionResult> completion) {
    completion(nonEmptyText(intent.goodreadsId));
}

void BookModifyDetailsIntentHandler::resolveIsbn10(const Intent& intent,
                                                   Resolution<INStringResolutionResult> completion) {
    completion(nonEmptyText(intent.isbn10));
}

void BookModifyDetailsIntentHandler::resolveIsbn13(const Intent& intent,
                                                   Resolution<INStringResolutionResult> completion) {
    completion(nonEmptyText(intent.isbn13));
}

void BookModifyDetailsIntentHandler::resolvePublisher(const Intent& intent,
                                                      Resolution<INStringResolutionResult> completion) {
    completion(nonEmptyText(intent.publisher));
}

// Tests presence only and bypasses nonEmptyText, which would turn "" into notRequired and so lose
// the difference between clearing the comment and leaving it alone.
void BookModifyDetailsIntentHandler::resolvePersonalComment(const Intent& intent,
                                                            Resolution<INStringResolutionResult> completion) {
    // An empty comment is a value: it clears the comment.
    if (intent.personalComment)
        completion(INStringResolutionResult::success(*intent.personalComment));
    else
        completion(INStringResolutionResult::notRequired());
}

// The state is a plain enum rather than an optional, so the value unknown plays the part of "not
// set" and must not be reported as a success.
void BookModifyDetailsIntentHandler::resolveState(const Intent& intent,
                                                  Resolution<INBookStateResolutionResult> completion) {
    if (intent.state == INBookState::unknown)
        completion(INBookStateResolutionResult::notRequired());
    else
        completion(INBookStateResolutionResult::success(intent.state));
}

// Follows the same convention as the state: unknown means that the request leaves the read status
// out.
void BookModifyDetailsIntentHandler::resolveReadStatus(const Intent& intent,
                                                       Resolution<INReadStatusResolutionResult> completion) {
    if (intent.readStatus == INReadStatus::unknown)
        completion(INReadStatusResolutionResult::notRequired());
    else
        completion(INReadStatusResolutionResult::success(intent.readStatus));
}

void BookModifyDetailsIntentHandler::resolveReleaseDate(
    const Intent& intent, Resolution<INDateComponentsResolutionResult> completion) {
    completion(presentDate(intent.releaseDate));
}

// Each of the three dates is resolved on its own; this method does not look at the end date, nor
// does the next one look at the start date.
void BookModifyDetailsIntentHandler::resolveStartReadingDate(
    const Intent& intent, Resolution<INDateComponentsResolutionResult> completion) {
    completion(presentDate(intent.startReadingDate));
}

void BookModifyDetailsIntentHandler::resolveEndReadingDate(
    const Intent& intent, Resolution<INDateComponentsResolutionResult> completion) {
    completion(presentDate(intent.endReadingDate));
}

// Only the result type is named in the call; the element type is deduced from the optional list.
// The authors are passed on as given, and matching them to stored ones is no part of this step.
void BookModifyDetailsIntentHandler::resolveAuthors(const Intent& intent,
                                                    ListResolution<INAuthorResolutionResult> completion) {
    completion(eachElement<INAuthorResolutionResult>(intent.authors));
}

void BookModifyDetailsIntentHandler::resolveCategories(
    const Intent& intent, ListResolution<INCategoryResolutionResult> completion) {
    completion(eachElement<INCategoryResolutionResult>(intent.categories));
}

void BookModifyDetailsIntentHandler::resolveTags(const Intent& intent,
                                                 ListResolution<INTagResolutionResult> completion) {
    completion(eachElement<INTagResolutionResult>(intent.tags));
}

// Emptiness is tested for the list, not for its elements: a list holding "" and "a" gives two
// successes, whereas a single empty text parameter would give notRequired.
void BookModifyDetailsIntentHandler::resolveQuotes(const Intent& intent,
                                                   ListResolution<INStringResolutionResult> completion) {
    completion(eachElement<INStringResolutionResult>(intent.quotes));
}

// A series is a single value, so it gets one result rather than a list, and its presence is all
// that is tested.
void BookModifyDetailsIntentHandler::resolveSeries(const Intent& intent,
                                                   Resolution<INSeriesResolutionResult> completion) {
    if (intent.series)
        completion(INSeriesResolutionResult::success(*intent.series));
    else
        completion(INSeriesResolutionResult::notRequired());
}

// Only the presence of the file value is tested. The file is neither opened nor decoded here, so a
// success says nothing about whether it holds a readable picture.
void BookModifyDetailsIntentHandler::resolveImage(const Intent& intent,
                                                  Resolution<INFileResolutionResult> completion) {
    if (intent.image)
        completion(INFileResolutionResult::success(*intent.image));
    else
        completion(INFileResolutionResult::notRequired());
}

void BookModifyDetailsIntentHandler::resolvePages(
    const Intent& intent, Resolution<BookModifyDetailsPagesResolutionResult> completion) {
    using Result = BookModifyDetailsPagesResolutionResult;
    // The unset case has to come first, because the branches after it read the optional. Zero is
    // accepted and there is no upper bound: 0 and 412 succeed, while -1 is unsupported with the
    // negative-number reason.
    if (!intent.pages)
        completion(Result::notRequired());
    else if (*intent.pages < 0)
        completion(Result::unsupported(BookModifyDetailsPagesUnsupportedReason::negativeNumbersNotSupported));
    else
        completion(Result::success(*intent.pages));
}

void BookModifyDetailsIntentHandler::resolveRating(
    const Intent& intent, Resolution<BookModifyDetailsRatingResolutionResult> completion) {
    using Result = BookModifyDetailsRatingResolutionResult;
    using Reason = BookModifyDetailsRatingUnsupportedReason;
    // The isfinite test is needed because NaN compares false with both bounds and would otherwise
    // fall through to success. Both ends of the range are included: 0 and maximumRating itself
    // succeed, -0.5 gets the negative reason, and a finite value just above maximumRating gets the
    // greater-than-maximum reason.
    if (!intent.rating)
        completion(Result::notRequired());
    else if (!std::isfinite(*intent.rating) || *intent.rating < 0)
        completion(Result::unsupported(Reason::negativeNumbersNotSupported));
    else if (*intent.rating > maximumRating)
        completion(Result::unsupported(Reason::greaterThanMaximumValue));
    else
        completion(Result::success(*intent.rating));
}

// The request is ignored, so the choices do not depend on parameters already filled in. The
// repository pointer is dereferenced without a test and must not be null.
void BookModifyDetailsIntentHandler::provideBookOptionsCollection(const Intent&,
                                                                  OptionsCollection<INBook> completion) {
    IntentBookChoices::books(*m_localBookRepository, m_calendar, std::move(completion));
}

// Builds the choices from two sources, the stored categories and those carried by the fetched
// books. The two fetches are nested: the second starts only after the first has succeeded, and the
// merge runs once both lists are there. If either fetch fails, its error is the whole answer and
// no partial list is offered.
void BookModifyDetailsIntentHandler::provideCategoriesOptionsCollection(
    const Intent&, OptionsCollection<INCategory> completion) {
    // A weak pointer keeps a pending fetch from prolonging the handler's life. It can be locked
    // only if a shared_ptr owns the handler, so the handler must not be created on the stack.
    std::weak_ptr<BookModifyDetailsIntentHandler> weak = weak_from_this();
    // The callback is mutable because it moves the books and the completion on into the second
    // callback; captures of a callback that is not mutable are const and would be copied instead.
    m_localBookRepository->fetchLite(
        BookListRequest(BookListRequest::Books::withLegacyCategories()),
        [weak, completion = std::move(completion)](platform::Result<QList<BookLite>> books) mutable {
            if (!books) {
                completion(platform::fail(books.error()));
                return;
            }
            auto self = weak.lock();
            if (!self)
                return;
            // The inner callback captures the books and the completion but not self, so the merge
            // itself needs nothing from the handler.
            self->m_localCategoryRepository->fetch(
                std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                [books = std::move(*books),
                 completion = std::move(completion)](platform::Result<QList<Category>> stored) {
                    if (!stored) {
                        completion(platform::fail(stored.error()));
                        return;
                    }
                    // The first category of a name wins and keeps its identifier.
                    QList<Category> merged;
                    // A linear search by name keeps the order of arrival and drops later
                    // duplicates. Names alone are compared: if "Fantasy" is stored with identifier
                    // A and a book carries "Fantasy" with identifier B, only the one with A
                    // remains.
                    auto add = [&merged](const Category& category) {
                        for (const Category& present : merged)
                            if (present.name() == category.name())
                                return;
                        merged.append(category);
                    };
                    // The stored categories must be added before those of the books. With the
                    // loops swapped, a book's copy would win over the stored category and its
                    // identifier would be offered instead.
                    for (const Category& category : *stored)
                        add(category);
                    for (const BookLite& book : books)
                        for (const Category& category : book.categoryList())
                            add(category);
                    // Sorting comes after merging, since it would otherwise disturb which
                    // duplicate came first, and before the conversion, which keeps the order it is
                    // given.
                    NaturalOrder::sort(merged, [](const Category& category) { return category.name(); });
                    completion(collection<INCategory>(merged, makeINCategory));
                });
        });
}

// Works like the category choices, with two nested fetches and the stored entries taking
// precedence, but decides duplicates by sameAuthor.
void BookModifyDetailsIntentHandler::provideAuthorsOptionsCollection(const Intent&,
                                                                     OptionsCollection<INAuthor> completion) {
    std::weak_ptr<BookModifyDetailsIntentHandler> weak = weak_from_this();
    m_localBookRepository->fetchLite(
        BookListRequest(BookListRequest::Books::withLegacyAuthors()),
        [weak, completion = std::move(completion)](platform::Result<QList<BookLite>> books) mutable {
            if (!books) {
                completion(platform::fail(books.error()));
                return;
            }
            auto self = weak.lock();
            if (!self)
                return;
            self->m_localAuthorRepository->fetch(
                std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                [books = std::move(*books),
                 completion = std::move(completion)](platform::Result<QList<Author>> stored) {
                    if (!stored) {
                        completion(platform::fail(stored.error()));
                        return;
                    }
                    QList<Author> merged;
                    // The first author with a given name and surname stays, so the loop over the
                    // stored authors has to run before the loop over the books for the stored
                    // identifiers to survive.
                    auto add = [&merged](const Author& author) {
                        for (const Author& present : merged)
                            if (sameAuthor(present, author))
                                return;
                        merged.append(author);
                    };
                    for (const Author& author : *stored)
                        add(author);
                    for (const BookLite& book : books)
                        for (const Author& author : book.authorList())
                            add(author);
                    // The sort key is the complete surname-first text, while duplicates were
                    // decided on the separate parts.
                    NaturalOrder::sort(merged,
                                       [](const Author& author) { return author.completeSurnameName(); });
                    completion(collection<INAuthor>(merged, makeINAuthor));
                });
        });
}

// One fetch is enough because no tags are collected from books. Nothing is merged either: each tag
// the repository returns becomes one choice. The callback uses nothing of the handler, so it needs
// no weak pointer.
void BookModifyDetailsIntentHandler::provideTagsOptionsCollection(const Intent&,
                                                                  OptionsCollection<INTag> completion) {
    m_localTagRepository->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                [completion = std::move(completion)](platform::Result<QList<Tag>> tags) {
                                    if (!tags) {
                                        completion(platform::fail(tags.error()));
                                        return;
                                    }
                                    // The result is read only after the error test above, and the
                                    // list is sorted in place because the callback owns its copy.
                                    NaturalOrder::sort(*tags, [](const Tag& tag) { return tag.name(); });
                                    completion(collection<INTag>(*tags, makeINTag));
                                });
}

// Same path as the tags: one fetch, an error passed on unchanged, then a sort by name and a
// conversion that keeps that order.
void BookModifyDetailsIntentHandler::provideSeriesOptionsCollection(const Intent&,
                                                                    OptionsCollection<INSeries> completion) {
    m_localSeriesRepository->fetch(
        std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
        [completion = std::move(completion)](platform::Result<QList<Series>> series) {
            if (!series) {
                completion(platform::fail(series.error()));
                return;
            }
            NaturalOrder::sort(*series, [](const Series& item) { return item.name(); });
            completion(collection<INSeries>(*series, makeINSeries));
        });
}

} // namespace shelvara
