/*
 * Builds a library on disk through the app's own persistence classes and keeps it for later runs,
 * and reads the memory and processor figures of a process. make sets up the folder and a context,
 * runs the given fill on that context and marks the result as ready. The add methods work on the
 * context that make holds, so they can be called only from within a fill. Random content comes
 * from one generator passed along, so the order of the draws decides what the library holds.
 */
#include "bench/BenchLibrary.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/core/Clock.h"
#include "platform/store/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/resource.h>

using namespace shelvara;

namespace {

// phrase picks from this list by index: changing its order or length changes the text made from
// the same seed, and its length also shifts which word a draw selects.
const QStringList words = {u"river"_qs,    u"silent"_qs, u"garden"_qs,  u"night"_qs,   u"empire"_qs,
                           u"glass"_qs,    u"winter"_qs, u"stone"_qs,   u"letters"_qs, u"ocean"_qs,
                           u"shadow"_qs,   u"city"_qs,   u"orchard"_qs, u"crown"_qs,   u"paper"_qs,
                           u"mountain"_qs, u"Città"_qs,  u"Über"_qs};

} // namespace

BenchLibrary::BenchLibrary(const QString& benchFolder, int size)
    : folder_(QDir::tempPath() + u'/' + benchFolder + u"/library-%1"_qs.arg(size)), size_(size) {}

// The ready file is written last, so a folder left by an interrupted run lacks it and is made
// anew. Once it exists, fill is not called: a changed fill takes effect only after the folder is
// deleted.
QString BenchLibrary::make(const std::function<void(BenchLibrary&)>& fill, bool carryLogOver) {
    if (QFile::exists(folder_ + u"/ready"_qs))
        return folder_;
    QDir(folder_).removeRecursively();
    QDir().mkpath(folder_);
    // Must come before the service is made, so that its store opens in this folder. It stays set
    // for the rest of the process.
    qputenv("SHELVARA_GROUP_CONTAINER", folder_.toUtf8());
    {
        auto service = std::make_shared<DataPersistorService>();
        context_ = service->privateManagedObjectContext();
        // The last save writes what saveAfter left over: of 12,000 books, the final 2,000.
        context_->performAndWait([&] {
            fill(*this);
            save();
        });
        // The member would otherwise outlive the block and could keep the store open during the
        // checkpoint below.
        context_.reset();
    } // the store's connections are closed
    if (carryLogOver) {
        // Left in the log, the first write of every started program would carry tens of megabytes over.
        auto connection = platform::SqliteConnection::open(folder_ + u"/library.sqlite"_qs);
        if (!connection)
            qFatal("cannot close the bench library");
        auto checkpoint = (*connection)->prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        if (!checkpoint || !checkpoint->step().value_or(false) || checkpoint->int64(0) != 0)
            qFatal("cannot carry the bench library's log over");
    }
    QFile ready(folder_ + u"/ready"_qs);
    ready.open(QIODevice::WriteOnly);
    return folder_;
}

// The entity must exist in the model, and callers cast the result unchecked to the class whose
// entityName they passed.
platform::ManagedObjectPtr BenchLibrary::insert(const QString& entity) {
    return context_->insertNewObject(*context_->entityDescription(entity));
}

void BenchLibrary::save() {
    if (!context_->save())
        qFatal("cannot write the bench library");
}

// The index counts from 0, so the first save follows index 4999. Saving in batches limits the
// unsaved objects held at once.
void BenchLibrary::saveAfter(int index) {
    if ((index + 1) % 5000 == 0)
        save();
}

// Without a generator the names are predictable: writers 0 and 97 share "Name 0" but differ in
// surname. In both cases the index in the surname keeps the writers apart.
std::vector<CDWriterPtr> BenchLibrary::addWriters(int count, std::mt19937* random) {
    std::vector<CDWriterPtr> writers;
    for (int i = 0; i < count; ++i) {
        auto writer = std::static_pointer_cast<CDWriter>(insert(CDWriter::entityName));
        writer->setId(u"W%1"_qs.arg(i));
        if (random) {
            writer->setName(phrase(*random, 1));
            writer->setSurname(phrase(*random, 1) + QString::number(i));
        } else {
            writer->setName(u"Name %1"_qs.arg(i % 97));
            writer->setSurname(u"Surname %1"_qs.arg(i));
        }
        writers.push_back(writer);
    }
    return writers;
}

std::vector<CDCategoryPtr> BenchLibrary::addCategories(std::mt19937& random) {
    std::vector<CDCategoryPtr> categories;
    for (int i = 0; i < 50; ++i) {
        auto category = std::static_pointer_cast<CDCategory>(insert(CDCategory::entityName));
        category->setId(u"C%1"_qs.arg(i));
        category->setName(phrase(random, 2) + QString::number(i));
        categories.push_back(category);
    }
    return categories;
}

std::vector<CDTagPtr> BenchLibrary::addTags() {
    std::vector<CDTagPtr> tags;
    for (int i = 0; i < 30; ++i) {
        auto tag = std::static_pointer_cast<CDTag>(insert(CDTag::entityName));
        tag->setId(u"T%1"_qs.arg(i));
        tag->setName(u"tag %1"_qs.arg(i));
        // Hues run from 0 to 348 for the 30 tags; a 31st would reach 360, beyond the range fromHsv
        // accepts.
        tag->setColor(QColor::fromHsv(i * 12, 200, 200));
        tags.push_back(tag);
    }
    return tags;
}

std::vector<CDSeriesPtr> BenchLibrary::addSeries(int count, std::mt19937& random, bool numbered) {
    std::vector<CDSeriesPtr> series;
    for (int i = 0; i < count; ++i) {
        auto one = std::static_pointer_cast<CDSeries>(insert(CDSeries::entityName));
        one->setId(u"S%1"_qs.arg(i));
        // Two words out of 18 give only 324 different names, so longer unnumbered lists must
        // contain repeats.
        one->setName(numbered ? phrase(random, 2) + QString::number(i) : phrase(random, 2));
        series.push_back(one);
    }
    return series;
}

// The lists of writers, categories, tags and series must not be empty, since each is indexed by a
// draw modulo its size.
void BenchLibrary::addRandomBooks(std::mt19937& random, const std::vector<CDWriterPtr>& writers,
                                  const std::vector<CDCategoryPtr>& categories,
                                  const std::vector<CDTagPtr>& tags, const std::vector<CDSeriesPtr>& series,
                                  bool emptyQuoteLists, bool libraryOnly) {
    const QDateTime now = platform::Clock::now();
    for (int i = 0; i < size_; ++i) {
        auto book = std::static_pointer_cast<CDBook>(insert(CDBook::entityName));
        // Padded to seven digits, as B0000042 for 42, so that sorting by id follows the index.
        const QString id = u"B%1"_qs.arg(i, 7, 10, QLatin1Char('0'));
        book->setId(id);
        // Each book is a second older than the one before, so book 0 is the newest and no two
        // share a creation time.
        book->setCreatedAt(now.addSecs(-i));
        book->setUpdatedAt(now.addSecs(-i));
        // Drawn even when libraryOnly ignores it, so that both kinds of library get the same
        // values in all later draws.
        const bool wished = random() % 5 == 0;
        book->setBookState(wished && !libraryOnly ? BookState::wishlist : BookState::library);
        book->setTitle(phrase(random, 3));
        book->setIsbn13(u"978%1"_qs.arg(i, 10, 10, QLatin1Char('0')));
        book->setPublisher(phrase(random, 1));
        book->setBookDescription(phrase(random, 40));
        book->setAverageRating(double(random() % 50) / 10);
        book->setPageCount(100 + qint64(random() % 500));
        book->setBookReadStatus(ReadStatus(random() % 3));
        if (emptyQuoteLists)
            book->setQuoteList(QStringList());
        book->setLanguage(u"en"_qs);
        book->addAuthorsObject(writers[random() % writers.size()]);
        if (random() % 4 == 0)
            book->addAuthorsObject(writers[random() % writers.size()]);
        book->addCategoryListObject(categories[random() % categories.size()]);
        // The limit is drawn again at each pass: about 1/3 of the books get no tag, 4/9 one draw
        // and 2/9 two, which may pick the same tag twice.
        for (unsigned t = 0; t < random() % 3; ++t)
            book->addTagListObject(tags[random() % tags.size()]);
        if (random() % 2 == 0)
            book->setSeries(series[random() % series.size()]);
        if (random() % 3 == 0) {
            auto progress = std::static_pointer_cast<CDProgress>(insert(CDProgress::entityName));
            progress->setId(id + u"-p"_qs);
            progress->setBookId(id);
            // Spreads the readings over the last 300 days: book 301 was read one day ago, like
            // book 1.
            progress->setDate(now.addDays(-(i % 300)));
            progress->setStartReadPages(0);
            progress->setEndReadPages(50);
        }
        saveAfter(i);
    }
}

namespace {

// Seeded with the size, so one size gives the same random choices on each build. For 100,000 books
// it makes 20,000 writers and 5,000 series; below 20 books there would be no series to draw from.
void fillRandomly(BenchLibrary& library, bool libraryOnly) {
    std::mt19937 random(library.size());
    const auto writers = library.addWriters(library.size() / 5, &random);
    const auto categories = library.addCategories(random);
    const auto tags = library.addTags();
    // Numbered: the app merges series of one name.
    const auto series = library.addSeries(library.size() / 20, random, true);
    library.save();
    library.addRandomBooks(random, writers, categories, tags, series, false, libraryOnly);
}

} // namespace

void BenchLibrary::fillWithRandomBooks(BenchLibrary& library) {
    fillRandomly(library, false);
}

void BenchLibrary::fillLibraryListWithRandomBooks(BenchLibrary& library) {
    fillRandomly(library, true);
}

QString BenchLibrary::wholeLibrary() {
    return BenchLibrary(u"shelvara-app-bench"_qs, 100000).make(&BenchLibrary::fillWithRandomBooks, true);
}

// A pid of 0 means this process. The kernel gives these fields in kB, so "VmHWM: 204800 kB"
// becomes 200. The answer is 0 when the process is gone or the field is not found.
double BenchLibrary::residentMiB(qint64 pid, const char* field) {
    QFile status(pid ? u"/proc/%1/status"_qs.arg(pid) : u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// User and system time of all threads of this process since it started, so callers need the
// difference of two readings to time a piece of work.
double BenchLibrary::processorSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Takes one draw for each word, so a different count also shifts everything drawn afterwards.
QString BenchLibrary::phrase(std::mt19937& random, int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << words[int(random() % words.size())];
    return parts.join(QLatin1Char(' '));
}
