#pragma once
// What the screens need to change books without the repositories: quotes, deletion and whether a book is
// still stored, the other books of a series, the reading chart, the combined state and progress change, and
// the Amazon link.

#include "kit/model/Book.h"
#include "kit/model/ChartData.h"
#include "kit/model/Progress.h"
#include "kit/model/Quote.h"
#include "kit/model/ReadStatus.h"
#include "platform/core/Error.h"

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <functional>
#include <optional>

namespace shelvara {

class BookServiceProtocol {
public:
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    virtual ~BookServiceProtocol() = default;

    virtual void allQuotes(Completion<QList<Quote>> completion) = 0;
    virtual void deleteQuote(const Quote& quote, const Book& book, Completion<bool> completion) = 0;
    virtual void update(const Quote& quote, const Quote& with, const Book& book,
                        Completion<bool> completion) = 0;
    virtual void add(const Quote& quote, const Book& to, Completion<bool> completion) = 0;
    virtual void deleteBook(const Book& book, Completion<bool> completion) = 0;
    // Whether a book with the book's identifier is stored.
    virtual void isStored(const Book& book, Completion<bool> completion) = 0;
    // The other books of the book's series, in the store's order, as their covers show them (Book::cover):
    // a book to open is read whole by its id.
    virtual void relatedSeriesBooks(const Book& book, Completion<QList<Book>> completion) = 0;
    virtual void chartData(const Book& book, ReadStatus readStatus, Completion<ChartData> completion) = 0;
    virtual ChartData updatedChartData(const Book& book, const QList<Progress>& progresses, qint64 newValue,
                                       const QDateTime& day) = 0;
    virtual ChartData updatedChartData(const Book& book, const QList<Progress>& progresses,
                                       ReadStatus newReadStatus) = 0;
    virtual void update(const Book& from, const Book& to, const std::optional<Progress>& oldProgress,
                        const std::optional<Progress>& updatedProgress, Completion<bool> completion) = 0;
    virtual std::optional<QUrl> amazonAffiliateLink(const Book& book) = 0;
};

} // namespace shelvara
