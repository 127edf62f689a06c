#include "kit/services/BookService.h"

#include "kit/model/TextHelpers.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "platform/core/Localized.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

namespace {

bool sameText(const QString& a, const QString& b) {
    return TextHelpers::compareLiteral(a, b) == 0;
}

} // namespace

platform::Error bookDeletedError() {
    return platform::Error(BookServiceError::bookDeleted,
                           platform::Localized::string(QStringLiteral("BookDeletedMeanwhile")));
}

namespace {

// Refuses an edit of a book found deleted. Another program may have deleted it without a word: the
// repository looks at the store, so that the lists still showing the book let it go.
void refuseDeleted(LocalBookRepository& repository, const BookServiceProtocol::Completion<bool>& completion) {
    repository.takeNoticeOfChange();
    completion(platform::fail(bookDeletedError()));
}

} // namespace

BookService::BookService(std::shared_ptr<LocalBookRepository> localBookRepository,
                         std::shared_ptr<LocalProgressRepository> localProgressRepository,
                         std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                         std::shared_ptr<AmazonRepository> amazonRepository, UserCalendar calendar)
    : m_localBookRepository(std::move(localBookRepository)),
      m_localProgressRepository(std::move(localProgressRepository)),
      m_remoteBookRepository(std::move(remoteBookRepository)),
      m_amazonRepository(std::move(amazonRepository)), m_chartDataBuilder(std::move(calendar)) {}

void BookService::allQuotes(Completion<QList<Quote>> completion) {
    // Books the application wrote store an empty quote list, not none: only the books with quotes are read
    // (a list that is not empty is also not null).
    m_localBookRepository->fetch(BookListRequest(BookListRequest::Books::withQuotes()),
                                 [completion = std::move(completion)](platform::Result<QList<Book>> books) {
                                     if (!books) {
                                         completion(platform::fail(books.error()));
                                         return;
                                     }
                                     QList<Quote> quotes;
                                     for (const Book& book : *books) {
                                         for (const QString& text : book.quoteList)
                                             quotes.append(Quote(platform::makeUuidString(), text, book));
                                     }
                                     completion(quotes);
                                 });
}

void BookService::changeStoredCopy(const Book& book, std::function<bool(Book&)> change,
                                   Completion<bool> completion) {
    // The change is made to the book as stored when the store is locked for the write, so that what other
    // programs saved meanwhile (a quote added, say) stays.
    m_localBookRepository->modify(
        BookListRequest(BookListRequest::Books::withIds({book.id})).page(1),
        [change = std::move(change)](Book& stored) -> platform::Result<bool> { return change(stored); },
        [completion = std::move(completion)](platform::Result<LocalBookRepository::ChangedBooks> changed) {
            if (!changed)
                completion(platform::fail(changed.error()));
            else if (changed->books.isEmpty())
                completion(platform::fail(BookServiceError::cannotFoundBook));
            else
                completion(true);
        });
}

void BookService::add(const Quote& quote, const Book& to, Completion<bool> completion) {
    changeStoredCopy(
        to,
        [text = quote.text()](Book& stored) {
            for (const QString& existing : stored.quoteList) {
                if (sameText(existing, text))
                    return false;
            }
            stored.quoteList.append(text);
            return true;
        },
        std::move(completion));
}

void BookService::update(const Quote& quote, const Quote& with, const Book& book,
                         Completion<bool> completion) {
    changeStoredCopy(
        book,
        [oldText = quote.text(), newText = with.text()](Book& stored) {
            for (QString& existing : stored.quoteList) {
                if (sameText(existing, oldText)) {
                    existing = newText;
                    return true;
                }
            }
            stored.quoteList.append(newText);
            return true;
        },
        std::move(completion));
}

void BookService::deleteQuote(const Quote& quote, const Book& book, Completion<bool> completion) {
    changeStoredCopy(
        book,
        [text = quote.text()](Book& stored) {
            stored.quoteList.removeIf([&text](const QString& existing) { return sameText(existing, text); });
            return true;
        },
        std::move(completion));
}

void BookService::deleteBook(const Book& book, Completion<bool> completion) {
    m_localBookRepository->remove(book, std::move(completion));
}

void BookService::isStored(const Book& book, Completion<bool> completion) {
    m_localBookRepository->count(BookListRequest(BookListRequest::Books::withIds({book.id})),
                                 [completion = std::move(completion)](platform::Result<int> stored) {
                                     if (!stored)
                                         completion(platform::fail(stored.error()));
                                     else
                                         completion(*stored > 0);
                                 });
}

void BookService::relatedSeriesBooks(const Book& book, Completion<QList<Book>> completion) {
    if (!book.series) {
        completion(QList<Book>());
        return;
    }
    // The series identifier is tested for equality: a series whose identifier merely contains this one
    // is another series. The strip draws covers, so only what a cover shows is read.
    m_localBookRepository->fetchCovers(
        BookListRequest({BookListRequest::Books::ofSeries(book.series->id()),
                         BookListRequest::Books::exceptWithId(book.id)}),
        [id = book.id, completion = std::move(completion)](platform::Result<QList<Book>> books) {
            if (!books) {
                completion(platform::fail(books.error()));
                return;
            }
            QList<Book> related = std::move(*books);
            related.removeIf([&id](const Book& other) { return other.id == id; });
            completion(related);
        });
}

void BookService::chartData(const Book& book, ReadStatus readStatus, Completion<ChartData> completion) {
    if (readStatus == ReadStatus::toRead) {
        completion(m_chartDataBuilder.toReadChartData(book));
        return;
    }
    // The builder is a value: the chart is built and delivered even if the service is released meanwhile.
    m_localProgressRepository->fetch(
        book.id, [builder = m_chartDataBuilder, book, readStatus,
                  completion = std::move(completion)](platform::Result<QList<Progress>> records) {
            if (!records && !records.error().is(CoreDataProgressRepositoryError::notFound)) {
                completion(platform::fail(records.error()));
                return;
            }
            completion(builder.chartData(book, readStatus, records ? *records : QList<Progress>()));
        });
}

ChartData BookService::updatedChartData(const Book& book, const QList<Progress>& progresses, qint64 newValue,
                                        const QDateTime& day) {
    return m_chartDataBuilder.updatedChartData(book, progresses, newValue, day);
}

ChartData BookService::updatedChartData(const Book& book, const QList<Progress>& progresses,
                                        ReadStatus newReadStatus) {
    return m_chartDataBuilder.updatedChartData(book, progresses, newReadStatus);
}

void BookService::update(const Book& from, const Book& to, const std::optional<Progress>& oldProgress,
                         const std::optional<Progress>& updatedProgress, Completion<bool> completion) {
    const auto finish = [completion = std::move(completion)](platform::Result<bool> outcome) {
        platform::DispatchQueue::main().async(
            [completion, outcome = std::move(outcome)] { completion(outcome); });
    };
    const bool removesBook = to.state == BookState::none;
    // A book in no list keeps no reading record: for a book being removed, writing one would leave it
    // behind.
    std::optional<Progress> record;
    if (updatedProgress && !removesBook && (!oldProgress || !(*oldProgress == *updatedProgress)))
        record = updatedProgress;
    // A book that was stored when the screen read it and is gone since was deleted meanwhile: the edit is
    // refused rather than storing the book again.
    auto repository = m_localBookRepository;
    const auto stored = [repository, finish](platform::Result<bool> written) {
        if (!written && written.error().is(LocalBookRepositoryError::deleted))
            refuseDeleted(*repository, finish);
        else
            finish(written);
    };

    if (to == from) {
        if (!record)
            finish(true);
        else if (from.state == BookState::none)
            m_localProgressRepository->upsert(*record, finish);
        else
            // Only the record changes; it is written with its book, which must still be stored.
            m_localBookRepository->storeEdit({from, to, record}, stored);
        return;
    }
    if (removesBook) {
        m_localBookRepository->remove(from, finish);
        return;
    }
    // The book and the day's record are one change: stored together, under one wait for another
    // program's write, or not at all. Only a status the screen changed takes the status step, which fills
    // the reading dates a book put into reading or read lacks: a comment, a quote or a move to the other
    // list of a book read long ago, whose dates nobody knows, must not date its reading today.
    if (to.readStatus == from.readStatus) {
        m_localBookRepository->storeEdit({from, to, record}, stored);
        return;
    }
    std::weak_ptr<BookService> weak = weak_from_this();
    m_localBookRepository->set(
        to, oldProgress, updatedProgress, to.readStatus,
        [weak, from, record, finish,
         stored](platform::Result<std::pair<Book, std::optional<Progress>>> answer) {
            if (!answer) {
                finish(platform::fail(answer.error()));
                return;
            }
            auto self = weak.lock();
            if (!self) {
                finish(platform::fail(BookServiceError::selfNotFound));
                return;
            }
            self->m_localBookRepository->storeEdit({from, answer->first, record}, stored);
        });
}

std::optional<QUrl> BookService::amazonAffiliateLink(const Book& book) {
    if (!book.title || !m_amazonRepository)
        return std::nullopt;
    return m_amazonRepository->getAffiliateLink(*book.title, book.authors());
}

} // namespace shelvara
