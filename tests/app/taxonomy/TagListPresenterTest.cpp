/*
 * Runs a TagListPresenter against a store written and read through the fixture, with a recording
 * view and a recording delegate on its outer side. A test usually writes records, opens the list
 * through the harness, calls the presenter as a screen would, then compares what the view was
 * shown, what feedback was given and what the store holds. Presenter calls change the rows at
 * once, while store answers come later, so a test waits or settles before it checks stored data.
 * Failures come from switches on the store that are read at the time of each repository call.
 */
#include "TaxonomyFixture.h"

#include "app/taxonomy/TagListPresenter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace taxonomytest;

namespace {

const QColor blue(40, 90, 200);
const QColor red(200, 40, 40);

// Keeps each reported selection as its own entry, so a test can tell a list that finished once
// from one that finished twice or not at all.
class Delegate : public TagListPresenterDelegate {
public:
    std::vector<QList<Tag>> results;
    void tagListDidFinish(const QList<Tag>& selectedTags) override { results.push_back(selectedTags); }
};

// The view, the delegate and the presenter are shared pointers, so a test can go on reading what
// was recorded after the presenter is done. The presenter stays null until open is called.
struct TagHarness : PresenterFixture {
    std::shared_ptr<FakeTagListView> view = std::make_shared<FakeTagListView>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<TagListPresenter> presenter;

    // Opens the list as the screen does: editing mode reported off, then attached; waits for the tags.
    void open(const QList<Tag>& selected = {}, bool selectable = true, bool withDelegate = true) {
        presenter =
            std::make_shared<TagListPresenter>(selected, selectable, store.tagRepository(), feedback, role);
        if (withDelegate)
            presenter->setDelegate(delegate);
        presenter->editingDidChange(false);
        presenter->attach(view);
        // Either outcome ends the wait: a load that works reloads the view, and one that fails
        // finishes the role. Waiting for reloads alone would run into the timeout in the failed
        // read test. A failed assertion here returns from open only, and the test body still goes
        // on.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view->reloads.empty() || role->finishes > 0; }));
        store.settle();
    }
    Tag stored(const QString& id) const {
        for (const Tag& tag : store.storedTags())
            if (tag.id() == id)
                return tag;
        ADD_FAILURE() << "no stored tag " << id.toStdString();
        return Tag(id, QString(), 0);
    }
};

} // namespace

TEST(TagListPresenter, LoadsEveryTagInNaturalOrderOnTheMainQueue) {
    TagHarness harness;
    // Written out of order on purpose: comparing character by character would put "Tag 10" before
    // "tag 9", both for the capital letter and because 1 sorts before 9. Natural order compares 9
    // with 10 as numbers and ignores the case.
    harness.store.write({.tags = {Tag(u"1"_qs, u"Tag 10"_qs, blue, 0), Tag(u"2"_qs, u"tag 9"_qs, blue, 0),
                                  Tag(u"3"_qs, u"Alpha"_qs, blue, 0)}});
    harness.open();
    EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Alpha"_qs, u"tag 9"_qs, u"Tag 10"_qs}));
    EXPECT_EQ(harness.view->record.title, std::optional<QString>(u"Tags"_qs));
    // Comparing the whole vector also checks the count: the save button is set exactly once, and
    // to true because the list is selectable.
    EXPECT_EQ(harness.view->record.saveButton, std::vector<bool>{true});
    EXPECT_TRUE(harness.view->record.mainThreadOnly);
    EXPECT_TRUE(harness.feedbackKinds().isEmpty());

    // No tags is a valid result and not an error. Since finishes stays 0, the wait in open can
    // only have ended through a reload of an empty list.
    TagHarness empty;
    empty.open({}, false);
    EXPECT_TRUE(empty.view->shown().isEmpty());
    EXPECT_EQ(empty.view->record.saveButton, std::vector<bool>{false});
    EXPECT_EQ(empty.role->finishes, 0);
}

TEST(TagListPresenter, SearchMatchesLowerCasedNamesAndKeepsAnUnnamedNewTag) {
    TagHarness harness;
    harness.store.write(
        {.tags = {Tag(u"1"_qs, u"Fantasy"_qs, blue, 0), Tag(u"2"_qs, u"fan fiction"_qs, blue, 0),
                  Tag(u"3"_qs, u"Crime"_qs, blue, 0)}});
    harness.open();
    // The unnamed tag takes the first row. It contains no "fan", yet it must stay during a search,
    // or the row the user is about to name would vanish.
    harness.presenter->add(Tag(u"new"_qs, QString(), 0));
    harness.presenter->search(u"FAN"_qs);
    EXPECT_EQ(names(harness.view->shown()), (QStringList{QString(), u"fan fiction"_qs, u"Fantasy"_qs}));
    // The query is kept in lower case, so "FAN" is reported as "fan" and matches both "Fantasy"
    // and "fan fiction".
    EXPECT_EQ(harness.presenter->currentSearch(), std::optional<QString>(u"fan"_qs));
    // An empty query filters nothing: three stored tags and the new one make 4.
    harness.presenter->search(QString());
    EXPECT_EQ(harness.view->shown().size(), 4);
    harness.presenter->search(u"crime"_qs);
    harness.presenter->cancelSearch();
    EXPECT_EQ(harness.view->shown().size(), 4);
    EXPECT_FALSE(harness.presenter->currentSearch().has_value());
}

TEST(TagListPresenter, TapsToggleTheSelectionInTheOrderTagsJoinIt) {
    TagHarness harness;
    const Tag fantasy(u"1"_qs, u"Fantasy"_qs, blue, 0);
    const Tag crime(u"2"_qs, u"Crime"_qs, blue, 0);
    const Tag summer(u"3"_qs, u"Summer"_qs, blue, 0);
    harness.store.write({.tags = {fantasy, crime, summer}});
    // The selection goes from Crime to Crime, Summer, then Crime, Summer, Fantasy. Taking Summer
    // back leaves Crime, Fantasy, and choosing it again puts it at the end, not in its former
    // place.
    harness.open({crime});
    EXPECT_TRUE(harness.presenter->isSelected(crime));
    harness.presenter->didSelect(summer);
    harness.presenter->didSelect(fantasy);
    harness.presenter->didSelect(summer); // taken back
    harness.presenter->didSelect(summer);
    EXPECT_EQ(names(harness.presenter->selectedTags()),
              (QStringList{u"Crime"_qs, u"Fantasy"_qs, u"Summer"_qs}));
    // A tag with another colour is another tag: not chosen.
    EXPECT_FALSE(harness.presenter->isSelected(Tag(u"2"_qs, u"Crime"_qs, red, 0)));
    // One tap for each of the four didSelect calls, the one that takes a tag back included. The
    // selection passed to open and the isSelected questions give none.
    EXPECT_EQ(harness.feedbackKinds(), QStringList(4, u"tap"_qs));
    harness.presenter->done();
    // Stops the test here if nothing was handed over, as results[0] would then read past the end.
    ASSERT_EQ(harness.delegate->results.size(), 1u);
    EXPECT_EQ(names(harness.delegate->results[0]), (QStringList{u"Crime"_qs, u"Fantasy"_qs, u"Summer"_qs}));
}

TEST(TagListPresenter, NewNamesAndColoursWaitForTheEndOfEditingThenReachTheStoreAndTheBooks) {
    TagHarness harness;
    harness.store.write({.tags = {Tag(u"1"_qs, u"Fantasy"_qs, blue, 0)},
                         .books = {{.id = u"B1"_qs, .title = u"A"_qs, .tagIds = {u"1"_qs}},
                                   {.id = u"B2"_qs, .title = u"B"_qs, .tagIds = {u"1"_qs}}}});
    harness.open();
    harness.presenter->editingDidChange(true);
    harness.presenter->add(Tag(u"new"_qs, QString(), 0));
    harness.presenter->add(Tag(u"other"_qs, QString(), 0)); // one unnamed new tag at a time
    EXPECT_EQ(names(harness.view->shown()), (QStringList{QString(), u"Fantasy"_qs}));
    // Typing a name, then choosing a colour: both select the tag.
    harness.presenter->update(Tag(u"new"_qs, u"Summer"_qs, 0));
    harness.presenter->update(Tag(u"new"_qs, u"Summer"_qs, red, 0));
    harness.presenter->update(Tag(u"1"_qs, u"High Fantasy"_qs, QColor(10, 120, 60), 0));
    // Gives any queued write the time to land, so that the next check would see a save made too
    // early.
    harness.store.settle();
    EXPECT_EQ(names(harness.store.storedTags()), QStringList{u"Fantasy"_qs}); // nothing written yet
    // Summer joined the selection with its first name and High Fantasy with its later rename.
    // Giving Summer a colour afterwards neither adds it twice nor moves it.
    EXPECT_EQ(names(harness.presenter->selectedTags()), (QStringList{u"Summer"_qs, u"High Fantasy"_qs}));

    // The end of editing is what starts the save of both the new tag and the renamed one.
    harness.presenter->editingDidChange(false);
    harness.store.settle();
    EXPECT_EQ(harness.stored(u"new"_qs).name(), u"Summer"_qs);
    EXPECT_EQ(harness.stored(u"new"_qs).color(), std::optional<QColor>(red));
    EXPECT_EQ(harness.stored(u"1"_qs).name(), u"High Fantasy"_qs);
    // Both books were linked to tag 1 and now show its new name. Summer is selected but linked to
    // neither book, so each list holds one name only.
    for (const QString& id : {u"B1"_qs, u"B2"_qs}) {
        const auto book = harness.store.storedBook(id);
        ASSERT_TRUE(book);
        EXPECT_EQ(names(book->tagList), QStringList{u"High Fantasy"_qs});
    }
    EXPECT_EQ(harness.role->finishes, 0);
    EXPECT_TRUE(harness.feedbackKinds().isEmpty()); // a write that succeeds is not felt
}

TEST(TagListPresenter, AnErasedNameHidesTheTagButKeepsItsStoredNameAlsoInTheSelection) {
    TagHarness harness;
    const Tag fantasy(u"1"_qs, u"Fantasy"_qs, blue, 0);
    harness.store.write({.tags = {fantasy, Tag(u"2"_qs, u"Crime"_qs, blue, 0)},
                         .books = {{.id = u"B1"_qs, .title = u"A"_qs, .tagIds = {u"1"_qs}}}});
    harness.open({fantasy});
    harness.presenter->editingDidChange(true);
    harness.presenter->update(Tag(u"1"_qs, QString(), blue, 0));
    // A new tag named and erased again.
    harness.presenter->add(Tag(u"new"_qs, QString(), 0));
    // Naming the tag also selects it, so erasing the name must take it out of the selection again;
    // the result of done below holds only Fantasy.
    harness.presenter->update(Tag(u"new"_qs, u"S"_qs, 0));
    harness.presenter->update(Tag(u"new"_qs, QString(), 0));
    harness.presenter->editingDidChange(false);
    harness.store.settle();
    // Both nameless rows are gone once editing ends: the stored tag with the erased name and the
    // new tag.
    EXPECT_EQ(names(harness.view->shown()), QStringList{u"Crime"_qs});
    EXPECT_EQ(names(harness.store.storedTags()), (QStringList{u"Fantasy"_qs, u"Crime"_qs}));
    harness.presenter->done();
    ASSERT_EQ(harness.delegate->results.size(), 1u);
    // Compares whole tags, not just names, so the selection must hand back the stored name and
    // colour and not the erased edit.
    EXPECT_EQ(harness.delegate->results[0], QList<Tag>{fantasy});
    EXPECT_EQ(names(harness.store.storedBook(u"B1"_qs)->tagList), QStringList{u"Fantasy"_qs});
}

TEST(TagListPresenter, ADeletionReachesTheStoreAndTheBooksAtOnce) {
    TagHarness harness;
    const Tag fantasy(u"1"_qs, u"Fantasy"_qs, blue, 0);
    harness.store.write({.tags = {fantasy, Tag(u"2"_qs, u"Crime"_qs, blue, 0)},
                         .books = {{.id = u"B1"_qs, .title = u"A"_qs, .tagIds = {u"1"_qs, u"2"_qs}}}});
    harness.open({fantasy});
    harness.presenter->remove(fantasy);
    // Checked without waiting: the row and the selection change within the call to remove, before
    // the store has answered.
    EXPECT_EQ(names(harness.view->shown()), QStringList{u"Crime"_qs});
    EXPECT_TRUE(harness.presenter->selectedTags().isEmpty());
    // The success feedback comes with the store's answer, so the stored tags and the book are read
    // only after it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.feedbackKinds().isEmpty(); }));
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"success"_qs});
    EXPECT_EQ(names(harness.store.storedTags()), QStringList{u"Crime"_qs});
    EXPECT_EQ(names(harness.store.storedBook(u"B1"_qs)->tagList), QStringList{u"Crime"_qs});
    // A tag that was never stored is removed as well.
    harness.presenter->add(Tag(u"new"_qs, QString(), 0));
    harness.presenter->remove(Tag(u"new"_qs, QString(), 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return harness.feedbackKinds().size() == 2; }));
    EXPECT_EQ(harness.feedbackKinds().last(), u"success"_qs);
}

TEST(TagListPresenter, AFailedReadGivesTheErrorFeedbackAndEndsTheList) {
    TagHarness harness;
    harness.store.write({.tags = {Tag(u"1"_qs, u"Fantasy"_qs, blue, 0)}});
    // Must be on before open, because attaching the view is what starts the read.
    harness.store.tagFailures->fetch = true;
    harness.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return harness.role->finishes == 1; }));
    // Lets any late answer arrive first, so that a second error feedback would show in the checks
    // below.
    harness.store.settle();
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"error"_qs});
    EXPECT_TRUE(harness.presenter->allTags().isEmpty());
    EXPECT_TRUE(harness.delegate->results.empty());
}

// A write that fails leaves the list open on the tags as stored, with one error feedback; what was edited and
// not stored stays in its row (the screen hands it back as an edit), and the next save stores it.
TEST(TagListPresenter, AFailedWriteShowsTheStoredTagsAndKeepsTheEditsForTheNextSave) {
    // shownAfter and unsaved are compared in list order, with the new tag's row first.
    // storedAfterRetry is compared with sorted names, so it must be given in alphabetical order.
    struct Case {
        const char* name;
        std::function<void(TagHarness&)> run;
        QStringList shownAfter;
        QStringList unsaved;
        QStringList storedAfterRetry;
    };
    const Tag fantasy(u"1"_qs, u"Fantasy"_qs, blue, 0);
    const std::vector<Case> cases = {
        {"delete",
         [fantasy](TagHarness& harness) {
             harness.store.tagFailures->remove = true;
             harness.presenter->remove(fantasy);
         },
         {u"Fantasy"_qs},
         {},
         {}},
        {"write at the end of editing",
         [](TagHarness& harness) {
             harness.presenter->editingDidChange(true);
             harness.presenter->update(Tag(u"1"_qs, u"Epic"_qs, blue, 0));
             harness.presenter->add(Tag(u"new"_qs, QString(), 0));
             harness.presenter->update(Tag(u"new"_qs, u"Noir"_qs, red, 0));
             // One switch fails both the rename and the new tag. The store keeps "Fantasy", the
             // view shows it again below a nameless new row, and "Noir" and "Epic" are reported as
             // unsaved.
             harness.store.tagFailures->insert = true;
             harness.presenter->editingDidChange(false);
         },
         {QString(), u"Fantasy"_qs},
         {u"Noir"_qs, u"Epic"_qs},
         {u"Epic"_qs, u"Noir"_qs}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TagHarness harness;
        harness.store.write({.tags = {fantasy}});
        harness.open();
        test.run(harness);
        // Counts reports, not tags: a failed delete reports an empty list, which still makes the
        // outer vector non-empty.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.view->unsaved.empty(); }));
        harness.store.settle();
        EXPECT_EQ(harness.role->finishes, 0);
        EXPECT_EQ(harness.feedbackKinds(), QStringList{u"error"_qs});
        EXPECT_EQ(names(harness.view->shown()), test.shownAfter);
        EXPECT_EQ(names(harness.store.storedTags()), QStringList{u"Fantasy"_qs});
        ASSERT_EQ(harness.view->unsaved.size(), 1u);
        EXPECT_EQ(names(harness.view->unsaved.front()), test.unsaved);
        EXPECT_EQ(harness.stored(u"1"_qs).color(), std::optional<QColor>(blue));

        // Saved again, as the screen does: the kept edits given back, then editing ends (or the delete
        // again).
        harness.store.tagFailures->insert = false;
        harness.store.tagFailures->remove = false;
        // Each kept edit goes back in through update, just like typing it again. For the delete
        // case the list is empty and the loop does nothing.
        for (const Tag& tag : harness.view->unsaved.front())
            harness.presenter->update(tag);
        // An empty unsaved list marks the delete case. In the other case editing is already off,
        // and reporting it off again must still save the edits.
        if (test.unsaved.isEmpty())
            harness.presenter->remove(fantasy);
        else
            harness.presenter->editingDidChange(false);
        harness.store.settle();
        EXPECT_EQ(sorted(names(harness.store.storedTags())), test.storedAfterRetry);
        // The one error is that of the first attempt, so the retry must not add another.
        EXPECT_EQ(harness.feedbackKinds().count(u"error"_qs), 1);
        EXPECT_TRUE(harness.delegate->results.empty());
    }
}

TEST(TagListPresenter, TheManagerHasNoSaveAndHandsNothingOn) {
    TagHarness harness;
    const Tag fantasy(u"1"_qs, u"Fantasy"_qs, blue, 0);
    harness.store.write({.tags = {fantasy}});
    // Neither selectable nor given a delegate, so done has nobody to report to and must cope with
    // that. Tapping still selects and still gives the tap feedback.
    harness.open({}, false, false);
    harness.presenter->didSelect(fantasy);
    EXPECT_TRUE(harness.presenter->isSelected(fantasy));
    harness.presenter->done();
    EXPECT_TRUE(harness.delegate->results.empty());
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"tap"_qs});
}

TEST(TagListPresenter, AnswersAfterThePresenterWentChangeNothing) {
    TagHarness harness;
    harness.store.write({.tags = {Tag(u"1"_qs, u"Fantasy"_qs, blue, 0)}});
    // Does not use open, which would wait for the tags. Here the presenter has to go while its
    // read and its removal may still be under way.
    auto presenter = std::make_shared<TagListPresenter>(QList<Tag>(), true, harness.store.tagRepository(),
                                                        harness.feedback, harness.role);
    presenter->attach(harness.view);
    presenter->remove(Tag(u"1"_qs, u"Fantasy"_qs, blue, 0));
    presenter.reset();
    // Lets the late answers arrive while the view, feedback and role still exist to record any
    // effect.
    harness.store.settle();
    EXPECT_TRUE(harness.view->reloads.size() <= 1u); // only the reload of the removal, made at once
    EXPECT_TRUE(harness.feedbackKinds().isEmpty());
    EXPECT_EQ(harness.role->finishes, 0);
}
