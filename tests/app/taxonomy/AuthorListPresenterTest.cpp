/*
 * Runs the author list presenter over a fixture store with a fake view and a recording delegate,
 * and compares what the list shows with what the store holds afterwards. The harness opens a
 * presenter and waits until it has loaded or given up; a test then calls it as the screen would. A
 * change shows in the list before it is stored, so tests wait for feedback or settle the store
 * before reading it back. Failure flags on the store make single operations fail.
 */
#include "TaxonomyFixture.h"

#include "app/taxonomy/AuthorListPresenter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace taxonomytest;

namespace {

// Keeps each selection handed on, so a test can check both the content and that nothing was handed
// on at all.
class Delegate : public AuthorListPresenterDelegate {
public:
    std::vector<QList<Author>> results;
    void authorListDidFinish(const QList<Author>& selectedAuthors) override {
        results.push_back(selectedAuthors);
    }
};

// Holds the presenter together with the fakes it talks to. The presenter stays null until open(),
// so a test fills the store first and opens the list afterwards.
struct AuthorHarness : PresenterFixture {
    std::shared_ptr<FakeAuthorListView> view = std::make_shared<FakeAuthorListView>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<AuthorListPresenter> presenter;

    // Builds the presenter and attaches the view last, when the delegate is already in place. The
    // selectable flag decides whether the list can choose authors, and only such a list is given a
    // delegate.
    void open(const QList<Author>& selected = {}, bool selectable = true) {
        presenter = std::make_shared<AuthorListPresenter>(selected, selectable, store.authorRepository(),
                                                          store.bookRepository(), feedback, role);
        if (selectable)
            presenter->setDelegate(delegate);
        presenter->attach(view);
        // A load ends in one of two ways: the list is shown, or the role is told to finish.
        // Waiting for the first alone would time out in the case where the read fails.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view->reloads.empty() || role->finishes > 0; }));
        store.settle();
    }
    // Finds a listed author by surname followed by name. Tests use it for authors that only books
    // name, whose identifiers they cannot know beforehand.
    Author listed(const QString& surnameName) const {
        for (const Author& author : presenter->allAuthors())
            if (author.completeSurnameName() == surnameName)
                return author;
        // ADD_FAILURE marks the test as failed but does not stop it, so an author with an empty
        // text is returned to let it run on.
        ADD_FAILURE() << "not listed: " << surnameName.toStdString();
        return Author(QString());
    }
    QStringList bookAuthors(const QString& bookId) const {
        auto book = store.storedBook(bookId);
        // The marker keeps a book that does not exist apart from a book without authors, which
        // gives an empty list.
        return book ? names(book->authorList) : QStringList{u"(no book)"_qs};
    }
    // "id:surname name" of every stored author, sorted.
    QStringList storedAuthors() const {
        QStringList out;
        for (const Author& author : store.storedAuthors())
            out << author.id() + u':' + author.completeSurnameName();
        // Sorted so that the comparison does not depend on the order in which the store returns
        // the records.
        out.sort();
        return out;
    }
};

// The arguments are identifier, name, surname, while the list shows the surname first: this one
// appears as "Smith John".
const Author smith(u"A1"_qs, u"John"_qs, u"Smith"_qs);
const Author doe(u"A2"_qs, u"Jane"_qs, u"Doe"_qs);

} // namespace

TEST(AuthorListPresenter, ListsStoredAuthorsAndOldBookNamesOnceInNaturalOrder) {
    AuthorHarness harness;
    // John Smith is both a stored record and an old name in the book, so he must be listed once.
    // Plato is named by the book alone.
    harness.store.write(
        {.authors = {smith, Author(u"A3"_qs, u"Ann"_qs, u"Vol 10"_qs),
                     Author(u"A4"_qs, u"Ann"_qs, u"Vol 9"_qs)},
         .books = {
             {.id = u"B1"_qs, .title = u"A"_qs, .oldAuthors = QStringList{u"John Smith"_qs, u"Plato"_qs}}}});
    // A chosen author under another identifier takes the listed one's.
    harness.open({Author(u"elsewhere"_qs, u"John"_qs, u"Smith"_qs)});
    // Natural order compares the numbers inside the names: 9 comes before 10, where a plain
    // comparison of characters would put "Vol 10" first.
    EXPECT_EQ(names(harness.view->shown()),
              (QStringList{u"Plato"_qs, u"Smith John"_qs, u"Vol 9 Ann"_qs, u"Vol 10 Ann"_qs}));
    EXPECT_EQ(harness.listed(u"Smith John"_qs).id(), u"A1"_qs);
    EXPECT_FALSE(harness.listed(u"Plato"_qs).name()); // one word: the surname only
    // The author was passed in as "elsewhere" and comes back as A1, so the selection and the rows
    // agree on one identifier.
    EXPECT_EQ(harness.presenter->selectedAuthors(), QList<Author>{smith});
    EXPECT_TRUE(harness.presenter->isSelected(smith));
    EXPECT_EQ(harness.view->record.title, std::optional<QString>(u"Authors"_qs));
    EXPECT_EQ(harness.view->record.saveButton, std::vector<bool>{true});
    EXPECT_TRUE(harness.view->record.mainThreadOnly);
}

// The search text is matched without regard to case against the surname followed by the name.
// "smith j" therefore finds Smith John, while "john smith" finds nobody.
TEST(AuthorListPresenter, SearchLooksAtSurnameThenName) {
    AuthorHarness harness;
    harness.store.write({.authors = {smith, doe}});
    harness.open();
    harness.presenter->search(u"smith j"_qs);
    EXPECT_EQ(names(harness.view->shown()), QStringList{u"Smith John"_qs});
    harness.presenter->search(u"john smith"_qs);
    EXPECT_TRUE(harness.view->shown().isEmpty());
    harness.presenter->cancelSearch();
    EXPECT_EQ(harness.view->shown().size(), 2);
    // Cancelling leaves an empty search text, not an absent one.
    EXPECT_EQ(harness.presenter->currentSearch(), std::optional<QString>(QString()));
}

TEST(AuthorListPresenter, AddingStoresAtOnceAndAnExistingNameAddsNothing) {
    AuthorHarness harness;
    harness.store.write({.authors = {smith}});
    harness.open();
    // The name decides, not the identifier: "new" would be a fresh record, but John Smith is
    // already listed.
    harness.presenter->add(Author(u"new"_qs, u"John"_qs, u"Smith"_qs));
    // Nothing signals that an addition was ignored, so the store is settled before checking that
    // no feedback and no record came of it.
    harness.store.settle();
    EXPECT_TRUE(harness.feedbackKinds().isEmpty());
    EXPECT_EQ(harness.storedAuthors(), QStringList{u"A1:Smith John"_qs});

    // The search stays active during the next addition, so that the new row is tested against a
    // filter it does not match.
    harness.presenter->search(u"smith"_qs);
    harness.presenter->add(Author(u"new"_qs, u"Ursula"_qs, u"Le Guin"_qs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.feedbackKinds().isEmpty(); }));
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"success"_qs});
    // On top, chosen, shown although the search does not match it.
    EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Le Guin Ursula"_qs, u"Smith John"_qs}));
    EXPECT_TRUE(harness.presenter->isSelected(Author(u"new"_qs, u"Ursula"_qs, u"Le Guin"_qs)));
    EXPECT_EQ(harness.storedAuthors(), (QStringList{u"A1:Smith John"_qs, u"new:Le Guin Ursula"_qs}));
}

TEST(AuthorListPresenter, ARenameIsStoredAndCarriedIntoBooksWithOldNames) {
    AuthorHarness harness;
    harness.store.write(
        {.authors = {doe},
         .books = {
             {.id = u"B1"_qs, .title = u"A"_qs, .oldAuthors = QStringList{u"John Smith"_qs, u"Jane Doe"_qs}},
             {.id = u"B2"_qs, .title = u"B"_qs, .authorIds = {u"A2"_qs}}}});
    harness.open();
    // John Smith has no stored record here, only a name in B1, so his identifier must be read from
    // the list.
    const Author listedSmith = harness.listed(u"Smith John"_qs);
    harness.presenter->update(Author(listedSmith.id(), u"Johnny"_qs, u"Smith"_qs));
    // Checked before any waiting: the row changes at once, while the store is written later.
    EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Doe Jane"_qs, u"Smith Johnny"_qs}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.feedbackKinds().isEmpty(); }));
    harness.store.settle();
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"success"_qs});
    // The edited author goes to the end of the old book's list; the book now links records, and the
    // authors it keeps keep their identifiers.
    EXPECT_EQ(harness.bookAuthors(u"B1"_qs), (QStringList{u"Doe Jane"_qs, u"Smith Johnny"_qs}));
    // An absent old list shows that the book has been moved over to linked records.
    EXPECT_FALSE(harness.store.oldAuthorsOf(u"B1"_qs));
    EXPECT_EQ(harness.storedAuthors(), sorted({u"A2:Doe Jane"_qs, listedSmith.id() + u":Smith Johnny"_qs}));
    // B2 was linked to Jane Doe all along and must come through the rewriting of B1 unchanged.
    EXPECT_EQ(harness.bookAuthors(u"B2"_qs), QStringList{u"Doe Jane"_qs});
}

TEST(AuthorListPresenter, ARenameToAnotherAuthorsNameIsRefused) {
    AuthorHarness harness;
    harness.store.write(
        {.authors = {smith, doe}, .books = {{.id = u"B1"_qs, .title = u"A"_qs, .authorIds = {u"A2"_qs}}}});
    harness.open();
    // Keeps the identifier of Jane Doe but takes the name of A1. Accepting it would leave two
    // records called Smith John.
    harness.presenter->update(Author(u"A2"_qs, u"John"_qs, u"Smith"_qs));
    harness.store.settle();
    EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Doe Jane"_qs, u"Smith John"_qs}));
    EXPECT_EQ(harness.storedAuthors(), (QStringList{u"A1:Smith John"_qs, u"A2:Doe Jane"_qs}));
    // The book linked to A2 shows that the refused name did not get through to it either.
    EXPECT_EQ(harness.bookAuthors(u"B1"_qs), QStringList{u"Doe Jane"_qs});
    // The refusal is felt: the error feedback, as for the list's other failures.
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"error"_qs});
}

TEST(AuthorListPresenter, DeletingAnAuthorOnlyBooksNamedRemovesItFromThem) {
    AuthorHarness harness;
    harness.store.write(
        {.books = {{.id = u"B1"_qs, .title = u"A"_qs, .oldAuthors = QStringList{u"Plato"_qs}}}});
    harness.open();
    harness.presenter->remove(harness.listed(u"Plato"_qs));
    // The row goes at once. The success feedback awaited next comes after the store has done its
    // part.
    EXPECT_TRUE(harness.view->shown().isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.feedbackKinds().isEmpty(); }));
    harness.store.settle();
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"success"_qs});
    EXPECT_TRUE(harness.bookAuthors(u"B1"_qs).isEmpty());
    // The old list is gone altogether, not merely empty.
    EXPECT_FALSE(harness.store.oldAuthorsOf(u"B1"_qs));
}

TEST(AuthorListPresenter, SaveStoresEveryListedAuthorThenHandsTheSelectionOn) {
    AuthorHarness harness;
    harness.store.write(
        {.authors = {smith},
         .books = {{.id = u"B1"_qs, .title = u"A"_qs, .oldAuthors = QStringList{u"Plato"_qs}}}});
    // Opens with Smith already chosen, so that choosing Plato adds to a selection and does not
    // start one.
    harness.open({smith});
    const Author plato = harness.listed(u"Plato"_qs);
    harness.presenter->didSelect(plato);
    harness.presenter->save();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.delegate->results.empty(); }));
    // The selection keeps the order of choosing: Smith from the opening, then Plato.
    EXPECT_EQ(harness.delegate->results[0], (QList<Author>{smith, plato}));
    // Plato was only a name in a book until now. Save gives him a record under the identifier the
    // list already used, so the selection handed on points to a stored author.
    EXPECT_EQ(harness.storedAuthors(), sorted({u"A1:Smith John"_qs, plato.id() + u":Plato"_qs}));
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"tap"_qs}); // a successful save is not felt
}

// A failed read or Save ends the list. A failed addition, rename or deletion leaves it open on the authors
// as stored, and asks again for the author that was typed, whom the next Save of the dialog stores.
TEST(AuthorListPresenter, StoreFailuresGiveTheErrorFeedbackAndShowWhatIsStored) {
    // One failing operation and its expected end. The run function switches the failure on itself,
    // because the moment matters: before opening for a failed read, after it for the others, so
    // that their lists load normally.
    struct Case {
        const char* name;
        std::function<void(AuthorHarness&)> run;
        // Counts how often the role is told to close the list: 1 for a failed read or Save, 0 when
        // the list stays open.
        int finishes;
        // The author asked for again ("surname name", and whether as an addition); none when none is.
        std::optional<std::pair<QString, bool>> askedAgain;
    };
    const std::vector<Case> cases = {
        {"load",
         [](AuthorHarness& harness) {
             harness.store.bookFailures->fetch = true;
             harness.open();
         },
         1, std::nullopt},
        {"add",
         [](AuthorHarness& harness) {
             harness.open();
             harness.store.authorFailures->insert = true;
             harness.presenter->add(Author(u"new"_qs, u"Ursula"_qs, u"Le Guin"_qs));
         },
         0, std::pair{u"Le Guin Ursula"_qs, true}},
        {"rename",
         [](AuthorHarness& harness) {
             harness.open();
             // A rename goes through the insert operation of the store too, so the same flag makes
             // it fail.
             harness.store.authorFailures->insert = true;
             harness.presenter->update(Author(u"A1"_qs, u"Johnny"_qs, u"Smith"_qs));
         },
         0, std::pair{u"Smith Johnny"_qs, false}},
        {"delete",
         [](AuthorHarness& harness) {
             harness.open();
             harness.store.authorFailures->remove = true;
             harness.presenter->remove(smith);
         },
         0, std::nullopt},
        {"save",
         [](AuthorHarness& harness) {
             harness.open();
             harness.store.authorFailures->insert = true;
             harness.presenter->save();
         },
         1, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AuthorHarness harness;
        harness.store.write({.authors = {smith}});
        test.run(harness);
        ASSERT_TRUE(testsupport::waitUntil([&] { return harness.feedbackKinds().contains(u"error"_qs); }));
        harness.store.settle();
        // Counted after settling, so that a second report of the same failure would be noticed.
        EXPECT_EQ(harness.feedbackKinds().count(u"error"_qs), 1);
        EXPECT_EQ(harness.role->finishes, test.finishes);
        EXPECT_TRUE(harness.delegate->results.empty());
        // Whatever failed, the store still holds just the author written at the start.
        EXPECT_EQ(harness.storedAuthors(), QStringList{u"A1:Smith John"_qs});
        if (test.finishes == 0) {
            EXPECT_EQ(names(harness.view->shown()), QStringList{u"Smith John"_qs});
        }
        // For a failed read, deletion or Save there is no typed name to save, so the dialog is not
        // asked for and the rest is skipped.
        if (!test.askedAgain) {
            EXPECT_TRUE(harness.view->unsaved.empty());
            continue;
        }
        ASSERT_EQ(harness.view->unsaved.size(), 1u);
        // The pair is copied, so it stays valid while the calls below work on the presenter and
        // its view.
        const auto [author, added] = harness.view->unsaved.front();
        EXPECT_EQ(author.completeSurnameName(), test.askedAgain->first);
        EXPECT_EQ(added, test.askedAgain->second);
        // Saved again from the dialog.
        harness.store.authorFailures->insert = false;
        // The retry takes the same route as the failed attempt: an addition is added again, a
        // rename is sent as an update.
        if (added)
            harness.presenter->add(author);
        else
            harness.presenter->update(author);
        harness.store.settle();
        // The record carries the identifier the dialog was given, so for the rename A1 itself now
        // holds the new name.
        EXPECT_TRUE(harness.storedAuthors().contains(author.id() + u':' + test.askedAgain->first));
        // Still the one error from the first attempt; the retry adds none.
        EXPECT_EQ(harness.feedbackKinds().count(u"error"_qs), 1);
    }
}
