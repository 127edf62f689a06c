/*
 * Checks how a lookup by identifiers becomes one request to the stored library's repository. The
 * recording repository checks the parts of the request that stay the same, keeps its predicate
 * text and limit, and answers within the call, so the test reads the results right after each
 * lookup without waiting. The lookups share one recorder, so each fetch replaces what the one
 * before it left.
 */
#include "kit/remote/LocalBookRepositoryLookup.h"

#include "kit/persistence/BookListQuery.h"

#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// Records the one fetch the lookup makes and answers it with a fixed list.
class RecordingBookRepository : public LocalBookRepository {
public:
    void fetch(BookListRequest request, Completion<QList<Book>> completion) override {
        // Guards front() on the next line. On failure ASSERT leaves only this method, with the
        // completion not run, so the test's list stays empty as well.
        ASSERT_EQ(request.books.size(), 1u);
        predicate = BookListQuery::predicate(request.books.front()).format();
        EXPECT_EQ(request.order, BookListRequest::Order::stored);
        EXPECT_FALSE(request.filter);
        EXPECT_FALSE(request.search);
        EXPECT_TRUE(request.sort.isEmpty());
        EXPECT_EQ(request.offset, 0);
        fetchedLimit = request.limit;
        completion(QList<Book>{Book(QStringLiteral("stored"), nullptr)});
    }
    // The overrides from here on drop their completion, so a lookup that went through one of them
    // would leave the test without an answer.
    void fetchLite(BookListRequest, Completion<QList<BookLite>>) override {}
    void add(BookState, const Book&, Completion<bool>) override {}
    void insert(const Book&, bool, Completion<bool>) override {}
    void insert(const QList<Book>&, Completion<ImportResponse>) override {}
    void update(const Book&, Completion<bool>) override {}
    void update(const QList<Book>&, Completion<bool>) override {}
    void remove(const Book&, Completion<bool>) override {}
    void removeAll(Completion<bool>) override {}
    void set(const Book&, ReadStatus, Completion<Book>) override {}
    void set(const Book&, std::optional<Progress>, std::optional<Progress>, ReadStatus,
             Completion<std::pair<Book, std::optional<Progress>>>) override {}

    QString predicate;
    std::optional<int> fetchedLimit;
};

} // namespace

TEST(LocalBookRepositoryLookup, MatchesAnyOfTheFiveIdentifiers) {
    const auto repository = std::make_shared<RecordingBookRepository>();
    LocalBookRepositoryLookup lookup(repository);

    QList<Book> found;
    lookup.fetchBooks({QStringLiteral("978-1")}, 1,
                      [&](platform::Result<QList<Book>> result) { found = *result; });
    EXPECT_EQ(repository->predicate,
              QStringLiteral(R"(id == "978-1" OR isbn10 == "978-1" OR isbn13 == "978-1" OR )"
                             R"(googleId == "978-1" OR goodreadsId == "978-1")"));
    EXPECT_EQ(repository->fetchedLimit, 1);
    ASSERT_EQ(found.size(), 1);

    lookup.fetchBooks({QStringLiteral("a"), QStringLiteral("b")}, std::nullopt,
                      [](platform::Result<QList<Book>>) {});
    // Two identifiers are expected as set membership instead of ==. Only the start and the
    // goodreadsId part are compared, so the order in which a and b are written does not matter.
    EXPECT_TRUE(repository->predicate.startsWith(QLatin1String("id IN {")));
    EXPECT_TRUE(repository->predicate.contains(QLatin1String("goodreadsId IN")));
    EXPECT_FALSE(repository->fetchedLimit);

    // Nothing to look for, or nothing to look in: an empty answer, no fetch.
    repository->predicate.clear();
    bool answered = false;
    lookup.fetchBooks({}, std::nullopt,
                      [&](platform::Result<QList<Book>> result) { answered = result && result->isEmpty(); });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(repository->predicate.isEmpty());
    // Reset, or the true left by the empty lookup would hide a missing answer here.
    answered = false;
    LocalBookRepositoryLookup(nullptr).fetchBooks(
        {QStringLiteral("x")}, 1,
        [&](platform::Result<QList<Book>> result) { answered = result && result->isEmpty(); });
    EXPECT_TRUE(answered);
}
