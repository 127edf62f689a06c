// A book deleted while a screen shows it, through the real screens of the program as main.cpp wires them:
// the details (a comment), their reading progress (a page) and the book form opened from them (a title).
// The book is deleted elsewhere just before the screen's Save: by the library list's delete (a card's
// Remove from Library that waited and lands now), or by another program on a connection of its own to the
// library. The save stores nothing (not the book again, under any key, nor a reading record), the details
// close with the form over them, and one notice says why.

#include "FlowsFixture.h"
#include "app/details/DetailCoordinator.h"
#include "app/details/DetailsViewController.h"
#include "app/details/EditProgressView.h"
#include "app/details/NewBookDetailsPresenter.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/InsertCoordinator.h"
#include "app/shell/HeldWriteLock.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/PlaceholderTextView.h"
#include "app/shell/flow/PendingBookWrites.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/NoticeBanner.h"
#include "app/shell/window/SidebarItem.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace flowstest;

namespace {

// What the library answers, once it has.
template <class Value, class Ask> Value ask(Ask ask) {
    std::optional<platform::Result<Value>> answer;
    ask([&](platform::Result<Value> result) {
        platform::DispatchQueue::main().async([&answer, result] { answer = result; });
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, testsupport::patience));
    EXPECT_TRUE(answer && answer->has_value());
    return answer && answer->has_value() ? **answer : Value();
}

QString storedIds(ProgramWindow& program) {
    QStringList ids;
    for (const Book& book : ask<QList<Book>>([&](auto done) {
             program.factory()->localBookRepository()->fetch(
                 BookListRequest(LocalBookRepository::listedBooks()), done);
         }))
        ids << book.id;
    ids.sort();
    return ids.join(u',');
}

// Keys typed on the widget, as the window system sends them.
void typeOn(QWidget* widget, const QString& text) {
    ASSERT_TRUE(widget);
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &release);
    }
}

// A screen on Alpha with an unsaved change, and the Save that stores it.
struct EditedScreen {
    std::shared_ptr<platform::ViewController> screen;
    std::shared_ptr<platform::BarButtonItem> save;
};

struct Screen {
    const char* name;
    std::function<EditedScreen(ProgramWindow&, DetailsViewController&)> edit;
};

std::vector<Screen> screens() {
    return {
        {"the details' comment",
         [](ProgramWindow&, DetailsViewController& details) -> EditedScreen {
             // Scrolled to, the field takes the keyboard (its placeholder goes), then the text.
             PlaceholderTextView* comment = details.personalCommentTextView();
             details.scrollArea()->ensureWidgetVisible(comment);
             QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
             QApplication::sendEvent(comment, &focus);
             comment->insertPlainText(u"Read it twice."_qs);
             settle();
             return {details.shared_from_this(), details.dismissBarButtonItem()};
         }},
        {"the details' reading progress",
         [](ProgramWindow&, DetailsViewController& details) -> EditedScreen {
             QLineEdit* page = details.editProgressView()->pagesTextField();
             page->selectAll();
             typeOn(page, u"120"_qs);
             settle();
             return {details.shared_from_this(), details.dismissBarButtonItem()};
         }},
        {"the book form",
         [](ProgramWindow& program, DetailsViewController& details) -> EditedScreen {
             tap(details, details.editBarButtonItem());
             settle();
             auto flow = program.made<InsertCoordinator>();
             auto form = flow ? flow->rootScreen() : nullptr;
             if (!form)
                 return {};
             form->titleTextView()->setFocus();
             form->titleTextView()->insertPlainText(u" Revised"_qs);
             settle();
             return {form, form->saveBarButtonItem()};
         }},
    };
}

enum class Deletion { fromTheList, byAnotherProgram };

// Deletes Alpha: the list's delete is started and left to the store, which takes it before the save that
// follows; another program's delete is stored (and not announced to this program) before the save.
void deleteAlpha(ProgramWindow& program, Deletion deletion) {
    const QList<Book> found = ask<QList<Book>>([&](auto done) {
        program.factory()->localBookRepository()->fetch(
            BookListRequest(BookListRequest::Books::withIds({u"A"_qs})), done);
    });
    ASSERT_EQ(found.size(), 1);
    const Book& stored = found.first();
    if (deletion == Deletion::fromTheList) {
        program.libraryScreen()->presenter->remove(stored);
        return;
    }
    platform::NotificationCenter center;
    platform::UserDefaults defaults(testsupport::makeTempDir() + u"/other.json"_qs);
    AppRepositoryFactory::Environment environment;
    environment.userDefaults = &defaults;
    environment.notificationCenter = &center;
    auto other = std::make_shared<AppRepositoryFactory>(environment);
    std::optional<platform::Result<bool>> removed;
    other->localBookRepository()->remove(stored, [&](platform::Result<bool> result) {
        platform::DispatchQueue::main().async([&removed, result] { removed = result; });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return removed.has_value(); }, testsupport::patience));
    ASSERT_TRUE(removed->has_value() && **removed);
    other->shutDown();
}

} // namespace

TEST(DeletedBook, ASaveOfABookDeletedElsewhereStoresNothingAndClosesItsScreens) {
    for (const Screen& shown : screens()) {
        for (const Deletion deletion : {Deletion::fromTheList, Deletion::byAnotherProgram}) {
            SCOPED_TRACE(std::string(shown.name) + (deletion == Deletion::fromTheList
                                                        ? ", deleted from the list"
                                                        : ", deleted by another program"));
            Preferences().setIsFirstLaunch(false); // the first start's welcome sheet is not part of this
            ProgramWindow program;
            // Alpha gets a page count, so that its progress editor takes pages.
            Book alphaWithPages = alpha();
            alphaWithPages.pageCount = 300;
            ASSERT_TRUE(ask<bool>(
                [&](auto done) { program.factory()->localBookRepository()->update(alphaWithPages, done); }));
            ASSERT_NO_FATAL_FAILURE(program.open());
            const auto row = rowWhere(*program.libraryScreen()->dataSource(),
                                      [](const Book& book) { return book.id == u"A"_qs; });
            ASSERT_TRUE(row);
            program.libraryScreen()->didSelectItem(*row);
            settle();
            auto details = program.made<DetailCoordinator>();
            ASSERT_TRUE(details && details->screen());
            const EditedScreen edited = shown.edit(program, *details->screen());
            ASSERT_TRUE(edited.screen && edited.save);
            if (edited.screen == details->screen()) {
                auto presenter =
                    std::dynamic_pointer_cast<NewBookDetailsPresenter>(details->screen()->presenter);
                ASSERT_TRUE(presenter);
                ASSERT_EQ(presenter->dismissButtonMode(), DetailsDismissButtonMode::save)
                    << "nothing to save";
            } else {
                ASSERT_TRUE(edited.save->isEnabled()) << "nothing to save";
            }
            NoticeBanner* banner = program.scene().noticeBanner();
            const int noticesBefore = banner->noticeCount();
            std::weak_ptr<DetailCoordinator> detailsFlow = details;
            details.reset();

            // The Save is found first and pressed as soon as the delete is stored or, from the list, started
            // (in the same turn of the main queue): the screen learns of the delete from its refused save
            // before any notice of the store's change can close it.
            const QPointer<QToolButton> save = barButton(*edited.screen, edited.save);
            ASSERT_TRUE(save);
            deleteAlpha(program, deletion);
            ASSERT_TRUE(save) << "the screen closed before its save";
            save->click();
            ASSERT_TRUE(testsupport::waitUntil([&] { return detailsFlow.expired(); }, testsupport::patience))
                << "the details stayed on the deleted book";
            settle();
            EXPECT_FALSE(program.made<InsertCoordinator>()) << "the form stayed on the deleted book";
            EXPECT_EQ(storedIds(program), u"B,G"_qs) << "the save stored the book again";
            EXPECT_TRUE(ask<QList<Progress>>([&](auto done) {
                            program.factory()->localProgressRepository()->fetch(u"A"_qs, done);
                        }).isEmpty())
                << "the save stored a reading record";
            EXPECT_EQ(banner->noticeCount() - noticesBefore, 1);
            EXPECT_EQ(program.frontSheet(), &program.window());
        }
    }
}

// A delete that waits for another program's write in one list (the library's Remove from Library): the same
// book in another list (the read books of the sidebar) shows that it is being written and is neither opened
// nor offered its menu there. Once the delete lands, the book is gone from both lists and nothing says that
// changes were lost: none were made.
TEST(DeletedBook, ABookWhoseDeleteWaitsInOneListIsNotOpenedFromAnotherAndGoesQuietly) {
    Preferences().setIsFirstLaunch(false);
    ProgramWindow program;
    program.open();
    auto sidebar = program.scene().sidebar();
    ASSERT_TRUE(sidebar);
    const auto readRow = rowWhere(*sidebar->dataSource(), [](const SidebarItem& item) {
        return item.id == rawValue(ReadStatus::read);
    });
    ASSERT_TRUE(readRow);
    sidebar->didSelectItem(*readRow);
    settle();
    auto readFlow =
        sidebar->listCache().coordinator(SidebarListCache::Kind::readStatus, rawValue(ReadStatus::read));
    auto readNavigation = readFlow ? readFlow->navigationController() : nullptr;
    auto readList = readNavigation && !readNavigation->viewControllers().empty()
                        ? std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(
                              readNavigation->viewControllers().front())
                        : nullptr;
    ASSERT_TRUE(readList) << "the read books did not open";
    const auto alphaIn = [](const SearchableBookListCollectionViewController& list) {
        return rowWhere(*list.dataSource(), [](const Book& book) { return book.id == u"A"_qs; });
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return alphaIn(*readList).has_value(); }));
    const auto stored = program.libraryScreen()->shownBooks();
    const auto alphaShown =
        std::find_if(stored.begin(), stored.end(), [](const Book& book) { return book.id == u"A"_qs; });
    ASSERT_NE(alphaShown, stored.end());
    NoticeBanner* banner = program.scene().noticeBanner();
    const int noticesBefore = banner->noticeCount();

    testsupport::HeldWriteLock other;
    ASSERT_TRUE(other.take());
    program.libraryScreen()->presenter->remove(*alphaShown);
    testsupport::drainMainQueue();
    readList->didSelectItem(*alphaIn(*readList));
    testsupport::drainMainQueue();
    EXPECT_FALSE(program.made<DetailCoordinator>()) << "the book opened from the other list";
    EXPECT_FALSE(readList->contextMenu(*alphaIn(*readList))) << "the other list offered its menu";
    other.release();

    ASSERT_TRUE(testsupport::waitUntil([] { return !PendingBookWrites::shared().contains(u"A"_qs); },
                                       testsupport::patience));
    settle();
    EXPECT_EQ(storedIds(program), u"B,G"_qs);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !alphaIn(*readList).has_value(); }));
    EXPECT_EQ(banner->noticeCount(), noticesBefore) << banner->detail().toStdString();
}
