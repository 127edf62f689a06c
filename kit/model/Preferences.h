/*
 * Gives settings names and types on top of a plain key-value store. Two routes lead to the same
 * layout and sort entries: a named accessor for each list, and an overload that takes a
 * BookListType and looks up the key. Both end in the private helpers that take a key name, so a
 * value set by one route is found by the other. The object holds nothing but a pointer to the
 * store, so copies work on the same entries.
 */
#pragma once
// Typed accessors for one program's preferences (layouts and sort rules per list kind, haptics, first start,
// added-book count). No read fails: a missing or unusable value reads as the fallback and is left stored.

#include "kit/model/BookCell.h"
#include "kit/model/BookListType.h"
#include "kit/model/Sort.h"

#include <QDateTime>
#include <QLatin1String>
#include <QList>
#include <optional>

namespace platform {
// Only a pointer and a reference to the store are used here, so this declaration is enough.
class UserDefaults;
}

namespace shelvara {

// The setters are non-const although only the store changes, so a const Preferences can be read
// but not written.
class Preferences {
public:
    // The keys, in declaration order.
    static constexpr QLatin1String hapticFeedbackEnabledKey{
        "com.quandrel.shelvara.hapticfeedbacksettingskey"};
    // Each string is the name its entry is stored under. If a string changes, the old entry is no
    // longer found and the getter gives its fallback.
    static constexpr QLatin1String addedBooksCountKey{"com.quandrel.shelvara.addedbookcountkey"};
    static constexpr QLatin1String isFirstLaunchKey{"com.quandrel.shelvara.firstlaunchkey"};
    static constexpr QLatin1String firstAppStartKey{"com.quandrel.shelvara.firstappstartkey"};
    // The sort entries hold encoded rules as data, one entry per list kind.
    static constexpr QLatin1String librarySortKey{"com.quandrel.shelvara.sortlibrarykey"};
    static constexpr QLatin1String wishlistSortKey{"com.quandrel.shelvara.sortwishlistkey"};
    static constexpr QLatin1String toReadSortKey{"com.quandrel.shelvara.sorttoreadkey"};
    static constexpr QLatin1String readingSortKey{"com.quandrel.shelvara.sortreadingkey"};
    static constexpr QLatin1String readSortKey{"com.quandrel.shelvara.sortreadkey"};
    static constexpr QLatin1String seriesSortKey{"com.quandrel.shelvara.sortserieskey"};
    static constexpr QLatin1String tagSortKey{"com.quandrel.shelvara.sorttagkey"};
    // The layout entries hold the raw integer of a BookCell, so their names must differ from those
    // of the sort entries, or one setter would overwrite the other's value.
    static constexpr QLatin1String libraryLayoutKey{"com.quandrel.shelvara.librarylayoutkey"};
    static constexpr QLatin1String wishListLayoutKey{"com.quandrel.shelvara.wishlistlayoutkey"};
    static constexpr QLatin1String toReadLayoutKey{"com.quandrel.shelvara.toreadlayoutkey"};
    static constexpr QLatin1String readingLayoutKey{"com.quandrel.shelvara.readinglayoutkey"};
    static constexpr QLatin1String readLayoutKey{"com.quandrel.shelvara.readlayoutkey"};
    static constexpr QLatin1String tagLayoutKey{"com.quandrel.shelvara.taglayoutkey"};
    static constexpr QLatin1String seriesLayoutKey{"com.quandrel.shelvara.serieslayoutkey"};

    // The standard store of the running program.
    Preferences();
    // Keeps the address of the store, which must outlive this object and its copies.
    explicit Preferences(platform::UserDefaults& store);

    // Fallback true.
    bool hapticFeedbackEnabled() const;
    void setHapticFeedbackEnabled(bool enabled);
    // Fallback 0.
    qint64 addedBooksCount() const;
    // Replaces the count; to add one, a caller reads the count first and stores the sum.
    void setAddedBooksCount(qint64 count);
    // Fallback true.
    bool isFirstLaunch() const;
    // Nothing in this class clears the flag: isFirstLaunch keeps answering true until a caller
    // stores false.
    void setIsFirstLaunch(bool firstLaunch);
    // Absent unless a date is stored; setting absent removes the key.
    std::optional<QDateTime> firstAppStart() const;
    void setFirstAppStart(const std::optional<QDateTime>& date);

    // Sort rules; fallback: the one rule byName, ascending.
    QList<Sort> librarySort() const { return sortRules(librarySortKey); }
    // Replaces the whole stored list; the new rules are not merged with the old ones.
    void setLibrarySort(const QList<Sort>& rules) { setSortRules(librarySortKey, rules); }
    QList<Sort> wishlistSort() const { return sortRules(wishlistSortKey); }
    void setWishlistSort(const QList<Sort>& rules) { setSortRules(wishlistSortKey, rules); }
    QList<Sort> toReadSort() const { return sortRules(toReadSortKey); }
    void setToReadSort(const QList<Sort>& rules) { setSortRules(toReadSortKey, rules); }
    QList<Sort> readingSort() const { return sortRules(readingSortKey); }
    void setReadingSort(const QList<Sort>& rules) { setSortRules(readingSortKey, rules); }
    QList<Sort> readSort() const { return sortRules(readSortKey); }
    void setReadSort(const QList<Sort>& rules) { setSortRules(readSortKey, rules); }
    QList<Sort> seriesSort() const { return sortRules(seriesSortKey); }
    void setSeriesSort(const QList<Sort>& rules) { setSortRules(seriesSortKey, rules); }
    QList<Sort> tagSort() const { return sortRules(tagSortKey); }
    void setTagSort(const QList<Sort>& rules) { setSortRules(tagSortKey, rules); }

    // Layouts; fallback standard.
    BookCell libraryLayout() const { return layout(libraryLayoutKey); }
    void setLibraryLayout(BookCell cell) { setLayout(libraryLayoutKey, cell); }
    BookCell wishListLayout() const { return layout(wishListLayoutKey); }
    void setWishListLayout(BookCell cell) { setLayout(wishListLayoutKey, cell); }
    BookCell toReadLayout() const { return layout(toReadLayoutKey); }
    void setToReadLayout(BookCell cell) { setLayout(toReadLayoutKey, cell); }
    BookCell readingLayout() const { return layout(readingLayoutKey); }
    void setReadingLayout(BookCell cell) { setLayout(readingLayoutKey, cell); }
    BookCell readLayout() const { return layout(readLayoutKey); }
    void setReadLayout(BookCell cell) { setLayout(readLayoutKey, cell); }
    BookCell tagLayout() const { return layout(tagLayoutKey); }
    void setTagLayout(BookCell cell) { setLayout(tagLayoutKey, cell); }
    BookCell seriesLayout() const { return layout(seriesLayoutKey); }
    void setSeriesLayout(BookCell cell) { setLayout(seriesLayoutKey, cell); }

    // The preference of a kind of book list: every series list shares one, and so does every tag list.
    static QLatin1String layoutKey(const BookListType& listType);
    static QLatin1String sortKey(const BookListType& listType);
    // The argument type picks the overload: layoutKey returns a QLatin1String, so the inner call
    // goes to the private layout and does not recurse.
    BookCell layout(const BookListType& listType) const { return layout(layoutKey(listType)); }
    void setLayout(const BookListType& listType, BookCell cell) { setLayout(layoutKey(listType), cell); }
    QList<Sort> sort(const BookListType& listType) const { return sortRules(sortKey(listType)); }
    void setSort(const BookListType& listType, const QList<Sort>& rules) {
        setSortRules(sortKey(listType), rules);
    }

private:
    // These four accept whatever key name they get, a sort key for a layout included. They are
    // private so that the callers above pair each key with its type.
    BookCell layout(QLatin1String key) const;
    void setLayout(QLatin1String key, BookCell cell);
    QList<Sort> sortRules(QLatin1String key) const;
    void setSortRules(QLatin1String key, const QList<Sort>& rules);

    // Not owned. Both constructors set it from a reference, so the methods use it without a null
    // check.
    platform::UserDefaults* m_store;
};

} // namespace shelvara
