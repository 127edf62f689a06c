/*
 * Tests the series list presenter without widgets: calls go straight to it, and the results are
 * read from a fake view, the fixture's store, the feedback and a recording delegate. SeriesHarness
 * ties these together, and its open has to run before the presenter is used, after the store has
 * been filled. Choices and shown rows change at once, while reads and writes finish later and need
 * settle or waitUntil. Deletes are written immediately; typed names wait until editing ends.
 */
#include "TaxonomyFixture.h"

#include "app/taxonomy/SeriesListPresenter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace taxonomytest;

namespace {

// Keeps each result it is handed. An empty vector means the list never finished through the
// delegate, while one empty optional means it finished with no series chosen.
class Delegate : public SeriesListPresenterDelegate {
public:
    std::vector<std::optional<Series>> results;
    void seriesListDidFinish(const std::optional<Series>& selectedSeries) override {
        results.push_back(selectedSeries);
    }
};

struct SeriesHarness : PresenterFixture {
    std::shared_ptr<FakeInsertListView> view = std::make_shared<FakeInsertListView>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<SeriesListPresenter> presenter;

    // Builds the presenter, attaches the view and returns once the first load is over. It returns
    // void because ASSERT_TRUE leaves the function with a plain return.
    void open(const std::optional<Series>& selected = std::nullopt, bool selectable = true) {
        presenter = std::make_shared<SeriesListPresenter>(selected, selectable, store.seriesRepository(),
                                                          feedback, role);
        if (selectable)
            presenter->setDelegate(delegate);
        // Same order as the real screen, which reports editing off before it attaches.
        presenter->editingDidChange(false);
        presenter->attach(view);
        // A failed read ends the list without having to reload the view, so the role's finish
        // counts as an end of loading too.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view->reloads.empty() || role->finishes > 0; }));
        store.settle();
    }
    // The name may be left out where the id alone picks the series.
    InsertItem item(const QString& id, const QString& name = {}) const { return InsertItem(id, name); }
    // Tells a series that is not stored, which gives nullopt, from one stored under an empty name.
    std::optional<QString> storedName(const QString& id) const {
        for (const Series& series : store.storedSeries())
            if (series.id() == id)
                return series.name();
        return std::nullopt;
    }
};

// Each series has one book, so a test can see whether a rename or delete also reaches the books.
const Records twoSagas = {.series = {Series(u"S1"_qs, u"Dune"_qs), Series(u"S2"_qs, u"Foundation"_qs)},
                          .books = {{.id = u"B1"_qs, .title = u"A"_qs, .seriesId = u"S1"_qs},
                                    {.id = u"B2"_qs, .title = u"B"_qs, .seriesId = u"S2"_qs}}};

} // namespace

TEST(SeriesListPresenter, LoadsInNaturalOrderAsASingleChoiceList) {
    SeriesHarness harness;
    harness.store.write({.series = {Series(u"1"_qs, u"Saga 10"_qs), Series(u"2"_qs, u"saga 2"_qs),
                                    Series(u"3"_qs, u"Saga"_qs)}});
    harness.open();
    // Case is ignored and digits compare as numbers: 2 comes before 10 although "1" sorts before
    // "2" as text.
    EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Saga"_qs, u"saga 2"_qs, u"Saga 10"_qs}));
    EXPECT_FALSE(harness.view->multiple);
    EXPECT_EQ(harness.view->record.title, std::optional<QString>(u"Series"_qs));
    // The whole list is compared, so a second update of the button would fail as well.
    EXPECT_EQ(harness.view->record.saveButton, std::vector<bool>{true});
    EXPECT_TRUE(harness.view->record.mainThreadOnly);
}

TEST(SeriesListPresenter, SearchIsLowerCasedKeepsAnUnnamedRowAndEndsEmpty) {
    SeriesHarness harness;
    harness.store.write({.series = {Series(u"1"_qs, u"vol saga"_qs), Series(u"2"_qs, u"Dune"_qs)}});
    harness.open();
    // Has no name yet, so no search text could match it.
    harness.presenter->add(harness.item(u"new"_qs));
    harness.presenter->search(u"VOL"_qs);
    // "VOL" finds "vol saga" and drops Dune. The unnamed row stays, so that a row just added does
    // not vanish before it is named.
    EXPECT_EQ(names(harness.view->shown()), (QStringList{QString(), u"vol saga"_qs}));
    harness.presenter->cancelSearch();
    EXPECT_EQ(harness.view->shown().size(), 3);
    // Ending a search leaves an empty text, not a missing one.
    EXPECT_EQ(harness.presenter->currentSearch(), std::optional<QString>(QString()));
}

TEST(SeriesListPresenter, OneSeriesAtMostIsChosen) {
    SeriesHarness harness;
    harness.store.write(twoSagas);
    harness.open(Series(u"S1"_qs, u"Dune"_qs));
    EXPECT_TRUE(harness.presenter->isSelected(harness.item(u"S1"_qs)));
    harness.presenter->didSelect(harness.item(u"S2"_qs));
    EXPECT_FALSE(harness.presenter->isSelected(harness.item(u"S1"_qs)));
    // The item passed in had no name; the presenter took the series, name included, from what it
    // had loaded.
    EXPECT_EQ(harness.presenter->selectedSeries(), std::optional<Series>(Series(u"S2"_qs, u"Foundation"_qs)));
    harness.presenter->didSelect(harness.item(u"S2"_qs)); // the chosen one again: none
    EXPECT_FALSE(harness.presenter->selectedSeries());
    // An unknown id gives error feedback in place of a tap and leaves the choice as it was, here
    // none.
    harness.presenter->didSelect(harness.item(u"nowhere"_qs));
    EXPECT_EQ(harness.feedbackKinds(), (QStringList{u"tap"_qs, u"tap"_qs, u"error"_qs}));
    harness.presenter->done();
    ASSERT_EQ(harness.delegate->results.size(), 1u);
    EXPECT_FALSE(harness.delegate->results[0]); // none is a result like any other
}

TEST(SeriesListPresenter, RenamesWaitForTheEndOfEditingAndTheBooksFollow) {
    SeriesHarness harness;
    harness.store.write(twoSagas);
    harness.open(Series(u"S1"_qs, u"Dune"_qs));
    harness.presenter->editingDidChange(true);
    harness.presenter->add(harness.item(u"new"_qs));
    harness.presenter->add(harness.item(u"other"_qs)); // one unnamed row at a time
    // Two stored series and one unnamed row; the second add was ignored.
    EXPECT_EQ(harness.view->shown().size(), 3);
    harness.presenter->update(harness.item(u"new"_qs, u"   "_qs)); // only spaces is a name
    harness.presenter->update(harness.item(u"S1"_qs, u"Dune Chronicles"_qs));
    // Settling first shows that no write is on its way: the store still has the old name because
    // editing goes on.
    harness.store.settle();
    EXPECT_EQ(harness.storedName(u"S1"_qs), std::optional<QString>(u"Dune"_qs));
    harness.presenter->editingDidChange(false);
    harness.store.settle();
    EXPECT_EQ(harness.storedName(u"S1"_qs), std::optional<QString>(u"Dune Chronicles"_qs));
    EXPECT_EQ(harness.storedName(u"new"_qs), std::optional<QString>(u"   "_qs));
    // The book holds the series with its name, so a rename has to be written there too.
    EXPECT_EQ(harness.store.storedBook(u"B1"_qs)->series,
              std::optional<Series>(Series(u"S1"_qs, u"Dune Chronicles"_qs)));
    harness.presenter->done();
    ASSERT_EQ(harness.delegate->results.size(), 1u);
    // The series was chosen as "Dune", yet the result carries the new name.
    EXPECT_EQ(harness.delegate->results[0], std::optional<Series>(Series(u"S1"_qs, u"Dune Chronicles"_qs)));
}

TEST(SeriesListPresenter, AChosenSeriesWhoseNameWasErasedKeepsItsStoredName) {
    SeriesHarness harness;
    harness.store.write(twoSagas);
    harness.open(Series(u"S1"_qs, u"Dune"_qs));
    harness.presenter->editingDidChange(true);
    // An empty name, unlike one made of spaces, is not written.
    harness.presenter->update(harness.item(u"S1"_qs, QString()));
    harness.presenter->editingDidChange(false);
    harness.store.settle();
    // The row leaves the list, but the stored series and the choice both outlast it.
    EXPECT_EQ(names(harness.view->shown()), QStringList{u"Foundation"_qs});
    EXPECT_EQ(harness.storedName(u"S1"_qs), std::optional<QString>(u"Dune"_qs));
    harness.presenter->done();
    ASSERT_EQ(harness.delegate->results.size(), 1u);
    EXPECT_EQ(harness.delegate->results[0], std::optional<Series>(Series(u"S1"_qs, u"Dune"_qs)));
}

TEST(SeriesListPresenter, DeletingReachesTheStoreAtOnceAndClearsTheChoice) {
    SeriesHarness harness;
    harness.store.write(twoSagas);
    harness.open(Series(u"S1"_qs, u"Dune"_qs));
    harness.presenter->remove(harness.item(u"S1"_qs, u"Dune"_qs));
    // Rows and choice are checked without waiting, since they change before the store has
    // answered. The success feedback comes only after the write, hence the wait below.
    EXPECT_EQ(names(harness.view->shown()), QStringList{u"Foundation"_qs});
    EXPECT_FALSE(harness.presenter->selectedSeries());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.feedbackKinds().isEmpty(); }));
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"success"_qs});
    EXPECT_EQ(names(harness.store.storedSeries()), QStringList{u"Foundation"_qs});
    // The book stays and loses its series.
    EXPECT_FALSE(harness.store.storedBook(u"B1"_qs)->series);
    // Nothing is written for an unknown id, so the error feedback is there at once.
    harness.presenter->remove(harness.item(u"gone"_qs));
    EXPECT_EQ(harness.feedbackKinds().last(), u"error"_qs);
}

TEST(SeriesListPresenter, AFailedReadGivesTheErrorFeedbackAndEndsTheList) {
    SeriesHarness harness;
    harness.store.write(twoSagas);
    // Set before open, because opening starts the read that is to fail.
    harness.store.seriesFailures->fetch = true;
    harness.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return harness.role->finishes == 1; }));
    harness.store.settle();
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"error"_qs});
    // The list ends through the role; the delegate hears nothing, as a failed read is not a choice
    // of none.
    EXPECT_TRUE(harness.delegate->results.empty());
}

// A write that fails leaves the list open on the series as stored, with one error feedback; the names typed
// and not stored stay in their rows, and the next save stores them.
TEST(SeriesListPresenter, AFailedWriteShowsTheStoredSeriesAndKeepsTheNamesForTheNextSave) {
    const std::vector<std::pair<const char*, bool>> cases = {{"delete", true},
                                                             {"write at the end of editing", false}};
    for (const auto& [name, deletes] : cases) {
        // Names the case in the message of a failed check, as both share the same lines.
        SCOPED_TRACE(name);
        SeriesHarness harness;
        harness.store.write(twoSagas);
        harness.open();
        if (deletes) {
            harness.store.seriesFailures->remove = true;
            harness.presenter->remove(harness.item(u"S1"_qs));
        } else {
            harness.presenter->editingDidChange(true);
            harness.presenter->update(harness.item(u"S1"_qs, u"Arrakis"_qs));
            // Switched on just before editing ends, the moment at which the typed name is written.
            harness.store.seriesFailures->insert = true;
            harness.presenter->editingDidChange(false);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.view->unsaved.empty(); }));
        harness.store.settle();
        EXPECT_EQ(harness.role->finishes, 0);
        EXPECT_EQ(harness.feedbackKinds(), QStringList{u"error"_qs});
        // The view is back to what is stored: the deleted row has returned, and the renamed one
        // reads Dune again.
        EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Dune"_qs, u"Foundation"_qs}));
        EXPECT_EQ(names(harness.store.storedSeries()), (QStringList{u"Dune"_qs, u"Foundation"_qs}));
        ASSERT_EQ(harness.view->unsaved.size(), 1u);
        // The view is handed the names that were not stored. A failed delete has none, a failed
        // rename has "Arrakis".
        EXPECT_EQ(names(harness.view->unsaved.front()), deletes ? QStringList() : QStringList{u"Arrakis"_qs});

        harness.store.seriesFailures->insert = false;
        harness.store.seriesFailures->remove = false;
        // Gives the unsaved names back to the presenter, so that the next end of editing writes
        // them. After a failed delete this loop does nothing.
        for (const InsertItem& item : harness.view->unsaved.front())
            harness.presenter->update(item);
        if (deletes)
            harness.presenter->remove(harness.item(u"S1"_qs));
        else
            harness.presenter->editingDidChange(false);
        harness.store.settle();
        EXPECT_EQ(harness.storedName(u"S1"_qs),
                  deletes ? std::nullopt : std::optional<QString>(u"Arrakis"_qs));
        // Still the one error from the first attempt; the repeated save added none.
        EXPECT_EQ(harness.feedbackKinds().count(u"error"_qs), 1);
        EXPECT_TRUE(harness.delegate->results.empty());
    }
}

TEST(SeriesListPresenter, TheManagerHasNoSaveAndHandsNothingOn) {
    SeriesHarness harness;
    harness.store.write(twoSagas);
    // With selectable false, open sets no delegate and the view is told to show no Save button.
    harness.open(std::nullopt, false);
    EXPECT_EQ(harness.view->record.saveButton, std::vector<bool>{false});
    harness.presenter->didSelect(harness.item(u"S1"_qs));
    harness.presenter->done();
    EXPECT_TRUE(harness.delegate->results.empty());
}
