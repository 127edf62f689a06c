// Every flow the program installs, left by each of its ways out through its real screens. A flow often
// ends inside a gesture on its own screen (Save hands the result on, the flow ends, and the presenter that
// took the tap still has work to finish), so nothing of it may go while that gesture runs. Each row opens
// a flow in the program's window as a user does, leaves it one way, and then finds its sheet gone, the
// window (or the sheet it was opened from) in front again, the flow and the screen released once the main
// queue has run, and the result where it belongs. Under the address sanitizer a screen or presenter freed
// too early ends the program.

#include "FlowsFixture.h"
#include "app/details/BookStateButton.h"
#include "app/details/DetailCoordinator.h"
#include "app/details/DetailsViewController.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/InsertCoordinator.h"
#include "app/insert/capture/BarCodeScannerViewController.h"
#include "app/insert/capture/ImageEditingCoordinator.h"
#include "app/insert/capture/ImageEditingViewController.h"
#include "app/insert/capture/ImageRecognizingCoordinator.h"
#include "app/insert/capture/ImageRecognizingViewController.h"
#include "app/insert/capture/ScanCoordinator.h"
#include "app/lending/LendCoordinator.h"
#include "app/lending/LendListViewController.h"
#include "app/lending/SelectContactCoordinator.h"
#include "app/lists/ListCoordinator.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/quotes/InsertBubbleViewController.h"
#include "app/quotes/QuoteCoordinator.h"
#include "app/quotes/QuoteListCoordinator.h"
#include "app/quotes/QuoteListViewController.h"
#include "app/quotes/ShareQuoteViewController.h"
#include "app/search/AdvancedSearchViewController.h"
#include "app/search/FilterViewController.h"
#include "app/search/FilteringCoordinator.h"
#include "app/search/GroupedAddListViewController.h"
#include "app/search/SearchCoordinator.h"
#include "app/search/SortCoordinator.h"
#include "app/settings/ImportViewController.h"
#include "app/settings/OnboardingCoordinator.h"
#include "app/settings/OnboardingViewController.h"
#include "app/settings/SettingCoordinator.h"
#include "app/settings/SettingsViewController.h"
#include "app/shell/books/BookListPresenterBase.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/books/SelectableBookListViewController.h"
#include "app/shell/controls/BubbleListView.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/PlaceholderTextView.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/controls/TagListView.h"
#include "app/shell/controls/TagView.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/SidebarItem.h"
#include "app/statistics/InfoCardView.h"
#include "app/statistics/StatisticsCoordinator.h"
#include "app/statistics/StatisticsViewController.h"
#include "app/taxonomy/AuthorAddingCoordinator.h"
#include "app/taxonomy/CategoryAddingCoordinator.h"
#include "app/taxonomy/SeriesAddingCoordinator.h"
#include "app/taxonomy/TaggingCoordinator.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalBookRepository.h"
#include "platform/core/Localized.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace flowstest;

namespace {

// What a row opened: the flow its way out ends (none for a sheet or a screen inside a flow that stays),
// the sheet that goes with it (none for a screen pushed inside a sheet), and the screen the gesture
// reaches.
struct Opened {
    // All three members are weak on purpose: a row must not keep alive what it later expects to be
    // gone. leaveEachWay checks flow and screen with expired(), and a strong pointer here would
    // make each of those checks fail. An empty member also counts as expired, so a row that has no
    // flow or no sheet of its own passes that check without a special case.
    std::weak_ptr<Coordinator> flow;
    std::weak_ptr<platform::ViewController> sheet;
    std::weak_ptr<platform::ViewController> screen;
};

using Open = std::function<Opened(ProgramWindow&)>;
using Leave = std::function<void(ProgramWindow&, const Opened&)>;

// One row of the tables below, run by leaveEachWay in a fixed order: open brings the program to
// the screen, leave makes the gesture that ends it, and heard, when given, looks at the result.
// The functions are stored and run later, so building a table opens nothing.
struct Way {
    std::string flow;
    std::string way;
    Open open;
    // Gets the Opened that open returned. Any strong pointer it locks has to be local, so that it
    // is gone when the expiry checks run.
    Leave leave;
    // What the opener took in, once the flow is gone.
    std::function<void(ProgramWindow&)> heard = {};
};

// The screen the step reached, as the type the next gesture needs: none (and a failure) when a step before
// did not bring it, so that the gesture is not made on nothing.
template <class Screen> std::shared_ptr<Screen> screenOf(const Opened& opened) {
    // An expired screen and one of another class both end as a null pointer here, since casting a
    // null shared_ptr gives null. Callers test the result before they use it.
    auto screen = std::dynamic_pointer_cast<Screen>(opened.screen.lock());
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a function
    // with a result cannot do. The same holds for the ADD_FAILURE and return pairs in the openers
    // below.
    EXPECT_TRUE(screen) << "not the screen expected";
    return screen;
}

// The first controller of the stack, which stays the same when others are pushed over it. A null
// or empty navigation controller gives null, which the callers pass on as a missing screen.
std::shared_ptr<platform::ViewController>
rootOf(const std::shared_ptr<platform::NavigationController>& navigation) {
    return navigation && !navigation->viewControllers().empty() ? navigation->viewControllers().front()
                                                                : nullptr;
}

// The flow of the class that the last gesture opened, with its sheet and its first screen.
template <class Flow> Opened flowOpened(ProgramWindow& program) {
    settle();
    // The strong pointer is local. The result keeps weak ones, so from the return on the flow
    // lives or dies by what the program itself holds.
    auto flow = program.made<Flow>();
    if (!flow) {
        ADD_FAILURE() << "the flow did not open";
        return {};
    }
    // The screen is the root of the flow's navigation controller, not the controller on top. If
    // the flow has no root screen, the member stays empty and leaveEachWay reports the row as
    // never reached.
    return {flow, flow->flowViewController(), rootOf(flow->navigationController())};
}

// A sheet that a flow presented over its own, with the screen at its root.
Opened sheetOpened(const std::shared_ptr<platform::ViewController>& sheet) {
    // The argument is worked out before this settles, so a caller has to let the gesture take
    // effect before it asks for the sheet. lastSheetOf does so itself; callers that read the stack
    // directly call settle() first.
    settle();
    EXPECT_TRUE(sheet) << "the sheet did not open";
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(sheet);
    // The flow is left empty because the flow that presented the sheet is meant to stay. A sheet
    // that is no navigation controller is its own screen; leaveEachWay has to allow for sheet and
    // screen being the same object.
    return {{}, sheet, navigation ? rootOf(navigation) : sheet};
}

// A screen a flow pushed over `from` (the screen of the gesture) on its navigation controller; none (and a
// failure) when nothing was, so that a row never takes `from` for what it opened.
Opened screenPushed(const std::shared_ptr<platform::ViewController>& from) {
    // The push is looked for after settling. Comparing the top with `from` is what tells a push
    // from a gesture that did nothing, because the top of the stack exists in both cases.
    settle();
    auto navigation = from ? from->navigationController() : nullptr;
    auto top = navigation ? navigation->topViewController() : nullptr;
    if (!top || top == from) {
        ADD_FAILURE() << "nothing was pushed";
        return {};
    }
    // No sheet is given, as the one around the screen stays open. leaveEachWay then expects the
    // window that was in front before the gesture to be in front after it.
    return {{}, {}, top};
}

// The sheet the flow presented last over its own controllers, once it is on screen.
std::shared_ptr<platform::ViewController> lastSheetOf(const Opened& opened) {
    // Settles first because callers ask right after a click. Null is the answer when the flow has
    // gone or has presented nothing, and sheetOpened turns that null into a failure.
    settle();
    auto flow = opened.flow.lock();
    if (!flow || flow->childViewControllerStack().empty())
        return nullptr;
    // The newest sheet is at the back. With a picker over an editor, for example, this is the
    // picker.
    return flow->childViewControllerStack().back();
}

// The program parameter is unused; it is there so that the function fits Leave and can stand in a
// row directly. The strong pointer ends with the function, before leaveEachWay checks what was
// released.
void escapeSheet(ProgramWindow&, const Opened& opened) {
    auto sheet = opened.sheet.lock();
    ASSERT_TRUE(sheet) << "no sheet";
    escape(*sheet);
}

void closeSheet(ProgramWindow&, const Opened& opened) {
    auto sheet = opened.sheet.lock();
    ASSERT_TRUE(sheet) << "no sheet";
    closeWindow(*sheet);
}

// The navigation bar's back button over a pushed screen.
void goBack(ProgramWindow&, const Opened& opened) {
    // Needs a screen that sits on a navigation controller, so it suits the rows made by
    // screenPushed. It is used as a way out and also as a step on the way, in
    // openFilterWithStatus.
    auto screen = opened.screen.lock();
    ASSERT_TRUE(screen && screen->navigationController());
    click(screen->navigationController()->navigationBar()->backButton());
}

// The two ways out of a sheet the user may close: Esc and the window manager's close button.
void addUserCloses(std::vector<Way>& ways, const std::string& flow, const Open& open) {
    // Both rows share one opener and have no heard function, so what they check is the closing and
    // the release. Flows that must not close this way, or that are not tested for it, are simply
    // not passed here.
    ways.push_back({flow, "Esc", open, escapeSheet});
    ways.push_back({flow, "closed by the window manager", open, closeSheet});
}

// Closes every sheet left over the window as the window manager would, and finds every flow made over the
// tabs released.
void closeEverything(ProgramWindow& program) {
    // Each round closes the sheet that is in front and then asks again, since closing one uncovers
    // the one below: a picker over the book form over the details takes three rounds. The count of
    // 8 ends the loop when a sheet refuses to close, and the check after it then fails instead of
    // the test hanging.
    for (int left = 8; left > 0 && program.frontSheet() != &program.window(); --left) {
        // A new event for each sheet, since a close event carries whether it was accepted and a
        // used one would bring the last sheet's answer along.
        QCloseEvent close;
        QApplication::sendEvent(program.frontSheet(), &close);
        settle();
    }
    EXPECT_EQ(program.frontSheet(), &program.window()) << "a sheet would not close";
    // This catches flows that no row names, such as the form under a picker or the lending list
    // under the lent books. Their own release is not checked in leaveEachWay, so a leak in them
    // shows up here.
    EXPECT_TRUE(program.living().empty()) << program.living().size() << " flows outlived their sheets";
}

// Runs the rows one after another in the same program window. Each row starts from the bare window
// but keeps the library as the rows before it left it, so in some tables the order of the rows
// matters. An ASSERT that fails here ends this table, and the test goes on with its next one.
void leaveEachWay(ProgramWindow& program, const std::vector<Way>& ways) {
    for (const Way& way : ways) {
        SCOPED_TRACE(way.flow + ", " + way.way);
        const Opened opened = way.open(program);
        // The pointer that lock() returns is a temporary and is gone after the condition, so this
        // test does not lengthen the screen's life.
        if (!opened.screen.lock()) {
            // A step on the way failed (a fixture missing, say) and said why: the row fails, and the next
            // one starts from the window again.
            ADD_FAILURE() << "the row's screen never came";
            // A failed opener may have left some of its sheets open. They are closed before the
            // next row, or that row would make its gestures under a foreign sheet.
            closeEverything(program);
            continue;
        }
        // The window that must be in front once the row is left. This value stands for a pushed
        // screen, where the sheet around it stays.
        QWidget* front = program.frontSheet();
        // For a row with a sheet, the expected front is the window the sheet hangs on: the
        // editor's window for the sort rule picker, the program's window for the sort editor
        // itself. The pointer is scoped to this block so that no strong reference to the sheet is
        // held while the row is being left.
        if (auto sheet = opened.sheet.lock()) {
            // The next line reads the sheet's window, so its absence has to stop here.
            ASSERT_TRUE(sheet->isPresented() && sheet->sheetWindow());
            front = sheet->sheetWindow()->parentWidget();
        }
        way.leave(program, opened);
        // What went is deleted once control is back in the event loop, as it is between two events.
        settle();
        // Objects given to deleteLater() wait for a DeferredDelete event, which Qt does not hand
        // out when events are processed by hand from the loop level that posted it. Sending these
        // events explicitly makes the deletions happen now. The settle() after it runs whatever
        // the deletions put on the queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        // Two outcomes are accepted: the sheet has been freed, or something still holds it but it
        // is no longer presented. The release itself is judged by the screen and the flow below.
        auto sheet = opened.sheet.lock();
        EXPECT_TRUE(!sheet || !sheet->isPresented()) << "the sheet stayed";
        // Has to come before the expiry checks. Where the sheet is itself the screen, as
        // sheetOpened allows, this pointer would keep the screen alive and the check would blame
        // the program for it.
        sheet.reset();
        EXPECT_EQ(program.frontSheet(), front) << "not back where the flow was opened";
        EXPECT_TRUE(opened.screen.expired()) << "the screen outlived its flow";
        // Passes at once for rows without a flow of their own, because an empty weak pointer
        // counts as expired.
        EXPECT_TRUE(opened.flow.expired()) << "the flow outlived its sheet";
        // Comes after the release and before the remaining sheets are closed. Many of these checks
        // read the form or the details under the flow that ended, and closeEverything would take
        // those away.
        if (way.heard)
            way.heard(program);
        closeEverything(program);
    }
}

// Inserts at the cursor, so a selection is replaced and other text stays. Rows that compare the
// whole text afterwards rely on the field having been empty, as it is in a new form.
void type(QPlainTextEdit* field, const QString& text) {
    ASSERT_TRUE(field);
    field->setFocus();
    field->insertPlainText(text);
}

void type(QLineEdit* field, const QString& text) {
    ASSERT_TRUE(field);
    field->setFocus();
    field->insert(text);
}

// A press and release on the widget, as a click of the mouse.
void clickAt(QWidget* widget) {
    // The visibility is checked because sendEvent delivers to a hidden widget too, and a click
    // that no user could make would then pass unnoticed.
    ASSERT_TRUE(widget && widget->isVisible());
    const QPointF centre = QRectF(widget->rect()).center();
    // Qt's mouse events name the button that changed and the buttons held after the change. The
    // press therefore gives the left button twice, while the release below gives the left button
    // and then none.
    QMouseEvent down(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

// The first bubble of a tag cloud (the add bubble when it is empty).
void pressFirstTag(TagListView* cloud) {
    // Pressing the first bubble opens the picker in both cases, filled cloud or empty one. The
    // check for emptiness must stay before front(), which is undefined on an empty container.
    ASSERT_TRUE(cloud && !cloud->tagViews().empty());
    click(cloud->tagViews().front());
}

// Taps whichever bar button the getter names, so it serves Close, Cancel, Reset and Delete as well
// as Save. The screen's class is deduced from the getter, which ties the cast in screenOf to the
// class that owns the button.
template <class Screen>
void saveBy(const Opened& opened, std::shared_ptr<platform::BarButtonItem> (Screen::*item)() const) {
    auto screen = screenOf<Screen>(opened);
    ASSERT_TRUE(screen);
    // The pointer to member is applied to the object itself because shared_ptr has no ->*
    // operator. The button is asked for at this moment, not when the table is built.
    tap(*screen, ((*screen).*item)());
}

// What a screen shows once a flow over it is gone (the text of one of its fields, say); a failure when the
// screen itself is gone.
template <class Screen, class Look> void expectOn(const std::shared_ptr<Screen>& screen, Look look) {
    // The ASSERT ends this function before the look is taken, so a screen that has gone gives one
    // failure and not a crash. Callers pass formOf or detailsOf straight in, as both answer null
    // when the screen is missing.
    ASSERT_TRUE(screen) << "the screen the flow was opened over is gone";
    look(*screen);
}

// Makes the gesture on the step's screen once it is of the type the gesture needs; false (and a failure)
// when a step before did not bring it.
template <class Screen, class Gesture> bool on(const Opened& opened, Gesture gesture) {
    // Holds the screen until the gesture has returned, then lets go. The answer lets an opener
    // stop at the first step that failed; callers that ignore it rely on the failure already
    // recorded by screenOf.
    auto screen = screenOf<Screen>(opened);
    if (screen)
        gesture(*screen);
    // The conversion is written out because shared_ptr converts to bool only explicitly, and a
    // return statement is not one of the places where that happens by itself.
    return bool(screen);
}

// A way out made by a gesture on the row's screen.
template <class Screen> Leave gestureOn(std::function<void(Screen&)> gesture) {
    // The gesture is copied into the closure, since the row outlives the call that made it. The
    // screen's class has to be named at the call: it cannot be deduced from a lambda that is still
    // to be turned into a std::function.
    return [gesture](ProgramWindow&, const Opened& opened) { on<Screen>(opened, gesture); };
}

// The book list over the library --------------------------------------------------------------------------

std::shared_ptr<BookListPresenterBase> listPresenter(ProgramWindow& program) {
    // Reads the rules and the filter as the list behind the sheets holds them. That is how a row
    // can tell that a result reached the opener and was not just shown in the flow that ended.
    return std::dynamic_pointer_cast<BookListPresenterBase>(program.libraryScreen()->presenter);
}

// A book of the library list, opened as a user clicks it.
Opened openDetails(ProgramWindow& program, const QString& id = u"A"_qs) {
    auto list = program.libraryScreen();
    if (!list) {
        ADD_FAILURE() << "no library list";
        return {};
    }
    // The row is looked up by the book's id rather than by position, because sorting, filtering
    // and saved books move it. A book that an earlier row took out of the library gives an empty
    // Opened and so fails the row.
    const auto row = rowWhere(*list->dataSource(), [&](const Book& book) { return book.id == id; });
    if (!row) {
        ADD_FAILURE() << "the library does not show " << id.toStdString();
        return {};
    }
    list->didSelectItem(*row);
    Opened opened = flowOpened<DetailCoordinator>(program);
    settle();
    return opened;
}

// Sort --------------------------------------------------------------------------------------------------

Opened openSort(ProgramWindow& program) {
    choose(program.libraryScreen()->actionBarButtonItem(), u"AdvancedSortTitle"_qs);
    return flowOpened<SortCoordinator>(program);
}

// The rule picker over the editor, opened by the button under the rules.
Opened openRulePicker(ProgramWindow& program) {
    // Only the picker is described in the result. The editor below is expected to stay when the
    // picker is left, and closeEverything closes it afterwards.
    const Opened editor = openSort(program);
    auto screen = screenOf<GroupedAddListViewController>(editor);
    if (!screen)
        return {};
    click(screen->footer()->button());
    return sheetOpened(lastSheetOf(editor));
}

// Adds a rule through the picker: the row of the field (none: the one it offers), then Add.
void addRule(const Opened& editor, std::optional<int> field) {
    // Returns nothing, so it can use ASSERT. A caller goes on even when the rule was not added,
    // and the row's check of the rules then fails as well.
    auto screen = screenOf<GroupedAddListViewController>(editor);
    ASSERT_TRUE(screen);
    click(screen->footer()->button());
    const Opened picker = sheetOpened(lastSheetOf(editor));
    auto list = screenOf<SelectableListViewController>(picker);
    ASSERT_TRUE(list);
    // Without a field the picker's own choice stands, which gives the default rule Sort(). With
    // one, the row of that index in the picker's single section used here is tapped first.
    if (field)
        list->didTapRow({0, *field});
    // In this picker the leading button adds the rule. In the language and contact pickers further
    // down, the same accessor gives the button that closes.
    tap(*list, list->leadingButton());
    settle();
}

std::vector<Way> sortWays() {
    const Leave save = [](ProgramWindow&, const Opened& opened) {
        saveBy(opened, &GroupedAddListViewController::saveButton);
    };
    // Saving with no rule leaves the list with one default rule rather than none. The row that
    // adds the rule the picker offers therefore expects the same list, a single Sort().
    std::vector<Way> ways{
        {"sort", "Save without a rule", openSort, save,
         [](ProgramWindow& program) { EXPECT_EQ(listPresenter(program)->sortRules(), QList<Sort>{Sort()}); }},
        {"sort", "Save with a rule added through the picker",
         [](ProgramWindow& program) {
             Opened opened = openSort(program);
             addRule(opened, std::nullopt);
             return opened;
         },
         save,
         [](ProgramWindow& program) { EXPECT_EQ(listPresenter(program)->sortRules(), QList<Sort>{Sort()}); }},
        {"sort", "Save after a drop reordered two rules",
         [](ProgramWindow& program) {
             // Builds two rules: the default one first, then the one from row 1 of the picker. The
             // drag takes the first and drops it without a target index, which is expected to put
             // it at the end. The saved order is then the row 1 rule followed by Sort(), and the
             // check on last() would fail if the drop had changed nothing.
             Opened opened = openSort(program);
             addRule(opened, std::nullopt);
             addRule(opened, 1);
             auto screen = screenOf<GroupedAddListViewController>(opened);
             if (!screen)
                 return Opened{};
             // The caller owns the data that dragData makes. The drop gets a plain pointer to it,
             // which stays valid until the lambda returns.
             std::unique_ptr<QMimeData> dragged(screen->dragData({0, 0}));
             screen->performDrop(dragged.get(), std::nullopt, platform::DropOperation::move);
             return opened;
         },
         save,
         [](ProgramWindow& program) {
             // The size is asserted first because last() must not be called on an empty list.
             const QList<Sort> rules = listPresenter(program)->sortRules();
             ASSERT_EQ(rules.size(), 2);
             EXPECT_EQ(rules.last(), Sort());
         }},
        {"sort", "Ctrl+S", openSort, gestureOn<GroupedAddListViewController>([](auto& screen) {
             press(screen, QKeySequence(u"Ctrl+S"_qs));
         })},
        {"sort rule picker", "Add", openRulePicker,
         gestureOn<SelectableListViewController>([](auto& picker) { tap(picker, picker.leadingButton()); })},
    };
    addUserCloses(ways, "sort", openSort);
    addUserCloses(ways, "sort rule picker", openRulePicker);
    return ways;
}

// Filter ------------------------------------------------------------------------------------------------

Opened openFilter(ProgramWindow& program) {
    choose(program.libraryScreen()->actionBarButtonItem(), u"Filters"_qs);
    Opened opened = flowOpened<FilteringCoordinator>(program);
    settle();
    return opened;
}

// The list of read states, pushed inside the filter's sheet.
Opened openReadStatusList(ProgramWindow& program, const Opened& filter) {
    (void)program;
    auto screen = screenOf<FilterViewController>(filter);
    if (!screen)
        return {};
    // Finds the row by its action, so the filter's rows can be rearranged without touching this.
    const auto row = rowWhere(*screen->dataSource(), [](const IconCellItem& item) {
        return item.action == IconCellAction::selectReadStatus;
    });
    if (!row) {
        ADD_FAILURE() << "no read status row";
        return {};
    }
    screen->didTapRow(*row);
    // The filter's own screen is passed as the starting point. If the tap pushed nothing, the top
    // of the stack is still that screen and the step fails here.
    return screenPushed(screen);
}

// The filter after the user chose a read status in its list and went back.
Opened openFilterWithStatus(ProgramWindow& program, ReadFilter status) {
    // Goes into the list of read states and back out again, and returns the filter rather than the
    // list: the filter is what the row then saves or resets. The pushed list has served its
    // purpose once goBack has run.
    const Opened filter = openFilter(program);
    const Opened statuses = openReadStatusList(program, filter);
    auto list = screenOf<SelectableListViewController>(statuses);
    if (!list)
        return {};
    const auto row = rowWhere(*list->dataSource(), [&](const SelectableItem& item) {
        // associated() answers a pointer, null for a row that carries no value of this type, so it
        // has to be tested before the comparison.
        const ReadFilter* value = item.associated<ReadFilter>();
        return value && *value == status;
    });
    // A missing state is recorded but does not stop the step, so that the list is still left by
    // its back button and the filter stands in front for the rest of the row.
    EXPECT_TRUE(row);
    if (row)
        list->didTapRow(*row);
    goBack(program, statuses);
    settle();
    return filter;
}

// The rows share the list behind the sheet. After the Save row its filter holds the read status,
// and the Reset row has to bring it back to Filter(), which also clears the status chosen in
// between. The rows that follow then work on an unfiltered list again.
std::vector<Way> filterWays() {
    // The result names the pushed list alone, without flow or sheet. Back must therefore leave the
    // filter's sheet in front and free just the list.
    const auto openStatuses = [](ProgramWindow& program) {
        return openReadStatusList(program, openFilter(program));
    };
    std::vector<Way> ways{
        {"filter", "Close", openFilter,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &FilterViewController::dismissBarButtonItem);
         }},
        {"filter", "Ctrl+W", openFilter,
         gestureOn<FilterViewController>([](auto& filter) { press(filter, QKeySequence(u"Ctrl+W"_qs)); })},
        {"filter", "Save after choosing a read status in its list",
         [](ProgramWindow& program) { return openFilterWithStatus(program, ReadFilter::read); },
         [](ProgramWindow&, const Opened& opened) {
             // The same bar button serves as Close while nothing has changed and as Save after a
             // change, which is why this row and the Close row tap one getter. What differs is how
             // the screen was prepared.
             saveBy(opened, &FilterViewController::dismissBarButtonItem);
         },
         [](ProgramWindow& program) {
             EXPECT_EQ(listPresenter(program)->filter().readStatus, ReadFilter::read);
         }},
        {"filter", "Reset",
         [](ProgramWindow& program) { return openFilterWithStatus(program, ReadFilter::reading); },
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &FilterViewController::resetBarButtonItem);
         },
         [](ProgramWindow& program) { EXPECT_EQ(listPresenter(program)->filter(), Filter()); }},
        {"filter read status list", "Back", openStatuses, goBack},
        {"filter with its read status list", "Esc",
         [](ProgramWindow& program) {
             // Keeps the filter's flow and sheet but puts the pushed list in as the screen. Esc
             // closes the whole sheet, and the row then checks that the flow and the list on top
             // of its stack are both released.
             Opened filter = openFilter(program);
             filter.screen = openReadStatusList(program, filter).screen;
             return filter;
         },
         escapeSheet},
    };
    addUserCloses(ways, "filter", openFilter);
    return ways;
}

// Online search -------------------------------------------------------------------------------------------

Opened openSearch(ProgramWindow& program) {
    choose(program.libraryScreen()->addBarButtonItem(), u"SearchOnline"_qs);
    return flowOpened<SearchCoordinator>(program);
}

Opened openAdvancedSearch(ProgramWindow& program) {
    const Opened search = openSearch(program);
    if (!on<SearchableBookListCollectionViewController>(
            search, [](auto& results) { tap(results, results.advancedSearchBarButtonItem()); }))
        return {};
    // The form is a sheet of the search flow and not a flow of its own. Leaving it by any of its
    // ways must bring the search back to the front.
    return sheetOpened(lastSheetOf(search));
}

Opened openSearchLanguages(ProgramWindow& program) {
    const Opened form = openAdvancedSearch(program);
    if (!on<AdvancedSearchViewController>(form, [](auto& screen) { screen.languageFieldTouched(); }))
        return {};
    settle();
    // The form's Opened carries no flow, so lastSheetOf would find nothing there. The search flow
    // is asked for by its class instead, and its newest sheet is the language picker over the
    // form.
    auto search = program.made<SearchCoordinator>();
    return sheetOpened(search && !search->childViewControllerStack().empty()
                           ? search->childViewControllerStack().back()
                           : nullptr);
}

// The advanced search with a title typed in.
Opened openTypedAdvancedSearch(ProgramWindow& program) {
    // The answer of on() is not needed here. If the form did not come, the returned Opened has no
    // screen and leaveEachWay fails the row.
    Opened opened = openAdvancedSearch(program);
    on<AdvancedSearchViewController>(opened, [](auto& form) { type(form.titleTextField(), u"Moor"_qs); });
    return opened;
}

std::vector<Way> searchWays() {
    std::vector<Way> ways{
        {"search", "Close", openSearch,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &SearchableBookListCollectionViewController::dismissBarButtonItem);
         }},
        {"advanced search", "Search", openTypedAdvancedSearch,
         gestureOn<AdvancedSearchViewController>([](auto& form) { click(form.searchButton()); })},
        {"advanced search", "Ctrl+S", openTypedAdvancedSearch,
         gestureOn<AdvancedSearchViewController>(
             [](auto& form) { press(form, QKeySequence(u"Ctrl+S"_qs)); })},
        {"advanced search", "Close", openAdvancedSearch,
         gestureOn<AdvancedSearchViewController>([](auto& form) { click(form.dismissButton()); })},
        {"search language picker", "a language chosen", openSearchLanguages,
         gestureOn<SelectableListViewController>([](auto& picker) {
             // One tap both chooses the language and closes the picker, with no button to confirm.
             // The flow thus ends its sheet while the list is still handling that tap.
             picker.didTapRow({0, 0});
         })},
        {"search language picker", "Close", openSearchLanguages,
         gestureOn<SelectableListViewController>([](auto& picker) { tap(picker, picker.leadingButton()); })},
    };
    addUserCloses(ways, "search", openSearch);
    addUserCloses(ways, "advanced search", openAdvancedSearch);
    addUserCloses(ways, "search language picker", openSearchLanguages);
    return ways;
}

// Scanning ------------------------------------------------------------------------------------------------

Opened openScan(ProgramWindow& program) {
    choose(program.libraryScreen()->addBarButtonItem(), u"Scan"_qs);
    return flowOpened<ScanCoordinator>(program);
}

std::vector<Way> scanWays() {
    std::vector<Way> ways{
        {"scan", "Cancel", openScan,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &BarCodeScannerViewController::cancelBarButtonItem);
         }},
    };
    addUserCloses(ways, "scan", openScan);
    return ways;
}

// The book form and what it opens ---------------------------------------------------------------------------

Opened openNewBookForm(ProgramWindow& program) {
    choose(program.libraryScreen()->addBarButtonItem(), u"Insert"_qs);
    Opened opened = flowOpened<InsertCoordinator>(program);
    settle();
    return opened;
}

Opened openTitledForm(ProgramWindow& program) {
    // The title typed here is the title of the one edition that FlowExits::volumes puts in the
    // catalogue, which the rows on the catalogue's editions go on to show and merge.
    Opened opened = openNewBookForm(program);
    on<BookInsertViewController>(opened, [](auto& form) { type(form.titleTextView(), u"Delta"_qs); });
    settle();
    return opened;
}

// Looks the form up again each time instead of keeping it. The Opened of a picker describes the
// picker, so the checks made after it has gone need another way to the form beneath, and a strong
// pointer kept for that would hold up the form's release.
std::shared_ptr<BookInsertViewController> formOf(ProgramWindow& program) {
    auto form = program.made<InsertCoordinator>();
    return form ? form->rootScreen() : nullptr;
}

Opened openFormLanguages(ProgramWindow& program) {
    const Opened form = openNewBookForm(program);
    if (!on<BookInsertViewController>(form, [](auto& screen) { pressFirstTag(screen.languageView()); }))
        return {};
    // The language picker is a sheet of the form's flow, found on that flow's stack. The tag,
    // series, author and category pickers are flows of their own and go through formPicker.
    return sheetOpened(lastSheetOf(form));
}

Opened openFillList(ProgramWindow& program) {
    const Opened form = openTitledForm(program);
    if (!on<BookInsertViewController>(form, [](auto& screen) { click(screen.fillButton()); }))
        return {};
    settle();
    Opened list = sheetOpened(lastSheetOf(form));
    auto screen = std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(list.screen.lock());
    // The sheet opens before the catalogue has answered, so the editions are waited for. Selecting
    // the first row without this could hit an empty list.
    if (!screen || !testsupport::waitUntil([&] { return !screen->shownBooks().empty(); })) {
        ADD_FAILURE() << "the catalogue's editions did not show";
        return {};
    }
    return list;
}

// A picker the form opens from one of its tag clouds.
template <class Picker> Open formPicker(TagListView* (BookInsertViewController::*cloud)() const) {
    // Makes an opener for one picker from the getter of the cloud that leads to it. The picker's
    // class is the template argument, because flowOpened finds the flow by class and the getter
    // does not tell it.
    return [cloud](ProgramWindow& program) {
        // The result is dropped on purpose: the row is about the picker, and formOf gives the form
        // whose cloud is pressed.
        openNewBookForm(program);
        auto form = formOf(program);
        if (!form) {
            ADD_FAILURE() << "no book form";
            return Opened{};
        }
        pressFirstTag(((*form).*cloud)());
        Opened opened = flowOpened<Picker>(program);
        settle();
        return opened;
    };
}

// The picker's list: Save hands the choice on and ends the picker.
void savePicker(ProgramWindow&, const Opened& opened) {
    // Works for every picker in these tables, since it needs no more than a view controller with a
    // Save button. Nothing is chosen first, so the rows cover handing on the choice just as the
    // picker opened with it.
    auto list = opened.screen.lock();
    ASSERT_TRUE(list);
    tapSave(*list);
}

std::vector<Way> bookFormWays() {
    const Leave save = [](ProgramWindow&, const Opened& opened) {
        saveBy(opened, &BookInsertViewController::saveBarButtonItem);
    };
    std::vector<Way> ways{
        {"book form", "Save", openTitledForm, save,
         [](ProgramWindow& program) {
             // The library shows two books at the start and the saved one makes three. The count
             // is exact, so this row has to stay ahead of any other row in the test that saves a
             // form.
             EXPECT_TRUE(
                 testsupport::waitUntil([&] { return program.libraryScreen()->shownBooks().size() == 3; }));
         }},
        {"book form", "Ctrl+S", openTitledForm,
         gestureOn<BookInsertViewController>([](auto& form) { press(form, QKeySequence(u"Ctrl+S"_qs)); })},
        {"book form", "Cancel", openTitledForm,
         [](ProgramWindow&, const Opened& opened) {
             // The form holds an unsaved title at this point. The row answers no question, so it
             // expects Cancel to close the form directly.
             saveBy(opened, &BookInsertViewController::cancelBarButtonItem);
         }},
        {"book form", "Ctrl+W", openTitledForm,
         gestureOn<BookInsertViewController>([](auto& form) { press(form, QKeySequence(u"Ctrl+W"_qs)); })},
        {"book form language picker", "a language chosen", openFormLanguages,
         gestureOn<SelectableListViewController>([](auto& picker) {
             picker.didTapRow({0, 0});
         }),
         [](ProgramWindow& program) {
             expectOn(formOf(program),
                      [](auto& form) { EXPECT_FALSE(form.languageView()->tagViews().empty()); });
         }},
        {"book form language picker", "Close", openFormLanguages,
         gestureOn<SelectableListViewController>([](auto& picker) { tap(picker, picker.leadingButton()); })},
        {"catalogue editions", "an edition merged", openFillList,
         [](ProgramWindow& program, const Opened& opened) {
             // Choosing an edition brings up a question before anything is merged. The answer is
             // given only if the list was really there; otherwise the row would look for an alert
             // that cannot come.
             if (on<SearchableBookListCollectionViewController>(opened, [](auto& list) {
                     list.didSelectItem({0, 0});
                 }))
                 answerAlert(program, u"Merge"_qs);
         },
         [](ProgramWindow& program) {
             // The text comes from the description in volumes(). The form had only a title, so
             // finding the description there shows that the edition was merged into the form that
             // is still open.
             expectOn(formOf(program), [](auto& form) {
                 EXPECT_EQ(form.descriptionTextView()->toPlainText(), u"About Delta"_qs);
             });
         }},
        {"catalogue editions", "Close", openFillList,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &SearchableBookListCollectionViewController::dismissBarButtonItem);
         }},
    };
    addUserCloses(ways, "book form", openTitledForm);
    addUserCloses(ways, "book form language picker", openFormLanguages);
    addUserCloses(ways, "catalogue editions", openFillList);

    const std::vector<std::pair<std::string, Open>> pickers{
        {"tag picker", formPicker<TaggingCoordinator>(&BookInsertViewController::tagListView)},
        {"series picker", formPicker<SeriesAddingCoordinator>(&BookInsertViewController::seriesView)},
        {"author picker", formPicker<AuthorAddingCoordinator>(&BookInsertViewController::authorListView)},
        {"category picker",
         formPicker<CategoryAddingCoordinator>(&BookInsertViewController::categoryListView)},
    };
    // Each picker gets four rows: Save by button, Save by key, Esc and the close button. A picker
    // added to the table above is covered in all four ways without further code.
    for (const auto& [name, open] : pickers) {
        ways.push_back({name, "Save", open, savePicker});
        ways.push_back({name, "Ctrl+S", open, [](ProgramWindow&, const Opened& opened) {
                            auto list = opened.screen.lock();
                            ASSERT_TRUE(list);
                            press(*list, QKeySequence(u"Ctrl+S"_qs));
                        }});
        addUserCloses(ways, name, open);
    }
    return ways;
}

// Capture over the book form: text recognition and the cover editor -----------------------------------------

// Whether the form's cover is the picture of the fixture (not the add symbol it shows without a cover).
bool showsPicture(ProgramWindow& program) {
    auto form = formOf(program);
    // A form without a cover and an empty image both count as showing no picture, so the pixel
    // below is read from a real image.
    if (!form || !form->coverImage() || form->coverImage()->isNull())
        return false;
    const QImage& cover = *form->coverImage();
    const QColor centre = cover.pixelColor(cover.width() / 2, cover.height() / 2);
    // Compares one pixel in the middle with the colour expected there, allowing a difference of up
    // to 7 in each channel: a red of 47 still passes and 48 does not. An exact comparison would
    // fail if the editor changed the colours slightly on the way.
    return std::abs(centre.red() - 40) < 8 && std::abs(centre.green() - 90) < 8 &&
           std::abs(centre.blue() - 160) < 8;
}

Opened openTextRecognition(ProgramWindow& program) {
    const Opened form = openNewBookForm(program);
    if (!on<BookInsertViewController>(form, [](auto& screen) { click(screen.descriptionCameraButton()); }))
        return {};
    // It asks for a picture at once; the user cancels the chooser and types the text instead.
    return flowOpened<ImageRecognizingCoordinator>(program);
}

Opened openCoverEditor(ProgramWindow& program) {
    const Opened form = openNewBookForm(program);
    // The data lives on the stack and the gesture captures it by reference. That works because
    // on() runs the gesture before it returns.
    QMimeData dropped;
    dropped.setImageData(QImage(program.pictureFile()));
    if (!on<BookInsertViewController>(form, [&](auto& screen) { screen.handleDrop(&dropped); }))
        return {};
    return flowOpened<ImageEditingCoordinator>(program);
}

// Each result is checked in the form under the flow: the Save rows expect the text or the picture
// there, and the editor's Cancel row expects no picture. Every row opens a new form, so nothing a
// former row put in can satisfy the check.
std::vector<Way> captureWays() {
    return {
        {"text recognition", "Save",
         [](ProgramWindow& program) {
             Opened opened = openTextRecognition(program);
             on<ImageRecognizingViewController>(
                 opened, [](auto& screen) { type(screen.textView(), u"Read from a page."_qs); });
             return opened;
         },
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &ImageRecognizingViewController::saveBarButtonItem);
         },
         [](ProgramWindow& program) {
             expectOn(formOf(program), [](auto& form) {
                 EXPECT_EQ(form.descriptionTextView()->toPlainText(), u"Read from a page."_qs);
             });
         }},
        {"text recognition", "Cancel", openTextRecognition,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &ImageRecognizingViewController::cancelBarButtonItem);
         }},
        {"cover editor", "Save", openCoverEditor,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &ImageEditingViewController::saveBarButtonItem);
         },
         [](ProgramWindow& program) { EXPECT_TRUE(showsPicture(program)); }},
        {"cover editor", "Cancel", openCoverEditor,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &ImageEditingViewController::cancelBarButtonItem);
         },
         [](ProgramWindow& program) { EXPECT_FALSE(showsPicture(program)); }},
        {"cover editor", "Save, the picture chosen in its chooser",
         [](ProgramWindow& program) {
             const Opened form = openNewBookForm(program);
             // Set before the click, because the chooser is asked in the course of that gesture.
             // Here the picture is chosen, while the text recognition rows leave the file unset
             // and so have the chooser cancelled.
             program.desktop().chosenFile = program.pictureFile();
             if (!on<BookInsertViewController>(form, [](auto& screen) { clickAt(screen.bookImageView()); }))
                 return Opened{};
             return flowOpened<ImageEditingCoordinator>(program);
         },
         [](ProgramWindow& program, const Opened& opened) {
             // The desktop is shared by all rows of the test. The file is taken back before the
             // save so that a later chooser does not answer with it.
             program.desktop().chosenFile.reset();
             saveBy(opened, &ImageEditingViewController::saveBarButtonItem);
         },
         [](ProgramWindow& program) { EXPECT_TRUE(showsPicture(program)); }},
    };
}

// The details of a book and what they open ------------------------------------------------------------------

std::shared_ptr<DetailsViewController> detailsOf(ProgramWindow& program) {
    auto details = program.made<DetailCoordinator>();
    return details ? details->screen() : nullptr;
}

template <class Flow> Open fromDetails(std::function<void(DetailsViewController&)> gesture) {
    // Builds an opener that goes through the details of book A and makes one gesture there. As
    // with formPicker, the result describes the flow that the gesture opened, and the details stay
    // below until closeEverything.
    return [gesture](ProgramWindow& program) {
        openDetails(program);
        auto details = detailsOf(program);
        if (!details) {
            ADD_FAILURE() << "no details";
            return Opened{};
        }
        gesture(*details);
        Opened opened = flowOpened<Flow>(program);
        settle();
        return opened;
    };
}

Opened openExistingQuote(ProgramWindow& program) {
    openDetails(program);
    auto details = detailsOf(program);
    if (!details) {
        ADD_FAILURE() << "no details";
        return {};
    }
    // Relies on the book already having a quote. The rows that use this opener therefore depend on
    // what the quote rows before them saved and deleted.
    const auto quotes = details->quotesListView()->shownItems();
    if (quotes.isEmpty()) {
        ADD_FAILURE() << "the details show no quote";
        return {};
    }
    // Calls the details as the bubble list does when a bubble is chosen, with the list and the
    // item, rather than going through a mouse event.
    details->bubbleDidSelect(*details->quotesListView(), quotes.first());
    Opened opened = flowOpened<QuoteCoordinator>(program);
    settle();
    return opened;
}

// The rows change book A as they go, so their order counts. The book starts with one quote; the
// editor's Save makes it two, which its check expects exactly; Delete takes one away; and the
// share row still finds one to open. With Delete ahead of Save the count would come out wrong.
std::vector<Way> detailsWays() {
    const Open tags = fromDetails<TaggingCoordinator>(
        [](DetailsViewController& details) { pressFirstTag(details.tagListView()); });
    const Open series = fromDetails<SeriesAddingCoordinator>(
        [](DetailsViewController& details) { pressFirstTag(details.seriesListView()); });
    const Open contacts = fromDetails<SelectContactCoordinator>(
        [](DetailsViewController& details) { click(details.lendButton()); });
    const Open newQuote = fromDetails<QuoteCoordinator>(
        [](DetailsViewController& details) { click(details.quotesListView()->addButton()); });
    const Open form = fromDetails<InsertCoordinator>(
        [](DetailsViewController& details) { tap(details, details.editBarButtonItem()); });
    const Open openShare = [](ProgramWindow& program) {
        const Opened editor = openExistingQuote(program);
        auto screen = screenOf<InsertBubbleViewController>(editor);
        if (!screen)
            return Opened{};
        screen->shareDidTap();
        // The share screen is pushed inside the editor's sheet, so the row covers going back to
        // the editor and not closing it.
        return screenPushed(screen);
    };
    std::vector<Way> ways{
        {"details", "Close", [](ProgramWindow& program) { return openDetails(program); },
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &DetailsViewController::dismissBarButtonItem);
         }},
        {"details tag picker", "Save", tags, savePicker},
        {"details series picker", "Save", series, savePicker},
        {"contact picker", "a contact chosen", contacts,
         gestureOn<SelectableListViewController>([](auto& list) {
             // The contacts may arrive after the picker has opened, so a first row is waited for.
             // The ASSERT leaves just this lambda, and the row then fails in leaveEachWay because
             // the picker is still there.
             ASSERT_TRUE(
                 testsupport::waitUntil([&] { return list.dataSource()->snapshot().numberOfItems() > 0; }));
             list.didTapRow({0, 0});
         }),
         [](ProgramWindow& program) {
             // Compares with QString(), which equals any empty text, so this asks that the label
             // says something and does not depend on the contact's name or the language.
             expectOn(detailsOf(program),
                      [](auto& details) { EXPECT_NE(details.lendLabel()->text(), QString()); });
         }},
        {"contact picker", "Close", contacts,
         gestureOn<SelectableListViewController>([](auto& list) { tap(list, list.leadingButton()); })},
        {"quote editor", "Save",
         [newQuote](ProgramWindow& program) {
             Opened opened = newQuote(program);
             on<InsertBubbleViewController>(
                 opened, [](auto& editor) { type(editor.textView(), u"Wind over the moor."_qs); });
             return opened;
         },
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &InsertBubbleViewController::saveBarButtonItem);
         },
         [](ProgramWindow& program) {
             EXPECT_TRUE(testsupport::waitUntil([&] {
                 // The details are looked up anew in each turn of the wait. That keeps no strong
                 // pointer between turns and treats a missing screen as a count not yet reached.
                 auto details = detailsOf(program);
                 return details && details->quotesListView()->shownItems().size() == 2;
             }));
         }},
        {"quote editor", "Delete", openExistingQuote,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &InsertBubbleViewController::deleteBarButtonItem);
         }},
        {"quote share screen", "Back", openShare, goBack},
        {"book form over the details", "Save", form,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &BookInsertViewController::saveBarButtonItem);
         }},
        {"book form over the details", "Cancel", form,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &BookInsertViewController::cancelBarButtonItem);
         }},
    };
    // Wrapped in a lambda because openDetails takes the book's id as a second parameter. A default
    // argument is not part of a function's type, so the function itself does not fit Open.
    addUserCloses(ways, "details", [](ProgramWindow& program) { return openDetails(program); });
    addUserCloses(ways, "details tag picker", tags);
    addUserCloses(ways, "details series picker", series);
    addUserCloses(ways, "contact picker", contacts);
    addUserCloses(ways, "quote editor", newQuote);
    addUserCloses(ways, "book form over the details", form);
    // Last: they take the books out of the library.
    ways.push_back(
        {"details", "Save after moving the book to the wishlist",
         [](ProgramWindow& program) {
             Opened opened = openDetails(program);
             // The change of state is made in the details but stored by the button that closes
             // them, the same one that the plain Close row taps with nothing changed.
             on<DetailsViewController>(opened, [](auto& details) { click(details.bookmarkButton()); });
             settle();
             return opened;
         },
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &DetailsViewController::dismissBarButtonItem);
         },
         [](ProgramWindow& program) {
             // Two books were shown and A has moved away, so one is left. The next row counts on
             // that being B.
             EXPECT_TRUE(
                 testsupport::waitUntil([&] { return program.libraryScreen()->shownBooks().size() == 1; }));
         }});
    ways.push_back({"details", "Delete after taking the book out of the library",
                    [](ProgramWindow& program) {
                        // Opens B, as A is no longer in the library list. Once B is deleted the
                        // list must be empty, which holds because this row runs after the one that
                        // moved A.
                        Opened opened = openDetails(program, u"B"_qs);
                        on<DetailsViewController>(opened, [](auto& details) { click(details.bookButton()); });
                        settle();
                        return opened;
                    },
                    [](ProgramWindow& program, const Opened& opened) {
                        saveBy(opened, &DetailsViewController::dismissBarButtonItem);
                        // Leaving the details of a book taken out of the library asks first, and
                        // the flow ends with the answer. The alert has to be answered here, or the
                        // sheet stays and the row fails.
                        answerAlert(program, u"Delete"_qs);
                    },
                    [](ProgramWindow& program) {
                        EXPECT_TRUE(testsupport::waitUntil(
                            [&] { return program.libraryScreen()->shownBooks().empty(); }));
                    }});
    return ways;
}

// The quotes tab ----------------------------------------------------------------------------------------

// Chooses the main entry with the title (a key of the string tables) in the sidebar.
void showInSidebar(ProgramWindow& program, const QString& titleKey) {
    auto sidebar = program.scene().sidebar();
    ASSERT_TRUE(sidebar);
    // The entries carry translated titles, so the key is translated the same way before comparing.
    // The lookup then works in whatever language the test runs.
    const QString title = platform::Localized::string(titleKey);
    const auto row =
        rowWhere(*sidebar->dataSource(), [&](const SidebarItem& item) { return item.title == title; });
    ASSERT_TRUE(row) << title.toStdString();
    sidebar->didSelectItem(*row);
    settle();
}

std::shared_ptr<QuoteListCoordinator> quotesTab(ProgramWindow& program) {
    return program.tab<QuoteListCoordinator>();
}

Opened openQuoteFromTab(ProgramWindow& program) {
    showInSidebar(program, u"Quotes"_qs);
    auto tab = quotesTab(program);
    auto list = std::dynamic_pointer_cast<QuoteListViewController>(
        rootOf(tab ? tab->navigationController() : nullptr));
    // A list can only have come from an existing tab, so this check covers a missing tab too, and
    // the code below may use the pointer without asking again.
    if (!list) {
        ADD_FAILURE() << "no quote list";
        return {};
    }
    tap(*list, list->addBarButtonItem());
    settle();
    if (tab->childCoordinators().empty()) {
        ADD_FAILURE() << "no quote editor";
        return {};
    }
    // The editor is taken from the tab's own children, the newest at the back, which is why the
    // list is checked for being empty just before.
    auto flow = tab->childCoordinators().back();
    return {flow, flow->flowViewController(), rootOf(flow->navigationController())};
}

Opened openBookSelection(ProgramWindow& program) {
    const Opened editor = openQuoteFromTab(program);
    auto screen = screenOf<InsertBubbleViewController>(editor);
    if (!screen)
        return {};
    click(screen->addButton());
    // The selection is pushed over the editor inside one sheet. Choosing a book or going back must
    // therefore return to the editor and leave the sheet in front.
    return screenPushed(screen);
}

// The book list of a selection, once it shows books to choose from.
std::shared_ptr<SelectableBookListViewController> booksToChoose(const Opened& selection) {
    auto books = std::dynamic_pointer_cast<SelectableBookListViewController>(selection.screen.lock());
    // The list may come on screen before its books have been fetched. Tapping the first item is
    // meaningful only after this wait.
    if (!books ||
        !testsupport::waitUntil([&] { return books->dataSource()->snapshot().numberOfItems() > 0; })) {
        ADD_FAILURE() << "no books to choose from";
        return nullptr;
    }
    return books;
}

std::vector<Way> quoteTabWays() {
    std::vector<Way> ways{
        {"quote editor of the tab", "Save after choosing the book",
         [](ProgramWindow& program) {
             // Goes through the book selection and back as part of opening, then returns the
             // editor, which is the screen this row saves. Both the text and the book are filled
             // in by then.
             const Opened opened = openQuoteFromTab(program);
             auto editor = screenOf<InsertBubbleViewController>(opened);
             if (!editor)
                 return Opened{};
             type(editor->textView(), u"A line."_qs);
             click(editor->addButton());
             auto books = booksToChoose(screenPushed(editor));
             if (!books)
                 return Opened{};
             books->didTapItem({0, 0});
             settle();
             return opened;
         },
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &InsertBubbleViewController::saveBarButtonItem);
         }},
        {"quote book selection", "a book chosen",
         [](ProgramWindow& program) {
             Opened opened = openBookSelection(program);
             // The wait is made while opening, so that leaving is a single tap on a list that has
             // books. The pointer it returns is dropped at once and does not keep the screen
             // alive.
             return booksToChoose(opened) ? opened : Opened{};
         },
         gestureOn<SelectableBookListViewController>([](auto& books) {
             books.didTapItem({0, 0});
         })},
        {"quote book selection", "Back", openBookSelection, goBack},
    };
    addUserCloses(ways, "quote editor of the tab", openQuoteFromTab);
    return ways;
}

// Settings, lending and the first start ------------------------------------------------------------------

Opened openSettings(ProgramWindow& program) {
    program.scene().showSettings();
    return flowOpened<SettingCoordinator>(program);
}

void tapSettingsRow(const Opened& settings, IconCellAction action) {
    // The settings screen stays reachable while one of its details shows, so a row can call this
    // several times with the same Opened to move from detail to detail.
    auto screen = screenOf<SettingsViewController>(settings);
    ASSERT_TRUE(screen);
    const auto row =
        rowWhere(*screen->dataSource(), [&](const IconCellItem& item) { return item.action == action; });
    ASSERT_TRUE(row);
    screen->didTapRow(*row);
    settle();
}

// The books lent to Ada, a sheet over the lending list in the settings.
Opened openLentBooks(ProgramWindow& program) {
    const Opened settings = openSettings(program);
    tapSettingsRow(settings, IconCellAction::manageLending);
    // The lending list is a flow of its own within the settings, and the lent books are a sheet of
    // that flow. Each has to be found in its own place, and each may still be loading, hence the
    // two waits.
    auto lending = program.made<LendCoordinator>();
    if (!lending || !lending->rootScreen()) {
        ADD_FAILURE() << "no lending list";
        return {};
    }
    auto contacts = lending->rootScreen();
    if (!testsupport::waitUntil([&] { return contacts->dataSource()->snapshot().numberOfItems() > 0; })) {
        ADD_FAILURE() << "the lending list shows nobody";
        return {};
    }
    contacts->didSelectItem({0, 0});
    settle();
    Opened opened = sheetOpened(
        lending->childViewControllerStack().empty() ? nullptr : lending->childViewControllerStack().back());
    auto books = std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(opened.screen.lock());
    // Expects exactly one lent book and not merely some, so that the next opener's tap on the
    // first row is sure to meet it.
    if (!books || !testsupport::waitUntil([&] { return books->shownBooks().size() == 1; })) {
        ADD_FAILURE() << "the lent book did not show";
        return {};
    }
    return opened;
}

Opened openLentBookDetails(ProgramWindow& program) {
    const Opened lent = openLentBooks(program);
    if (!on<SearchableBookListCollectionViewController>(lent, [](auto& books) {
            books.didSelectItem({0, 0});
        }))
        return {};
    return flowOpened<DetailCoordinator>(program);
}

Opened openImport(ProgramWindow& program) {
    const Opened settings = openSettings(program);
    tapSettingsRow(settings, IconCellAction::fileImport);
    auto setting = std::dynamic_pointer_cast<SettingCoordinator>(settings.flow.lock());
    // The import is one of the screens the settings show as a detail, without a flow or a sheet of
    // its own. Leaving it must keep the settings in front.
    return {{}, {}, setting ? setting->detailScreen() : nullptr};
}

// The import with the export of another program chosen in the desktop's chooser.
Opened openImportWithFile(ProgramWindow& program) {
    Opened opened = openImport(program);
    // The chooser answers with this file when the first row is tapped, so it is set before the tap
    // and taken back after settling. The path is a macro that has to expand to a string literal,
    // as QStringLiteral requires.
    program.desktop().chosenFile = QStringLiteral(SHELVARA_GOODREADS_SAMPLE);
    auto screen = screenOf<ImportViewController>(opened);
    if (!screen)
        return {};
    screen->didTapRow({0, 0});
    settle();
    program.desktop().chosenFile.reset();
    // Read, the file brings the rows of its fields below the chooser's.
    if (screen->dataSource()->snapshot().numberOfItems() <= 1) {
        ADD_FAILURE() << "the import did not read " << SHELVARA_GOODREADS_SAMPLE;
        return {};
    }
    return opened;
}

// The columns of the file offered for one field of the import, pushed over it.
Opened openColumnPicker(ProgramWindow& program) {
    const Opened import = openImportWithFile(program);
    auto screen = screenOf<ImportViewController>(import);
    if (!screen)
        return {};
    // Section 1 holds the fields and appears only after a file has been read; section 0 is the
    // chooser's row. This is the reason for opening the import with a file first.
    screen->didTapRow({1, 0});
    return screenPushed(screen);
}

Opened openOnboarding(ProgramWindow& program) {
    // SetUp turned the first launch off, so the welcome sheet does not come by itself and is asked
    // for directly.
    program.library()->showOnboarding();
    return flowOpened<OnboardingCoordinator>(program);
}

std::vector<Way> settingsWays() {
    std::vector<Way> ways{
        {"settings", "Close", openSettings,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &SettingsViewController::dismissBarButtonItem);
         }},
        {"settings", "Close while the lending list shows",
         [](ProgramWindow& program) {
             Opened opened = openSettings(program);
             // Leaves a second flow, the lending list, alive inside the settings when Close is
             // tapped. The row's own checks cover the settings flow, and closeEverything finds the
             // lending flow if it was left behind.
             tapSettingsRow(opened, IconCellAction::manageLending);
             return opened;
         },
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &SettingsViewController::dismissBarButtonItem);
         }},
        {"settings", "Close while the tags manager shows",
         [](ProgramWindow& program) {
             // Opens three details in turn, each taking the place of the one before. The series
             // manager is the one showing when the settings close, and the details left on the way
             // must not stay alive either.
             Opened opened = openSettings(program);
             tapSettingsRow(opened, IconCellAction::manageTags);
             tapSettingsRow(opened, IconCellAction::about);
             tapSettingsRow(opened, IconCellAction::manageSeries);
             return opened;
         },
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &SettingsViewController::dismissBarButtonItem);
         }},
        {"lent books", "Close", openLentBooks,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &SearchableBookListCollectionViewController::dismissBarButtonItem);
         }},
        {"details of a lent book", "Close", openLentBookDetails,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &DetailsViewController::dismissBarButtonItem);
         }},
        {"import", "Ok once the file is in", openImportWithFile,
         [](ProgramWindow& program, const Opened& opened) {
             saveBy(opened, &ImportViewController::importBarButtonItem);
             // Waits up to 60 seconds, as the whole file is being stored meanwhile. The settings
             // sheet is in front from the start, so the first condition holds early and the wait
             // turns on a push button appearing in the front sheet, which the alert brings.
             ASSERT_TRUE(testsupport::waitUntil(
                 [&] {
                     return program.frontSheet() != &program.window() &&
                            program.frontSheet()->findChild<QPushButton*>();
                 },
                 std::chrono::seconds(60)));
             answerAlert(program, u"Ok"_qs);
         },
         [](ProgramWindow& program) {
             // The settings must still be there, with the import closed inside them. This checks
             // that answering the alert ended just the detail.
             auto settings = program.made<SettingCoordinator>();
             ASSERT_TRUE(settings);
             EXPECT_EQ(settings->shownDetail(), SettingCoordinator::Detail::none);
             std::optional<int> stored;
             // A failed count is stored as -1 rather than left unset. The wait then ends at once
             // and the comparison below reports the failure, instead of the test running into its
             // time limit.
             program.factory()->localBookRepository()->count(
                 BookListRequest(), [&](platform::Result<int> count) { stored = count ? *count : -1; });
             ASSERT_TRUE(testsupport::waitUntil([&] { return stored.has_value(); }));
             EXPECT_GT(*stored, 3); // the export's books beside the three the library had
         }},
        {"import column picker", "a column chosen", openColumnPicker,
         gestureOn<SelectableListViewController>([](auto& picker) {
             picker.didTapRow({0, 0});
         })},
        {"import column picker", "Back", openColumnPicker, goBack},
        {"first start", "Continue", openOnboarding,
         gestureOn<OnboardingViewController>([](auto& welcome) { click(welcome.button()); })},
    };
    addUserCloses(ways, "settings", openSettings);
    // These rows run after the import has added its books, and openLentBooks still expects a
    // single lent one. An export with lent books in it would break that count.
    addUserCloses(ways, "lent books", openLentBooks);
    addUserCloses(ways, "details of a lent book", openLentBookDetails);
    addUserCloses(ways, "first start", openOnboarding);
    return ways;
}

// A list opened from the statistics ------------------------------------------------------------------------

Opened openReadBooks(ProgramWindow& program) {
    showInSidebar(program, u"Statistics"_qs);
    auto statistics = program.tab<StatisticsCoordinator>();
    auto screen = std::dynamic_pointer_cast<StatisticsViewController>(
        rootOf(statistics ? statistics->navigationController() : nullptr));
    if (!screen) {
        ADD_FAILURE() << "no statistics screen";
        return {};
    }
    // The card is clicked with mouse events at its centre, as it is handed over as a plain widget
    // and has no button to press.
    clickAt(screen->readInfoCardView());
    return flowOpened<ListCoordinator>(program);
}

std::vector<Way> statisticsWays() {
    std::vector<Way> ways{
        {"list of the read books", "Close", openReadBooks,
         [](ProgramWindow&, const Opened& opened) {
             saveBy(opened, &SearchableBookListCollectionViewController::dismissBarButtonItem);
         }},
    };
    addUserCloses(ways, "list of the read books", openReadBooks);
    return ways;
}

// gtest makes a new fixture object for each TEST_F, so each test gets its own ProgramWindow.
// Changes to the library carry over from row to row and from table to table within a test, but not
// into the next test; the exact counts in the tables depend on that.
class FlowExits : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before the window opens. Otherwise the welcome sheet would stand in front
        // at the start, and the first row would not begin from the bare window.
        Preferences().setIsFirstLaunch(false);
        // The answer is in place before anything can ask the catalogue, so no row depends on a
        // network.
        program.catalogue().route("/books/v1/volumes", testsupport::StubResponse::json(volumes()));
        program.open();
    }

    // One edition of "Delta" in the catalogue.
    static QByteArray volumes() {
        // Title and description are both used elsewhere in these tables: "Delta" is what
        // openTitledForm types, and "About Delta" is what the merge row looks for in the form.
        // Change them together.
        return R"({"kind": "books#volumes", "totalItems": 1, "items": [{"kind": "books#volume", "id": "g1",
            "volumeInfo": {"title": "Delta", "authors": ["Mara Vell"], "description": "About Delta",
            "industryIdentifiers": [{"type": "ISBN_13", "identifier": "9780000000009"}]}}]})";
    }

    ProgramWindow program;
};

} // namespace

TEST_F(FlowExits, SortFilterSearchAndScanOverTheLibrary) {
    // All four tables are built before the first is run. That is harmless because a table holds
    // functions, and none of them touches the program until leaveEachWay calls it.
    for (const auto& ways : {sortWays(), filterWays(), searchWays(), scanWays()})
        leaveEachWay(program, ways);
}

TEST_F(FlowExits, TheBookFormAndWhatItOpens) {
    // The capture rows run in the same program after the form's rows, with the books saved by
    // those already in the library. They look at the open form alone, so the number of books does
    // not matter to them.
    leaveEachWay(program, bookFormWays());
    leaveEachWay(program, captureWays());
}

TEST_F(FlowExits, TheDetailsAndWhatTheyOpen) {
    // Stands in a test of its own because its last rows empty the library list, and any table run
    // after it would find no book to open.
    leaveEachWay(program, detailsWays());
}

TEST_F(FlowExits, TheQuotesTabSettingsLendingAndStatistics) {
    // The quote rows need books to choose from, so they run while the library is as the fixture
    // made it. The settings rows then import many more, which the statistics rows after them do
    // not count.
    leaveEachWay(program, quoteTabWays());
    leaveEachWay(program, settingsWays());
    leaveEachWay(program, statisticsWays());
}
