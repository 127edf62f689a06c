/*
 * Checks that typed preferences map to the right keys and raw values of a key-value store, and
 * that missing or unusable values read as fallbacks. Tests work both ends of the same data: they
 * write through the preferences object and inspect the raw store, or plant a raw value and read it
 * back through the typed getter. Bad values are expected to stay in the store until something
 * overwrites them. The last test opens a second store on the same path to see what was persisted.
 */
#include "kit/model/Preferences.h"
#include "platform/core/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

class PreferencesTest : public testing::Test {
protected:
    // The order of these three members matters: C++ initialises them as declared, the store needs
    // the path and the preferences need the store. GoogleTest builds a new fixture for each test,
    // so no test sees the members of another.
    QString path = testsupport::makeTempDir() + QStringLiteral("/prefs.json");
    platform::UserDefaults store{path};
    Preferences preferences{store};

    const QList<QString> layoutKeys = {Preferences::libraryLayoutKey, Preferences::wishListLayoutKey,
                                       Preferences::toReadLayoutKey,  Preferences::readingLayoutKey,
                                       Preferences::readLayoutKey,    Preferences::tagLayoutKey,
                                       Preferences::seriesLayoutKey};
    // Series and tag stand in the opposite order here from the layout keys. That does no harm as
    // long as the two lists are only joined and walked, never paired by index.
    const QList<QString> sortKeys = {Preferences::librarySortKey, Preferences::wishlistSortKey,
                                     Preferences::toReadSortKey,  Preferences::readingSortKey,
                                     Preferences::readSortKey,    Preferences::seriesSortKey,
                                     Preferences::tagSortKey};
    // One value for each list kind that has a layout and a sort key. The tag and series entries
    // carry a sample id and name, which must not influence the key chosen.
    QList<BookListType> listTypes() const {
        return {BookListType::library(),
                BookListType::wishlist(),
                BookListType::toRead(),
                BookListType::reading(),
                BookListType::read(),
                BookListType::tag(QStringLiteral("t"), QStringLiteral("T")),
                BookListType::series(QStringLiteral("s"), QStringLiteral("S"))};
    }
};

} // namespace

// A changed key would leave values saved under the old one unread, so the literals are spelled out
// here instead of being built from the constants.
TEST_F(PreferencesTest, KeysAreTheStoredNames) {
    const QList<QString> keys = {Preferences::hapticFeedbackEnabledKey, Preferences::addedBooksCountKey,
                                 Preferences::isFirstLaunchKey, Preferences::firstAppStartKey};
    EXPECT_EQ(keys, (QList<QString>{QStringLiteral("com.quandrel.shelvara.hapticfeedbacksettingskey"),
                                    QStringLiteral("com.quandrel.shelvara.addedbookcountkey"),
                                    QStringLiteral("com.quandrel.shelvara.firstlaunchkey"),
                                    QStringLiteral("com.quandrel.shelvara.firstappstartkey")}));
    EXPECT_EQ(QString(Preferences::wishListLayoutKey),
              QStringLiteral("com.quandrel.shelvara.wishlistlayoutkey"));
    EXPECT_EQ(QString(Preferences::seriesSortKey), QStringLiteral("com.quandrel.shelvara.sortserieskey"));
    // Layout and sort keys not spelled out above are held only to the common pattern: shared
    // prefix, "key" at the end, lower case throughout.
    for (const QString& key : layoutKeys + sortKeys + keys) {
        EXPECT_TRUE(key.startsWith(QStringLiteral("com.quandrel.shelvara.")) &&
                    key.endsWith(QStringLiteral("key")));
        EXPECT_EQ(key, key.toLower());
    }
}

TEST_F(PreferencesTest, FreshStoreReadsTheFallbacks) {
    EXPECT_TRUE(preferences.hapticFeedbackEnabled());
    EXPECT_TRUE(preferences.isFirstLaunch());
    EXPECT_EQ(preferences.addedBooksCount(), 0);
    EXPECT_EQ(preferences.firstAppStart(), std::nullopt);
    // The lookup by list type must reach the same fallback for all seven kinds: the standard cell
    // and a single rule, by name with order -1.
    for (const BookListType& type : listTypes()) {
        EXPECT_EQ(preferences.layout(type), BookCell::standard);
        EXPECT_EQ(preferences.sort(type), QList<Sort>{Sort(SortType::byName, -1)});
    }
    EXPECT_TRUE(store.keys().isEmpty()); // reading stores nothing
}

TEST_F(PreferencesTest, BooleansAndCount) {
    preferences.setHapticFeedbackEnabled(false);
    preferences.setIsFirstLaunch(false);
    EXPECT_FALSE(preferences.hapticFeedbackEnabled());
    EXPECT_FALSE(preferences.isFirstLaunch());
    // This replaces the stored false with text that is not read as a boolean. The true that
    // follows can therefore only come from the fallback.
    store.set(Preferences::hapticFeedbackEnabledKey, QStringLiteral("no"));
    EXPECT_TRUE(preferences.hapticFeedbackEnabled());
    EXPECT_EQ(store.string(Preferences::hapticFeedbackEnabledKey), QStringLiteral("no")); // left as stored

    // Counting up is a read followed by a write. The first read finds no key and gives 0, so the
    // two rounds store 1 and then 2.
    preferences.setAddedBooksCount(preferences.addedBooksCount() + 1);
    preferences.setAddedBooksCount(preferences.addedBooksCount() + 1);
    EXPECT_EQ(preferences.addedBooksCount(), 2);
    struct Case {
        QVariant stored;
        qint64 expected;
    };
    // The count is read leniently: the text "12" is parsed, 3.9 is cut to 3 rather than rounded to
    // 4, and true counts as 1. Text without a number and raw bytes give 0.
    for (const Case& c :
         {Case{QVariant(QStringLiteral("12")), 12}, Case{QVariant(QStringLiteral("many")), 0},
          Case{QVariant(3.9), 3}, Case{QVariant(true), 1}, Case{QVariant(QByteArray("x")), 0}}) {
        store.set(Preferences::addedBooksCountKey, c.stored);
        EXPECT_EQ(preferences.addedBooksCount(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST_F(PreferencesTest, FirstAppStart) {
    // The odd 123 milliseconds make the comparison fail if the store keeps whole seconds only.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    preferences.setFirstAppStart(start);
    EXPECT_EQ(preferences.firstAppStart(), start);
    // Setting no date removes the key rather than storing an empty value, so the store looks as it
    // did before the first start was recorded.
    preferences.setFirstAppStart(std::nullopt);
    EXPECT_FALSE(store.contains(Preferences::firstAppStartKey));
    EXPECT_EQ(preferences.firstAppStart(), std::nullopt);
    store.set(Preferences::firstAppStartKey, QStringLiteral("yesterday"));
    EXPECT_EQ(preferences.firstAppStart(), std::nullopt);
}

// Layouts are read more strictly than the book count. Only an integer that names a known cell is
// accepted: 4 and 2 are, while 5 and -1 name none. The text "2" and the boolean true are refused
// although both could be converted to a number.
TEST_F(PreferencesTest, LayoutsReadOnlyValidRawValues) {
    struct Case {
        QVariant stored;
        BookCell expected;
    };
    const Case cases[] = {
        {QVariant(qint64(4)), BookCell::list},
        {QVariant(qint64(2)), BookCell::littleCard},
        {QVariant(qint64(5)), BookCell::standard},
        {QVariant(qint64(-1)), BookCell::standard},
        {QVariant(QStringLiteral("2")), BookCell::standard},
        {QVariant(true), BookCell::standard},
    };
    for (const Case& c : cases) {
        store.set(Preferences::libraryLayoutKey, c.stored);
        EXPECT_EQ(preferences.libraryLayout(), c.expected) << c.stored.toString().toStdString();
    }
    // The value goes in through the named setter and comes out through the lookup by list type, so
    // both must use the same key. The raw 3 pins the number stored for the big card.
    preferences.setWishListLayout(BookCell::bigCard);
    EXPECT_EQ(store.integer(Preferences::wishListLayoutKey), 3);
    EXPECT_EQ(preferences.layout(BookListType::wishlist()), BookCell::bigCard);
}

// Series and tags do not share a key with each other. One key serves every series and another
// serves every tag, whatever the id.
TEST_F(PreferencesTest, EveryListKindHasItsOwnKeyButSeriesAndTagsShareOne) {
    const QList<BookListType> types = listTypes();
    for (qsizetype i = 0; i < types.size(); ++i) {
        // Both values differ from the fallbacks, so a write that lands under another kind's key
        // shows up in the inner loop.
        preferences.setLayout(types[i], BookCell::compact);
        preferences.setSort(types[i], {Sort(SortType::byRating, 1)});
        for (qsizetype j = 0; j < types.size(); ++j) {
            if (j == i)
                continue;
            EXPECT_EQ(preferences.layout(types[j]), BookCell::standard) << i << " " << j;
            EXPECT_EQ(preferences.sort(types[j]), QList<Sort>{Sort()}) << i << " " << j;
        }
        // Each round must start from an empty store. Without the removal, the values written for
        // kind 0 would still be there in round 1 and fail the fallback check at j = 0.
        store.remove(Preferences::layoutKey(types[i]));
        store.remove(Preferences::sortKey(types[i]));
    }
    // Written under series "a" and read under series "b": the id plays no part in the key.
    preferences.setLayout(BookListType::series(QStringLiteral("a"), QStringLiteral("A")), BookCell::list);
    EXPECT_EQ(preferences.layout(BookListType::series(QStringLiteral("b"), QStringLiteral("B"))),
              BookCell::list);
    EXPECT_EQ(preferences.seriesLayout(), BookCell::list);
    preferences.setSort(BookListType::tag(QStringLiteral("a"), QStringLiteral("A")),
                        {Sort(SortType::byAuthor, -1)});
    EXPECT_EQ(preferences.tagSort(), QList<Sort>{Sort(SortType::byAuthor, -1)});
}

TEST_F(PreferencesTest, SortRulesAreStoredAsJsonBytes) {
    const QList<Sort> rules = {Sort(SortType::byAuthor, -1), Sort(SortType::byName, 1)};
    preferences.setLibrarySort(rules);
    EXPECT_EQ(preferences.librarySort(), rules);
    // This must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(store.data(Preferences::librarySortKey));
    EXPECT_TRUE(store.data(Preferences::librarySortKey)->startsWith('['));

    store.set(Preferences::readSortKey, QByteArray(R"([{"type": 6, "order": 1}])"));
    EXPECT_EQ(preferences.readSort(), QList<Sort>{Sort(SortType::byRating, 1)});
    store.set(Preferences::readSortKey, QByteArray("not json"));
    EXPECT_EQ(preferences.readSort(), QList<Sort>{Sort()});
    EXPECT_EQ(store.data(Preferences::readSortKey), QByteArray("not json")); // left until the next write
    // The same JSON that was accepted as bytes above is ignored as text, and the default rule
    // comes back.
    store.set(Preferences::readSortKey, QStringLiteral(R"([{"type": 6, "order": 1}])")); // text, not bytes
    EXPECT_EQ(preferences.readSort(), QList<Sort>{Sort()});
    // An empty array is a valid choice of no rules. It must not be confused with a missing or
    // broken value, which gives the one default rule.
    store.set(Preferences::readSortKey, QByteArray("[]"));
    EXPECT_TRUE(preferences.readSort().isEmpty());
}

TEST_F(PreferencesTest, ValuesSurviveARestart) {
    preferences.setToReadSort({Sort(SortType::byPublicationDate, 1)});
    preferences.setReadingLayout(BookCell::list);
    preferences.setHapticFeedbackEnabled(false);
    // The first store is still open and nothing has asked it to save, so a new store on the same
    // path must see the setters' values at once. All three values differ from their fallbacks, so
    // a lost write cannot pass unnoticed.
    platform::UserDefaults reopened(path);
    const Preferences again(reopened);
    EXPECT_EQ(again.toReadSort(), QList<Sort>{Sort(SortType::byPublicationDate, 1)});
    EXPECT_EQ(again.readingLayout(), BookCell::list);
    EXPECT_FALSE(again.hapticFeedbackEnabled());
}
