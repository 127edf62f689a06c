// The pages of the store file that reads over every book mapped go when the context is told that those reads
// are over (a list ordered by a key without an index was left); those of small reads stay for the next ones.

#include "StoreTestModel.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

constexpr int bookCount = 20000;

// Books with titles long enough that the file spans thousands of pages.
Store storeOfManyBooks() {
    Store store = openStore();
    on(store, [&] {
        const QString filler(200, u'x');
        for (int i = 0; i < bookCount; ++i)
            insertBook(*store.context, u"B%1"_qs.arg(i), u"%1 %2"_qs.arg(bookCount - i).arg(filler));
        ASSERT_TRUE(store.context->save());
    });
    return store;
}

// Two pages of the books ordered by title (which no index orders): each reads every book.
void readEveryBookTwice(ManagedObjectContext& context) {
    for (int page = 0; page < 2; ++page) {
        FetchRequest request(u"Book"_qs);
        request.sortDescriptors = {SortDescriptor(u"title"_qs)};
        request.fetchLimit = 100;
        request.fetchOffset = page * 100;
        auto fetched = context.fetch(request);
        ASSERT_TRUE(fetched);
        ASSERT_EQ(fetched->size(), 100u);
    }
}

void readOneBook(ManagedObjectContext& context) {
    FetchRequest request(u"Book"_qs);
    request.predicate = Predicate::equal(u"id"_qs, u"B7"_qs);
    auto fetched = context.fetch(request);
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->size(), 1u);
}

TEST(ScannedPages, ReadsOverEveryBookLetTheirPagesGoOnceOverAndSmallReadsKeepThem) {
    struct Case {
        const char* name;
        void (*read)(ManagedObjectContext&);
        bool pagesGo;
    };
    const Case cases[] = {
        {"two pages of a list ordered by a key without an index", readEveryBookTwice, true},
        {"one book by its identifier", readOneBook, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store = storeOfManyBooks();
        on(store, [&] {
            // What the save read and wrote is let go of first: only the read of the case counts.
            store.context->releaseScannedPages();
            readEveryBookTwice(*store.context);
            store.context->releaseScannedPages();
            c.read(*store.context);
            const qint64 before = testsupport::mappedKiB(store.path);
            ASSERT_GT(before, 0) << "the read mapped nothing of the file";
            store.context->releaseScannedPages();
            const qint64 after = testsupport::mappedKiB(store.path);
            if (c.pagesGo)
                EXPECT_LT(after, before / 10) << before << " KiB mapped before, " << after << " after";
            else
                EXPECT_EQ(after, before);
        });
    }
}

} // namespace
