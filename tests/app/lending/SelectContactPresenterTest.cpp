// The contact picker of a loan over a real store: its set-up, the search over name, surname and full name,
// choosing a contact, closing, adding a contact, and a failed load.

#include "app/lending/SelectContactPresenter.h"
#include "LendingFixture.h"
#include "platform/core/Localized.h"

#include <gtest/gtest.h>

using namespace lendingtest;

namespace {

// The failure is delivered from a global queue rather than inside the call, so the presenter meets
// it as a late answer, after attach may already have returned. The add override reports success at
// once; the one test that uses this service doesn't add a contact.
class FailingLendService : public LendServiceProtocol {
public:
    void getAllContacts(Completion<QList<Contact>> completion) override {
        platform::DispatchQueue::global().async([completion] {
            completion(platform::fail(platform::Error::generic(QStringLiteral("disk gone"))));
        });
    }
    void add(const Contact&, Completion<bool> completion) override { completion(true); }
};

class RecordingContactDelegate : public SelectContactPresenterDelegate {
public:
    QList<Contact> chosen;
    void didSelectContact(const Contact& contact) override { chosen << contact; }
};

// Each test builds its own fixture, so the lists of chosen contacts, flow calls and reloads start
// empty and can be compared as whole values.
struct PickerFixture {
    LendingLibrary library;
    std::shared_ptr<FakeFlow> flow = std::make_shared<FakeFlow>();
    std::shared_ptr<FakeSelectableListView> view = std::make_shared<FakeSelectableListView>();
    std::shared_ptr<RecordingContactDelegate> delegate = std::make_shared<RecordingContactDelegate>();

    // Without an argument the picker works on the library's real lend service; passing a service
    // replaces only that part. The picker is returned unattached, because attaching starts the
    // load and tests write their contacts first.
    std::shared_ptr<SelectContactPresenter> picker(std::shared_ptr<LendServiceProtocol> service = nullptr) {
        auto presenter = std::make_shared<SelectContactPresenter>(
            service ? service : library.factory->lendService(), library.feedback(), flow);
        presenter->setDelegate(delegate);
        return presenter;
    }
    // The count is the total of reloads since the view was made, and it is a minimum. The main
    // queue is drained after the wait so that work queued along with the reload has run before a
    // test looks at the view.
    bool waitForReloads(std::size_t count) {
        const bool reached = testsupport::waitUntil([&] { return view->reloads.size() >= count; });
        testsupport::drainMainQueue();
        return reached;
    }
};

} // namespace

TEST(SelectContactPresenter, ListsEveryContactByNameWithoutCheckMarks) {
    PickerFixture fixture;
    // The contacts are written in the order R, L, B but expected as B, R, L, so a list that merely
    // kept the order of writing would fail.
    fixture.library.writeContacts({{u"R"_qs, u"Anna"_qs, u"Rossi"_qs},
                                   {u"L"_qs, u"Luca"_qs, std::nullopt},
                                   {u"B"_qs, u""_qs, u"Bianchi"_qs}});
    // Two books lent to Luca give the contact count checked at the end a value other than zero.
    fixture.library.writeLentBooks(u"L"_qs, 2);
    auto picker = fixture.picker();
    picker->attach(fixture.view);
    // These checks run before the wait for the first reload, so the title, the search field and
    // the buttons have to be set by attach itself and not by the answer of the load.
    EXPECT_EQ(fixture.view->title, platform::Localized::string(u"SelectContact"_qs));
    EXPECT_EQ(fixture.view->searchable, true);
    EXPECT_EQ(fixture.view->multiple, false);
    EXPECT_EQ(fixture.view->selectButtonHidden, true);
    EXPECT_EQ(fixture.view->leading, u"close"_qs);
    EXPECT_TRUE(fixture.view->addShown);
    EXPECT_EQ(picker->keyActions(), std::vector<KeyAction>{KeyAction::search});
    ASSERT_TRUE(fixture.waitForReloads(1));

    EXPECT_EQ(fixture.view->rowIds(), (QStringList{u"B"_qs, u"R"_qs, u"L"_qs})); // by name, as stored
    QStringList titles;
    for (const auto& row : fixture.view->rows()) {
        titles << row.title;
        EXPECT_FALSE(picker->isSelected(row));
    }
    // A title is name, blank, surname. The empty name of B leaves the leading blank in " Bianchi",
    // which also sorts it before "Anna Rossi", while the absent surname of L adds no trailing
    // blank.
    EXPECT_EQ(titles, (QStringList{u" Bianchi"_qs, u"Anna Rossi"_qs, u"Luca"_qs}));
    EXPECT_EQ(fixture.view->row(u"L"_qs)->associated<Contact>()->associatedBooksCount(), 2);
}

TEST(SelectContactPresenter, SearchMatchesNameSurnameOrTheFullName) {
    PickerFixture fixture;
    fixture.library.writeContacts({{u"R"_qs, u"Anna"_qs, u"Rossi"_qs},
                                   {u"L"_qs, u"Luca"_qs, std::nullopt},
                                   {u"B"_qs, u""_qs, u"Bianchi"_qs}});
    auto picker = fixture.picker();
    picker->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    struct Case {
        QString text;
        QStringList shown;
    };
    // The cases run one after another on the same picker, so each must search all loaded contacts
    // and not the result of the case before: "luca" finds L although "na ro" had just narrowed the
    // list to R. The text "i" occurs in Bianchi and Rossi but not in Luca, and the empty text
    // brings back all three.
    const Case cases[] = {
        {u"ROSSI"_qs, {u"R"_qs}},      // a surname in capitals
        {u"na ro"_qs, {u"R"_qs}},      // over the blank between name and surname
        {u"luca"_qs, {u"L"_qs}},       // a contact without surname, by its name
        {u"i"_qs, {u"B"_qs, u"R"_qs}}, // in the loaded order
        {u"zz"_qs, {}},
        {u""_qs, {u"B"_qs, u"R"_qs, u"L"_qs}},
    };
    for (const Case& entry : cases) {
        // The rows are compared straight after the call with no wait, so the search has to update
        // the view before it returns.
        picker->search(entry.text);
        EXPECT_EQ(fixture.view->rowIds(), entry.shown) << entry.text.toStdString();
    }
    // Narrowing the list to Anna first gives the cancel something to undo: both the rows and the
    // search text must go back.
    picker->search(u"anna"_qs);
    picker->cancelSearch();
    EXPECT_EQ(fixture.view->rowIds(), (QStringList{u"B"_qs, u"R"_qs, u"L"_qs}));
    EXPECT_EQ(picker->currentSearch(), QString());
}

TEST(SelectContactPresenter, ChoosingHandsTheContactOverOnceAndCloses) {
    PickerFixture fixture;
    fixture.library.writeContacts({{u"R"_qs, u"Anna"_qs, u"Rossi"_qs}});
    auto picker = fixture.picker();
    picker->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    // The row carries an int where the rows of the picker carry a Contact, so there is no contact
    // to hand over.
    picker->didSelect(SelectableItem{u"X"_qs, u"X"_qs, std::nullopt, std::nullopt, std::any(7)});
    EXPECT_TRUE(fixture.flow->calls.isEmpty()); // not a contact: ignored, the picker stays

    picker->didSelect(*fixture.view->row(u"R"_qs));
    ASSERT_EQ(fixture.delegate->chosen.size(), 1);
    // The expected count of 0 is right because no books were lent to this contact.
    EXPECT_EQ(fixture.delegate->chosen.first(), Contact(u"R"_qs, u"Anna"_qs, u"Rossi"_qs, 0));
    EXPECT_EQ(fixture.flow->calls, QStringList{u"finish"_qs});

    // The close button and a choice after the delegate went close without telling anyone.
    picker->dismiss(); // the close button
    fixture.delegate.reset();
    picker->didSelect(*fixture.view->row(u"R"_qs));
    // The three entries are the first choice, the close button and the choice made without a
    // delegate.
    EXPECT_EQ(fixture.flow->calls, (QStringList{u"finish"_qs, u"finish"_qs, u"finish"_qs}));
    EXPECT_TRUE(fixture.library.feedback()->events().isEmpty());
}

TEST(SelectContactPresenter, AnAddedContactShowsInTheWholeList) {
    PickerFixture fixture;
    fixture.library.writeContacts({{u"R"_qs, u"Anna"_qs, u"Rossi"_qs}});
    auto picker = fixture.picker();
    picker->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    // The search is still active while the contact is added. Verdi doesn't match "anna", so the
    // new contact can show up at the end only if adding drops the search.
    picker->search(u"anna"_qs);

    picker->addDidTap();
    ASSERT_EQ(fixture.flow->calls, QStringList{u"addContact"_qs});
    // The handler is called directly, in place of a form the user would fill in. Settling before
    // the count gives a mistaken write the time to land, so that the size of 1 means something.
    fixture.flow->addContactHandler(u""_qs, u""_qs); // nothing typed: nothing stored
    fixture.library.settle();
    EXPECT_EQ(fixture.library.storedContacts().size(), 1);
    EXPECT_TRUE(fixture.library.feedback()->events().isEmpty());

    // Loading and searching may already have caused reloads, so the wait below needs one more than
    // the number reached here.
    const std::size_t before = fixture.view->reloads.size();
    // A surname alone is enough to store a contact; only the call with both texts empty was
    // ignored.
    fixture.flow->addContactHandler(u""_qs, u"Verdi"_qs);
    ASSERT_TRUE(fixture.library.waitForFeedback(1));
    EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::success);
    ASSERT_TRUE(fixture.waitForReloads(before + 1));
    QStringList titles;
    for (const auto& row : fixture.view->rows())
        titles << row.title;
    // With its empty name the new contact becomes " Verdi", and the leading blank places it before
    // "Anna Rossi".
    EXPECT_EQ(titles, (QStringList{u" Verdi"_qs, u"Anna Rossi"_qs}));
}

TEST(SelectContactPresenter, AFailedLoadReportsTheFailureAndCloses) {
    PickerFixture fixture;
    auto picker = fixture.picker(std::make_shared<FailingLendService>());
    picker->attach(fixture.view);
    ASSERT_TRUE(fixture.library.waitForFeedback(1));
    EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::error);
    // A failed load ends the picker through the same finish call as a choice, so the delegate is
    // checked as well to show that no contact was handed over.
    EXPECT_EQ(fixture.flow->calls, QStringList{u"finish"_qs});
    EXPECT_TRUE(fixture.delegate->chosen.isEmpty());
}
