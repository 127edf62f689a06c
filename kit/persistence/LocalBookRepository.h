#pragma once
// The interface through which every screen, service, intent handler and widget reads and writes books.
// Every operation completes exactly once; completions run on the store's private queue unless stated.

#include "kit/model/Book.h"
#include "kit/model/BookState.h"
#include "kit/model/ImportResponse.h"
#include "kit/model/Progress.h"
#include "kit/model/ReadStatus.h"
#include "kit/persistence/BookListRequest.h"
#include "kit/persistence/BookLite.h"
#include "kit/persistence/StatisticsTally.h"
#include "platform/core/Error.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <functional>
#include <optional>
#include <utility>

namespace shelvara {

enum class LocalBookRepositoryError {
    unsupported,
    // An edit of a book that was stored when the screen read it and has been deleted since.
    deleted,
};

class LocalBookRepository {
public:
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    // A cover found for a stored book after it was stored: the picture's web address and the catalogue
    // volume id it was found by.
    struct FoundCover {
        QString bookId;
        QString coverAddress;
        QString volumeId;
    };

    virtual ~LocalBookRepository() = default;

    // The books the request selects, filtered and searched, in the order of its sort rules (the request's
    // order deciding ties), the page it asks for; books sharing an id count once.
    virtual void fetch(BookListRequest request, Completion<QList<Book>> completion) = 0;
    // The number of books a fetch of the request gives without its page.
    virtual void count(BookListRequest request, Completion<int> completion);
    // The same books as light values.
    virtual void fetchLite(BookListRequest request, Completion<QList<BookLite>> completion) = 0;
    // The same books as fetch gives, possibly carrying only what a strip of covers draws (Book::cover): a
    // store reads just those values; this plain version fetches whole books. Never to write back.
    virtual void fetchCovers(BookListRequest request, Completion<QList<Book>> completion);
    // The statistics screen's figures of the books of the library and the wishlist (books sharing an id
    // count once, as the fetches merge them), finished dates in the time zone. Counted here over the light
    // books of a fetch; a store counts them itself.
    virtual void statistics(const QTimeZone& timeZone, Completion<StatisticsTally> completion);
    // The books of the library and the wishlist.
    static BookListRequest listedBooks();
    virtual void add(BookState to, const Book& book, Completion<bool> completion) = 0;
    // The save argument has no effect: every write here is its own store transaction, so a book cannot be
    // inserted without being saved.
    virtual void insert(const Book& book, bool save, Completion<bool> completion) = 0;
    virtual void insert(const QList<Book>& books, Completion<ImportResponse> completion) = 0;
    virtual void update(const Book& book, Completion<bool> completion) = 0;
    // Writes found covers in one transaction holding the store's write lock: each stored book (found by
    // its identifier as the bulk insert finds it) that still has no cover address gets the address, and
    // the volume id as googleId when it has none; nothing else of it changes, so what the user or another
    // program changed meanwhile stays, and a book that got a cover meanwhile keeps its own. Completes with
    // the number of books given a cover. A repository that cannot do this fails.
    virtual void storeFoundCovers(const QList<FoundCover>& covers, Completion<int> completion);
    virtual void update(const QList<Book>& books, Completion<bool> completion) = 0;
    virtual void remove(const Book& book, Completion<bool> completion) = 0;
    virtual void removeAll(Completion<bool> completion) = 0;
    // A list whose reads are over (the screen was left): what those reads made the store keep for the next
    // ones goes when it is large (the pages of the file mapped by reads of every book). Nothing by default.
    virtual void listLeft() {}
    // A change of a stored book: edits the book it is given (as stored at that moment) and answers whether
    // it changed it; an error leaves the book as it was and ends the change. Runs on the store's queue,
    // while the store is locked for writing: it must be quick and must not call a repository.
    using BookChange = std::function<platform::Result<bool>(Book&)>;
    struct ChangedBooks {
        // Every book the change was given, as it left it.
        QList<Book> books;
        // How many of them it changed (and were written).
        qsizetype written = 0;
    };
    // Reads the stored books the request selects (its page of them), lets the change edit each and writes
    // those it changed, all or nothing. The store-backed repository reads and writes under the
    // store's write lock, so that a change another program (or this one) saves meanwhile is either seen
    // or waits, and is never overwritten; this plain version fetches and updates in two steps.
    virtual void modify(BookListRequest request, BookChange change, Completion<ChangedBooks> completion);

    // What a screen edited of one book, to be written as one change.
    struct BookEdit {
        // The book as the screen read it, and as it shows it now.
        Book from;
        Book to;
        // The reading record of a day, written as LocalProgressRepository::upsert writes it (the book's
        // record of that calendar day goes on to its end page, else it is added); none writes no record.
        std::optional<Progress> record;
    };
    // Writes the fields in which `to` differs from `from` into the stored book with from's id (a field that
    // another program changed meanwhile, and the screen did not, keeps that program's value), or stores `to`
    // when no such book is stored and `from` was in no list (a catalogue's book), and writes the record: all
    // or nothing. A book in a list that is no longer stored was deleted meanwhile: nothing is written, and
    // the answer is LocalBookRepositoryError::deleted. The store-backed repository does it in one transaction
    // under one write lock, so that it waits for another program's write once and never leaves the record
    // without the book or the book without the record. This plain version writes the book through modify and
    // insert, and fails (unsupported) for an edit with a record, before writing anything.
    virtual void storeEdit(BookEdit edit, Completion<bool> completion);

    // Recording that the reader reached a page today.
    struct PageReading {
        double page = 0;
        QDateTime now;
        // Whether a moment lies in the reader's today (their calendar and time zone).
        std::function<bool(const QDateTime&)> isToday;
    };
    struct RecordedPage {
        // The book as the change left it; written when `bookWritten`.
        Book book;
        bool bookWritten = false;
    };
    // Reads the first stored book the request selects and its reading records, lets the change edit the
    // book (its read status), and writes the reading record of today (today's record goes on to the page;
    // else a new one starts at the newest record's end page, or at 0) and the changed book, under one write
    // lock in the store-backed repository. A change that fails writes nothing; when writing the book fails,
    // the record is still stored and the book's error answered. Unsupported by this plain version.
    virtual void recordPage(BookListRequest request, PageReading reading, BookChange change,
                            Completion<RecordedPage> completion);

    // The book with the read status and the reading dates it implies filled in when missing (a book being
    // read or read has a start, a read book an end), at the current time. For a book moved to that status
    // only: one that keeps its status keeps its dates, absent ones too (nobody knows when a book imported as
    // read was read).
    static Book withReadStatus(const Book& book, ReadStatus status);

    // The book with the new status and adjusted reading dates (not stored; the caller updates it), as
    // withReadStatus gives it: for a book whose status changes.
    virtual void set(const Book& book, ReadStatus readStatus, Completion<Book> completion) = 0;
    virtual void set(const Book& book, std::optional<Progress> oldProgress,
                     std::optional<Progress> newProgress, ReadStatus readStatus,
                     Completion<std::pair<Book, std::optional<Progress>>> completion) = 0;

    // Another program said it changed the store: a repository that follows the store looks, takes the
    // change in and announces it (booksDidUpdate) unless it has seen it already. False when it follows no
    // store.
    virtual bool takeNoticeOfChange() { return false; }
};

} // namespace shelvara
