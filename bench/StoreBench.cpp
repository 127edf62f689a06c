// Speed of the store and the book repository on libraries of 10,000 and 100,000 books (with authors,
// categories, tags, series and reading records): the first page of the library list cold and warm, a
// search over every book, a bulk insert of 10,000 books and a single update.
//
// Run: build/bench/StoreBench  (the libraries are made once under $TMPDIR/shelvara-store-bench and reused).

#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
#include <random>

using namespace shelvara;
using platform::Predicate;
using platform::SortDescriptor;

namespace {

const QStringList words = {u"river"_qs,    u"silent"_qs, u"garden"_qs,  u"night"_qs,   u"empire"_qs,
                           u"glass"_qs,    u"winter"_qs, u"stone"_qs,   u"letters"_qs, u"ocean"_qs,
                           u"shadow"_qs,   u"city"_qs,   u"orchard"_qs, u"crown"_qs,   u"paper"_qs,
                           u"mountain"_qs, u"Città"_qs,  u"Über"_qs};

QString phrase(std::mt19937& random, int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << words[int(random() % words.size())];
    return parts.join(QLatin1Char(' '));
}

struct Repositories {
    std::shared_ptr<DataPersistorService> service = std::make_shared<DataPersistorService>();
    std::shared_ptr<CoreDataBookRepository> books =
        CoreDataBookRepository::create(service, std::make_shared<CoreDataTagRepository>(service),
                                       std::make_shared<CoreDataSeriesRepository>(service),
                                       std::make_shared<CoreDataContactRepository>(service),
                                       std::make_shared<CoreDataAuthorRepository>(service),
                                       std::make_shared<CoreDataCategoryRepository>(service),
                                       std::make_shared<CoreDataProgressRepository>(service), nullptr,
                                       platform::NotificationCenter::defaultCenter());
};

template <class T> T wait(const std::function<void(std::function<void(platform::Result<T>)>)>& start) {
    auto promise = std::make_shared<std::promise<platform::Result<T>>>();
    start([promise](platform::Result<T> result) { promise->set_value(std::move(result)); });
    auto result = promise->get_future().get();
    if (!result)
        qFatal("benchmark operation failed: %s", qPrintable(result.error().description()));
    return *result;
}

// Writes a library of the given size straight through a context, with shared authors, categories, tags
// and series, into its own group container (made once and kept).
QString libraryFolder(int size) {
    const QString folder = QDir::tempPath() + u"/shelvara-store-bench/library-%1"_qs.arg(size);
    if (QFile::exists(folder + u"/ready"_qs))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    auto service = std::make_shared<DataPersistorService>();
    auto context = service->privateManagedObjectContext();
    context->performAndWait([&] {
        std::mt19937 random(size);
        auto make = [&](const QString& entity) {
            return context->insertNewObject(*context->entityDescription(entity));
        };
        std::vector<CDWriterPtr> writers;
        for (int i = 0; i < std::max(size / 5, 10); ++i) {
            auto writer = std::static_pointer_cast<CDWriter>(make(CDWriter::entityName));
            writer->setId(u"W%1"_qs.arg(i));
            writer->setName(phrase(random, 1));
            writer->setSurname(phrase(random, 1) + QString::number(i));
            writers.push_back(writer);
        }
        std::vector<CDCategoryPtr> categories;
        for (int i = 0; i < 50; ++i) {
            auto category = std::static_pointer_cast<CDCategory>(make(CDCategory::entityName));
            category->setId(u"C%1"_qs.arg(i));
            category->setName(phrase(random, 2) + QString::number(i));
            categories.push_back(category);
        }
        std::vector<CDTagPtr> tags;
        for (int i = 0; i < 30; ++i) {
            auto tag = std::static_pointer_cast<CDTag>(make(CDTag::entityName));
            tag->setId(u"T%1"_qs.arg(i));
            tag->setName(u"tag %1"_qs.arg(i));
            tag->setColor(QColor::fromHsv(i * 12, 200, 200));
            tags.push_back(tag);
        }
        std::vector<CDSeriesPtr> series;
        for (int i = 0; i < std::max(size / 20, 5); ++i) {
            auto one = std::static_pointer_cast<CDSeries>(make(CDSeries::entityName));
            one->setId(u"S%1"_qs.arg(i));
            one->setName(phrase(random, 2));
            series.push_back(one);
        }
        if (!context->save())
            qFatal("cannot write the bench library");
        const QDateTime now = platform::Clock::now();
        for (int i = 0; i < size; ++i) {
            auto book = std::static_pointer_cast<CDBook>(make(CDBook::entityName));
            const QString id = u"B%1"_qs.arg(i, 7, 10, QLatin1Char('0'));
            book->setId(id);
            book->setCreatedAt(now.addSecs(-i));
            book->setUpdatedAt(now.addSecs(-i));
            book->setBookState(random() % 5 == 0 ? BookState::wishlist : BookState::library);
            book->setTitle(phrase(random, 3));
            book->setIsbn13(u"978%1"_qs.arg(i, 10, 10, QLatin1Char('0')));
            book->setPublisher(phrase(random, 1));
            book->setBookDescription(phrase(random, 40));
            book->setAverageRating(double(random() % 50) / 10);
            book->setPageCount(100 + qint64(random() % 500));
            book->setBookReadStatus(ReadStatus(random() % 3));
            book->setQuoteList(QStringList());
            book->setLanguage(u"en"_qs);
            book->addAuthorsObject(writers[random() % writers.size()]);
            if (random() % 4 == 0)
                book->addAuthorsObject(writers[random() % writers.size()]);
            book->addCategoryListObject(categories[random() % categories.size()]);
            for (unsigned t = 0; t < random() % 3; ++t)
                book->addTagListObject(tags[random() % tags.size()]);
            if (random() % 2 == 0)
                book->setSeries(series[random() % series.size()]);
            if (random() % 3 == 0) {
                auto progress = std::static_pointer_cast<CDProgress>(make(CDProgress::entityName));
                progress->setId(id + u"-p"_qs);
                progress->setBookId(id);
                progress->setDate(now.addDays(-(i % 300)));
                progress->setStartReadPages(0);
                progress->setEndReadPages(50);
            }
            if ((i + 1) % 5000 == 0 && !context->save())
                qFatal("cannot write the bench library");
        }
        if (!context->save())
            qFatal("cannot write the bench library");
    });
    QFile ready(folder + u"/ready"_qs);
    ready.open(QIODevice::WriteOnly);
    return folder;
}

void useLibrary(int size) {
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder(size).toUtf8());
}

QList<Book> firstPage(Repositories& repositories) {
    return wait<QList<Book>>([&](auto done) {
        repositories.books->fetch(std::vector<Predicate>{Predicate::equal(u"state"_qs, u"BOOKSHELF"_qs)},
                                  std::vector<SortDescriptor>{SortDescriptor(u"title"_qs)}, {}, {}, 100, 0,
                                  done);
    });
}

// The library list's first page on a context that has read nothing yet (the store is open).
void BM_FirstPageCold(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    for (auto _ : state) {
        Repositories repositories;
        repositories.service->privateManagedObjectContext();
        const auto start = std::chrono::steady_clock::now();
        const auto page = firstPage(repositories);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (page.size() != 100)
            state.SkipWithError("short page");
    }
}

// The same page again on the same context: the rows come from the context's cache.
void BM_FirstPageWarm(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    Repositories repositories;
    firstPage(repositories);
    for (auto _ : state)
        benchmark::DoNotOptimize(firstPage(repositories));
}

// The library list sorted by title with an in-memory comparator (as the list's sort rules do), warm.
void BM_FirstPageComparatorWarm(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    Repositories repositories;
    auto fetch = [&] {
        return wait<QList<Book>>([&](auto done) {
            repositories.books->fetch(
                std::vector<Predicate>{Predicate::equal(u"state"_qs, u"BOOKSHELF"_qs)}, std::nullopt, {},
                [](std::vector<std::shared_ptr<CDBook>>& books, size_t) {
                    std::stable_sort(books.begin(), books.end(), [](const auto& a, const auto& b) {
                        return a->title().value_or(QString()) < b->title().value_or(QString());
                    });
                },
                100, 0, done);
        });
    };
    fetch();
    for (auto _ : state)
        benchmark::DoNotOptimize(fetch());
}

// A search over every book of the library: title, authors, tags, series, comment and categories.
void BM_SearchAllBooks(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    Repositories repositories;
    const QString needle = u"orchard"_qs;
    auto contains = [&](const std::optional<QString>& text) {
        return text && text->contains(needle, Qt::CaseInsensitive);
    };
    auto search = [&](const CDBook& book) {
        if (contains(book.title()))
            return true;
        for (const auto& writer : book.authors())
            if (contains(writer->name()) || contains(writer->surname()))
                return true;
        for (const auto& tag : book.tagList())
            if (contains(tag->name()))
                return true;
        if (auto series = book.series(); series && contains(series->name()))
            return true;
        if (contains(book.personalComment()))
            return true;
        for (const auto& category : book.categoryList())
            if (contains(category->name()))
                return true;
        return false;
    };
    size_t found = 0;
    for (auto _ : state) {
        auto books = wait<QList<Book>>([&](auto done) {
            repositories.books->fetch(std::nullopt, std::nullopt, search, {}, std::nullopt, std::nullopt,
                                      done);
        });
        found = size_t(books.size());
    }
    state.counters["found"] = double(found);
}

QList<Book> importBooks(int count) {
    std::mt19937 random(7);
    QList<Book> books;
    for (int i = 0; i < count; ++i) {
        Book book(std::optional<QString>(u"I%1"_qs.arg(i)), nullptr);
        book.title = phrase(random, 3);
        book.state = BookState::library;
        book.description = phrase(random, 40);
        book.pageCount = 300;
        book.authorList = {Author(u"A%1"_qs.arg(random() % 3000), phrase(random, 1), phrase(random, 1))};
        book.categoryList = {Category(u"C%1"_qs.arg(random() % 50), u"category %1"_qs.arg(random() % 50))};
        book.tagList = {Tag(u"T%1"_qs.arg(random() % 30), u"tag"_qs, 0)};
        if (random() % 2)
            book.series = Series(u"S%1"_qs.arg(random() % 500), u"series"_qs);
        books.append(book);
    }
    return books;
}

// The bulk insert of 10,000 new books into an empty library.
void BM_BulkInsert10k(benchmark::State& state) {
    const QList<Book> books = importBooks(10000);
    int run = 0;
    for (auto _ : state) {
        const QString folder = QDir::tempPath() + u"/shelvara-store-bench/import-%1"_qs.arg(run++);
        QDir(folder).removeRecursively();
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        Repositories repositories;
        repositories.service->privateManagedObjectContext();
        const auto start = std::chrono::steady_clock::now();
        const auto response =
            wait<ImportResponse>([&](auto done) { repositories.books->insert(books, done); });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (response.success != 10000)
            state.SkipWithError("not every book was stored");
    }
}

// One edited book written back into a big library.
void BM_UpdateOneBook(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    Repositories repositories;
    auto page = wait<QList<Book>>([&](auto done) {
        repositories.books->fetch(std::vector<Predicate>{Predicate::equal(u"id"_qs, u"B0000042"_qs)},
                                  std::nullopt, {}, {}, std::nullopt, std::nullopt, done);
    });
    Book book = page.front();
    int round = 0;
    for (auto _ : state) {
        book.personalComment = u"note %1"_qs.arg(++round);
        book.tagList = {Tag(u"T%1"_qs.arg(round % 30), u"tag %1"_qs.arg(round % 30), 0)};
        wait<bool>([&](auto done) { repositories.books->update(book, done); });
    }
}

} // namespace

BENCHMARK(BM_FirstPageCold)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FirstPageWarm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageComparatorWarm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAllBooks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkInsert10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateOneBook)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
