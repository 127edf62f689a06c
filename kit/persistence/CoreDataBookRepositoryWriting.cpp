// Writing books: from a Book value to its stored record with every relationship, and the five writing
// operations. Every operation either stores all it reports as done or leaves the store as it was.

#include "kit/persistence/CoreDataBookRepository.h"

#include "kit/persistence/BookDuplicates.h"
#include "kit/persistence/BookIdentity.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/RepositorySupport.h"
#include "kit/persistence/WriterNameMemo.h"
#include "platform/core/Clock.h"
#include "platform/core/LongWork.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreError.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace shelvara {

using platform::ManagedObjectContext;

// The stored records a book points to, found or created before the book itself is touched.
struct CoreDataBookRepository::Related {
    std::vector<CDTagPtr> tags;
    std::vector<CDWriterPtr> authors;
    std::vector<CDCategoryPtr> categories;
    std::vector<CDContactPtr> loans;
    CDSeriesPtr series;
};

struct CoreDataBookRepository::WriteOptions {
    bool mayCreate = true;
    // Adding a book to a list: a new record gets this state and the current time as creation time.
    std::optional<BookState> state;
    bool createdNow = false;
    // The bulk insert: a stored book keeps what the imported one does not carry.
    bool keepStored = false;
    // The bulk insert: the records it wrote since its last save, by id, which the store does not find yet;
    // a book met again is written into its record instead of a second one.
    QHash<QString, CDBookPtr>* unsaved = nullptr;
    // The bulk insert: every identifier of the stored books that its batch's ids name. A book whose id is
    // none of them is not stored, and is not looked for book by book.
    const QSet<QString>* storedIdentifiers = nullptr;
    // The bulk insert: what its batch knows of its authors and categories (RecordRun).
    RecordRun* authorRun = nullptr;
    RecordRun* categoryRun = nullptr;
};

namespace {

template <class T, class Key>
void syncRelationship(const std::vector<std::shared_ptr<T>>& current,
                      const std::vector<std::shared_ptr<T>>& wanted, const Key& key,
                      const std::function<void(const std::shared_ptr<T>&)>& remove,
                      const std::function<void(const std::shared_ptr<T>&)>& add) {
    auto matches = [&](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
        return key(*a) == key(*b);
    };
    for (const auto& record : current)
        if (std::none_of(wanted.begin(), wanted.end(),
                         [&](const auto& other) { return matches(record, other); }))
            remove(record);
    for (const auto& record : wanted)
        if (std::none_of(current.begin(), current.end(),
                         [&](const auto& other) { return matches(record, other); }))
            add(record);
}

// The ids, ISBNs, Google and Goodreads ids of the saved books whose identifiers name any of the ids: one
// query for a batch of a bulk insert instead of one look-up per book that finds nothing.
platform::Result<QSet<QString>> storedIdentifiers(const QStringList& ids, ManagedObjectContext& context) {
    const platform::EntityDescription* books = context.entityDescription(CDBook::entityName);
    if (!books)
        return platform::fail(platform::Error(platform::StoreError::unknownEntity, CDBook::entityName));
    auto condition = bookIdentitiesCondition(*books, ids);
    if (!condition)
        return platform::fail(condition.error());
    platform::FetchRequest request(CDBook::entityName);
    request.sqlConditions.push_back(std::move(*condition));
    auto rows = DataPersistorService::cast<CDBook>(context.fetch(request));
    if (!rows)
        return platform::fail(rows.error());
    QSet<QString> identifiers;
    for (const CDBookPtr& row : *rows) {
        identifiers.insert(row->id());
        for (const auto& value : {row->isbn10(), row->isbn13(), row->googleId(), row->goodreadsId()})
            if (value)
                identifiers.insert(*value);
    }
    return identifiers;
}

template <class T>
std::optional<T> keepOr(const std::optional<T>& imported, const std::optional<T>& stored, bool keep) {
    return (keep && !imported) ? stored : imported;
}

} // namespace

platform::Result<CoreDataBookRepository::Related>
CoreDataBookRepository::resolveRelated(const Book& book, const WriteOptions& options,
                                       ManagedObjectContext& context) {
    Related related;
    // Tags, authors, categories, loan, series, in this order; the first error ends the write.
    auto tags = m_localTagRepository->insertAndGet(book.tagList, context);
    if (!tags)
        return platform::fail(tags.error());
    related.tags = std::move(*tags);
    auto authors = options.authorRun ? m_localAuthorRepository->insertAndGetInRun(book.authorList, context,
                                                                                  *options.authorRun)
                                     : m_localAuthorRepository->insertAndGet(book.authorList, context);
    if (!authors)
        return platform::fail(authors.error());
    related.authors = std::move(*authors);
    auto categories =
        options.categoryRun
            ? m_localCategoryRepository->insertAndGetInRun(book.categoryList, context, *options.categoryRun)
            : m_localCategoryRepository->insertAndGet(book.categoryList, context);
    if (!categories)
        return platform::fail(categories.error());
    related.categories = std::move(*categories);
    if (book.loaned) {
        auto loans = m_localContactRepository->insertAndGet(QList<Contact>{*book.loaned}, context);
        if (!loans)
            return platform::fail(loans.error());
        related.loans = std::move(*loans);
    }
    if (book.series) {
        auto series = m_localSeriesRepository->insertAndGet(*book.series, context);
        if (!series)
            return platform::fail(series.error());
        related.series = std::move(*series);
    }
    return related;
}

platform::VoidResult CoreDataBookRepository::linkSeries(CDBook& book, const std::shared_ptr<CDSeries>& series,
                                                        ManagedObjectContext& context) {
    const CDSeriesPtr current = book.series();
    if (!series) {
        // A book that leaves a real series is linked to the placeholder; without one it stays without.
        if (!current || current->isPlaceholder())
            return {};
        auto placeholder = m_localSeriesRepository->insertAndGet(
            Series(CDSeries::placeholderId, CDSeries::placeholderName), context);
        if (!placeholder)
            return platform::fail(placeholder.error());
        book.setSeries(*placeholder);
        return {};
    }
    if (current != series)
        book.setSeries(series);
    return {};
}

platform::VoidResult CoreDataBookRepository::writeRecord(CDBook& record, const Book& book,
                                                         const Related& related, const WriteOptions& options,
                                                         ManagedObjectContext& context) {
    const bool created = record.isInserted();
    const bool keep = options.keepStored && !created;
    const QDateTime now = platform::Clock::now();

    if (options.createdNow)
        record.setCreatedAt(now);
    else if (!keep)
        record.setCreatedAt(book.createdAt());
    record.setUpdatedAt(now);
    // The identity rule applies when a record is made; an update keeps the stored id, so that the reading
    // records (kept under that id) stay with their book.
    if (created) {
        if (book.goodreadsId)
            record.setId(book.isbn13.value_or(book.isbn10.value_or(book.id)));
        else
            record.setId(book.id);
    }
    if (!keep || book.goodreadsId)
        record.setGoodreadsId(book.goodreadsId);
    record.setGoogleId(keepOr(book.googleId, record.googleId(), keep));
    record.setIsbn10(keepOr(book.isbn10, record.isbn10(), keep));
    record.setIsbn13(keepOr(book.isbn13, record.isbn13(), keep));
    record.setTitle(keepOr(book.title, record.title(), keep));
    record.setPublisher(keepOr(book.publisher, record.publisher(), keep));
    record.setReleaseDate(keepOr(book.releaseDate, record.releaseDate(), keep));
    record.setStartReadingDate(keepOr(book.startReadingDate, record.startReadingDate(), keep));
    record.setEndReadingDate(keepOr(book.endReadingDate, record.endReadingDate(), keep));
    record.setBookDescription(keepOr(book.description, record.bookDescription(), keep));
    record.setRemoteImageUrl(keepOr(book.remoteImageUrl, record.remoteImageUrl(), keep));
    record.setThumbnailRemoteImageUrl(
        keepOr(book.thumbnailRemoteImageUrl, record.thumbnailRemoteImageUrl(), keep));
    record.setLocalImage(keepOr(book.localImage(), record.localImage(), keep));
    record.setGoogleBookUrl(keepOr(book.googleBookUrlString, record.googleBookUrl(), keep));
    record.setGoodreadsUrl(keepOr(book.goodreadsUrlString, record.goodreadsUrl(), keep));
    if (!keep || book.averageRating)
        record.setAverageRating(book.averageRating.value_or(0));
    if (!keep || book.pageCount)
        record.setPageCount(book.pageCount.value_or(0));
    record.setBookState(options.state.value_or(book.state));
    record.setBookReadStatus(book.readStatus);
    record.setPersonalComment(keepOr(book.personalComment, record.personalComment(), keep));
    if (keep) {
        // Imported quotes are added to the stored ones; none is lost.
        QStringList quotes = record.quoteList().value_or(QStringList());
        for (const QString& quote : book.quoteList)
            if (!quotes.contains(quote))
                quotes.append(quote);
        record.setQuoteList(quotes);
    } else {
        record.setQuoteList(QStringList(book.quoteList));
    }
    const bool keepLoan = keep && !book.loaned;
    if (!keepLoan)
        record.setLoanedDate(book.loanedDate);
    record.setLanguage(keepOr(book.language, record.language(), keep));

    // Relationships: series, then tags, loans, authors, categories.
    if (!(keep && !book.series)) {
        if (auto linked = linkSeries(record, related.series, context); !linked)
            return linked;
    }
    if (!(keep && book.tagList.isEmpty())) {
        const auto current = record.tagList();
        if (!(current.empty() && related.tags.empty()))
            syncRelationship<CDTag>(
                current, related.tags, [](const CDTag& tag) { return tag.id(); },
                [&](const CDTagPtr& tag) { record.removeTagListObject(tag); },
                [&](const CDTagPtr& tag) { record.addTagListObject(tag); });
    }
    if (!keepLoan) {
        const auto current = record.loanedList();
        if (!(current.empty() && related.loans.empty()))
            syncRelationship<CDContact>(
                current, related.loans, [](const CDContact& contact) { return contact.id(); },
                [&](const CDContactPtr& contact) { record.removeLoanedListObject(contact); },
                [&](const CDContactPtr& contact) { record.addLoanedListObject(contact); });
    }
    if (!(keep && book.authorList.isEmpty())) {
        syncRelationship<CDWriter>(
            record.authors(), related.authors,
            [](const CDWriter& writer) { return std::make_pair(writer.name(), writer.surname()); },
            [&](const CDWriterPtr& writer) { record.removeAuthorsObject(writer); },
            [&](const CDWriterPtr& writer) { record.addAuthorsObject(writer); });
        record.set_deprecatedAuthors(std::nullopt);
    }
    if (!(keep && book.categoryList.isEmpty())) {
        syncRelationship<CDCategory>(
            record.categoryList(), related.categories,
            [](const CDCategory& category) { return category.name(); },
            [&](const CDCategoryPtr& category) { record.removeCategoryListObject(category); },
            [&](const CDCategoryPtr& category) { record.addCategoryListObject(category); });
        record.set_deprecatedCategories(std::nullopt);
    }
    return {};
}

platform::Result<CDBookPtr> CoreDataBookRepository::writeBook(const Book& book, ManagedObjectContext& context,
                                                              const WriteOptions& options) {
    // Nothing of a failed write stays in the context: no half-written book, no new related record.
    platform::UndoPoint undo(context);
    CDBookPtr record;
    auto found = options.storedIdentifiers && !options.storedIdentifiers->contains(book.id)
                     ? platform::Result<CDBookPtr>(platform::fail(CoreDataBookRepositoryError::notFound))
                     : storedBook(book, context);
    if (!found && options.unsaved && found.error().is(CoreDataBookRepositoryError::notFound))
        if (const CDBookPtr pending = options.unsaved->value(book.id))
            found = pending;
    if (found) {
        record = *found;
    } else if (!options.mayCreate || !found.error().is(CoreDataBookRepositoryError::notFound)) {
        // Only a book that is not stored is created; any other lookup failure is passed on.
        return platform::fail(found.error());
    } else if (!context.entityDescription(CDBook::entityName)) {
        return platform::fail(CoreDataBookRepositoryError::entityDescriptionInstantiation);
    }
    auto related = resolveRelated(book, options, context);
    if (!related)
        return platform::fail(related.error());
    if (!record)
        record = std::static_pointer_cast<CDBook>(
            context.insertNewObject(*context.entityDescription(CDBook::entityName)));
    if (auto written = writeRecord(*record, book, *related, options, context); !written)
        return platform::fail(written.error());
    // Copies of the stored book that another program made are folded into it with the write.
    if (found)
        if (auto merged = BookDuplicates::merge(record->id(), context); !merged)
            return platform::fail(merged.error());
    if (options.unsaved)
        options.unsaved->insert(record->id(), record);
    undo.keep();
    return record;
}

platform::VoidResult CoreDataBookRepository::rewriteBook(CDBook& record, const Book& book,
                                                         ManagedObjectContext& context) {
    platform::UndoPoint undo(context);
    const WriteOptions options;
    auto related = resolveRelated(book, options, context);
    if (!related)
        return platform::fail(related.error());
    if (auto written = writeRecord(record, book, *related, options, context); !written)
        return written;
    undo.keep();
    return {};
}

platform::Result<CDBookPtr> CoreDataBookRepository::updateStoredBook(const Book& book,
                                                                     ManagedObjectContext& context) {
    WriteOptions options;
    options.mayCreate = false;
    return writeBook(book, context, options);
}

platform::Result<CDBookPtr> CoreDataBookRepository::upsertStoredBook(const Book& book,
                                                                     ManagedObjectContext& context) {
    return writeBook(book, context, WriteOptions{});
}

void CoreDataBookRepository::add(BookState to, const Book& book, Completion<bool> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, to, book, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        platform::UndoPoint undo(*context);
        // Looked up and written in one transaction that holds the write lock (see writeAndSave).
        const auto addBook = [&]() -> platform::Result<bool> {
            ManagedObjectContext::WriteScope locked(*context);
            if (locked.error())
                return platform::fail(*locked.error());
            auto found = self->storedBook(book, *context);
            if (found) {
                // A stored book only changes list; the other fields of the given book are not written.
                (*found)->setBookState(to);
                (*found)->setUpdatedAt(platform::Clock::now());
                return saveChanges(undo);
            }
            if (!found.error().is(CoreDataBookRepositoryError::notFound)) {
                undo.rollback();
                return platform::fail(found.error());
            }
            WriteOptions options;
            options.state = to;
            options.createdNow = true;
            if (auto written = self->writeBook(book, *context, options); !written) {
                undo.rollback();
                return platform::fail(written.error());
            }
            return saveChanges(undo);
        };
        completion(addBook());
    });
}

void CoreDataBookRepository::writeAndSave(ContextWrite write, Completion<bool> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, write = std::move(write), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        platform::UndoPoint undo(*context);
        // The look-ups and the writes are one transaction that holds the write lock: what the write read
        // stays true until it is saved, and its look-ups take no read transaction each. The lock ends
        // before the completion runs.
        const auto writeLocked = [&]() -> platform::Result<bool> {
            ManagedObjectContext::WriteScope locked(*context);
            if (locked.error())
                return platform::fail(*locked.error());
            if (auto written = write(*self, *context); !written) {
                undo.rollback();
                return platform::fail(written.error());
            }
            return saveChanges(undo);
        };
        completion(writeLocked());
    });
}

void CoreDataBookRepository::insert(const Book& book, bool, Completion<bool> completion) {
    writeAndSave(
        [book](CoreDataBookRepository& self, ManagedObjectContext& context) -> platform::VoidResult {
            if (auto written = self.upsertStoredBook(book, context); !written)
                return platform::fail(written.error());
            return {};
        },
        std::move(completion));
}

void CoreDataBookRepository::update(const Book& book, Completion<bool> completion) {
    update(QList<Book>{book}, std::move(completion));
}

void CoreDataBookRepository::update(const QList<Book>& books, Completion<bool> completion) {
    writeAndSave(
        [books](CoreDataBookRepository& self, ManagedObjectContext& context) -> platform::VoidResult {
            // All or nothing: the books written before a failing one are not kept either.
            for (const Book& book : books)
                if (auto written = self.updateStoredBook(book, context); !written)
                    return platform::fail(written.error());
            return {};
        },
        std::move(completion));
}

void CoreDataBookRepository::storeFoundCovers(const QList<FoundCover>& covers, Completion<int> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, covers, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        auto absent = [](const std::optional<QString>& text) { return !text || text->isEmpty(); };
        auto write = [&]() -> platform::Result<int> {
            platform::UndoPoint undo(*context);
            // The look-ups and the writes hold the lock: a cover the user set a moment ago is seen, and kept.
            platform::ManagedObjectContext::WriteScope locked(*context);
            if (locked.error())
                return platform::fail(*locked.error());
            int given = 0;
            for (const FoundCover& cover : covers) {
                auto found = self->storedBook(Book(cover.bookId, nullptr), *context);
                if (!found) {
                    // A book deleted since it was imported needs no cover.
                    if (found.error().is(CoreDataBookRepositoryError::notFound))
                        continue;
                    undo.rollback();
                    return platform::fail(found.error());
                }
                CDBook& record = **found;
                if (!absent(record.thumbnailRemoteImageUrl()))
                    continue;
                record.setThumbnailRemoteImageUrl(cover.coverAddress);
                if (absent(record.googleId()))
                    record.setGoogleId(cover.volumeId);
                ++given;
            }
            if (auto saved = undo.save(); !saved)
                return platform::fail(saved.error());
            return given;
        };
        completion(write());
    });
}

void CoreDataBookRepository::modify(BookListRequest request, BookChange change,
                                    Completion<ChangedBooks> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, request = std::move(request), change = std::move(change),
                      completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        ChangedBooks result;
        platform::UndoPoint undo(*context);
        auto done = self->withLockedBooks(
            request, *context, [&](const std::vector<CDBookPtr>& rows) -> platform::VoidResult {
                result = ChangedBooks();
                for (const CDBookPtr& row : rows) {
                    Book book(*row, self->m_imageRepository);
                    auto changed = change(book);
                    if (!changed)
                        return platform::fail(changed.error());
                    if (*changed) {
                        if (auto written = self->rewriteBook(*row, book, *context); !written)
                            return written;
                        ++result.written;
                    }
                    result.books.append(std::move(book));
                }
                // Saved while the lock is held: nobody wrote these books since they were read.
                return undo.save();
            });
        if (!done) {
            undo.rollback();
            completion(platform::fail(done.error()));
            return;
        }
        completion(result);
    });
}

void CoreDataBookRepository::insert(const QList<Book>& books, Completion<ImportResponse> completion) {
    // Many books go into pages the file may have lost already, where no statement has looked yet: the whole
    // file is checked first, unless it passed today. The check reads on its own connection: the store's
    // queue, which every repository shares, goes on serving the other screens meanwhile.
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    m_dataPersistorService->checkStoreIfDue(
        platform::UserDefaults::standard(),
        [weak, books, completion = std::move(completion)](platform::VoidResult checked) mutable {
            auto self = weak.lock();
            if (!checked)
                completion(platform::fail(checked.error()));
            else if (!self)
                completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            else
                self->storeBooks(books, std::move(completion));
        });
}

void CoreDataBookRepository::storeBooks(const QList<Book>& books, Completion<ImportResponse> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, books, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        const platform::LongWork::Scope named("the import");
        ImportResponse response;
        response.total = books.size();
        // Whether the program was asked to end before every batch was stored, or the library's file was
        // found moved or replaced.
        bool stoppedByEnd = false;
        bool libraryLost = false;
        qint64 unsaved = 0; // written since the last successful save
        QHash<QString, CDBookPtr> written;
        // The books of batches the store did not take, by the store's reason, in the order first met.
        QList<std::pair<QString, qint64>> notStored;
        const auto batchFailed = [&](const platform::Error& error, qint64 count) {
            response.failure += count;
            for (auto& [reason, books] : notStored)
                if (reason == error.message()) {
                    books += count;
                    return;
                }
            notStored.append({error.message(), count});
        };
        std::optional<platform::UndoPoint> batch(std::in_place, *context);
        auto saveBatch = [&] {
            // Books count as stored only once their save succeeded; a failed save takes its whole batch
            // back out of the context, and the batch counts as failed.
            const auto saved = batch->save();
            if (saved)
                response.success += unsaved;
            else
                batchFailed(saved.error(), unsaved);
            unsaved = 0;
            written.clear();
            batch.emplace(*context);
            return bool(saved);
        };
        WriteOptions options;
        options.keepStored = true;
        options.unsaved = &written;
        constexpr qsizetype batchSize = insertBatchSize;
        // The batches' saves rewrite pages of the same indexes: the store copies its log into the file at
        // the end of the run rather than every few batches.
        std::optional<platform::ManagedObjectContext::BulkWriteScope> bulk;
        if (books.size() > batchSize)
            bulk.emplace(*context);
        // The writers found by name in one batch are known to the next without asking the store again.
        WriterNameMemo writerNames;
        for (qsizetype first = 0; first < books.size(); first += batchSize) {
            // Asked to end, the program stops between batches: what is stored is whole, and the books not
            // written count as failed.
            if (platform::TerminationSignals::received()) {
                response.failure += books.size() - first;
                stoppedByEnd = true;
                break;
            }
            // A batch looks its books, authors and categories up and writes them holding the store's write
            // lock: a program importing at the same time waits, then finds what this batch stored (and
            // this batch what it stored before). Records the batch made itself are found in the context.
            platform::ManagedObjectContext::WriteScope locked(*context);
            const qsizetype last = std::min(books.size(), first + batchSize);
            if (locked.error()) {
                // Looked up without the lock, the batch could store a book that another program stores
                // meanwhile: it stores nothing, and a later import finds its books missing. The next batch
                // waits for the lock again. A library whose file was moved or replaced takes no batch any
                // more: the import stops there.
                if (locked.error()->is(platform::StoreError::lost)) {
                    batchFailed(*locked.error(), books.size() - first);
                    libraryLost = true;
                    break;
                }
                batchFailed(*locked.error(), last - first);
                continue;
            }
            QStringList ids;
            QList<Author> authorList;
            QList<Category> categoryList;
            ids.reserve(last - first);
            for (qsizetype i = first; i < last; ++i) {
                ids.append(books[i].id);
                authorList.append(books[i].authorList);
                categoryList.append(books[i].categoryList);
            }
            // Without an answer every record is looked for on its own, as it would be anyway.
            const auto identifiers = storedIdentifiers(ids, *context);
            options.storedIdentifiers = identifiers ? &*identifiers : nullptr;
            RecordRun authors;
            authors.writerNames = &writerNames;
            options.authorRun = !authorList.isEmpty() &&
                                        self->m_localAuthorRepository->beginRun(authorList, *context, authors)
                                    ? &authors
                                    : nullptr;
            RecordRun categories;
            options.categoryRun = !categoryList.isEmpty() && self->m_localCategoryRepository->beginRun(
                                                                 categoryList, *context, categories)
                                      ? &categories
                                      : nullptr;
            // The memo stands for the store only while this run holds the lock and notes every writer it
            // writes.
            if (!locked.isActive() || (!authorList.isEmpty() && !options.authorRun))
                writerNames.invalidate();
            // Asked to end within the batch, the program does not finish it: the batch is taken back, so
            // that what is stored stays whole batches and the end waits for one book at most.
            qsizetype reached = first;
            for (; reached < last && !platform::TerminationSignals::received(); ++reached) {
                if (self->writeBook(books[reached], *context, options))
                    ++unsaved;
                else
                    ++response.failure;
            }
            if (reached < last) {
                batch->rollback();
                response.failure += unsaved + (books.size() - reached);
                unsaved = 0;
                written.clear();
                if (options.authorRun)
                    self->m_localAuthorRepository->endRun(authors, false);
                stoppedByEnd = true;
                break;
            }
            const bool saved = saveBatch();
            if (options.authorRun)
                self->m_localAuthorRepository->endRun(authors, saved);
        }
        batch->keep(); // nothing came after the last save
        // Said whatever else kept books out meanwhile: the batch under way may have been stopped too.
        if (stoppedByEnd || libraryLost ||
            (platform::TerminationSignals::received() && response.success < books.size()))
            platform::TerminationSignals::tellStopped(
                QStringLiteral("the import was stopped: %1 of its %2 books were not imported")
                    .arg(books.size() - response.success)
                    .arg(books.size()));
        for (const auto& [reason, count] : std::as_const(notStored))
            response.notes.append(
                QStringLiteral("%1 of the books were not imported: %2.").arg(count).arg(reason));
        // The books are stored once saved: the caller hears so before the log is copied into the file.
        completion(response);
        bulk.reset();
    });
}

} // namespace shelvara
