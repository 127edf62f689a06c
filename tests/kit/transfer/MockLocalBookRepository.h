#pragma once
// A book repository whose answers a test decides, to reach the import's and export's handling of
// repository errors and partial failures that a real store does not produce on demand.

#include "kit/persistence/LocalBookRepository.h"

#include <gmock/gmock.h>

namespace transfertest {

class MockLocalBookRepository : public shelvara::LocalBookRepository {
public:
    using Book = shelvara::Book;
    using BookLite = shelvara::BookLite;
    using BookState = shelvara::BookState;
    using ImportResponse = shelvara::ImportResponse;
    using Progress = shelvara::Progress;
    using ReadStatus = shelvara::ReadStatus;
    using BookAndProgress = std::pair<Book, std::optional<Progress>>;

    MOCK_METHOD(void, fetch, (shelvara::BookListRequest, Completion<QList<Book>>), (override));
    MOCK_METHOD(void, fetchLite, (shelvara::BookListRequest, Completion<QList<BookLite>>), (override));
    MOCK_METHOD(void, add, (BookState, const Book&, Completion<bool>), (override));
    MOCK_METHOD(void, insert, (const Book&, bool, Completion<bool>), (override));
    MOCK_METHOD(void, insert, (const QList<Book>&, Completion<ImportResponse>), (override));
    MOCK_METHOD(void, update, (const Book&, Completion<bool>), (override));
    MOCK_METHOD(void, update, (const QList<Book>&, Completion<bool>), (override));
    MOCK_METHOD(void, remove, (const Book&, Completion<bool>), (override));
    MOCK_METHOD(void, removeAll, (Completion<bool>), (override));
    MOCK_METHOD(void, set, (const Book&, ReadStatus, Completion<Book>), (override));
    MOCK_METHOD(void, set,
                (const Book&, std::optional<Progress>, std::optional<Progress>, ReadStatus,
                 Completion<BookAndProgress>),
                (override));
};

} // namespace transfertest
