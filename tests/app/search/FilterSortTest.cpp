/*
 * Tests the presenters behind the filter and sort sheets without a real screen: fake views keep
 * what a presenter last showed, fake coordinators record navigation as strings, and local delegate
 * structs collect the values handed back. The filter tests go through FilterScreen, which stores a
 * small shelf, builds the presenter, waits for it to load and then attaches the view. Books are
 * counted and choices collected in the background, so those results are waited for, while row
 * counts and buttons can be checked at once. The choice list and sort tests build their presenters
 * straight from lists and need no waiting.
 */
#include "SearchFixture.h"
#include "app/search/AdvancedSortPresenter.h"
#include "app/search/AuthorListFilterPresenter.h"
#include "app/search/CategoryListFilterPresenter.h"
#include "app/search/ChoiceOrder.h"
#include "app/search/FilterPresenter.h"
#include "app/search/ReadStatusFilterPresenter.h"
#include "app/search/SeriesListFilterPresenter.h"
#include "app/search/SortPresenter.h"
#include "app/search/TagListFilterPresenter.h"
#include "kit/services/FilterService.h"

#include <gtest/gtest.h>

using namespace searchtest;

namespace {

// Shared by the shelf and the expectations, so a test compares against the same values that were
// stored.
const Tag summer(u"T1"_qs, u"Summer"_qs, 0);
const Tag classic(u"T2"_qs, u"Classic"_qs, 0);
const Series moor(u"S1"_qs, u"Moor"_qs);

// A small library: three library books, one wishlist book.
QList<Book> shelf() {
    Book a = makeBook(u"A"_qs, u"Alpha"_qs);
    // Alpha is the only book marked read and the only one put in a series, so a filter that sets
    // all five criteria can leave just this book.
    a.readStatus = ReadStatus::read;
    a.tagList = {summer, classic};
    a.authorList = {Author(u"W1"_qs, u"Mara"_qs, u"Vell"_qs)};
    a.categoryList = {Category(u"C1"_qs, u"Fiction"_qs)};
    a.series = moor;
    Book b = makeBook(u"B"_qs, u"Beta"_qs);
    b.tagList = {summer};
    b.authorList = {Author(u"W2"_qs, u"Mara"_qs, u"Vell"_qs)}; // the same name under another id
    // As with the author, the name is the same as Alpha's and the identifier is not.
    b.categoryList = {Category(u"C2"_qs, u"Fiction"_qs)};
    // Gamma gets no tag, author, category or series, so it must drop out of such filters and add
    // nothing to the choice lists.
    Book c = makeBook(u"C"_qs, u"Gamma"_qs);
    c.readStatus = ReadStatus::reading;
    // Tagged Summer but on the wishlist: a count over the library must give 2 for that tag, not 3.
    Book w = makeBook(u"W"_qs, u"Wish"_qs, BookState::wishlist);
    w.tagList = {summer};
    return {a, b, c, w};
}

// Keeps the collaborators of one filter presenter alive for a whole test. Members are destroyed in
// reverse order, so this struct lets go of the presenter before the view, the coordinator and the
// library.
struct FilterScreen {
    Library library;
    std::shared_ptr<FakeFiltering> coordinator = std::make_shared<FakeFiltering>();
    std::shared_ptr<FakeFilterView> view = std::make_shared<FakeFilterView>();
    std::shared_ptr<HapticFeedbackService> feedback = std::make_shared<HapticFeedbackService>(true);
    std::shared_ptr<FilterPresenter> presenter;

    FilterScreen(const BookListType& type, const Filter& filter) {
        // The books go in before the presenter is made, so that its first load already finds them.
        library.store(shelf());
        presenter = FilterPresenter::make(library.books, feedback, std::make_shared<FilterService>(),
                                          coordinator, type, filter);
        // Loading ends some time after make returns. GoogleTest's fatal assertions cannot be used
        // in a constructor, so a timeout is recorded as a failure and the test carries on.
        EXPECT_TRUE(testsupport::waitUntil([&] { return presenter->isLoaded(); }));
        presenter->attach(view);
    }
    // Waits for the count line (and any other count in flight).
    QString info() {
        // A line left from an earlier count would satisfy this wait at once; settling afterwards
        // gives a newer count the chance to replace it.
        testsupport::waitUntil([&] { return view->info && !view->info->isEmpty(); });
        EXPECT_TRUE(testsupport::settle());
        // If no line ever came, the result is an empty string, which then fails the caller's
        // comparison with the expected text.
        return view->info.value_or(QString());
    }
};

// Builds the expected line from the localized strings, so the tests do not depend on the language
// they run in.
QString countText(int count) {
    return platform::Localized::string(u"Filter"_qs) + u": "_qs +
           platform::Localized::format(u"NumberOfBooks"_qs, {QString::number(count)});
}

} // namespace

// Checks what the view shows right after opening with a filter already in force. Nothing has been
// edited yet, so saving and resetting stay off even where the filter is not empty.
TEST(FilterPresenter, RowsButtonsAndCountPerList) {
    struct Case {
        const char* name;
        BookListType type;
        Filter filter;
        // One number per row in the view's order, with the tag row first and the read status row
        // last.
        QList<int> counts;
        std::optional<int> matching; // none: no count line
    };
    Filter readOnly;
    readOnly.readStatus = ReadFilter::read;
    Filter summerOnly;
    summerOnly.tagList = {summer};
    // Traced through shelf(): Summer is on Alpha and Beta in the library, giving 2, and on Wish
    // alone in the wishlist, giving 1. The tag list for T2 holds only Alpha, which is also read,
    // giving 1.
    const std::vector<Case> cases{
        {"library without a filter", BookListType::library(), Filter(), {0, 0, 0, 0, 0}, std::nullopt},
        {"library, read books", BookListType::library(), readOnly, {0, 0, 0, 0, 1}, 1},
        {"library, one tag", BookListType::library(), summerOnly, {1, 0, 0, 0, 0}, 2},
        {"wishlist, one tag", BookListType::wishlist(), summerOnly, {1, 0, 0, 0, 0}, 1},
        {"tag list, read books", BookListType::tag(u"T2"_qs, u"Classic"_qs), readOnly, {0, 0, 0, 0, 1}, 1},
    };
    for (const Case& test : cases) {
        // Each case gets a new library and presenter, so no edit or late count carries over from
        // the one before.
        FilterScreen screen(test.type, test.filter);
        EXPECT_EQ(screen.view->counts(), test.counts) << test.name;
        EXPECT_EQ(screen.view->saveEnabled, false) << test.name;
        EXPECT_EQ(screen.view->resetVisible, false) << test.name;
        // Without a filter the view must have been given an empty line: an optional that was never
        // set does not equal QString().
        if (test.matching)
            EXPECT_EQ(screen.info(), countText(*test.matching)) << test.name;
        else
            EXPECT_EQ(screen.view->info, QString()) << test.name;
    }
}

// Makes the same calls the choice lists make when they hand back a choice. Save and reset follow
// the difference from the filter in force, here an empty one, so undoing each edit must turn both
// off again.
TEST(FilterPresenter, EditingShowsSaveResetAndTheLatestCount) {
    FilterScreen screen(BookListType::library(), Filter());
    // A tag renamed since the books were read still matches them.
    screen.presenter->didSelectTags({Tag(u"T1"_qs, u"Summer renamed"_qs, 9)});
    // The row numbers and buttons change within the call itself; only the count line has to be
    // waited for.
    EXPECT_EQ(screen.view->counts(), (QList<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(screen.view->saveEnabled, true);
    EXPECT_EQ(screen.view->resetVisible, true);
    // Alpha and Beta both carry T1, hence 2.
    EXPECT_EQ(screen.info(), countText(2));

    // Several edits in a row: the line ends with the count of the last one.
    screen.presenter->didSelectReadStatus(ReadFilter::read);
    // No stored book uses the identifiers W9 and C9, so the author and the category can only match
    // by name, whereas the tag above matched by identifier.
    screen.presenter->didSelectAuthors({Author(u"W9"_qs, u"Mara"_qs, u"Vell"_qs)});
    screen.presenter->didSelectCategories({Category(u"C9"_qs, u"Fiction"_qs)});
    screen.presenter->didSelectSeriesList({moor});
    EXPECT_EQ(screen.view->counts(), (QList<int>{1, 1, 1, 1, 1}));
    // Beta shares the tag, the author's name and the category's name, but was given neither the
    // read status nor the series. Only Alpha meets all five criteria.
    EXPECT_EQ(screen.info(), countText(1));

    // Choosing back what was in force: Close again, no reset, no count.
    for (const auto& undo : std::vector<std::function<void()>>{
             [&] { screen.presenter->didSelectTags({}); },
             [&] { screen.presenter->didSelectReadStatus(ReadFilter::all); },
             [&] { screen.presenter->didSelectAuthors({}); },
             [&] { screen.presenter->didSelectCategories({}); },
             [&] { screen.presenter->didSelectSeriesList({}); }})
        undo();
    // Counts started by the undone edits may still be running. Waiting for them means that a late
    // one writing its line would be caught by the checks below.
    ASSERT_TRUE(testsupport::settle());
    EXPECT_EQ(screen.view->saveEnabled, false);
    EXPECT_EQ(screen.view->resetVisible, false);
    EXPECT_EQ(screen.view->info, QString());
}

// Apply hands over the complete edited filter, reset an empty one, and closing hands over nothing.
TEST(FilterPresenter, ApplyResetAndClose) {
    struct Delegate : FilterPresenterDelegate {
        std::vector<Filter> applied;
        void didApply(const Filter& filter) override { applied.push_back(filter); }
    };
    Filter inForce;
    inForce.readStatus = ReadFilter::reading;
    FilterScreen screen(BookListType::library(), inForce);
    auto delegate = std::make_shared<Delegate>();
    screen.presenter->delegate = delegate;
    screen.presenter->didSelectTags({summer});
    screen.presenter->apply();
    screen.presenter->reset();
    // Fatal on failure, because the next lines index into the vector.
    ASSERT_EQ(delegate->applied.size(), 2u);
    EXPECT_EQ(delegate->applied[0].tagList, QList<Tag>{summer});
    // The read status was in force before the tag was edited and is still there: the delegate
    // receives the whole filter, not just the change.
    EXPECT_EQ(delegate->applied[0].readStatus, ReadFilter::reading);
    EXPECT_EQ(delegate->applied[1], Filter());
    screen.presenter->dismiss();
    // The list holds this single entry, so neither apply nor reset asked the coordinator to
    // navigate.
    EXPECT_EQ(screen.coordinator->calls, QStringList{u"dismiss"_qs});
    EXPECT_EQ(delegate->applied.size(), 2u);
}

TEST(FilterPresenter, ChoiceListsOfferTheValuesOfTheListsBooks) {
    FilterScreen screen(BookListType::library(), Filter());
    IconCellItem item;
    for (IconCellAction action : {IconCellAction::selectTags, IconCellAction::selectCategory,
                                  IconCellAction::selectAuthors, IconCellAction::selectSeries,
                                  IconCellAction::selectReadStatus}) {
        // Only the action is filled in, as didSelect decides from it which list to open.
        item.action = action;
        screen.presenter->didSelect(item);
    }
    // Five rows tapped give five calls. The four collected lists may finish in any order, so the
    // wait goes by their number.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.coordinator->calls.size() == 5; }));
    EXPECT_EQ(screen.coordinator->calls.first(), u"readStatus"_qs); // at once; the others after collecting
    QStringList tags;
    for (const Tag& tag : screen.coordinator->offeredTags)
        tags << tag.id();
    // The order in which tags were collected is not part of the expectation. T1 is on two library
    // books and must still be offered once.
    tags.sort();
    EXPECT_EQ(tags, (QStringList{u"T1"_qs, u"T2"_qs}));
    // One category and one author per name, whatever their identifiers.
    EXPECT_EQ(screen.coordinator->offeredCategories.size(), 1);
    // W1 and W2 are both Mara Vell, and two identifiers become one choice.
    EXPECT_EQ(screen.coordinator->offeredAuthors.size(), 1);
    EXPECT_EQ(screen.coordinator->offeredSeries, QList<Series>{moor});
    // Only two statuses are set on the library books, yet four choices are offered: this list does
    // not depend on the books.
    EXPECT_EQ(screen.coordinator->offeredReadStatus.size(), 4);
}

TEST(ChoiceOrder, SortsByLowerCasedNamesWithNumbersByValueStably) {
    const auto names = [](const QList<Tag>& tags) {
        QStringList list;
        for (const Tag& tag : tags)
            list << tag.name();
        return list;
    };
    // Compared as plain text, "10" would come before "2". By value the keys are 1 (with a letter
    // after it), 2 and 10.
    EXPECT_EQ(names(ChoiceOrder::sorted(QList<Tag>{Tag(u"a"_qs, u"10"_qs, 0), Tag(u"b"_qs, u"2"_qs, 0),
                                                   Tag(u"c"_qs, u"1a"_qs, 0)})),
              (QStringList{u"1a"_qs, u"2"_qs, u"10"_qs}));
    // Equal keys keep the collected order.
    EXPECT_EQ(names(ChoiceOrder::sorted(QList<Tag>{Tag(u"a"_qs, u"beta"_qs, 0), Tag(u"b"_qs, u"Beta"_qs, 0),
                                                   Tag(u"c"_qs, u"alpha"_qs, 0)})),
              (QStringList{u"alpha"_qs, u"beta"_qs, u"Beta"_qs}));
    // The lower-case "vol 2" must land between the other two: letter case is ignored and 10 counts
    // as more than 2.
    const auto series = ChoiceOrder::sorted(
        QList<Series>{Series(u"1"_qs, u"Vol 10"_qs), Series(u"2"_qs, u"vol 2"_qs), Series(u"3"_qs, u"Vol 1"_qs)});
    EXPECT_EQ(series.at(0).name(), u"Vol 1"_qs);
    EXPECT_EQ(series.at(2).name(), u"Vol 10"_qs);
    // Authors go by family name, so Abel comes before Zed although Anna comes before Zora.
    const auto authors = ChoiceOrder::sorted(
        QList<Author>{Author(u"1"_qs, u"Anna"_qs, u"Zed"_qs), Author(u"2"_qs, u"Zora"_qs, u"Abel"_qs)});
    EXPECT_EQ(authors.first().name(), u"Zora"_qs);
}

// Four presenters take turns on one view and one coordinator. Each attach puts the new presenter's
// rows into the view, so rows are looked up only after it.
TEST(FilterChoiceLists, TickSearchAndHandBack) {
    auto coordinator = std::make_shared<FakeFiltering>();
    // One object serves as the delegate of all four presenters; each of them reaches it through
    // its own interface.
    struct Delegate : TagListFilterPresenterDelegate, AuthorListFilterPresenterDelegate,
                      CategoryListFilterPresenterDelegate, ReadStatusFilterPresenterDelegate {
        std::vector<QList<Tag>> tags;
        std::vector<QList<Author>> authors;
        std::vector<QList<Category>> categories;
        std::vector<ReadFilter> status;
        void didSelectTags(const QList<Tag>& value) override { tags.push_back(value); }
        void didSelectAuthors(const QList<Author>& value) override { authors.push_back(value); }
        void didSelectCategories(const QList<Category>& value) override { categories.push_back(value); }
        void didSelectReadStatus(ReadFilter value) override { status.push_back(value); }
    };
    auto delegate = std::make_shared<Delegate>();

    // Tags: tick, untick, leave: an empty choice goes back.
    auto tags = std::make_shared<TagListFilterPresenter>(coordinator, QList<Tag>{classic, summer}, QList<Tag>{});
    tags->delegate = delegate;
    auto view = std::make_shared<FakeSelectableListView>();
    tags->attach(view);
    EXPECT_EQ(view->titles(), (QStringList{u"Classic"_qs, u"Summer"_qs}));
    EXPECT_EQ(view->multiple, true);
    EXPECT_EQ(view->selectHidden, true);
    tags->didSelect(view->row(u"Summer"_qs));
    EXPECT_TRUE(tags->isSelected(view->row(u"Summer"_qs)));
    tags->didSelect(view->row(u"Summer"_qs));
    // Called by hand, as no real screen is there to disappear. This is when the choice is handed
    // back: the single entry below shows that the two taps sent nothing.
    tags->viewWillDisappear();
    ASSERT_EQ(delegate->tags.size(), 1u);
    EXPECT_TRUE(delegate->tags[0].isEmpty());

    // Authors: the choice keeps the ticking order; done hands it back and goes back.
    const Author a(u"1"_qs, u"Ann"_qs, u"Abel"_qs);
    const Author b(u"2"_qs, u"Bo"_qs, u"Berg"_qs);
    auto authors = std::make_shared<AuthorListFilterPresenter>(coordinator, QList<Author>{a, b}, QList<Author>{});
    authors->delegate = delegate;
    authors->attach(view);
    EXPECT_EQ(view->titles(), (QStringList{u"Abel Ann"_qs, u"Berg Bo"_qs}));
    authors->didSelect(view->row(u"Berg Bo"_qs));
    authors->didSelect(view->row(u"Abel Ann"_qs));
    authors->done();
    // Berg was ticked before Abel, so the result is b, a although the rows show a first.
    EXPECT_EQ(delegate->authors.back(), (QList<Author>{b, a}));
    // The calls add up over the whole test, so this also shows that leaving the tag list made no
    // navigation call.
    EXPECT_EQ(coordinator->calls, QStringList{u"back"_qs});

    // Categories: search is case-blind but keeps diacritics.
    auto categories = std::make_shared<CategoryListFilterPresenter>(
        coordinator,
        QList<Category>{Category(u"1"_qs, u"Abbey"_qs), Category(u"2"_qs, u"Tabby"_qs), Category(u"3"_qs, u"ABC"_qs),
                        Category(u"4"_qs, u"Àbside"_qs)},
        QList<Category>{});
    categories->attach(view);
    // "ab" is found at the start of Abbey, inside Tabby and, ignoring case, in ABC. Àbside stays
    // out because À is not treated as A.
    categories->search(u"ab"_qs);
    EXPECT_EQ(view->titles(), (QStringList{u"Abbey"_qs, u"Tabby"_qs, u"ABC"_qs}));
    categories->search(u""_qs);
    EXPECT_EQ(view->titles().size(), 4);
    categories->cancelSearch();
    EXPECT_EQ(categories->currentSearch(), QString());

    // Read status: one choice; tapping it twice keeps it; no search field.
    auto status = std::make_shared<ReadStatusFilterPresenter>(
        coordinator, QList<ReadFilter>(allReadFilters.begin(), allReadFilters.end()), ReadFilter::all);
    status->delegate = delegate;
    status->attach(view);
    EXPECT_EQ(view->searchable, false);
    EXPECT_EQ(view->multiple, false);
    EXPECT_FALSE(status->keyActions().has_value());
    const auto rows = view->rows();
    ASSERT_EQ(rows.size(), 4u);
    // In the tag list a second tap removed the tick; here the choice must stay, since one status
    // has to be in force.
    status->didSelect(rows[1]);
    status->didSelect(rows[1]);
    EXPECT_TRUE(status->isSelected(rows[1]));
    EXPECT_FALSE(status->isSelected(rows[0]));
    status->viewWillDisappear();
    EXPECT_EQ(delegate->status.back(), ReadFilter::read);
}

// The presenter keeps a working list that every add, move and delete changes, and the view's
// titles are numbered from it. The delegate hears of it only through done().
TEST(AdvancedSortPresenter, RulesAddedDeletedMovedAndSaved) {
    auto coordinator = std::make_shared<FakeSorting>();
    struct Delegate : AdvancedSortPresenterDelegate {
        std::vector<QList<Sort>> applied;
        void didApply(const QList<Sort>& sort) override { applied.push_back(sort); }
    };
    auto delegate = std::make_shared<Delegate>();
    const Sort byAuthor(SortType::byAuthor, Sort::orderedAscending);
    const Sort byName(SortType::byName, Sort::orderedAscending);
    const Sort byRating(SortType::byRating, Sort::orderedDescending);
    // A stored list with a rule twice keeps its first occurrence.
    auto presenter = std::make_shared<AdvancedSortPresenter>(coordinator, QList<Sort>{byAuthor, byName, byAuthor});
    presenter->delegate = delegate;
    auto view = std::make_shared<FakeGroupedView>();
    presenter->attach(view);
    const QString priority = platform::Localized::string(u"Priority"_qs);
    // The numbers come from the position, starting at 1. The repeated author rule is gone, which
    // leaves two rows.
    EXPECT_EQ(view->titles(), (QStringList{priority + u" 1 | "_qs + byAuthor.localizedString(),
                                           priority + u" 2 | "_qs + byName.localizedString()}));
    EXPECT_TRUE(view->saveShown);

    // Adding only opens the picker; the rule itself arrives later through didSelect.
    presenter->add();
    EXPECT_EQ(coordinator->calls, QStringList{u"picker"_qs});
    presenter->didSelect(byName); // already there
    EXPECT_EQ(presenter->sort().size(), 2);
    presenter->didSelect(Sort(SortType::byName, Sort::orderedDescending)); // the other direction is new
    presenter->didSelect(byRating);
    // The two new rules went to the end: author, name ascending, name descending, rating. The same
    // field in two directions makes two rules.
    EXPECT_EQ(presenter->sort().size(), 4);

    // Dragging one place swaps; further moves the rule there.
    presenter->move(view->items.at(0), 1);
    EXPECT_EQ(presenter->sort().mid(0, 2), (QList<Sort>{byName, byAuthor}));
    // The item is taken from the view again after the first move, because a row's place and number
    // change with each edit. Index 3 still holds the rating rule.
    presenter->move(view->items.at(3), 0);
    EXPECT_EQ(presenter->sort().first(), byRating);

    // Deleting the first renumbers the rest.
    presenter->deleteItem(view->items.at(0));
    EXPECT_EQ(view->items.size(), 3);
    EXPECT_TRUE(view->items.at(0).title.endsWith(u" 1"_qs));
    EXPECT_TRUE(view->items.at(2).title.endsWith(u" 3"_qs));
    // No row has these values, so the call must leave the three rows as they are.
    presenter->deleteItem(GroupedItem{u"x"_qs, u"y"_qs, u"z"_qs});
    EXPECT_EQ(view->items.size(), 3);

    // Everything deleted and saved: an empty list goes to the flow, which then finishes.
    while (!view->items.isEmpty())
        presenter->deleteItem(view->items.first());
    presenter->done();
    // One entry after all the edits above: none of them was handed over before done().
    ASSERT_EQ(delegate->applied.size(), 1u);
    EXPECT_TRUE(delegate->applied[0].isEmpty());
    EXPECT_EQ(coordinator->calls.last(), u"finish"_qs);
}

TEST(SortPresenter, PicksOneFieldAndOneDirection) {
    auto coordinator = std::make_shared<FakeSorting>();
    struct Delegate : SortPresenterDelegate {
        std::vector<Sort> chosen;
        void didSelect(const Sort& sort) override { chosen.push_back(sort); }
    };
    auto delegate = std::make_shared<Delegate>();
    // No rule is passed in, so the picker has to start from its own defaults.
    auto presenter = std::make_shared<SortPresenter>(std::nullopt, coordinator);
    presenter->delegate = delegate;
    auto view = std::make_shared<FakeSelectableListView>();
    presenter->attach(view);
    // The first section holds the fields, the second the two directions. Fatal, because both are
    // indexed below.
    ASSERT_EQ(view->sections.size(), 2u);
    EXPECT_EQ(view->sections[0].items.size(), 7u);
    EXPECT_EQ(view->sections[1].items.size(), 2u);
    EXPECT_EQ(view->searchable, false);
    EXPECT_EQ(view->leadingButton, platform::Localized::string(u"Add"_qs));
    // Add without touching a row: by title, ascending.
    EXPECT_TRUE(presenter->isSelected(view->sections[0].items[0]));
    EXPECT_TRUE(presenter->isSelected(view->sections[1].items[0]));
    presenter->didSelect(view->sections[0].items[1]); // by author
    presenter->didSelect(view->sections[1].items[1]); // descending
    // A choice replaces the one in its own section only: picking the author unticks the title.
    EXPECT_FALSE(presenter->isSelected(view->sections[0].items[0]));
    presenter->done();
    ASSERT_EQ(delegate->chosen.size(), 1u);
    EXPECT_EQ(delegate->chosen[0], Sort(SortType::byAuthor, Sort::orderedDescending));
    EXPECT_EQ(coordinator->calls, QStringList{u"dismissTop"_qs});
    // The dismiss command adds nothing.
    presenter->dismiss();
    EXPECT_EQ(delegate->chosen.size(), 1u);
}
