#pragma once
// The facade through which screens change books: keeps a book's quotes (texts in its stored quote list),
// deletes books, finds the other books of a series, writes state, read status and reading progress as one
// change, builds the reading chart and makes the Amazon link.

#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "kit/remote/AmazonRepository.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/services/BookServiceProtocol.h"
#include "kit/services/ChartDataBuilder.h"

#include <memory>

namespace shelvara {

enum class BookServiceError {
    // The book that a quote operation names is not (or no longer) in the store.
    cannotFoundBook,
    // The service was released before a step that needs it could run.
    selfNotFound,
    // The book an edit was made on was stored when the screen read it and has been deleted since (by this
    // program or another): the edit is not written, so that it does not store the book again.
    bookDeleted,
};

// The failure of an edit of a book deleted meanwhile (BookServiceError::bookDeleted), with a message that
// says so to the reader.
platform::Error bookDeletedError();

class BookService : public BookServiceProtocol, public std::enable_shared_from_this<BookService> {
public:
    // The calendar (clock and time zone) the reading chart works in; the system's by default.
    BookService(std::shared_ptr<LocalBookRepository> localBookRepository,
                std::shared_ptr<LocalProgressRepository> localProgressRepository,
                std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                std::shared_ptr<AmazonRepository> amazonRepository, UserCalendar calendar = UserCalendar());

    // Quote operations look up the stored copy of the book by its identifier (cannotFoundBook when there is
    // none), change its quote list and write it back. Texts compare by canonical equivalence.
    void allQuotes(Completion<QList<Quote>> completion) override;
    // Removes every occurrence of the text.
    void deleteQuote(const Quote& quote, const Book& book, Completion<bool> completion) override;
    // Replaces the first occurrence of the old text, or appends the new text when there is none.
    void update(const Quote& quote, const Quote& with, const Book& book,
                Completion<bool> completion) override;
    // Appends the text unless the list already holds it.
    void add(const Quote& quote, const Book& to, Completion<bool> completion) override;
    // Deletes the book and its reading records.
    void deleteBook(const Book& book, Completion<bool> completion) override;
    void isStored(const Book& book, Completion<bool> completion) override;
    // The other stored books of the book's series, unordered; at once an empty list without a series.
    void relatedSeriesBooks(const Book& book, Completion<QList<Book>> completion) override;

    // The chart of the book from its stored records; always completes.
    void chartData(const Book& book, ReadStatus readStatus, Completion<ChartData> completion) override;
    ChartData updatedChartData(const Book& book, const QList<Progress>& progresses, qint64 newValue,
                               const QDateTime& day) override;
    ChartData updatedChartData(const Book& book, const QList<Progress>& progresses,
                               ReadStatus newReadStatus) override;

    // Writes what the details screen edited: the book (removed when its new state is none, else stored
    // through LocalBookRepository::storeEdit, with the reading dates that a new read status implies filled in
    // when the status changed; an unchanged status keeps the dates as they are, absent ones included) and the
    // new reading record, when they changed. A changed book and its record are one write: both are stored or
    // neither, after one wait for another program's write at most. A book in no list (new state none) keeps
    // no reading record, so the record is not written for it. A book that was in a list when the screen read
    // it (from's state is not none) and is no longer stored was deleted meanwhile: nothing is written, and
    // the answer is bookDeleted. The completion runs once, on the main queue, even when the service is
    // released meanwhile (nothing is then written, and selfNotFound answered).
    void update(const Book& from, const Book& to, const std::optional<Progress>& oldProgress,
                const std::optional<Progress>& updatedProgress, Completion<bool> completion) override;

    // The link for the book's title and authors; none for a book without a title.
    std::optional<QUrl> amazonAffiliateLink(const Book& book) override;

private:
    // Looks up the stored copy of the book, lets the change edit it and writes it back, under the store's
    // write lock.
    void changeStoredCopy(const Book& book, std::function<bool(Book&)> change, Completion<bool> completion);

    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<LocalProgressRepository> m_localProgressRepository;
    std::shared_ptr<RemoteBookRepository> m_remoteBookRepository;
    std::shared_ptr<AmazonRepository> m_amazonRepository;
    ChartDataBuilder m_chartDataBuilder;
};

} // namespace shelvara
