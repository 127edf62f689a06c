/*
 * Checks what happens when books are dropped on sidebar entries: which drags are accepted, which
 * operation is proposed, what ends up in the store and which feedback is given. Most cases call
 * SidebarDropHandler directly, and the last one goes through a sidebar in a shown window. Each
 * case starts with a store holding one tag, one series and one book, drops, waits for the store to
 * settle, then reads the book back. Feedback events add up over a case, so a count that stays the
 * same proves that a drop did nothing.
 */
#include "ShellTestSupport.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/MainSplitViewController.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/SidebarDropHandler.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/ui/LocalDragData.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace shelltest;
using platform::DropOperation;
using platform::IndexPath;

namespace {

class SidebarDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        library.addTag(favourite);
        library.addSeries(dune);
        book = makeBook(QStringLiteral("Dune Messiah"));
        library.addBook(book);
        // The cases need the concrete service for its event list. The handler is given the same
        // factory, and the checks rely on it reporting to this same service object. If the cast
        // fails, the assertion ends SetUp and the test body is not run.
        feedback = std::dynamic_pointer_cast<HapticFeedbackService>(library.factory->feedbackService());
        ASSERT_TRUE(feedback);
        // Text and detail are joined with a bar, so a case can check the detail alone by looking
        // at the end of the string.
        feedback->setNoticePresenter(
            [this](const QString& text, const QString& detail) { notices.append(text + u'|' + detail); });
        handler = std::make_shared<SidebarDropHandler>(library.factory);
    }

    static SidebarItem entry(const QString& id) { return SidebarItem{id, SidebarItemType::row, id, {}, {}}; }
    // Drops and waits for the store work and the feedback to be done.
    void drop(const Book& dragged, SidebarSection section, const QString& id) {
        // The drop returns before its store work is done. Reading the store or the events without
        // settling could pass or fail by timing alone.
        handler->drop(dragged, section, entry(id));
        library.settle();
    }
    // Lists the kinds of all events so far, not just those of the last drop.
    QList<FeedbackEvent::Kind> outcomes() const {
        QList<FeedbackEvent::Kind> kinds;
        for (const auto& event : feedback->events())
            kinds.append(event.kind);
        return kinds;
    }

    // Declared first and therefore destroyed last, after the fixture has let go of the handler and
    // the feedback service that came from its factory.
    TestLibrary library;
    Tag favourite{QStringLiteral("tag-fav"), QStringLiteral("Favourite"), QColor(Qt::blue), 0};
    Series dune{QStringLiteral("series-dune"), QStringLiteral("Dune")};
    // Only a placeholder: SetUp replaces it with the titled book before anything is stored.
    Book book = makeBook(QString());
    std::shared_ptr<HapticFeedbackService> feedback;
    QStringList notices;
    std::shared_ptr<SidebarDropHandler> handler;
};

} // namespace

TEST_F(SidebarDropTest, OnlyDragsFromInsideTheProgramCarryingBooksAreAccepted) {
    platform::LocalDragData one{std::any(book)};
    platform::LocalDragData several{std::any(QList<Book>{book, makeBook(QStringLiteral("Other"))})};
    // An empty list still has the right type, so canHandle accepts it; only draggedBook, which
    // returns null for it, shows that there is nothing to file.
    platform::LocalDragData none{std::any(QList<Book>{})};
    // Being a drag from inside the program is not enough: the value it carries must also be a book
    // or a list of books.
    platform::LocalDragData notABook{std::any(QStringLiteral("text"))};
    QMimeData outside;
    outside.setText(book.id); // what another program's drag of the identifier looks like
    EXPECT_TRUE(SidebarDropHandler::canHandle(&one));
    EXPECT_TRUE(SidebarDropHandler::canHandle(&several));
    EXPECT_TRUE(SidebarDropHandler::canHandle(&none));
    EXPECT_FALSE(SidebarDropHandler::canHandle(&notABook));
    EXPECT_FALSE(SidebarDropHandler::canHandle(&outside));
    EXPECT_FALSE(SidebarDropHandler::canHandle(nullptr));
    EXPECT_EQ(SidebarDropHandler::draggedBook(&several)->title, QStringLiteral("Dune Messiah"));
    EXPECT_EQ(SidebarDropHandler::draggedBook(&none), nullptr);
}

TEST_F(SidebarDropTest, ProposalsCopyIntoListsStatusesTagsAndSeriesOnly) {
    const auto& ids = SidebarContent::mainIds();
    const SidebarItem header{QStringLiteral("h"), SidebarItemType::header, QStringLiteral("Tags"), {}, {}};
    struct Case {
        std::optional<SidebarSection> section;
        SidebarItem item;
        DropOperation expected;
    };
    // The proposal depends on the section and the kind of item, and in the main section also on
    // the id. "any" names no stored tag or series and still gets copy, because a missing one is
    // only noticed at the drop.
    const Case cases[] = {
        {SidebarSection::main, entry(ids.library), DropOperation::copy},
        {SidebarSection::main, entry(ids.wishlist), DropOperation::copy},
        {SidebarSection::main, entry(ids.statistics), DropOperation::forbidden},
        {SidebarSection::main, entry(ids.quotes), DropOperation::forbidden},
        {SidebarSection::readingStatus, entry(QStringLiteral("reading")), DropOperation::copy},
        {SidebarSection::tags, entry(QStringLiteral("any")), DropOperation::copy},
        {SidebarSection::series, entry(QStringLiteral("any")), DropOperation::copy},
        {SidebarSection::readingStatus, header, DropOperation::forbidden},
        {SidebarSection::tags, header, DropOperation::forbidden},
        {SidebarSection::series, header, DropOperation::forbidden},
        {std::nullopt, entry(ids.library), DropOperation::forbidden},
    };
    // The loop variable hides the fixture's entry() in here. The printed id tells which row
    // failed, though rows with the same id look alike.
    for (const auto& entry : cases)
        EXPECT_EQ(SidebarDropHandler::proposal(entry.section, &entry.item), entry.expected)
            << entry.item.id.toStdString();
    EXPECT_EQ(SidebarDropHandler::proposal(SidebarSection::main, nullptr), DropOperation::forbidden);
}

TEST_F(SidebarDropTest, LibraryAndWishlistEntriesMoveTheBookAndKeepWhatTheStoreHolds) {
    // This copy is taken before the update below and goes stale. Dropping it must change the state
    // in the stored record; writing the dragged copy back whole would lose the newer comment.
    Book dragged = *library.storedBook(book.id);
    Book newer = dragged;
    newer.personalComment = QStringLiteral("written after the drag began");
    library.updateBook(newer);

    drop(dragged, SidebarSection::main, SidebarContent::mainIds().wishlist);
    auto stored = library.storedBook(book.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->state, BookState::wishlist);
    EXPECT_EQ(stored->personalComment, newer.personalComment);
    EXPECT_EQ(outcomes(), QList<FeedbackEvent::Kind>{FeedbackEvent::Kind::success});

    // A book that is not stored yet (an online result) is stored as dragged.
    Book found = makeBook(QStringLiteral("Children of Dune"));
    // Neither library nor wishlist, so the library state read back below can only come from the
    // drop.
    found.state = BookState::none;
    drop(found, SidebarSection::main, SidebarContent::mainIds().library);
    ASSERT_TRUE(library.storedBook(found.id));
    EXPECT_EQ(library.storedBook(found.id)->state, BookState::library);

    // Statistics and quotes file nothing.
    drop(dragged, SidebarSection::main, SidebarContent::mainIds().quotes);
    // Two events: one for the move to the wishlist and one for the newly stored book. The drop on
    // quotes adds neither success nor error.
    EXPECT_EQ(feedback->events().size(), 2);
}

TEST_F(SidebarDropTest, AReadingStatusIsSetOnceWithItsDatesAndOnlyThat) {
    Book dragged = *library.storedBook(book.id);
    Book newer = dragged;
    // The page count exists only in the store, not in the dragged copy, so finding 412 after the
    // drop shows that the other fields were left alone.
    newer.pageCount = 412;
    library.updateBook(newer);

    drop(dragged, SidebarSection::readingStatus, QStringLiteral("reading"));
    auto stored = library.storedBook(book.id);
    EXPECT_EQ(stored->readStatus, ReadStatus::reading);
    EXPECT_TRUE(stored->startReadingDate.has_value());
    EXPECT_EQ(stored->pageCount, 412);
    EXPECT_EQ(outcomes(), QList<FeedbackEvent::Kind>{FeedbackEvent::Kind::success});

    // The status the store holds already: nothing, no feedback (even when the dragged copy is older).
    drop(dragged, SidebarSection::readingStatus, QStringLiteral("reading"));
    EXPECT_EQ(feedback->events().size(), 1);
    // An id that names no reading status is ignored silently; it does not count as an error.
    drop(dragged, SidebarSection::readingStatus, QStringLiteral("unknown"));
    EXPECT_EQ(feedback->events().size(), 1);
}

TEST_F(SidebarDropTest, ATagIsAppendedOnceWithoutOverwritingNewerFields) {
    Tag older(QStringLiteral("tag-old"), QStringLiteral("Old"), QColor(Qt::green), 0);
    library.addTag(older);
    Book dragged = *library.storedBook(book.id);
    Book newer = dragged;
    // The stored book now carries a tag that the dragged copy lacks. Appending to the copy's list
    // would leave one tag, while appending to the stored list gives the two expected below.
    newer.tagList = {older};
    newer.personalComment = QStringLiteral("newer");
    library.updateBook(newer);

    drop(dragged, SidebarSection::tags, favourite.id());
    auto stored = library.storedBook(book.id);
    QStringList tagIds;
    for (const Tag& carried : stored->tagList)
        tagIds.append(carried.id());
    // Sorting makes the check independent of the order in which the store returns tags; "tag-fav"
    // sorts before "tag-old", as in the expected list.
    tagIds.sort();
    EXPECT_EQ(tagIds, (QStringList{favourite.id(), older.id()}));
    EXPECT_EQ(stored->personalComment, QStringLiteral("newer"));
    EXPECT_EQ(outcomes(), QList<FeedbackEvent::Kind>{FeedbackEvent::Kind::success});

    drop(dragged, SidebarSection::tags, favourite.id()); // carried already
    EXPECT_EQ(feedback->events().size(), 1);
    EXPECT_EQ(library.storedBook(book.id)->tagList.size(), 2);
}

TEST_F(SidebarDropTest, ASeriesReplacesAnotherUnlessItIsTheSame) {
    Series other(QStringLiteral("series-other"), QStringLiteral("Other"));
    Book withOther = *library.storedBook(book.id);
    withOther.series = other;
    library.updateBook(withOther);

    // A book has one series, so the drop replaces "series-other" instead of adding to it. The
    // second drop finds the same series already set, which is why two drops leave a single
    // success.
    drop(book, SidebarSection::series, dune.id());
    EXPECT_EQ(library.storedBook(book.id)->series, dune);
    drop(book, SidebarSection::series, dune.id());
    EXPECT_EQ(outcomes(), QList<FeedbackEvent::Kind>{FeedbackEvent::Kind::success});
}

TEST_F(SidebarDropTest, AGoneTagSeriesOrBookGivesErrorFeedbackAndChangesNothing) {
    // The four drops fail for different reasons: a deleted tag, a series id that was not stored,
    // and twice a book the store does not hold. Unlike a drop on the library entry, setting a
    // status or series does not store an unknown book.
    library.removeTag(favourite);
    drop(book, SidebarSection::tags, favourite.id());
    drop(book, SidebarSection::series, QStringLiteral("series-never"));
    Book unstored = makeBook(QStringLiteral("Not stored"));
    drop(unstored, SidebarSection::readingStatus, QStringLiteral("read"));
    drop(unstored, SidebarSection::series, dune.id());
    EXPECT_EQ(outcomes(), QList<FeedbackEvent::Kind>(4, FeedbackEvent::Kind::error));
    // This has to be an assertion that stops the case, since the next line reads the first notice
    // and would be out of range on an empty list.
    ASSERT_EQ(notices.size(), 4);
    EXPECT_TRUE(notices[0].endsWith(QStringLiteral("The tag no longer exists.")));
    EXPECT_TRUE(library.storedBook(book.id)->tagList.isEmpty());
    EXPECT_FALSE(library.storedBook(unstored.id));
}

TEST_F(SidebarDropTest, TheSidebarFilesTheFirstBookDroppedOnAnEntryAndNothingWithoutADestination) {
    auto log = std::make_shared<ProviderLog>();
    const ScreenProviders providers = standInProviders(log);
    auto tabBar =
        platform::ViewController::make<MainTabBarController>(nullptr, nullptr, nullptr, nullptr, nullptr);
    auto sidebar = platform::ViewController::make<MainSidebarViewController>(
        library.factory, AppLinks::standard(), providers, tabBar);
    auto split = MainSplitViewController::makeSplitViewController(tabBar, sidebar);
    platform::Window window;
    window.setRootViewController(split);
    window.show();
    // The tag entries appear only after the sidebar has loaded them from the store, so the index
    // path is awaited before it is dereferenced below.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return sidebar->indexPath(SidebarSection::tags, favourite.id()).has_value(); }));
    const IndexPath target = *sidebar->indexPath(SidebarSection::tags, favourite.id());

    Book second = makeBook(QStringLiteral("Second"));
    library.addBook(second);
    // Two books in one drag: only the first may receive the tag, as the checks on both stored
    // books show further down.
    platform::LocalDragData data{std::any(QList<Book>{book, second})};
    EXPECT_TRUE(sidebar->canHandleDrop(&data));
    EXPECT_EQ(sidebar->dropProposal(&data, target), DropOperation::copy);
    EXPECT_EQ(sidebar->dropProposal(&data, IndexPath{2, 0}), DropOperation::forbidden);
    EXPECT_EQ(sidebar->dropProposal(&data, std::nullopt), DropOperation::forbidden);
    QMimeData outside;
    outside.setText(book.id);
    EXPECT_EQ(sidebar->dropProposal(&outside, target), DropOperation::forbidden);

    sidebar->performDrop(&data, std::nullopt, DropOperation::copy); // lands on quotes: nothing
    sidebar->performDrop(&data, target, DropOperation::move);       // not a copy: nothing
    // Settling first gives a wrongly accepted drop time to report, so the empty event list really
    // means that neither call filed anything.
    library.settle();
    EXPECT_TRUE(feedback->events().isEmpty());
    sidebar->performDrop(&data, target, DropOperation::copy);
    library.settle();
    EXPECT_EQ(library.storedBook(book.id)->tagList.size(), 1);
    EXPECT_TRUE(library.storedBook(second.id)->tagList.isEmpty());
    EXPECT_EQ(outcomes(), QList<FeedbackEvent::Kind>{FeedbackEvent::Kind::success});
    // The store's change notice reloads the sidebar; the drop itself changed no choice.
    EXPECT_EQ(sidebar->lastSelected()->id, SidebarContent::mainIds().library);
    // The window is hidden and the queued main-thread work run while the controllers and the store
    // still exist, so that none of it is left for after the case has ended.
    window.hide();
    testsupport::drainMainQueue();
}
