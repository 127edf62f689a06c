// The lending list's logic over a real store: the order by lent count, the search, reloading after store
// changes, adding and deleting contacts, and what a failed load shows.

#include "app/lending/LendListPresenter.h"
#include "LendingFixture.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/core/Localized.h"

#include <gtest/gtest.h>

using namespace lendingtest;

namespace {

// A contact repository whose reads fail, answering from another thread as the store does.
class FailingContactRepository : public LocalContactRepository {
public:
    // The failing read is what a test uses this class for; no list of contacts, not even an empty
    // one, is ever handed to the completion.
    void fetch(Predicates, SortDescriptors, Filter, Sort, std::optional<int>, std::optional<int>,
               Completion<QList<Contact>> completion) override {
        // The completion is captured by copy because the block runs after fetch has returned, when
        // a reference to the parameter would dangle.
        platform::DispatchQueue::global().async([completion] {
            completion(platform::fail(platform::Error::generic(QStringLiteral("disk gone"))));
        });
    }
    // This write and those below answer at once on the calling thread, with success or a default
    // Records, and store nothing. A test with this repository can therefore get its error only
    // from fetch.
    void insertAndGet(const QList<Contact>&, Completion<Records> completion) override {
        completion(Records{});
    }
    platform::Result<Records> insertAndGet(const QList<Contact>&, platform::ManagedObjectContext&) override {
        return Records{};
    }
    void insert(const QList<Contact>&, Completion<bool> completion) override { completion(true); }
    void insert(const Contact&, Completion<bool> completion) override { completion(true); }
    void update(const Contact&, Completion<bool> completion) override { completion(true); }
    void remove(const Contact&, Completion<bool> completion) override { completion(true); }
};

// One test's set of collaborators around the presenter. The library is declared first, so it is
// built before the fakes and destroyed after them. Tests create the presenter after the fixture,
// so their own handle on it goes before the store does.
struct ListFixture {
    LendingLibrary library;
    std::shared_ptr<FakeFlow> flow = std::make_shared<FakeFlow>();
    std::shared_ptr<FakeLendListView> view = std::make_shared<FakeLendListView>();

    // Listening on the process's centre, where the store announces its saves.
    std::shared_ptr<LendListPresenter>
    presenter(platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter(),
              std::shared_ptr<LocalContactRepository> contacts = nullptr) {
        // Without a contact repository of its own, a test reads the library's real one. A test
        // that passes its own centre cuts the presenter off from the store's announcements, and
        // then only its own posts count as changes.
        return std::make_shared<LendListPresenter>(library.books, contacts ? contacts : library.contacts(),
                                                   library.feedback(), std::make_shared<FilterService>(),
                                                   center, flow);
    }
    // The count is the total since the view was made, not the number still to come: after a first
    // load, the next one is awaited with 2. The main queue is drained afterwards so that blocks
    // already waiting there have run before the test checks anything.
    bool waitForReloads(std::size_t count) {
        const bool reached = testsupport::waitUntil([&] { return view->reloads.size() >= count; });
        testsupport::drainMainQueue();
        return reached;
    }
    // The store's contacts as "id=count".
    static QStringList counted(const QList<Contact>& contacts) {
        // The order of the list is kept, so one comparison checks both the order and the counts.
        QStringList out;
        for (const Contact& contact : contacts)
            out << contact.id() + u"="_qs + QString::number(contact.associatedBooksCount());
        return out;
    }
};

// Zoe has 5 books, Adam and bea 3 each, Mia none.
void writePeople(const LendingLibrary& library) {
    // The contacts go in first because writing a lent book looks up its contact in the store. Bea
    // is written before Adam although both have 3 books, so a list showing Adam first must have
    // settled the tie by name and not by the order of writing.
    library.writeContacts({{u"Z"_qs, u"Zoe"_qs, u"Marsh"_qs},
                           {u"B"_qs, u"bea"_qs, u"Olsen"_qs},
                           {u"A"_qs, u"Adam"_qs, u"Quill"_qs},
                           {u"M"_qs, u"Mia"_qs, std::nullopt}});
    // The third argument starts the book ids: Zoe's are Z000 to Z004. Without separate prefixes
    // the three contacts' books would share ids, and the deletion test could not tell whose loan
    // ended.
    library.writeLentBooks(u"Z"_qs, 5, u"Z"_qs);
    library.writeLentBooks(u"B"_qs, 3, u"B"_qs);
    library.writeLentBooks(u"A"_qs, 3, u"A"_qs);
}

} // namespace

TEST(LendListPresenter, ListsEveryContactMostLentFirstThenByName) {
    ListFixture fixture;
    writePeople(fixture.library);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    EXPECT_EQ(ListFixture::counted(fixture.view->reloads.back()),
              (QStringList{u"Z=5"_qs, u"A=3"_qs, u"B=3"_qs, u"M=0"_qs}));
    // The presenter's own list must match what it last gave the view, order included.
    EXPECT_EQ(ListFixture::counted(presenter->allContacts()),
              ListFixture::counted(fixture.view->reloads.back()));
    ASSERT_TRUE(fixture.view->placeholderImage.has_value());
    EXPECT_FALSE(fixture.view->placeholderImage->isNull());
    EXPECT_EQ(fixture.view->placeholderMessage, platform::Localized::string(u"AddContactPlaceholder"_qs));

    // Position 1 of the shown order is Adam, after Zoe. The id check below proves that the tapped
    // contact itself is passed on to the flow.
    presenter->didSelect(fixture.view->reloads.back().at(1));
    EXPECT_EQ(fixture.flow->calls, QStringList{u"lentBooks"_qs});
    EXPECT_EQ(fixture.flow->contact->id(), u"A"_qs);
}

TEST(LendListPresenter, AnEmptyStoreShowsAnEmptyList) {
    ListFixture fixture;
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    // An empty store must still cause a reload, one with an empty list; a presenter that skipped
    // it would fail here.
    ASSERT_TRUE(fixture.waitForReloads(1));
    EXPECT_TRUE(fixture.view->reloads.back().isEmpty());
}

TEST(LendListPresenter, SearchNarrowsByNameOrSurnameAndSurvivesAReload) {
    ListFixture fixture;
    writePeople(fixture.library);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    struct Case {
        QString text;
        QStringList shown;
    };
    // The cases run one after another on the same presenter, so each also proves that a search
    // starts again from all contacts: "a" brings back four after "olsen" had left one. It finds
    // Zoe through Marsh, and Adam, bea and Mia through their names.
    const Case cases[] = {
        {u"ZO"_qs, {u"Z"_qs}},                           // a name, whatever the case
        {u"olsen"_qs, {u"B"_qs}},                        // a surname
        {u"a"_qs, {u"Z"_qs, u"A"_qs, u"B"_qs, u"M"_qs}}, // the list's order is kept
        {u"mia q"_qs, {}},                               // name and surname are searched apart
    };
    for (const Case& entry : cases) {
        presenter->search(entry.text);
        // Checked without waiting, so a search has to filter the contacts already loaded and
        // update the view before it returns.
        EXPECT_EQ(fixture.view->shownIds(), entry.shown) << entry.text.toStdString();
    }

    // The same text in other letters changes nothing.
    presenter->search(u"mars"_qs);
    // The count is taken after "mars" has been applied; the repeat in capitals must add no reload,
    // and the text kept is the one typed first.
    const auto reloads = fixture.view->reloads.size();
    presenter->search(u"MARS"_qs);
    EXPECT_EQ(fixture.view->reloads.size(), reloads);
    EXPECT_EQ(presenter->currentSearch(), u"mars"_qs);

    // A store change reloads with the search still applied.
    presenter->search(u"mi"_qs);
    // Only Mia matches "mi", and she had no books. The wait is for M=1, not for a number of
    // reloads, because the searches above have already added reloads of their own.
    fixture.library.writeLentBooks(u"M"_qs, 1, u"M"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return ListFixture::counted(fixture.view->reloads.back()) == QStringList{u"M=1"_qs}; }));

    // The empty text shows everyone; the screen then cancels, which shows everyone again.
    presenter->search(QString());
    // An empty search text is still a search, held as a present but empty value, while cancelling
    // leaves no value at all.
    EXPECT_EQ(presenter->currentSearch(), QString());
    EXPECT_EQ(fixture.view->shownIds().size(), 4);
    presenter->cancelSearch();
    EXPECT_FALSE(presenter->currentSearch().has_value());
    // Mia's new book does not move her: the counts are now 5, 3, 3 and 1.
    EXPECT_EQ(fixture.view->shownIds(), (QStringList{u"Z"_qs, u"A"_qs, u"B"_qs, u"M"_qs}));
}

TEST(LendListPresenter, ChangesWhileHiddenCostOneLoadWhenShownAgain) {
    ListFixture fixture;
    // A centre of its own keeps the store's announcements away, so the posts below are the only
    // changes the presenter hears of.
    platform::NotificationCenter center;
    auto presenter = fixture.presenter(center);
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    fixture.view->visible = false;
    for (int post = 0; post < 3; ++post)
        postNotification(center, NotificationCenterName::booksDidUpdate);
    // Both calls give a load started by mistake the time to reach the view, so the unchanged count
    // means that none was started.
    testsupport::drainMainQueue();
    fixture.library.settle();
    EXPECT_EQ(fixture.view->reloads.size(), 1u);
    EXPECT_TRUE(presenter->toReload());

    // Nora is written without the presenter hearing of it. Seeing her in the second reload proves
    // that the store was read again when the screen appeared.
    fixture.library.writeContacts({{u"N"_qs, u"Nora"_qs, std::nullopt}});
    fixture.view->visible = true;
    presenter->viewDidAppear();
    // The mark is already gone before the load has been waited for.
    EXPECT_FALSE(presenter->toReload());
    ASSERT_TRUE(fixture.waitForReloads(2));
    presenter->viewDidAppear(); // nothing missed since
    fixture.library.settle();
    EXPECT_EQ(fixture.view->reloads.size(), 2u);
    EXPECT_EQ(fixture.view->shownIds(), QStringList{u"N"_qs});

    // While visible, a change reloads at once.
    postNotification(center, NotificationCenterName::booksDidUpdate);
    ASSERT_TRUE(fixture.waitForReloads(3));
}

// Each case gets a fresh fixture, so the expected single call, single feedback and single contact
// are not mixed with those of the case before.
TEST(LendListPresenter, AddingAContactStoresTheTextsAsTyped) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> surname;
        bool stored;
    };
    const Case cases[] = {
        {u""_qs, u"Rossi"_qs, true},     // only a surname: the name is the empty text
        {u"   "_qs, u""_qs, true},       // blanks count as typed, and are kept
        {u"Ada"_qs, std::nullopt, true}, // a missing field stays absent
        {u""_qs, u""_qs, false},         // nothing typed: nothing stored, no feedback
        {std::nullopt, std::nullopt, false},
    };
    for (const Case& entry : cases) {
        ListFixture fixture;
        auto presenter = fixture.presenter();
        presenter->attach(fixture.view);
        ASSERT_TRUE(fixture.waitForReloads(1));
        presenter->addContact();
        ASSERT_EQ(fixture.flow->calls, QStringList{u"addContact"_qs});
        // Asking for a contact only opens the form through the flow. The fake keeps the handler,
        // and calling it here plays the user confirming the two texts.
        fixture.flow->addContactHandler(entry.name, entry.surname);
        // The rejected cases give no feedback to wait for, so the store is settled before it is
        // read in both outcomes.
        fixture.library.settle();
        const QList<Contact> stored = fixture.library.storedContacts();
        if (!entry.stored) {
            EXPECT_TRUE(stored.isEmpty());
            EXPECT_TRUE(fixture.library.feedback()->events().isEmpty());
            continue;
        }
        ASSERT_TRUE(fixture.library.waitForFeedback(1));
        EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::success);
        ASSERT_EQ(stored.size(), 1);
        // These compare optionals, so an absent surname and an empty one are different results.
        EXPECT_EQ(stored.first().name(), entry.name);
        EXPECT_EQ(stored.first().surname(), entry.surname);
        EXPECT_EQ(stored.first().associatedBooksCount(), 0);
        // The list shows it once the store announced the save.
        ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->shownIds().size() == 1; }));
        EXPECT_EQ(fixture.view->shownIds().first(), stored.first().id());
    }
}

TEST(LendListPresenter, DeletingAContactEndsItsLoansAndKeepsTheBooks) {
    ListFixture fixture;
    writePeople(fixture.library);
    auto presenter = fixture.presenter();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    // A copy is needed: the removal makes the view record another reload, and a reference into the
    // earlier ones could then dangle.
    const Contact zoe = fixture.view->reloads.back().first();
    ASSERT_EQ(zoe.id(), u"Z"_qs);

    presenter->remove(zoe);
    ASSERT_TRUE(fixture.library.waitForFeedback(1));
    EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::success);
    // The feedback and the new list arrive separately, so the list gets its own wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.view->shownIds().contains(u"Z"_qs); }));
    EXPECT_EQ(fixture.view->shownIds(), (QStringList{u"A"_qs, u"B"_qs, u"M"_qs}));

    const QList<Book> books = fixture.library.allBooks();
    // Zoe's 5 books and the 3 each of Adam and bea.
    EXPECT_EQ(books.size(), 11); // no book went with the contact
    for (const Book& book : books) {
        // The books of Adam and bea must still be lent, which catches a deletion that ends more
        // loans than the contact's own.
        if (!book.id.startsWith(u"Z"_qs)) {
            EXPECT_TRUE(book.loaned.has_value()) << book.id.toStdString();
            continue;
        }
        EXPECT_FALSE(book.loaned.has_value()) << book.id.toStdString();
        EXPECT_FALSE(book.loanedDate.has_value()) << book.id.toStdString();
    }
}

TEST(LendListPresenter, AFailedLoadKeepsTheListAndReportsTheFailure) {
    ListFixture fixture;
    auto presenter = fixture.presenter(platform::NotificationCenter::defaultCenter(),
                                       std::make_shared<FailingContactRepository>());
    presenter->attach(fixture.view);
    // No reload is expected, so the error feedback is the signal to wait for. The failure also
    // shows one notice, and the view is never given a list, not even an empty one.
    ASSERT_TRUE(fixture.library.waitForFeedback(1));
    EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::error);
    EXPECT_EQ(fixture.library.notices.size(), 1);
    EXPECT_TRUE(fixture.view->reloads.empty());
}
