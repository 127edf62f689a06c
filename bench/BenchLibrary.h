// A benchmark's library: written once into its own group container under the temporary folder and marked
// ready, so that later runs reuse it; with the pieces the benchmarks' libraries are made of.
#pragma once

#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "platform/store/ManagedObjectContext.h"

#include <QString>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class BenchLibrary {
public:
    // The library `library-<size>` in the folder `benchFolder` of the temporary folder.
    BenchLibrary(const QString& benchFolder, int size);

    int size() const { return size_; }
    QString folder() const { return folder_; }

    // The library's folder, unless it is ready first written by `fill` on a new store's private context and
    // saved. With `carryLogOver` the store's write-ahead log is carried into the file afterwards, as in a
    // library a program has closed.
    QString make(const std::function<void(BenchLibrary&)>& fill, bool carryLogOver = false);

    // While filling: a new object of the entity, a save, and a save after every 5,000th book of `index`.
    platform::ManagedObjectPtr insert(const QString& entity);
    void save();
    void saveAfter(int index);

    // `count` writers named with random words, or "Name <i % 97>" "Surname <i>" without `random`.
    std::vector<shelvara::CDWriterPtr> addWriters(int count, std::mt19937* random);
    // 50 categories and 30 tags.
    std::vector<shelvara::CDCategoryPtr> addCategories(std::mt19937& random);
    std::vector<shelvara::CDTagPtr> addTags();
    // `count` series named with two random words, numbered (each name once) or not (names repeat).
    std::vector<shelvara::CDSeriesPtr> addSeries(int count, std::mt19937& random, bool numbered);
    // A book of every field for each of the library's size, reading records for about a third; with
    // `emptyQuoteLists` each stores an empty quote list, as a book the application wrote. One in five goes
    // to the wishlist, none with `libraryOnly`.
    void addRandomBooks(std::mt19937& random, const std::vector<shelvara::CDWriterPtr>& writers,
                        const std::vector<shelvara::CDCategoryPtr>& categories,
                        const std::vector<shelvara::CDTagPtr>& tags,
                        const std::vector<shelvara::CDSeriesPtr>& series, bool emptyQuoteLists,
                        bool libraryOnly = false);

    // Fills a library of its size with random books: authors (a fifth of the size), categories, tags,
    // numbered series (about ten books each) and reading records.
    static void fillWithRandomBooks(BenchLibrary& library);
    // The same with every book in the Library list, which then holds the library's size.
    static void fillLibraryListWithRandomBooks(BenchLibrary& library);
    // The library of 100,000 books in `shelvara-app-bench` that the benchmarks of the whole program and of
    // a book's details share: authors, categories, tags, numbered series (about ten books each) and reading
    // records, written once through a context and kept, its write-ahead log carried into the file.
    static QString wholeLibrary();

    // The resident memory of a process (this one without a process id) in MiB, 0 when it cannot be read:
    // all of it, or one part of it (the /proc status field, as "RssAnon:" for the memory the process
    // allocated, "RssFile:" for the pages of files it maps).
    static double residentMiB(qint64 pid = 0, const char* field = "VmRSS:");
    // The processor time this process has used so far, on all its threads (user and system), in seconds:
    // the work of a service runs on its own queues while the benchmark's thread waits for it.
    static double processorSeconds();

    // `count` random words joined by spaces.
    static QString phrase(std::mt19937& random, int count);

private:
    QString folder_;
    int size_;
    std::shared_ptr<platform::ManagedObjectContext> context_;
};
