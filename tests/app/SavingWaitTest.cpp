// Saves that wait for another program's write, through the real screens of the program as main.cpp wires
// them, over a library whose write lock a second connection holds. For every screen that saves: the busy
// sign shows, Save is off (its button, its key and a forced trigger do nothing), Esc leaves the sheet up, and
// an edit tried during the wait is refused; a screen in the settings holds the whole settings sheet (the
// list on the left takes no click, its Close and Ctrl+W do nothing). When the lock ends within the wait,
// the library holds what the screen showed; when it outlasts the wait, the save gives up after one wait of
// the store, the failure is told once (one notice or one alert), nothing of it is stored, and the screen
// keeps the changes (a manager of the settings shows the library's names, the typed one kept in its field or
// dialog), which Save then stores.

#include "FlowsFixture.h"
#include "app/details/BookStateButton.h"
#include "app/details/DetailCoordinator.h"
#include "app/details/DetailsViewController.h"
#include "app/details/EditProgressView.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/InsertCoordinator.h"
#include "app/insert/RatingView.h"
#include "app/lending/LendBookListSelectPresenter.h"
#include "app/lending/LendCoordinator.h"
#include "app/lending/LendListViewController.h"
#include "app/quotes/InsertBubbleViewController.h"
#include "app/quotes/QuoteListCoordinator.h"
#include "app/quotes/QuoteListViewController.h"
#include "app/settings/SettingCoordinator.h"
#include "app/settings/SettingsViewController.h"
#include "app/shell/HeldWriteLock.h"
#include "app/shell/books/BookActionText.h"
#include "app/shell/books/BookListPresenterBase.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/books/SelectableBookListViewController.h"
#include "app/shell/controls/PlaceholderTextView.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/ReadStatusView.h"
#include "app/shell/controls/SavingCover.h"
#include "app/shell/controls/StarView.h"
#include "app/shell/flow/PendingBookWrites.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/NoticeBanner.h"
#include "app/shell/window/SidebarContent.h"
#include "app/shell/window/SidebarDropHandler.h"
#include "app/shell/window/SidebarItem.h"
#include "app/taxonomy/AuthorListViewController.h"
#include "app/taxonomy/EditableListViewController.h"
#include "app/taxonomy/InsertTableViewCell.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/persistence/LocalAuthorRepository.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalCategoryRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "kit/persistence/LocalSeriesRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Menu.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace flowstest;

namespace {

// What the library answers, once it has.
template <class Value, class Ask> std::optional<Value> ask(Ask ask) {
    std::optional<Value> answer;
    ask([&](platform::Result<Value> result) {
        platform::DispatchQueue::main().async([&answer, result] { answer = result ? *result : Value(); });
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, testsupport::patience));
    return answer;
}

QList<Book> storedBooks(ProgramWindow& program) {
    return ask<QList<Book>>([&](auto done) {
               program.factory()->localBookRepository()->fetch(
                   BookListRequest(
                       BookListRequest::Books::inStates({BookState::library, BookState::wishlist})),
                   done);
           })
        .value_or(QList<Book>());
}

std::optional<Book> storedBook(ProgramWindow& program, const QString& id) {
    for (const Book& book : storedBooks(program))
        if (book.id == id)
            return book;
    return std::nullopt;
}

QString joined(QStringList names) {
    names.sort();
    return names.join(u',');
}

template <class Item> QString nameList(const QList<Item>& items) {
    QStringList names;
    for (const Item& item : items)
        names << item.name();
    return joined(names);
}

// A click of the mouse in the middle of the widget (or at the point), as the window system sends it.
void clickOn(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    ASSERT_TRUE(widget);
    const QPointF point = at ? QPointF(*at) : QRectF(widget->rect()).center();
    QMouseEvent down(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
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

// A click on a row of a list.
void clickRow(platform::CollectionView* list, const platform::IndexPath& path) {
    ASSERT_TRUE(list);
    clickOn(list->viewport(), list->rectForItem(path).center());
}

// The screen of the type at the root of the flow the providers made last.
template <class Screen, class Flow> std::shared_ptr<Screen> rootScreenOf(ProgramWindow& program) {
    auto flow = program.made<Flow>();
    auto navigation = flow ? flow->navigationController() : nullptr;
    if (!navigation || navigation->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<Screen>(navigation->viewControllers().front());
}

// One screen that saves: how it is opened and changed, how it is saved, what a user tries while it waits,
// and what it shows and the library holds of the change.
struct SavingScreen {
    std::string name;
    // Opens the screen through the program's flows and makes the change; answers the screen.
    std::function<std::shared_ptr<platform::ViewController>(ProgramWindow&)> open;
    // The Save of the screen's bar (none where Save is a button of an alert).
    std::function<std::shared_ptr<platform::BarButtonItem>(platform::ViewController&)> saveItem;
    // Save, as the user gives it; by default a click on the bar's Save.
    std::function<void(ProgramWindow&, platform::ViewController&)> save;
    // An edit the user tries while the save waits (on the controls themselves, as clicks and keys).
    std::function<void(platform::ViewController&)> tryEdit;
    // What the screen shows of the change, and what the library holds of it.
    std::function<QString(platform::ViewController&)> shown;
    std::function<QString(ProgramWindow&)> stored;
    // The library before the save, and with the change.
    QString before;
    QString changed;
    // The screen goes once saved.
    bool closesWhenSaved = true;
    // The list of a manager shows a rename once it is saved (before, the row's field holds it); after a
    // failure it shows the library's names again, and its field or dialog (`kept`) holds what was typed.
    bool showsChangeBeforeSave = true;
    std::function<QString(platform::ViewController&)> kept;
    QString typed;
    // Save again after a failure; by default as the first Save.
    std::function<void(ProgramWindow&, platform::ViewController&)> retry;
};

// The rating as the form shows it.
QString ratingShown(std::optional<double> rating) {
    return rating.value_or(0) > 0 ? RatingView::ratingText(*rating)
                                  : platform::Localized::string(u"NotAvailable"_qs);
}

// The book form ------------------------------------------------------------------------------------------

SavingScreen bookForm() {
    SavingScreen saving;
    saving.name = "book form";
    saving.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        choose(program.libraryScreen()->addBarButtonItem(), u"Insert"_qs);
        settle();
        auto screen = rootScreenOf<BookInsertViewController, InsertCoordinator>(program);
        if (!screen)
            return nullptr;
        screen->titleTextView()->setFocus();
        screen->titleTextView()->insertPlainText(u"Delta"_qs);
        settle();
        return screen;
    };
    saving.saveItem = [](platform::ViewController& screen) {
        return dynamic_cast<BookInsertViewController&>(screen).saveBarButtonItem();
    };
    saving.tryEdit = [](platform::ViewController& screen) {
        auto& form = dynamic_cast<BookInsertViewController&>(screen);
        // Three stars, and more of the title.
        QWidget* stars = form.ratingView()->starView();
        clickOn(stars, QPoint(stars->width() / 2, stars->height() / 2));
        typeOn(form.titleTextView(), u" Two"_qs);
        clickOn(form.bookImageView());
    };
    saving.shown = [](platform::ViewController& screen) {
        auto& form = dynamic_cast<BookInsertViewController&>(screen);
        return QString(form.titleTextView()->shownText() + u" / "_qs +
                       form.ratingView()->ratingLabel()->text());
    };
    saving.stored = [](ProgramWindow& program) {
        for (const Book& book : storedBooks(program))
            if (book.title == u"Delta"_qs || (book.title && book.title->startsWith(u"Delta"_qs)))
                return QString(book.title.value_or(QString()) + u" / "_qs + ratingShown(book.averageRating));
        return QString();
    };
    saving.before = QString();
    saving.changed = QString(u"Delta / "_qs + ratingShown(std::nullopt));
    return saving;
}

// The details' reading progress ------------------------------------------------------------------------

SavingScreen detailsProgress() {
    SavingScreen saving;
    saving.name = "details progress";
    saving.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        auto list = program.libraryScreen();
        const auto row = rowWhere(*list->dataSource(), [](const Book& book) { return book.id == u"A"_qs; });
        if (!row)
            return nullptr;
        list->didSelectItem(*row);
        settle();
        auto flow = program.made<DetailCoordinator>();
        auto screen = flow ? flow->screen() : nullptr;
        if (!screen)
            return nullptr;
        screen->editProgressView()->readStatusView()->readingButton()->click();
        settle();
        return screen;
    };
    saving.saveItem = [](platform::ViewController& screen) {
        return dynamic_cast<DetailsViewController&>(screen).dismissBarButtonItem();
    };
    saving.tryEdit = [](platform::ViewController& screen) {
        auto& details = dynamic_cast<DetailsViewController&>(screen);
        clickOn(details.editProgressView()->readStatusView()->toReadButton());
        clickOn(details.editProgressView()->readStatusView()->readButton());
    };
    saving.shown = [](platform::ViewController& screen) {
        return QString::number(
            int(dynamic_cast<DetailsViewController&>(screen).editProgressView()->readStatus()));
    };
    saving.stored = [](ProgramWindow& program) {
        const auto book = storedBook(program, u"A"_qs);
        return book ? QString::number(int(book->readStatus)) : QString();
    };
    saving.before = QString::number(int(ReadStatus::read));
    saving.changed = QString::number(int(ReadStatus::reading));
    return saving;
}

// The details of a book, as stored now.
std::shared_ptr<DetailsViewController> openDetails(ProgramWindow& program, const QString& id) {
    auto list = program.libraryScreen();
    const auto row = rowWhere(*list->dataSource(), [&](const Book& book) { return book.id == id; });
    if (!row)
        return nullptr;
    list->didSelectItem(*row);
    settle();
    auto flow = program.made<DetailCoordinator>();
    return flow ? flow->screen() : nullptr;
}

// The newest page of the book's reading records (0 without one).
qint64 storedPage(ProgramWindow& program, const QString& id) {
    const auto records = ask<QList<Progress>>(
        [&](auto done) { program.factory()->localProgressRepository()->fetch(id, done); });
    return records && !records->isEmpty() ? qint64(records->first().endReadPages()) : 0;
}

// The page reached and the personal comment, saved together with the book (a reading record and the book).
SavingScreen detailsPageAndComment() {
    SavingScreen saving;
    saving.name = "details page and comment";
    saving.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        // The book has pages to read.
        auto book = storedBook(program, u"A"_qs);
        if (!book)
            return nullptr;
        book->pageCount = 300;
        if (!ask<bool>([&](auto done) {
                 program.factory()->localBookRepository()->update(*book, done);
             }).value_or(false))
            return nullptr;
        // Once the list shows the book with its pages.
        if (!testsupport::waitUntil([&] {
                return rowWhere(
                           *program.libraryScreen()->dataSource(),
                           [](const Book& shown) { return shown.id == u"A"_qs && shown.pageCount == 300; })
                    .has_value();
            }))
            return nullptr;
        auto screen = openDetails(program, u"A"_qs);
        if (!screen || !testsupport::waitUntil([&] { return screen->editProgressView()->maxValue() == 300; }))
            return nullptr;
        QLineEdit* page = screen->editProgressView()->pagesTextField();
        page->setFocus();
        page->selectAll();
        typeOn(page, u"120"_qs);
        PlaceholderTextView* comment = screen->personalCommentTextView();
        screen->scrollArea()->ensureWidgetVisible(comment);
        comment->setFocus();
        // A window that is not the active one gets no focus event: the field begins editing as focus would.
        if (!comment->hasFocus())
            comment->didBeginEditing();
        typeOn(comment, u"Slow going"_qs);
        settle();
        return screen;
    };
    saving.saveItem = [](platform::ViewController& screen) {
        return dynamic_cast<DetailsViewController&>(screen).dismissBarButtonItem();
    };
    saving.tryEdit = [](platform::ViewController& screen) {
        auto& details = dynamic_cast<DetailsViewController&>(screen);
        typeOn(details.editProgressView()->pagesTextField(), u"9"_qs);
        clickOn(details.personalCommentTextView());
        typeOn(details.personalCommentTextView(), u" indeed"_qs);
        clickOn(details.editProgressView()->readStatusView()->readButton());
    };
    saving.shown = [](platform::ViewController& screen) {
        auto& details = dynamic_cast<DetailsViewController&>(screen);
        PlaceholderTextView* comment = details.personalCommentTextView();
        const bool prompt = comment->currentTextColor() == comment->placeholderColor();
        return QString(QString::number(details.editProgressView()->value()) + u" / "_qs +
                       (prompt ? QString() : comment->toPlainText()));
    };
    saving.stored = [](ProgramWindow& program) {
        const auto book = storedBook(program, u"A"_qs);
        return QString(QString::number(storedPage(program, u"A"_qs)) + u" / "_qs +
                       (book ? book->personalComment.value_or(QString()) : u"(no book)"_qs));
    };
    saving.before = u"0 / "_qs;
    saving.changed = u"120 / Slow going"_qs;
    return saving;
}

// The read status and the day the book was finished.
SavingScreen detailsStatusAndDate() {
    SavingScreen saving;
    saving.name = "details status and finish date";
    saving.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        auto screen = openDetails(program, u"B"_qs);
        if (!screen)
            return nullptr;
        EditProgressView* progress = screen->editProgressView();
        clickOn(progress->readStatusView()->readButton());
        // The days in the calendars: the start first, since the finish is never before it.
        progress->datePickerDidChange(EditProgressView::DateField::started, QDate(2024, 2, 1));
        progress->datePickerDidChange(EditProgressView::DateField::finished, QDate(2024, 3, 5));
        settle();
        return screen;
    };
    saving.saveItem = [](platform::ViewController& screen) {
        return dynamic_cast<DetailsViewController&>(screen).dismissBarButtonItem();
    };
    saving.tryEdit = [](platform::ViewController& screen) {
        auto& details = dynamic_cast<DetailsViewController&>(screen);
        clickOn(details.editProgressView()->readStatusView()->readingButton());
        clickOn(details.editProgressView()->finishedDateTextField());
    };
    const auto dayOf = [](const std::optional<QDateTime>& date) {
        return date ? date->toTimeZone(platform::Clock::timeZone()).date().toString(Qt::ISODate) : QString();
    };
    saving.shown = [dayOf](platform::ViewController& screen) {
        EditProgressView* progress = dynamic_cast<DetailsViewController&>(screen).editProgressView();
        return QString(QString::number(int(progress->readStatus())) + u" / "_qs + dayOf(progress->endDate()));
    };
    saving.stored = [dayOf](ProgramWindow& program) {
        const auto book = storedBook(program, u"B"_qs);
        return book
                   ? QString(QString::number(int(book->readStatus)) + u" / "_qs + dayOf(book->endReadingDate))
                   : QString();
    };
    saving.before = QString(QString::number(int(ReadStatus::toRead)) + u" / "_qs);
    saving.changed = QString(QString::number(int(ReadStatus::read)) + u" / 2024-03-05"_qs);
    return saving;
}

// The quote editor of the quotes tab ---------------------------------------------------------------------

SavingScreen quoteEditor() {
    SavingScreen saving;
    saving.name = "quote editor";
    saving.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        auto sidebar = program.scene().sidebar();
        const QString title = platform::Localized::string(u"Quotes"_qs);
        const auto row =
            rowWhere(*sidebar->dataSource(), [&](const SidebarItem& item) { return item.title == title; });
        if (!row)
            return nullptr;
        sidebar->didSelectItem(*row);
        settle();
        auto tab = program.tab<QuoteListCoordinator>();
        auto navigation = tab ? tab->navigationController() : nullptr;
        auto list =
            navigation
                ? std::dynamic_pointer_cast<QuoteListViewController>(navigation->viewControllers().front())
                : nullptr;
        if (!list)
            return nullptr;
        tap(*list, list->addBarButtonItem());
        settle();
        if (tab->childCoordinators().empty())
            return nullptr;
        auto flow = tab->childCoordinators().back();
        auto editor = std::dynamic_pointer_cast<InsertBubbleViewController>(
            flow->navigationController()->viewControllers().front());
        if (!editor)
            return nullptr;
        editor->textView()->setFocus();
        editor->textView()->insertPlainText(u"A line."_qs);
        click(editor->addButton());
        settle();
        auto books = std::dynamic_pointer_cast<SelectableBookListViewController>(
            flow->navigationController()->topViewController());
        if (!books ||
            !testsupport::waitUntil([&] { return books->dataSource()->snapshot().numberOfItems() > 0; }))
            return nullptr;
        books->didTapItem({0, 0});
        settle();
        return editor;
    };
    saving.saveItem = [](platform::ViewController& screen) {
        return dynamic_cast<InsertBubbleViewController&>(screen).saveBarButtonItem();
    };
    saving.tryEdit = [](platform::ViewController& screen) {
        auto& editor = dynamic_cast<InsertBubbleViewController&>(screen);
        typeOn(editor.textView(), u" More"_qs);
        clickOn(editor.addButton());
    };
    saving.shown = [](platform::ViewController& screen) {
        return dynamic_cast<InsertBubbleViewController&>(screen).textView()->toPlainText();
    };
    saving.stored = [](ProgramWindow& program) {
        QStringList quotes;
        for (const Book& book : storedBooks(program))
            for (const QString& quote : book.quoteList)
                if (quote != u"Salt on the wind."_qs)
                    quotes << quote;
        return joined(quotes);
    };
    saving.before = QString();
    saving.changed = u"A line."_qs;
    return saving;
}

// The books lent to a contact, chosen in the lending of the settings ------------------------------------

std::shared_ptr<SettingCoordinator> openSettingsRow(ProgramWindow& program, IconCellAction action) {
    program.scene().showSettings();
    settle();
    auto settings = program.made<SettingCoordinator>();
    auto screen = findScreen<SettingsViewController>(program.window().rootViewController());
    if (!settings || !screen)
        return nullptr;
    const auto row =
        rowWhere(*screen->dataSource(), [&](const IconCellItem& item) { return item.action == action; });
    if (!row)
        return nullptr;
    screen->didTapRow(*row);
    settle();
    return settings;
}

SavingScreen lendingPicker() {
    SavingScreen saving;
    saving.name = "lending picker";
    saving.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        if (!openSettingsRow(program, IconCellAction::manageLending))
            return nullptr;
        auto lending = program.made<LendCoordinator>();
        if (!lending || !lending->rootScreen())
            return nullptr;
        auto contacts = lending->rootScreen();
        if (!testsupport::waitUntil([&] { return contacts->dataSource()->snapshot().numberOfItems() > 0; }))
            return nullptr;
        contacts->didSelectItem({0, 0});
        settle();
        // The sheet the lending presented last, once there is one.
        const auto lastSheet = [&] {
            return lending->childViewControllerStack().empty()
                       ? nullptr
                       : std::dynamic_pointer_cast<platform::NavigationController>(
                             lending->childViewControllerStack().back());
        };
        auto navigation = lastSheet();
        auto lent = std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(
            navigation ? navigation->viewControllers().front() : nullptr);
        if (!lent || !testsupport::waitUntil([&] { return lent->shownBooks().size() == 1; }))
            return nullptr;
        lent->presenter->addDidTap();
        settle();
        navigation = lastSheet();
        auto picker = std::dynamic_pointer_cast<SelectableBookListViewController>(
            navigation ? navigation->viewControllers().front() : nullptr);
        if (!picker ||
            !testsupport::waitUntil([&] { return picker->dataSource()->snapshot().numberOfItems() > 1; }))
            return nullptr;
        const auto alpha = rowWhere(*picker->dataSource(), [](const SelectableItem& item) {
            const Book* book = item.associated<Book>();
            return book && book->id == u"A"_qs;
        });
        if (!alpha)
            return nullptr;
        picker->didTapItem(*alpha);
        settle();
        return picker;
    };
    saving.saveItem = [](platform::ViewController& screen) {
        return dynamic_cast<SelectableBookListViewController&>(screen).leadingButton();
    };
    saving.tryEdit = [](platform::ViewController& screen) {
        auto& picker = dynamic_cast<SelectableBookListViewController&>(screen);
        const auto beta = rowWhere(*picker.dataSource(), [](const SelectableItem& item) {
            const Book* book = item.associated<Book>();
            return book && book->id == u"B"_qs;
        });
        ASSERT_TRUE(beta);
        clickRow(picker.collectionView(), *beta);
    };
    saving.shown = [](platform::ViewController& screen) {
        auto presenter = std::dynamic_pointer_cast<LendBookListSelectPresenter>(
            dynamic_cast<SelectableBookListViewController&>(screen).presenter);
        return presenter ? joined(presenter->selectedBookIds()) : QString();
    };
    saving.stored = [](ProgramWindow& program) {
        QStringList lent;
        for (const Book& book : storedBooks(program))
            if (book.loaned && book.loaned->id() == u"K1"_qs)
                lent << book.id;
        return joined(lent);
    };
    saving.before = u"B"_qs;
    saving.changed = u"A,B"_qs;
    return saving;
}

// The managers of the settings --------------------------------------------------------------------------

template <class Manager> std::shared_ptr<Manager> openManager(ProgramWindow& program, IconCellAction action) {
    auto settings = openSettingsRow(program, action);
    if (!settings)
        return nullptr;
    auto manager = findScreen<Manager>(program.window().rootViewController());
    if (!manager || !testsupport::waitUntil([&] { return !manager->shownItems().isEmpty(); }))
        return nullptr;
    settle();
    return manager;
}

QString shownNames(platform::ViewController& screen) {
    QStringList names;
    for (const InsertItem& item : dynamic_cast<EditableListViewController&>(screen).shownItems())
        names << item.name();
    return joined(names);
}

// A manager whose names are renamed in place: Edit, the row's field, Done (which saves).
SavingScreen renamedInPlace(std::string name, IconCellAction action, QString id, QString oldName,
                            std::function<QString(ProgramWindow&)> stored) {
    SavingScreen saving;
    saving.name = std::move(name);
    saving.open = [action, id](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        auto manager = openManager<EditableListViewController>(program, action);
        if (!manager)
            return nullptr;
        manager->editDidTap();
        if (!manager->beginEditing(id) || !manager->liveCell())
            return nullptr;
        manager->liveCell()->insertTextField()->selectAll();
        manager->liveCell()->insertTextField()->insert(u"Renamed"_qs);
        settle();
        return manager;
    };
    saving.saveItem = [](platform::ViewController& screen) {
        return dynamic_cast<EditableListViewController&>(screen).editBarButtonItem();
    };
    saving.tryEdit = [](platform::ViewController& screen) {
        auto& manager = dynamic_cast<EditableListViewController&>(screen);
        // Edit again (its button, its key), then a row and its field.
        if (auto navigation = manager.navigationController())
            clickOn(navigation->navigationBar()->buttonFor(manager.editBarButtonItem().get()));
        manager.performKeyCommand(QKeySequence(u"Ctrl+E"_qs));
        EXPECT_FALSE(manager.isEditingMode()) << "the list went into editing while it saved";
        clickRow(manager.tableView(), {0, 0});
        if (manager.liveCell())
            typeOn(manager.liveCell()->insertTextField(), u"X"_qs);
    };
    saving.shown = shownNames;
    saving.stored = std::move(stored);
    saving.before = oldName;
    saving.changed = u"Renamed"_qs;
    saving.closesWhenSaved = false;
    saving.showsChangeBeforeSave = false;
    saving.kept = [](platform::ViewController& screen) {
        auto& manager = dynamic_cast<EditableListViewController&>(screen);
        return manager.liveCell() ? manager.liveCell()->insertTextField()->text() : u"(no field)"_qs;
    };
    saving.typed = u"Renamed"_qs;
    return saving;
}

QString authorNames(ProgramWindow& program) {
    QStringList names;
    for (const Author& author : ask<QList<Author>>([&](auto done) {
                                    program.factory()->localAuthorRepository()->fetch(
                                        std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, done);
                                }).value_or(QList<Author>()))
        names << author.completeSurnameName();
    return joined(names);
}

// The author manager renames in an alert of its own: Edit, the row, the alert's fields and its Save.
SavingScreen authorManager() {
    SavingScreen saving;
    saving.name = "author manager";
    saving.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        auto manager = openManager<AuthorListViewController>(program, IconCellAction::manageAuthors);
        if (!manager)
            return nullptr;
        manager->editDidTap();
        settle();
        return manager;
    };
    saving.saveItem = [](platform::ViewController&) { return std::shared_ptr<platform::BarButtonItem>(); };
    saving.save = [](ProgramWindow&, platform::ViewController& screen) {
        auto& manager = dynamic_cast<AuthorListViewController&>(screen);
        manager.didTapRow({0, 0});
        auto alert = std::dynamic_pointer_cast<platform::AlertController>(manager.presentedViewController());
        ASSERT_TRUE(alert && alert->textFields().size() == 2);
        alert->textFields()[0]->setText(u"Ann"_qs);
        alert->textFields()[1]->setText(u"Abel"_qs);
        alert->chooseAction(0);
    };
    saving.tryEdit = [](platform::ViewController& screen) {
        auto& manager = dynamic_cast<AuthorListViewController&>(screen);
        clickRow(manager.tableView(), {0, 1});
    };
    saving.shown = shownNames;
    saving.stored = authorNames;
    saving.before = u"Abel Bo,Vell Mara"_qs;
    saving.changed = u"Abel Ann,Vell Mara"_qs;
    saving.closesWhenSaved = false;
    saving.showsChangeBeforeSave = false;
    // The dialog asked again, with the name and surname typed.
    saving.kept = [](platform::ViewController& screen) {
        auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen.presentedViewController());
        if (!alert || alert->textFields().size() != 2)
            return u"(no dialog)"_qs;
        return QString(alert->textFields()[0]->text() + u' ' + alert->textFields()[1]->text());
    };
    saving.typed = u"Ann Abel"_qs;
    saving.retry = [](ProgramWindow&, platform::ViewController& screen) {
        auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen.presentedViewController());
        ASSERT_TRUE(alert);
        alert->chooseAction(0);
    };
    return saving;
}

std::vector<SavingScreen> savingScreens() {
    return {
        bookForm(),
        detailsProgress(),
        detailsPageAndComment(),
        detailsStatusAndDate(),
        quoteEditor(),
        lendingPicker(),
        renamedInPlace("tag manager", IconCellAction::manageTags, u"T1"_qs, u"Summer"_qs,
                       [](ProgramWindow& program) {
                           return nameList(ask<QList<Tag>>([&](auto done) {
                                               program.factory()->localTagRepository()->fetch(
                                                   std::nullopt, std::nullopt, {}, {}, std::nullopt,
                                                   std::nullopt, done);
                                           }).value_or(QList<Tag>()));
                       }),
        renamedInPlace("series manager", IconCellAction::manageSeries, u"S1"_qs, u"Moor"_qs,
                       [](ProgramWindow& program) {
                           return nameList(ask<QList<Series>>([&](auto done) {
                                               program.factory()->localSeriesRepository()->fetch(
                                                   std::nullopt, std::nullopt, {}, {}, std::nullopt,
                                                   std::nullopt, done);
                                           }).value_or(QList<Series>()));
                       }),
        renamedInPlace("category manager", IconCellAction::manageCategories, u"C1"_qs, u"Poetry"_qs,
                       [](ProgramWindow& program) {
                           return nameList(ask<QList<Category>>([&](auto done) {
                                               program.factory()->localCategoryRepository()->fetch(
                                                   std::nullopt, std::nullopt, {}, {}, std::nullopt,
                                                   std::nullopt, done);
                                           }).value_or(QList<Category>()));
                       }),
        authorManager(),
    };
}

} // namespace

namespace {

enum class Outcome { saved, failed };

// How long the store waits for the lock in the runs where the lock outlasts the wait: long enough for the
// checks made while it waits, short enough for a quick run. A sanitized build on a busy machine makes those
// checks several times slower; a wait that ended under them would leave nothing to check.
#ifdef __SANITIZE_ADDRESS__
constexpr int shortWaitMilliseconds = 20000;
#else
constexpr int shortWaitMilliseconds = 5000;
#endif

class SavingWait : public ::testing::Test {
protected:
    void TearDown() override { platform::SqliteConnection::setBusyTimeout(20000); }

    // The alerts that tell something over the screen and what it presented (a dialog that asks for text
    // tells nothing).
    static int alertsOver(const std::shared_ptr<platform::ViewController>& screen) {
        int alerts = 0;
        for (auto shown = screen ? screen->presentedViewController() : nullptr; shown;
             shown = shown->presentedViewController())
            if (auto alert = std::dynamic_pointer_cast<platform::AlertController>(shown);
                alert && alert->textFields().empty())
                ++alerts;
        return alerts;
    }

    // Save, as the row gives it.
    static void save(ProgramWindow& program, const SavingScreen& saving, platform::ViewController& screen,
                     const std::shared_ptr<platform::BarButtonItem>& item) {
        if (saving.save)
            saving.save(program, screen);
        else
            tap(screen, item);
    }

    // While a screen of the settings saves, the settings list beside it takes nothing: no Close, no Ctrl+W,
    // no click on another entry.
    static void checkSettingsListHeld(ProgramWindow& program, platform::ViewController& screen) {
        auto settings = program.made<SettingCoordinator>();
        if (!settings || screen.ancestor<platform::SplitViewController>() != settings->splitViewController())
            return;
        auto list = settings->settingsScreen();
        ASSERT_TRUE(list);
        const auto detail = settings->shownDetail();
        EXPECT_FALSE(list->performKeyCommand(QKeySequence(u"Ctrl+W"_qs))) << "Ctrl+W on the settings list";
        auto close = list->dismissBarButtonItem();
        ASSERT_TRUE(close);
        EXPECT_FALSE(close->isEnabled()) << "the settings' Close stayed on";
        close->trigger();
        const auto about = rowWhere(*list->dataSource(), [](const IconCellItem& entry) {
            return entry.action == IconCellAction::about;
        });
        ASSERT_TRUE(about);
        clickRow(list->tableView(), *about);
        testsupport::drainMainQueue();
        EXPECT_EQ(settings->shownDetail(), detail) << "the settings list took a click";
        EXPECT_TRUE(settings->flowViewController()->isPresented()) << "the settings closed";
    }

    static void run(const SavingScreen& saving, Outcome outcome) {
        SCOPED_TRACE(saving.name);
        // The store's connections take the wait as they open.
        platform::SqliteConnection::setBusyTimeout(outcome == Outcome::saved ? 60000 : shortWaitMilliseconds);
        ProgramWindow program;
        ASSERT_NO_FATAL_FAILURE(program.open());
        std::shared_ptr<platform::ViewController> screen = saving.open(program);
        ASSERT_TRUE(screen) << "the screen did not open";
        if (saving.showsChangeBeforeSave) {
            ASSERT_EQ(saving.shown(*screen), saving.changed) << "the change is not on the screen";
        }
        NoticeBanner* banner = program.scene().noticeBanner();
        const int noticesBefore = banner->noticeCount();
        const auto item = saving.saveItem(*screen);

        testsupport::HeldWriteLock other;
        ASSERT_TRUE(other.take());
        QElapsedTimer waited;
        waited.start();
        save(program, saving, *screen, item);

        // While the save waits.
        ASSERT_TRUE(SavingCover::of(*screen)) << "the screen takes edits while it saves";
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* cover = SavingCover::of(*screen);
            return cover && cover->isSignShown();
        })) << "no busy sign";
        EXPECT_EQ(SavingCover::of(*screen)->text(), platform::Localized::string(u"Saving"_qs));
        QWidget* front = program.frontSheet();
        if (item) {
            EXPECT_FALSE(item->isEnabled()) << "Save stayed on";
            auto navigation = screen->navigationController();
            QToolButton* button = navigation ? navigation->navigationBar()->buttonFor(item.get()) : nullptr;
            EXPECT_TRUE(button && !button->isEnabled());
            item->trigger();
        }
        for (const char* keys : {"Ctrl+S", "Ctrl+W"})
            EXPECT_FALSE(screen->performKeyCommand(QKeySequence(QString::fromLatin1(keys)))) << keys;
        // Esc on the sheet in front (the key the cover does not take first).
        if (front != &program.window()) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(front, &key);
        }
        saving.tryEdit(*screen);
        checkSettingsListHeld(program, *screen);
        testsupport::drainMainQueue();
        EXPECT_EQ(program.frontSheet(), front) << "the sheet went while its save waited";
        EXPECT_EQ(saving.shown(*screen), saving.changed) << "an edit was taken while the save waited";
        EXPECT_TRUE(SavingCover::of(*screen)) << "the save ended while the lock was held";

        if (outcome == Outcome::saved) {
            other.release();
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return !SavingCover::of(*screen); }, testsupport::patience));
            settle();
            EXPECT_EQ(saving.stored(program), saving.changed);
            if (saving.closesWhenSaved) {
                EXPECT_FALSE(screen->isViewVisible()) << "the screen stayed after its save";
            } else {
                EXPECT_EQ(saving.shown(*screen), saving.stored(program));
            }
            EXPECT_EQ(banner->noticeCount(), noticesBefore);
            EXPECT_EQ(alertsOver(screen), 0);
            return;
        }

        ASSERT_TRUE(testsupport::waitUntil([&] { return !SavingCover::of(*screen); }, testsupport::patience));
        // One wait of the store, not one for each thing the save writes.
        EXPECT_LT(waited.elapsed(), qint64(shortWaitMilliseconds) * 9 / 5)
            << "the save waited more than once";
        // The failure's notice or alert, as the screen tells it, and nothing more.
        testsupport::waitUntil(
            [&] { return banner->noticeCount() > noticesBefore || alertsOver(screen) > 0; });
        testsupport::drainMainQueue();
        const int notices = banner->noticeCount() - noticesBefore;
        const int alerts = alertsOver(screen);
        EXPECT_EQ(notices + alerts, 1) << notices << " notices, " << alerts << " alerts";
        if (notices == 1) {
            // Over the sheet of the screen (below a dialog that asks again for what was typed).
            EXPECT_EQ(banner->frontWindow(), screen->view()->window())
                << "the notice is not in the window of the screen";
            // It says first what was not saved, in the words of the details sheet, then why.
            const QString firstLine = banner->detail().section(u'\n', 0, 0);
            EXPECT_TRUE(
                firstLine.startsWith(platform::Localized::format(u"ChangesNotSaved"_qs, {}).chopped(1)) ||
                firstLine.contains(u" was not "_qs))
                << "the notice does not say what was not saved: " << banner->detail().toStdString();
        }
        if (saving.kept) {
            EXPECT_EQ(saving.shown(*screen), saving.before) << "the list does not show what is stored";
            EXPECT_EQ(saving.kept(*screen), saving.typed) << "what was typed was not kept";
        } else {
            EXPECT_EQ(saving.shown(*screen), saving.changed) << "the changes were not kept";
        }
        if (item) {
            EXPECT_TRUE(item->isEnabled()) << "Save stayed off";
        }
        other.release();
        settle();
        EXPECT_EQ(saving.stored(program), saving.before);

        // Saved again, once the alert that told the failure is answered: now it is stored.
        if (alerts == 1)
            if (auto alert =
                    std::dynamic_pointer_cast<platform::AlertController>(screen->presentedViewController()))
                alert->chooseAction(0);
        settle();
        if (saving.retry)
            saving.retry(program, *screen);
        else
            save(program, saving, *screen, item);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !SavingCover::of(*screen); }, testsupport::patience));
        settle();
        EXPECT_EQ(saving.stored(program), saving.changed);
        if (saving.closesWhenSaved) {
            EXPECT_FALSE(screen->isViewVisible()) << "the screen stayed after its save";
        } else {
            EXPECT_EQ(saving.shown(*screen), saving.stored(program));
        }
        EXPECT_EQ(banner->noticeCount() - noticesBefore, notices) << "a notice after the save that worked";
    }
};

} // namespace

TEST_F(SavingWait, ALockThatEndsWithinTheWaitSavesWhatTheScreenShowed) {
    for (const SavingScreen& saving : savingScreens())
        run(saving, Outcome::saved);
}

TEST_F(SavingWait, ALockThatOutlastsTheWaitIsToldOnceAndTheChangesStay) {
    for (const SavingScreen& saving : savingScreens())
        run(saving, Outcome::failed);
}

// Deletes that wait for another program's write: a book card's Remove from Library, and the delete of the
// book's details. While the delete waits, its screen shows the busy sign and refuses a second delete, an
// open of the book (a click on its card), the context menu, its keys and the details' edits, Esc and the
// window's close. When the lock ends within the wait, the book is gone from the store and the list; when it
// outlasts the wait, one notice tells it and the book stays, in the store as in the list. The details close
// either way.

namespace {

struct WaitingDelete {
    std::string name;
    // Opens the screen the delete starts from, ready for it.
    std::function<std::shared_ptr<platform::ViewController>(ProgramWindow&)> open;
    // Starts the delete of Alpha as the user does.
    std::function<void(ProgramWindow&, platform::ViewController&)> remove;
    // The keys the screen answers when it is not waiting.
    std::vector<const char*> keys;
    // What the user tries while the delete waits, on the controls themselves.
    std::function<void(ProgramWindow&, platform::ViewController&)> tryMore;
    // The screen goes once the delete is answered.
    bool closes = false;
};

// The library list's row of the book.
std::optional<platform::IndexPath> rowOf(ProgramWindow& program, const QString& id) {
    return rowWhere(*program.libraryScreen()->dataSource(), [&](const Book& book) { return book.id == id; });
}

// The books the library list shows, and the library's books as stored.
QString shownInLibrary(ProgramWindow& program) {
    QStringList ids;
    for (const Book& book : program.libraryScreen()->shownBooks())
        ids << book.id;
    return joined(ids);
}

QString storedInLibrary(ProgramWindow& program) {
    QStringList ids;
    for (const Book& book : storedBooks(program))
        if (book.state == BookState::library)
            ids << book.id;
    return joined(ids);
}

WaitingDelete cardDelete() {
    WaitingDelete deleting;
    deleting.name = "a book card's Remove from Library";
    deleting.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        return program.libraryScreen();
    };
    deleting.remove = [](ProgramWindow& program, platform::ViewController&) {
        auto list = program.libraryScreen();
        const auto row = rowOf(program, u"A"_qs);
        ASSERT_TRUE(row);
        auto menu = list->contextMenu(*row);
        ASSERT_TRUE(menu);
        auto* entry = menu->findAction(platform::Localized::string(u"RemoveFromLibrary"_qs));
        ASSERT_TRUE(entry && entry->handler);
        entry->handler();
    };
    deleting.keys = {"Ctrl+N", "Ctrl+F", "Ctrl+,"};
    deleting.tryMore = [](ProgramWindow& program, platform::ViewController&) {
        auto list = program.libraryScreen();
        const auto row = rowOf(program, u"A"_qs);
        ASSERT_TRUE(row);
        const QPoint card = list->collectionView()->rectForItem(*row).center();
        // Open it, ask for its menu again; a drag has nothing to start from.
        clickOn(list->collectionView()->viewport(), card);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, card,
                               list->collectionView()->viewport()->mapToGlobal(card));
        QApplication::sendEvent(list->collectionView()->viewport(), &menu);
        EXPECT_FALSE(list->collectionView()->isEnabled()) << "the book can be dragged";
        EXPECT_FALSE(program.made<DetailCoordinator>()) << "the book opened";
        EXPECT_FALSE(QApplication::activePopupWidget()) << "its menu opened";
    };
    return deleting;
}

WaitingDelete detailsDelete() {
    WaitingDelete deleting;
    deleting.name = "the details' delete";
    deleting.open = [](ProgramWindow& program) -> std::shared_ptr<platform::ViewController> {
        const auto row = rowOf(program, u"A"_qs);
        if (!row)
            return nullptr;
        program.libraryScreen()->didSelectItem(*row);
        settle();
        auto flow = program.made<DetailCoordinator>();
        auto screen = flow ? flow->screen() : nullptr;
        if (!screen)
            return nullptr;
        // Out of the library: the left button deletes.
        click(screen->bookButton());
        settle();
        return screen;
    };
    deleting.remove = [](ProgramWindow& program, platform::ViewController& screen) {
        tap(screen, dynamic_cast<DetailsViewController&>(screen).dismissBarButtonItem());
        answerAlert(program, u"Delete"_qs);
    };
    deleting.keys = {"Ctrl+S", "Ctrl+W", "Ctrl+E", "Ctrl+Backspace"};
    deleting.tryMore = [](ProgramWindow&, platform::ViewController& screen) {
        auto& details = dynamic_cast<DetailsViewController&>(screen);
        // Into the wishlist instead, or back into the library.
        clickOn(details.bookmarkButton());
        clickOn(details.bookButton());
        EXPECT_EQ(details.bookState(), BookState::none) << "an edit was taken while the delete waited";
        auto item = details.dismissBarButtonItem();
        EXPECT_TRUE(item && !item->isEnabled()) << "the delete button stayed on";
        if (item)
            item->trigger();
    };
    deleting.closes = true;
    return deleting;
}

void runDelete(const WaitingDelete& deleting, Outcome outcome) {
    SCOPED_TRACE(deleting.name);
    platform::SqliteConnection::setBusyTimeout(outcome == Outcome::saved ? 60000 : shortWaitMilliseconds);
    Preferences().setIsFirstLaunch(false); // the first start's welcome sheet is not part of this
    ProgramWindow program;
    ASSERT_NO_FATAL_FAILURE(program.open());
    std::shared_ptr<platform::ViewController> screen = deleting.open(program);
    ASSERT_TRUE(screen) << "the screen did not open";
    const QString before = storedInLibrary(program);
    ASSERT_EQ(before, u"A,B"_qs);
    ASSERT_EQ(shownInLibrary(program), before);
    NoticeBanner* banner = program.scene().noticeBanner();
    const int noticesBefore = banner->noticeCount();

    testsupport::HeldWriteLock other;
    ASSERT_TRUE(other.take());
    deleting.remove(program, *screen);

    // While the delete waits.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* cover = SavingCover::of(*screen);
        return cover && cover->isSignShown();
    })) << "no busy sign";
    EXPECT_EQ(SavingCover::of(*screen)->text(), platform::Localized::string(u"Saving"_qs));
    QWidget* front = program.frontSheet();
    for (const char* keys : deleting.keys)
        EXPECT_FALSE(screen->performKeyCommand(QKeySequence(QString::fromLatin1(keys)))) << keys;
    if (front != &program.window()) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(front, &key);
        QCloseEvent close;
        QApplication::sendEvent(front, &close);
    }
    deleting.tryMore(program, *screen);
    testsupport::drainMainQueue();
    EXPECT_EQ(program.frontSheet(), front) << "the sheet went while its delete waited";
    EXPECT_TRUE(SavingCover::of(*screen)) << "the delete ended while the lock was held";
    EXPECT_EQ(shownInLibrary(program), before) << "the list dropped the book before it was deleted";

    if (outcome == Outcome::saved)
        other.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !SavingCover::of(*screen); }, testsupport::patience));
    if (outcome == Outcome::failed) {
        testsupport::waitUntil([&] { return banner->noticeCount() > noticesBefore; });
        other.release();
    }
    settle();
    const QString stored = storedInLibrary(program);
    EXPECT_EQ(stored, outcome == Outcome::saved ? u"B"_qs : before);
    // The list follows the store's notice, with its animation.
    EXPECT_TRUE(testsupport::waitUntil([&] { return shownInLibrary(program) == stored; }))
        << "the list shows " << shownInLibrary(program).toStdString() << ", the library holds "
        << stored.toStdString();
    EXPECT_EQ(banner->noticeCount() - noticesBefore, outcome == Outcome::saved ? 0 : 1);
    EXPECT_EQ(storedBooks(program).size(), outcome == Outcome::saved ? 2 : 3) << "a book was stored anew";
    if (deleting.closes) {
        EXPECT_FALSE(screen->isViewVisible()) << "the screen stayed after its delete";
    } else {
        EXPECT_TRUE(screen->isViewVisible());
    }
}

std::vector<WaitingDelete> waitingDeletes() {
    return {cardDelete(), detailsDelete()};
}

} // namespace

TEST_F(SavingWait, ADeleteWhoseLockEndsWithinTheWaitDeletesTheBook) {
    for (const WaitingDelete& deleting : waitingDeletes())
        runDelete(deleting, Outcome::saved);
}

TEST_F(SavingWait, ADeleteWhoseLockOutlastsTheWaitIsToldOnceAndTheBookStays) {
    for (const WaitingDelete& deleting : waitingDeletes())
        runDelete(deleting, Outcome::failed);
}

// Quick actions on one book from a list, a card, the sidebar, a context menu and the selection, while another
// program holds the library's write lock: the book's cell shows the waiting sign (the list itself stays
// usable), the book takes no second action from any list (no open, menu, drag, second change or drop) and
// stays where it is in the library list, with its sign, until the store has answered, a change notice of
// the store meanwhile included. When the lock ends within the wait, the library holds what the action asked
// for and the list shows it (a book moved to the Wishlist leaves the library list once answered); when it
// outlasts the wait, one notice names the book and what was not done, nothing of it is stored, the book stays
// in its list, and nothing is applied once the lock has gone.

namespace {

struct QuickAction {
    std::string name;
    // The layout of the library list the action starts from.
    BookCell layout = BookCell::list;
    // Starts the action on Beta as the user does.
    std::function<void(ProgramWindow&)> act;
    // What the notice says was not done.
    QString notDone;
    // Beta as stored after the action.
    QString changed;
};

// What the quick actions change of Beta: its list, read status, tags and the page of its reading record.
QString quickState(ProgramWindow& program) {
    const auto book = storedBook(program, u"B"_qs);
    if (!book)
        return u"(no book)"_qs;
    QStringList tags;
    for (const Tag& tag : book->tagList)
        tags << tag.id();
    return QString(rawValue(book->state) + u" / "_qs + rawValue(book->readStatus) + u" / "_qs + joined(tags) +
                   u" / "_qs + QString::number(storedPage(program, u"B"_qs)));
}

// Beta as the library list shows it.
QString quickShown(ProgramWindow& program) {
    for (const Book& book : program.libraryScreen()->shownBooks())
        if (book.id == u"B"_qs) {
            QStringList tags;
            for (const Tag& tag : book.tagList)
                tags << tag.id();
            return QString(rawValue(book.state) + u" / "_qs + rawValue(book.readStatus) + u" / "_qs +
                           joined(tags));
        }
    return u"(not shown)"_qs;
}

// The entry of Beta's context menu in the library list.
void chooseInMenu(ProgramWindow& program, const QString& identifier) {
    auto list = program.libraryScreen();
    const auto row = rowOf(program, u"B"_qs);
    ASSERT_TRUE(row);
    auto menu = list->contextMenu(*row);
    ASSERT_TRUE(menu);
    const platform::MenuAction* entry = nullptr;
    for (auto* action : menu->allActions())
        if (action->identifier == identifier)
            entry = action;
    ASSERT_TRUE(entry && entry->handler) << identifier.toStdString();
    entry->handler();
}

SidebarItem sidebarEntry(const QString& id) {
    return SidebarItem{id, SidebarItemType::row, id, {}, {}};
}

std::vector<QuickAction> quickActions() {
    const Book named = beta();
    return {
        {"a list row's Add to Wishlist", BookCell::list,
         [](ProgramWindow& program) { chooseInMenu(program, u"AddToWishlist"_qs); },
         BookActionText::notMoved({named}, BookState::wishlist), u"WISHLIST / to-read /  / 0"_qs},
        {"a card's Read", BookCell::bigCard,
         [](ProgramWindow& program) { chooseInMenu(program, rawValue(ReadStatus::read)); },
         BookActionText::statusNotSet(named, ReadStatus::read), u"BOOKSHELF / read /  / 200"_qs},
        {"a card's tag", BookCell::littleCard,
         [](ProgramWindow& program) { chooseInMenu(program, u"T1"_qs); },
         BookActionText::tagNotAdded(named, Tag(u"T1"_qs, u"Summer"_qs, 0)),
         u"BOOKSHELF / to-read / T1 / 0"_qs},
        {"a drop on the sidebar's Wishlist", BookCell::list,
         [](ProgramWindow& program) {
             // The card as dragged from the list.
             const auto row = rowOf(program, u"B"_qs);
             ASSERT_TRUE(row);
             const Book* book = program.libraryScreen()->dataSource()->itemIdentifier(*row);
             ASSERT_TRUE(book);
             std::make_shared<SidebarDropHandler>(program.factory())
                 ->drop(*book, SidebarSection::main, sidebarEntry(SidebarContent::mainIds().wishlist));
         },
         BookActionText::notMoved({named}, BookState::wishlist), u"WISHLIST / to-read /  / 0"_qs},
        {"the selection's Move to Wishlist", BookCell::standard,
         [](ProgramWindow& program) {
             auto list = program.libraryScreen();
             list->editDidTap();
             const auto row = rowOf(program, u"B"_qs);
             ASSERT_TRUE(row);
             clickRow(list->collectionView(), *row);
             ASSERT_EQ(list->selectedBooks().size(), 1);
             const auto actions = list->presenter->editActionsMenu();
             const platform::MenuAction* move =
                 actions->findAction(platform::Localized::string(u"MoveToWishlist"_qs));
             ASSERT_TRUE(move && move->handler);
             move->handler();
         },
         BookActionText::notMoved({named}, BookState::wishlist), u"WISHLIST / to-read /  / 0"_qs},
    };
}

// Watches the library list while Beta is being written: the card stays shown at its place. Checked on every
// turn of the event loop (the list changes only there).
class PlaceWatch {
public:
    explicit PlaceWatch(ProgramWindow& program) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &program] {
            if (!PendingBookWrites::shared().contains(u"B"_qs))
                return;
            ++m_checks;
            const auto row = rowOf(program, u"B"_qs);
            if (!row)
                m_faults << u"the card left the list"_qs;
            else if (m_place && *m_place != row->item)
                m_faults << QString(u"the card moved from "_qs + QString::number(*m_place) + u" to "_qs +
                                    QString::number(row->item));
            if (row)
                m_place = row->item;
        });
        m_timer.start(0);
    }
    int checks() const { return m_checks; }
    std::string faults() const {
        QStringList once = m_faults;
        once.removeDuplicates();
        return once.join(u"; "_qs).toStdString();
    }

private:
    QTimer m_timer;
    int m_checks = 0;
    std::optional<int> m_place;
    QStringList m_faults;
};

// Opens the program on its library list in `layout`, Beta having pages, so that being read takes it to its
// last page.
void openWithPagedBeta(ProgramWindow& program, BookCell layout) {
    Book paged = beta();
    paged.pageCount = 200;
    ASSERT_TRUE(ask<bool>([&](auto done) {
                    program.factory()->localBookRepository()->update(paged, done);
                }).value_or(false));
    program.open();
    auto presenter = std::dynamic_pointer_cast<BookListPresenterBase>(program.libraryScreen()->presenter);
    ASSERT_TRUE(presenter);
    presenter->setLayout(layout);
}

void runQuickAction(const QuickAction& action, Outcome outcome) {
    SCOPED_TRACE(action.name);
    platform::SqliteConnection::setBusyTimeout(outcome == Outcome::saved ? 60000 : shortWaitMilliseconds);
    Preferences().setIsFirstLaunch(false);
    ProgramWindow program;
    ASSERT_NO_FATAL_FAILURE(openWithPagedBeta(program, action.layout));
    auto list = program.libraryScreen();
    auto presenter = std::dynamic_pointer_cast<BookListPresenterBase>(list->presenter);
    settle();
    const QString before = u"BOOKSHELF / to-read /  / 0"_qs;
    ASSERT_EQ(quickState(program), before);
    ASSERT_TRUE(testsupport::waitUntil([&] { return quickShown(program) == u"BOOKSHELF / to-read / "_qs; }))
        << quickShown(program).toStdString();
    NoticeBanner* banner = program.scene().noticeBanner();
    const int noticesBefore = banner->noticeCount();
    // Beta as the screens have it (the store's queue is busy with the write while it waits).
    const auto shownBeta = storedBook(program, u"B"_qs);
    ASSERT_TRUE(shownBeta);

    testsupport::HeldWriteLock other;
    ASSERT_TRUE(other.take());
    QElapsedTimer waited;
    waited.start();
    std::optional<PlaceWatch> place;
    place.emplace(program);
    action.act(program);
    // In the turn after the gesture, the book is being written; its sign follows after a short moment.
    testsupport::drainMainQueue();
    ASSERT_TRUE(PendingBookWrites::shared().contains(u"B"_qs)) << "the action did not start";
    ASSERT_TRUE(testsupport::waitUntil([] { return PendingBookWrites::shared().showsSign(u"B"_qs); }))
        << "no waiting sign";
    const auto row = rowOf(program, u"B"_qs);
    ASSERT_TRUE(row);
    // The sign over the book's cell.
    testsupport::saveScreenshot(&program.window(),
                                QString(u"app-saving-quick-"_qs + QString::number(rawValue(action.layout))));
    // The list stays usable for the other books.
    EXPECT_FALSE(SavingCover::of(*list)) << "the whole list was covered";
    EXPECT_TRUE(list->collectionView()->isEnabled());
    EXPECT_TRUE(list->contextMenu(*rowOf(program, u"A"_qs))) << "another book lost its menu";

    // Refused on the book: its menu, a drag, an open, a second change from the presenter and a drop.
    EXPECT_FALSE(list->contextMenu(*row)) << "its menu opened";
    std::unique_ptr<QMimeData> drag(list->dragData(*row));
    EXPECT_FALSE(drag) << "it can be dragged";
    clickRow(list->collectionView(), *row);
    testsupport::drainMainQueue();
    EXPECT_FALSE(program.made<DetailCoordinator>()) << "the book opened";
    presenter->set(*shownBeta, ReadStatus::reading);
    presenter->moveToWishlist(*shownBeta);
    std::make_shared<SidebarDropHandler>(program.factory())
        ->drop(*shownBeta, SidebarSection::readingStatus, sidebarEntry(rawValue(ReadStatus::reading)));
    testsupport::drainMainQueue();
    EXPECT_TRUE(PendingBookWrites::shared().contains(u"B"_qs)) << "the write ended while the lock was held";
    // A change notice of the store while the write waits (another program saved): the lists read the
    // library again, and the card stays.
    postNotification(platform::NotificationCenter::defaultCenter(), NotificationCenterName::booksDidUpdate);
    testsupport::drainMainQueue();
    EXPECT_TRUE(rowOf(program, u"B"_qs)) << "the card left the list before the library answered";
    EXPECT_TRUE(PendingBookWrites::shared().showsSign(u"B"_qs));

    if (outcome == Outcome::saved)
        other.release();
    ASSERT_TRUE(testsupport::waitUntil([] { return !PendingBookWrites::shared().contains(u"B"_qs); },
                                       testsupport::patience));
    if (outcome == Outcome::failed) {
        // One wait of the store.
        EXPECT_LT(waited.elapsed(), qint64(shortWaitMilliseconds) * 9 / 5)
            << "the action waited more than once";
        EXPECT_TRUE(testsupport::waitUntil([&] { return banner->noticeCount() > noticesBefore; }));
        EXPECT_TRUE(banner->detail().startsWith(action.notDone))
            << "the notice says " << banner->text().toStdString() << " / " << banner->detail().toStdString();
        other.release();
    }
    settle();
    // Until the library answered, the card stayed at its place in the library list.
    EXPECT_GT(place->checks(), 0);
    EXPECT_EQ(place->faults(), "");
    place.reset();
    const QString stored = quickState(program);
    EXPECT_EQ(stored, outcome == Outcome::saved ? action.changed : before);
    // The library list shows Beta as stored (no longer, once in the wishlist).
    const QString expectedShown =
        stored.startsWith(u"WISHLIST"_qs) ? u"(not shown)"_qs : stored.section(u" / "_qs, 0, 2);
    EXPECT_TRUE(testsupport::waitUntil([&] { return quickShown(program) == expectedShown; }))
        << "the list shows " << quickShown(program).toStdString() << ", the library holds "
        << stored.toStdString();
    EXPECT_EQ(banner->noticeCount() - noticesBefore, outcome == Outcome::saved ? 0 : 1);
    // Once free, the book takes actions again.
    if (const auto again = rowOf(program, u"B"_qs)) {
        EXPECT_TRUE(list->contextMenu(*again));
    }
}

} // namespace

TEST_F(SavingWait, AQuickActionWhoseLockEndsWithinTheWaitStoresWhatItAskedFor) {
    for (const QuickAction& action : quickActions())
        runQuickAction(action, Outcome::saved);
}

TEST_F(SavingWait, AQuickActionWhoseLockOutlastsTheWaitIsToldOnceNamingTheBookAndAppliesNothingLater) {
    for (const QuickAction& action : quickActions())
        runQuickAction(action, Outcome::failed);
}

// A book made read from a list is written with its reading record in one save: when the store refuses the
// record after the book was written, the book stays as it was, and the notice names what was not done.
TEST_F(SavingWait, ABookMadeReadFromAListIsStoredWithItsReadingRecordOrNotAtAll) {
    Preferences().setIsFirstLaunch(false);
    ProgramWindow program;
    ASSERT_NO_FATAL_FAILURE(openWithPagedBeta(program, BookCell::bigCard));
    settle();
    const QString before = u"BOOKSHELF / to-read /  / 0"_qs;
    ASSERT_EQ(quickState(program), before);
    NoticeBanner* banner = program.scene().noticeBanner();
    const int noticesBefore = banner->noticeCount();

    auto other = platform::SqliteConnection::open(qEnvironmentVariable("SHELVARA_GROUP_CONTAINER") +
                                                  u"/library.sqlite"_qs);
    ASSERT_TRUE(other) << other.error().description().toStdString();
    const QByteArray records = program.factory()
                                   ->dataPersistorService()
                                   ->persistentContainer()
                                   ->managedObjectModel()
                                   .entity(CDProgress::entityName)
                                   ->tableName();
    const auto refusing = (*other)->exec("CREATE TRIGGER refuseRecords BEFORE INSERT ON " + records +
                                         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ASSERT_TRUE(refusing) << refusing.error().description().toStdString();

    chooseInMenu(program, rawValue(ReadStatus::read));
    testsupport::drainMainQueue();
    ASSERT_TRUE(testsupport::waitUntil([] { return !PendingBookWrites::shared().contains(u"B"_qs); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return banner->noticeCount() > noticesBefore; }));
    EXPECT_TRUE(banner->detail().startsWith(BookActionText::statusNotSet(beta(), ReadStatus::read)))
        << banner->detail().toStdString();
    EXPECT_TRUE((*other)->exec("DROP TRIGGER refuseRecords"));
    settle();
    EXPECT_EQ(quickState(program), before);
    EXPECT_TRUE(testsupport::waitUntil([&] { return quickShown(program) == u"BOOKSHELF / to-read / "_qs; }))
        << quickShown(program).toStdString();
}
