// Several shelvara-intents programs changing one book at once, and page updates beside an import: every
// change a program answered as done is stored (each reads the book it changes under the store's write lock).

#include "IntentsTestSupport.h"

#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace shelvara;
using namespace intentstest;

namespace {

// Programs started together and waited for together.
class Programs {
public:
    // Returns without waiting for the program's end, so that the programs started after it run
    // beside it. Closing the write channel at once gives a program that reads its standard input
    // the end of it.
    void start(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<testsupport::StartedProgram>();
        process->start(program, arguments);
        process->closeWriteChannel();
        m_processes.push_back(std::move(process));
    }
    void request(const QByteArray& request) {
        start(QStringLiteral(INTENTS_PROGRAM), {QString::fromUtf8(request)});
    }
    // Waits for all; each one's standard output, or nothing for one that failed to start or end.
    std::vector<std::optional<QByteArray>> finish() {
        // One entry for each program, in the order they were started: a failed one leaves an empty
        // entry, so that a test can pair an entry with its program by index.
        std::vector<std::optional<QByteArray>> outputs;
        for (const auto& process : m_processes) {
            // The exit status and code count only once the program has ended, so the wait comes
            // first. A failure does not leave the loop: the programs after it are still waited
            // for.
            if (!process->waitForFinished() || process->exitStatus() != QProcess::NormalExit ||
                process->exitCode() != 0) {
                ADD_FAILURE() << "a program failed (exit status " << int(process->exitStatus()) << ", code "
                              << process->exitCode()
                              << "): " << process->readAllStandardError().toStdString();
                outputs.emplace_back();
                continue;
            }
            outputs.emplace_back(process->readAllStandardOutput());
        }
        return outputs;
    }

private:
    std::vector<std::unique_ptr<testsupport::StartedProgram>> m_processes;
};

// The answer's code, or -1.
int answerCode(const std::optional<QByteArray>& output) {
    if (!output)
        return -1;
    ProgramRun run;
    run.standardOutput = *output;
    const auto answer = run.answer();
    // No output, output that is not one JSON object and an object without a whole number under
    // "code" all give -1, so a comparison with the expected code fails for each.
    return answer ? answer->value(u"code"_qs).toInt(-1) : -1;
}

Book storedDune(const IntentsLibrary& library) {
    Book dune = libraryBook(u"B1"_qs, u"Dune"_qs);
    dune.pageCount = 412;
    dune.quoteList = {u"Already there."_qs};
    library.insert(dune);
    return dune;
}

} // namespace

// The programs append to one list: one that read the book before another's write and stored it
// afterwards would drop the other's quote.
TEST(ConcurrentRequests, TenQuotesAddedAtOnceAreAllStored) {
    IntentsLibrary library;
    storedDune(library);
    Programs programs;
    for (int i = 0; i < 10; ++i)
        programs.request(QStringLiteral(R"({"intent": "BookAddQuoteIntent", "step": "handle",
            "parameters": {"book": {"identifier": "x", "displayString": "Dune", "id": "B1"},
                           "quote": "Quote %1"}})")
                             .arg(i)
                             .toUtf8());
    for (const auto& output : programs.finish())
        EXPECT_EQ(answerCode(output), 4);
    const auto book = library.book(u"B1"_qs);
    ASSERT_TRUE(book);
    // The quote from before and ten added make 11. With the checks of each text below, the count
    // also shows that none was stored twice.
    EXPECT_EQ(book->quoteList.size(), 11);
    EXPECT_TRUE(book->quoteList.contains(u"Already there."_qs));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(book->quoteList.contains(QStringLiteral("Quote %1").arg(i))) << i;
}

// The requests change different fields of one book. A program writing back the whole book as it
// was before another's change would restore an old value, such as 412 pages in place of 604.
TEST(ConcurrentRequests, SixDetailChangesAtOnceEachKeepTheirField) {
    IntentsLibrary library;
    storedDune(library);
    // The delimiter json is needed because the title holds )" in its text, which would end a plain
    // raw string early.
    const char* changes[] = {
        R"json("title": "Dune (1965)")json",
        R"json("publisher": "Chilton")json",
        R"json("personalComment": "Again")json",
        R"json("pages": 604)json",
        R"json("rating": 4.5)json",
        R"json("bookDescription": "Arrakis")json",
    };
    Programs programs;
    for (const char* change : changes)
        programs.request(QByteArray(R"({"intent": "BookModifyDetailsIntent", "step": "handle", "parameters":
            {"book": {"identifier": "B1", "displayString": "Dune"}, )") +
                         change + "}}");
    for (const auto& output : programs.finish())
        EXPECT_EQ(answerCode(output), 4) << (output ? output->toStdString() : std::string());
    const auto book = library.book(u"B1"_qs);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, u"Dune (1965)"_qs);
    EXPECT_EQ(book->publisher, u"Chilton"_qs);
    EXPECT_EQ(book->personalComment, u"Again"_qs);
    EXPECT_EQ(book->pageCount, 604);
    EXPECT_EQ(book->averageRating, 4.5);
    EXPECT_EQ(book->description, u"Arrakis"_qs);
    // No request names the quotes, so they must come through all six changes as they were.
    EXPECT_EQ(book->quoteList, QList<QString>{u"Already there."_qs});
}

TEST(ConcurrentRequests, PageUpdatesBesideAnImportAreAllStored) {
    IntentsLibrary library;
    constexpr int bookCount = 6;
    for (int i = 0; i < bookCount; ++i) {
        Book book = libraryBook(QStringLiteral("P%1").arg(i), QStringLiteral("Book %1").arg(i));
        book.pageCount = 300;
        library.insert(book);
    }
    // Other books, enough for several batches of the import, each batch holding the write lock.
    constexpr int importedCount = 1200;
    const QString file = testsupport::makeTempDir() + u"/books.csv"_qs;
    {
        // The file is closed, and so flushed, at the end of this block, before the import program
        // starts to read it.
        QFile csv(file);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("Title,Author,ISBN13\n");
        // Row 37 reads "Imported 37,Author7 Surname7,9790000000037": the rows share 30 authors,
        // but the padded number gives each row an ISBN of its own with 13 digits.
        for (int i = 0; i < importedCount; ++i)
            csv.write(QStringLiteral("Imported %1,Author%2 Surname%2,979%3\n")
                          .arg(i)
                          .arg(i % 30)
                          .arg(i, 10, 10, QLatin1Char('0'))
                          .toUtf8());
    }
    Programs programs;
    programs.start(QStringLiteral(STORE_PROCESS_HELPER), {u"import"_qs, file});
    // Each book is given a different page, 10 to 15, so that a page recorded for the wrong book
    // shows.
    for (int i = 0; i < bookCount; ++i)
        programs.request(QStringLiteral(R"({"intent": "BookUpdateProgressIntent", "step": "handle",
            "parameters": {"book": {"identifier": "x", "displayString": "Book", "id": "P%1", "pages": 300},
                           "page": %2}})")
                             .arg(i)
                             .arg(10 + i)
                             .toUtf8());
    const auto outputs = programs.finish();
    // The import was started first and so has entry 0; the update of book i has entry i + 1.
    ASSERT_EQ(outputs.size(), size_t(bookCount + 1));
    ASSERT_TRUE(outputs[0]);
    EXPECT_TRUE(outputs[0]->contains(QStringLiteral("IMPORTED %1 0").arg(importedCount).toUtf8()))
        << outputs[0]->toStdString();
    for (int i = 0; i < bookCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answerCode(outputs[size_t(i) + 1]), 4);
        const QString id = QStringLiteral("P%1").arg(i);
        const auto book = library.book(id);
        ASSERT_TRUE(book);
        EXPECT_EQ(book->readStatus, ReadStatus::reading);
        const QList<Progress> records = library.records(id);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].endReadPages(), 10 + i);
    }
    const auto all = servicestest::await<int>(
        [&](auto done) { library.store.books->count(BookListRequest(), std::move(done)); });
    ASSERT_TRUE(all);
    // 6 + 1200 = 1206: neither the import nor the updates lost or doubled a book.
    EXPECT_EQ(*all, bookCount + importedCount);
}
