/*
 * Runs the category list presenter over a fixture store with a fake view whose rows are edited in
 * place. Names typed during an editing session are kept as pending changes, and the end of editing
 * writes them to the store and carries them into books that still hold categories as plain names.
 * The harness opens the list and imitates typing key by key. Tests then settle the store and
 * compare the rows, the records and the books, also after a write has been made to fail.
 */
#include "TaxonomyFixture.h"

#include "app/taxonomy/CategoryListPresenter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace taxonomytest;

namespace {

// Records each selection handed on; an empty record means that the list delivered nothing.
class Delegate : public CategoryListPresenterDelegate {
public:
    std::vector<QList<Category>> results;
    void categoryListDidFinish(const QList<Category>& selectedCategories) override {
        results.push_back(selectedCategories);
    }
};

// Joins the presenter with its fakes and offers lookups by name, since rows are addressed by
// identifier and a category that only a book names gets its identifier from the list.
struct CategoryHarness : PresenterFixture {
    std::shared_ptr<FakeInsertListView> view = std::make_shared<FakeInsertListView>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<CategoryListPresenter> presenter;

    // The caller writes to the store first; the presenter reads it once the view is attached. A
    // list opened with selectable false gets no delegate.
    void open(const QList<Category>& selected = {}, bool selectable = true) {
        presenter = std::make_shared<CategoryListPresenter>(selected, selectable, store.categoryRepository(),
                                                            store.bookRepository(), feedback, role);
        if (selectable)
            presenter->setDelegate(delegate);
        // Reported before a view is attached, so the presenter has to accept this call without
        // one.
        presenter->editingDidChange(false);
        presenter->attach(view);
        // A failed read brings no rows but a request to finish, so either of the two ends the
        // wait.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view->reloads.empty() || role->finishes > 0; }));
        store.settle();
    }
    // The identifier under which the list shows the name.
    QString idOf(const QString& name) const {
        // The comparison is exact, so "Crime" and "crime" lead to different identifiers.
        for (const Category& category : presenter->allCategories())
            if (category.name() == name)
                return category.id();
        // The test goes on after this failure with an empty identifier.
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return {};
    }
    InsertItem item(const QString& name) const { return InsertItem(idOf(name), name); }
    void rename(const QString& from, const QString& to) {
        // Looked up once before typing: the first keystroke already changes the listed name, and a
        // later search for the old one would fail.
        const QString id = idOf(from);
        // Sends each beginning of the new name, as the text field does: "Verse" arrives as V, Ve,
        // Ver, Vers and Verse. The presenter must treat these as one rename.
        for (qsizetype length = 1; length <= to.size(); ++length) // every keystroke
            presenter->update(InsertItem(id, to.left(length)));
    }
    QStringList bookCategories(const QString& bookId) const {
        auto book = store.storedBook(bookId);
        return book ? names(book->categoryList) : QStringList{u"(no book)"_qs};
    }
};

} // namespace

TEST(CategoryListPresenter, ListsStoredAndOldBookCategoriesOnceByExactName) {
    CategoryHarness harness;
    // Two stored names differ only in case and must both be listed, while Fantasy, stored and also
    // named by the book, must appear once.
    harness.store.write(
        {.categories = {Category(u"C1"_qs, u"Fantasy"_qs), Category(u"C2"_qs, u"Crime"_qs),
                        Category(u"C3"_qs, u"crime"_qs)},
         .books = {
             {.id = u"B1"_qs, .title = u"A"_qs, .oldCategories = QStringList{u"Fantasy"_qs, u"Travel"_qs}}}});
    // A chosen category that is stored under another identifier, and one that exists nowhere.
    harness.open({Category(u"elsewhere"_qs, u"Fantasy"_qs), Category(u"X"_qs, u"Vol 10"_qs)});
    // Upper and lower case do not pull names apart in the order: "crime" stands beside "Crime" and
    // before "Fantasy". "Vol 10" is listed merely because it was chosen.
    EXPECT_EQ(names(harness.view->shown()),
              (QStringList{u"Crime"_qs, u"crime"_qs, u"Fantasy"_qs, u"Travel"_qs, u"Vol 10"_qs}));
    EXPECT_TRUE(harness.view->multiple);
    EXPECT_EQ(harness.view->record.title, std::optional<QString>(u"Categories"_qs));
    EXPECT_TRUE(harness.view->record.mainThreadOnly);
    // The chosen categories carry the identifiers the list shows them under.
    EXPECT_EQ(harness.presenter->selectedCategories(),
              (QList<Category>{Category(u"C1"_qs, u"Fantasy"_qs), Category(u"X"_qs, u"Vol 10"_qs)}));
    EXPECT_TRUE(harness.presenter->isSelected(harness.item(u"Vol 10"_qs)));
}

TEST(CategoryListPresenter, SearchAndSelection) {
    CategoryHarness harness;
    harness.store.write(
        {.categories = {Category(u"C1"_qs, u"Fantasy"_qs), Category(u"C2"_qs, u"Science fantasy"_qs),
                        Category(u"C3"_qs, u"Crime"_qs)}});
    harness.open({Category(u"C3"_qs, u"Crime"_qs)});
    // The search ignores case and also finds a later word of a name, as in "Science fantasy".
    harness.presenter->search(u"FAN"_qs);
    EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Fantasy"_qs, u"Science fantasy"_qs}));
    // An empty text brings back all three rows.
    harness.presenter->search(QString());
    EXPECT_EQ(harness.view->shown().size(), 3);

    harness.presenter->didSelect(harness.item(u"Science fantasy"_qs));
    harness.presenter->didSelect(harness.item(u"Crime"_qs));          // chosen: taken out
    harness.presenter->didSelect(InsertItem(u"nowhere"_qs, u"x"_qs)); // not listed: nothing, not felt
    EXPECT_EQ(names(harness.presenter->selectedCategories()), QStringList{u"Science fantasy"_qs});
    // Three choices were made but two are felt, since the row that is not listed changes nothing.
    EXPECT_EQ(harness.feedbackKinds(), (QStringList{u"tap"_qs, u"tap"_qs}));
    // The selection is handed on during the call itself, so no waiting is needed.
    harness.presenter->done();
    ASSERT_EQ(harness.delegate->results.size(), 1u);
    EXPECT_EQ(names(harness.delegate->results[0]), QStringList{u"Science fantasy"_qs});
}

TEST(CategoryListPresenter, RenamesAreStoredAndCarriedIntoBooksWithOldNames) {
    CategoryHarness harness;
    harness.store.write(
        {.categories = {Category(u"C1"_qs, u"Crime"_qs)},
         .books = {
             {.id = u"B1"_qs, .title = u"A"_qs, .oldCategories = QStringList{u"Poetry"_qs, u"Travel"_qs}},
             {.id = u"B2"_qs, .title = u"B"_qs, .categoryIds = {u"C1"_qs}}}});
    harness.open();
    // Poetry exists only as a name in B1. Its identifier is kept now because the name is about to
    // change twice.
    const QString poetry = harness.idOf(u"Poetry"_qs);
    harness.presenter->editingDidChange(true);
    harness.rename(u"Poetry"_qs, u"Verse"_qs);
    // Renames a row whose earlier rename has not been stored, so the pending change has to be
    // extended and not started anew.
    harness.rename(u"Verse"_qs, u"Poems"_qs);
    harness.rename(u"Crime"_qs, u"Mystery"_qs);
    // Three renames touch two categories, which makes two pending changes.
    ASSERT_EQ(harness.presenter->categoriesToUpdate().size(), 2);
    // The old name must remain Poetry and not become Verse, because Poetry is what B1 holds and
    // what has to be replaced there.
    EXPECT_EQ(harness.presenter->categoriesToUpdate().value(poetry).old.name(), u"Poetry"_qs);
    harness.presenter->editingDidChange(false);
    harness.store.settle();

    EXPECT_EQ(harness.bookCategories(u"B1"_qs), (QStringList{u"Poems"_qs, u"Travel"_qs}));
    EXPECT_FALSE(harness.store.oldCategoriesOf(u"B1"_qs)); // the book now links records
    // B2 is linked to C1 by identifier, so it shows the new name through the record.
    EXPECT_EQ(harness.bookCategories(u"B2"_qs), QStringList{u"Mystery"_qs});
    QStringList stored;
    for (const Category& category : harness.store.storedCategories())
        stored << category.id() + u':' + category.name();
    stored.sort();
    // Travel was not renamed but gets a record as well, since B1 now links to records for its
    // categories.
    EXPECT_EQ(stored,
              sorted({u"C1:Mystery"_qs, poetry + u":Poems"_qs, harness.idOf(u"Travel"_qs) + u":Travel"_qs}));
    EXPECT_TRUE(harness.presenter->categoriesToUpdate().isEmpty());
    EXPECT_EQ(harness.role->finishes, 0);
}

TEST(CategoryListPresenter, DeletingAfterAnUnsavedRenameStripsTheOldNameFromBooks) {
    CategoryHarness harness;
    harness.store.write(
        {.books = {
             {.id = u"B1"_qs, .title = u"A"_qs, .oldCategories = QStringList{u"Poetry"_qs, u"Travel"_qs}}}});
    harness.open();
    harness.presenter->editingDidChange(true);
    harness.rename(u"Poetry"_qs, u"Poems"_qs);
    // The row is removed under the name on the screen, while B1 still says Poetry. The deletion
    // must look for the stored old name, or the book would keep it.
    harness.presenter->remove(harness.item(u"Poems"_qs));
    EXPECT_EQ(names(harness.view->shown()), QStringList{u"Travel"_qs});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !harness.feedbackKinds().isEmpty(); }));
    harness.store.settle();
    EXPECT_EQ(harness.feedbackKinds(), QStringList{u"success"_qs});
    EXPECT_EQ(harness.bookCategories(u"B1"_qs), QStringList{u"Travel"_qs});
    // The pending rename goes with the category, so the end of editing has nothing left to write
    // for it.
    EXPECT_TRUE(harness.presenter->categoriesToUpdate().isEmpty());
}

TEST(CategoryListPresenter, ANewRowNeverRewritesBooksAndUnnamedRowsAreDropped) {
    CategoryHarness harness;
    // A book whose old list holds a blank name: a row added on the list must not be written over it.
    harness.store.write(
        {.books = {{.id = u"B1"_qs, .title = u"A"_qs, .oldCategories = QStringList{u" "_qs, u"Travel"_qs}}}});
    harness.open();
    harness.presenter->editingDidChange(true);
    harness.presenter->add(InsertItem(u"new"_qs, QString()));
    harness.presenter->add(InsertItem(u"other"_qs, QString()));
    // Naming a fresh row goes from an empty name to "Sci-fi". It must count as a new category, not
    // as a rename of the blank entry in B1.
    harness.presenter->update(InsertItem(u"new"_qs, u"Sci-fi"_qs));
    harness.presenter->add(InsertItem(u"unnamed"_qs, QString()));
    // The end of editing drops the rows "other" and "unnamed", which were left without a name.
    harness.presenter->editingDidChange(false);
    harness.store.settle();
    EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Sci-fi"_qs, u"Travel"_qs}));
    // The book keeps its old list, blank entry included, because no category it names was renamed.
    EXPECT_EQ(harness.store.oldCategoriesOf(u"B1"_qs), (QStringList{u" "_qs, u"Travel"_qs}));
    // Two records, as many as the rows that remain.
    EXPECT_EQ(names(harness.store.storedCategories()).size(), 2);
}

TEST(CategoryListPresenter, ANameThatIsTakenIsRefused) {
    CategoryHarness harness;
    harness.store.write({.categories = {Category(u"C1"_qs, u"Poetry"_qs), Category(u"C2"_qs, u"Prose"_qs)},
                         .books = {{.id = u"B1"_qs, .title = u"A"_qs, .categoryIds = {u"C1"_qs}},
                                   {.id = u"B2"_qs, .title = u"B"_qs, .categoryIds = {u"C2"_qs}}}});
    harness.open({Category(u"C2"_qs, u"Prose"_qs)});
    harness.presenter->editingDidChange(true);
    // The typing passes through P, Po and so on up to Poetr, which are free names, and collides
    // with C1 only at the last letter. The refusal has to bring back Prose, not the last free
    // beginning.
    harness.rename(u"Prose"_qs, u"Poetry"_qs);
    harness.presenter->add(InsertItem(u"new"_qs, QString()));
    // A new row with the same taken name is the second way to collide; it disappears instead of
    // going back to an earlier name.
    harness.presenter->update(InsertItem(u"new"_qs, u"Poetry"_qs));
    harness.presenter->editingDidChange(false);
    harness.store.settle();
    EXPECT_EQ(names(harness.view->shown()), (QStringList{u"Poetry"_qs, u"Prose"_qs}));
    // The chosen category keeps its original name too, so no half-typed text remains in the
    // selection.
    EXPECT_EQ(harness.presenter->selectedCategories(), QList<Category>{Category(u"C2"_qs, u"Prose"_qs)});
    QStringList stored;
    for (const Category& category : harness.store.storedCategories())
        stored << category.id() + u':' + category.name();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{u"C1:Poetry"_qs, u"C2:Prose"_qs}));
    EXPECT_EQ(harness.bookCategories(u"B2"_qs), QStringList{u"Prose"_qs});
}

TEST(CategoryListPresenter, AFailedReadEndsTheList) {
    // The list is put together from two reads, and the failure of either one must end it.
    for (const bool books : {true, false}) {
        SCOPED_TRACE(books ? "the books" : "the categories");
        CategoryHarness harness;
        harness.store.write(
            {.books = {{.id = u"B1"_qs, .title = u"A"_qs, .oldCategories = QStringList{u"Poetry"_qs}}}});
        (books ? harness.store.bookFailures : harness.store.categoryFailures)->fetch = true;
        harness.open();
        // open() may also return on a reload, so the finish is awaited separately before it is
        // counted.
        testsupport::waitUntil([&] { return harness.role->finishes > 0; });
        harness.store.settle();
        EXPECT_EQ(harness.role->finishes, 1);
        EXPECT_EQ(harness.feedbackKinds(), QStringList{u"error"_qs});
        EXPECT_TRUE(harness.delegate->results.empty());
    }
}

// A write that fails leaves the list open on the categories as stored (and as the older books name them),
// with one error feedback; a name typed and not stored stays in its row, and the next save stores it and
// carries it into the books. When only carrying a rename into the books failed, the category keeps its new
// name and the next save carries it.
TEST(CategoryListPresenter, AFailedWriteShowsWhatIsStoredAndTheNextSaveStoresTheRest) {
    // The points at which a write can fail: deleting the category, storing the categories, and
    // rewriting the books after the categories were stored.
    enum class Step { remove, write, carry };
    const std::vector<std::pair<const char*, Step>> cases = {{"delete", Step::remove},
                                                             {"write at the end of editing", Step::write},
                                                             {"rewriting the books", Step::carry}};
    for (const auto& [name, step] : cases) {
        SCOPED_TRACE(name);
        CategoryHarness harness;
        // Poetry starts as a name in a book without a record, so any stored category found later
        // was written by the presenter.
        harness.store.write(
            {.books = {{.id = u"B1"_qs, .title = u"A"_qs, .oldCategories = QStringList{u"Poetry"_qs}}}});
        harness.open();
        if (step == Step::remove) {
            harness.store.categoryFailures->remove = true;
            harness.presenter->remove(harness.item(u"Poetry"_qs));
        } else {
            harness.presenter->editingDidChange(true);
            harness.rename(u"Poetry"_qs, u"Verse"_qs);
            (step == Step::write ? harness.store.categoryFailures->insert
                                 : harness.store.bookFailures->update) = true;
            // Ending the editing starts the write, so the failure has to be switched on before
            // this call.
            harness.presenter->editingDidChange(false);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return harness.feedbackKinds().contains(u"error"_qs); }));
        harness.store.settle();
        EXPECT_EQ(harness.role->finishes, 0);
        EXPECT_EQ(harness.feedbackKinds().count(u"error"_qs), 1);
        // In each of the three cases the book still names Poetry, as its own change did not go
        // through.
        EXPECT_EQ(harness.bookCategories(u"B1"_qs), QStringList{u"Poetry"_qs});
        if (step == Step::carry) {
            // Here the store is one step ahead of the book: the category is already called Verse,
            // and only the book remains to be changed.
            EXPECT_EQ(names(harness.store.storedCategories()), QStringList{u"Verse"_qs});
            EXPECT_EQ(names(harness.view->shown()), QStringList{u"Verse"_qs});
            EXPECT_TRUE(harness.view->unsaved.empty());
        } else {
            EXPECT_TRUE(harness.store.storedCategories().isEmpty());
            EXPECT_EQ(names(harness.view->shown()), QStringList{u"Poetry"_qs});
            // The view is told once in both cases. After a failed deletion the list it gets is
            // empty, since no typed name is waiting.
            ASSERT_EQ(harness.view->unsaved.size(), 1u);
            EXPECT_EQ(names(harness.view->unsaved.front()),
                      step == Step::write ? QStringList{u"Verse"_qs} : QStringList());
            // Gives the typed names back to the presenter, as their rows would; for the deletion
            // there are none.
            for (const InsertItem& item : harness.view->unsaved.front())
                harness.presenter->update(item);
        }

        // Clears the three flags together, so the retry does not depend on which one was set.
        harness.store.categoryFailures->insert = false;
        harness.store.categoryFailures->remove = false;
        harness.store.bookFailures->update = false;
        if (step == Step::remove) {
            harness.presenter->remove(harness.item(u"Poetry"_qs));
        } else {
            // A session without typing is enough. The presenter has the rename from the lines
            // above or still remembers the one it could not carry into the books.
            harness.presenter->editingDidChange(true);
            harness.presenter->editingDidChange(false);
        }
        harness.store.settle();
        EXPECT_EQ(harness.bookCategories(u"B1"_qs),
                  step == Step::remove ? QStringList() : QStringList{u"Verse"_qs});
        // The second attempt succeeds without another error, so the count from the first stays.
        EXPECT_EQ(harness.feedbackKinds().count(u"error"_qs), 1);
        EXPECT_TRUE(harness.delegate->results.empty());
    }
}

TEST(CategoryListPresenter, TheManagerHasNoSaveAndHandsNothingOn) {
    CategoryHarness harness;
    harness.store.write({.categories = {Category(u"C1"_qs, u"Poetry"_qs)}});
    // Opened as a manager, not for choosing: the view is told once that there is no save button.
    harness.open({}, false);
    EXPECT_EQ(harness.view->record.saveButton, std::vector<bool>{false});
    // Choosing a row and finishing must both be accepted without a delegate, as open() sets none
    // in this mode.
    harness.presenter->didSelect(harness.item(u"Poetry"_qs));
    harness.presenter->done();
    EXPECT_TRUE(harness.delegate->results.empty());
}
