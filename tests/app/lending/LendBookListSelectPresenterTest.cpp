// The picker of a contact's lent books over a real store: what it offers and ticks, toggling and the Save
// or close button, search, a failed load, and, together with the list of lent books, a save that touches
// only the loans the user changed (books beyond the first page and books hidden by a search included).

#include "app/lending/LendBookListSelectPresenter.h"
#include "LendingFixture.h"
#include "app/lending/LendBookListPresenter.h"
#include "platform/core/Localized.h"

#include <gtest/gtest.h>

using namespace lendingtest;

namespace {

class FailingBookRepository : public liststest::RecordingBookRepository {
public:
    using RecordingBookRepository::RecordingBookRepository;
    void fetch(BookListRequest, Completion<QList<Book>> completion) override {
        platform::DispatchQueue::global().async([completion] {
            completion(platform::fail(platform::Error::generic(QStringLiteral("disk gone"))));
        });
    }
};

class RecordingDelegate : public LendBookListSelectPresenterDelegate {
public:
    std::vector<std::pair<QStringList, QStringList>> saves;
    void didSave(const QStringList& bookIds, const QStringList& startBookIds) override {
        saves.emplace_back(bookIds, startBookIds);
    }
};

struct PickerFixture {
    LendingLibrary library;
    std::shared_ptr<FakeFlow> flow = std::make_shared<FakeFlow>();
    std::shared_ptr<FakeSelectableListView> view = std::make_shared<FakeSelectableListView>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    Contact carla{u"C"_qs, u"Carla"_qs, u"Neri"_qs, 3};

    PickerFixture() {
        library.writeContacts({{u"C"_qs, u"Carla"_qs, u"Neri"_qs}, {u"D"_qs, u"Dario"_qs, std::nullopt}});
    }
    std::shared_ptr<LendBookListSelectPresenter>
    picker(const QStringList& bookIds, std::shared_ptr<LocalBookRepository> books = nullptr) {
        return std::make_shared<LendBookListSelectPresenter>(
            books ? books : library.books, std::make_shared<FilterService>(), library.feedback(), flow, carla,
            bookIds, delegate);
    }
    bool waitForReloads(std::size_t count) {
        const bool reached = testsupport::waitUntil([&] { return view->reloads.size() >= count; });
        testsupport::drainMainQueue();
        return reached;
    }
    void tap(LendBookListSelectPresenter& presenter, const QString& id) {
        const auto row = view->row(id);
        ASSERT_TRUE(row.has_value()) << id.toStdString();
        presenter.didSelect(*row);
    }
    bool leftIsClose() const { return view->leading == QStringLiteral("close"); }
};

} // namespace

TEST(LendBookListSelectPresenter, OffersFreeBooksAndTheContactsOwnTickedAsStored) {
    PickerFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 3);
    fixture.library.writeBooks({{u"F1"_qs, u"beta free"_qs},
                                {u"F2"_qs, u"Alpha wish"_qs, BookState::wishlist},
                                {u"N1"_qs, u"Nowhere"_qs, BookState::none},
                                {u"D1"_qs, u"Dario's"_qs, BookState::library, u"D"_qs, {}},
                                {u"U1"_qs, QString()}});
    // Opened with only part of the contact's books (the sheet had one page, or a search, loaded).
    auto picker = fixture.picker({u"L001"_qs});
    picker->attach(fixture.view);
    EXPECT_EQ(fixture.view->title, platform::Localized::string(u"Select"_qs));
    EXPECT_EQ(fixture.view->multiple, true);
    EXPECT_EQ(fixture.view->selectButtonHidden, true);
    EXPECT_EQ(fixture.view->searchable, true);
    ASSERT_TRUE(fixture.waitForReloads(1));

    // By title, ignoring case; lent to someone else or outside the library and the wishlist: not offered.
    EXPECT_EQ(fixture.view->rowIds(),
              (QStringList{u"U1"_qs, u"F2"_qs, u"F1"_qs, u"L000"_qs, u"L001"_qs, u"L002"_qs}));
    EXPECT_EQ(fixture.view->row(u"U1"_qs)->title, QString());
    QStringList ticked;
    for (const auto& row : fixture.view->rows())
        if (picker->isSelected(row))
            ticked << row.id;
    EXPECT_EQ(ticked, (QStringList{u"L000"_qs, u"L001"_qs, u"L002"_qs}));
    EXPECT_EQ(picker->startSelectedBookIds(), ticked);
    EXPECT_TRUE(fixture.leftIsClose());
    EXPECT_EQ(picker->keyActions(), (std::vector<KeyAction>{KeyAction::dismiss, KeyAction::search}));
}

TEST(LendBookListSelectPresenter, TheLeftButtonSavesOnlyAChangedChoice) {
    PickerFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 2);
    fixture.library.writeBooks({{u"F1"_qs, u"Free one"_qs}, {u"F2"_qs, u"Free two"_qs}});
    auto picker = fixture.picker({});
    picker->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    // Ticked and unticked again: unchanged, the button closes, nothing is handed over.
    fixture.tap(*picker, u"F1"_qs);
    EXPECT_EQ(fixture.view->leading, platform::Localized::string(u"Save"_qs));
    EXPECT_EQ(picker->keyActions()->front(), KeyAction::save);
    fixture.tap(*picker, u"F1"_qs);
    EXPECT_TRUE(fixture.leftIsClose());
    EXPECT_EQ(picker->keyActions()->front(), KeyAction::dismiss);
    EXPECT_EQ(fixture.library.feedback()->events().size(), 2);
    EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::selectionChanged);
    picker->dismiss(); // the close button
    EXPECT_TRUE(fixture.delegate->saves.empty());
    EXPECT_EQ(fixture.flow->calls, QStringList{u"dismissPresented"_qs});

    // Two free books ticked and one of the contact's unticked: the delegate gets the choice in tap order.
    fixture.tap(*picker, u"F2"_qs);
    fixture.tap(*picker, u"L000"_qs);
    fixture.tap(*picker, u"F1"_qs);
    picker->done(); // the Save button
    ASSERT_EQ(fixture.delegate->saves.size(), 1u);
    EXPECT_EQ(fixture.delegate->saves[0].first, (QStringList{u"L001"_qs, u"F2"_qs, u"F1"_qs}));
    EXPECT_EQ(fixture.delegate->saves[0].second, (QStringList{u"L000"_qs, u"L001"_qs}));
    EXPECT_EQ(fixture.flow->calls.size(), 2);

    // A row without a book is ignored.
    picker->didSelect(SelectableItem{u"X"_qs, u"X"_qs, std::nullopt, std::nullopt, std::any(42)});
    EXPECT_EQ(fixture.library.feedback()->events().size(), 5);
}

TEST(LendBookListSelectPresenter, SearchNarrowsWithoutLosingTheChoice) {
    PickerFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 30);
    auto picker = fixture.picker({});
    picker->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    picker->search(u"lent 02"_qs);
    picker->search(u"LENT 02"_qs);
    ASSERT_TRUE(fixture.waitForReloads(2));
    fixture.library.settle();
    EXPECT_EQ(fixture.view->reloads.size(), 2u);
    EXPECT_EQ(fixture.view->rowIds().size(), 10);
    fixture.tap(*picker, u"L025"_qs);
    picker->cancelSearch();
    ASSERT_TRUE(fixture.waitForReloads(3));
    EXPECT_EQ(fixture.view->rowIds().size(), 30);
    EXPECT_EQ(picker->startSelectedBookIds().size(), 30); // a searched load never redefines the start
    EXPECT_EQ(picker->selectedBookIds().size(), 29);
    EXPECT_FALSE(picker->isSelected(*fixture.view->row(u"L025"_qs)));
}

TEST(LendBookListSelectPresenter, AFailedLoadReportsTheFailureAndCloses) {
    PickerFixture fixture;
    auto failing = std::make_shared<FailingBookRepository>(fixture.library.factory->localBookRepository());
    auto picker = fixture.picker({}, failing);
    picker->attach(fixture.view);
    ASSERT_TRUE(fixture.library.waitForFeedback(1));
    EXPECT_EQ(fixture.library.feedback()->events().first().kind, FeedbackEvent::Kind::error);
    EXPECT_EQ(fixture.flow->calls, QStringList{u"dismissPresented"_qs});
}

TEST(LendBookListSelectPresenter, WithTheListItNeverEndsLoansTheUserDidNotTakeBack) {
    PickerFixture fixture;
    fixture.library.writeLentBooks(u"C"_qs, 250);
    fixture.library.writeBooks({{u"F1"_qs, u"Zz free"_qs}});
    platform::NotificationCenter center;
    auto list = std::make_shared<LendBookListPresenter>(
        fixture.library.books, fixture.library.factory->localTagRepository(), fixture.library.feedback(),
        std::make_shared<FilterService>(), fixture.carla, fixture.flow, center, fixedCalendar());
    auto listView = std::make_shared<liststest::FakeBookListView>();
    list->attach(listView);
    list->search(u"lent 01"_qs); // the sheet shows ten books (the first load is superseded)
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->bookIds().size() == 10; }));

    list->addDidTap();
    ASSERT_EQ(fixture.flow->calls, QStringList{u"picker"_qs});
    auto picker = std::make_shared<LendBookListSelectPresenter>(
        fixture.library.books, std::make_shared<FilterService>(), fixture.library.feedback(), fixture.flow,
        fixture.carla, fixture.flow->pickerBookIds, fixture.flow->pickerDelegate);
    picker->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    EXPECT_EQ(picker->startSelectedBookIds().size(), 250);
    // The picker's own search hides most books; one shown book is taken back, then a free one is lent.
    picker->search(u"lent 2"_qs);
    ASSERT_TRUE(fixture.waitForReloads(2));
    fixture.tap(*picker, u"L207"_qs);
    picker->search(u"zz"_qs);
    ASSERT_TRUE(fixture.waitForReloads(3));
    fixture.tap(*picker, u"F1"_qs);
    picker->saveDidTap();
    ASSERT_TRUE(fixture.library.waitForFeedback(3)); // two taps, then the write

    int stillLent = 0;
    for (const Book& book : fixture.library.allBooks()) {
        SCOPED_TRACE(book.id.toStdString());
        if (book.id == u"L207"_qs) {
            EXPECT_FALSE(book.loaned.has_value());
            EXPECT_FALSE(book.loanedDate.has_value());
        } else if (book.id == u"F1"_qs) {
            ASSERT_TRUE(book.loaned.has_value());
            EXPECT_EQ(book.loanedDate, today());
        } else {
            ASSERT_TRUE(book.loaned.has_value());
            EXPECT_EQ(book.loaned->id(), u"C"_qs);
            EXPECT_EQ(book.loanedDate, storedLoanDate());
            ++stillLent;
        }
    }
    EXPECT_EQ(stillLent, 249);
}
