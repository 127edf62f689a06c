/*
 * Plays the presenter for the selectable list and its icon variant and checks the traffic both
 * ways. Typing, buttons and key commands go from the screen to the presenter, which notes them as
 * text; check marks come back from its isSelected(), so the selection is held by the presenter and
 * not by the screen. The list's tests run in a real window under a navigation controller, because
 * the search bar depends on the width of the navigation bar. After a resize the queue is drained
 * before the result is read.
 */
#include "app/shell/controls/SelectableIconListViewController.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <set>

using namespace shelvara;
using platform::ViewController;

namespace {

// Keeps the chosen ids in a set and writes the calls it gets into a list, so a test can check
// their order as well. didSelect() changes the set without an entry, so taps do not disturb a
// check of the last call.
class FakePresenter : public SelectableListPresenterProtocol {
public:
    // No value, as at the start, means that the presenter offers no key commands.
    std::optional<std::vector<KeyAction>> actions;
    // Weak, because the screen holds the presenter by a shared pointer: a strong one back would
    // keep both alive for good.
    std::weak_ptr<SelectableListViewProtocol> view;
    std::set<QString> chosen;
    // Chooses the rule in didSelect(): replace the whole set, or toggle one id.
    bool radio = false;
    QStringList calls;

    std::optional<std::vector<KeyAction>> keyActions() const override { return actions; }
    void attach(const std::shared_ptr<SelectableListViewProtocol>& attached) override {
        view = attached;
        calls << "attach";
    }
    void detachView() override {
        view.reset();
        calls << "detach";
    }
    void viewWillDisappear() override { calls << "willDisappear"; }
    void search(const QString& text) override { calls << "search:" + text; }
    void cancelSearch() override { calls << "cancel"; }
    void didSelect(const SelectableItem& item) override {
        // erase() returns how many ids it removed, so 0 means that the id was not chosen and has
        // to be added. Tapping a twice therefore adds it and takes it out again.
        if (radio)
            chosen = {item.id};
        else if (!chosen.erase(item.id))
            chosen.insert(item.id);
    }
    void done() override { calls << "done"; }
    void dismiss() override { calls << "dismiss"; }
    bool isSelected(const SelectableItem& item) const override { return chosen.count(item.id) > 0; }
};

// Makes a row from its id alone. A new item("a") made for a check stands for the row loaded
// earlier.
SelectableItem item(const QString& id) {
    return SelectableItem{id, "Item " + id, std::nullopt, std::nullopt, {}};
}

// The window is declared last and so destroyed first, while the controllers and the presenter
// still exist.
struct Fixture {
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    std::shared_ptr<SelectableListViewController> screen =
        ViewController::make<SelectableListViewController>();
    std::shared_ptr<platform::NavigationController> navigation =
        ViewController::make<platform::NavigationController>();
    platform::Window window;

    // The presenter is set before anything is shown, since the screen attaches to it on the way to
    // the window; that is why attach is the first call in its list.
    explicit Fixture(int width) {
        screen->presenter = presenter;
        navigation->pushViewController(screen, false);
        window.setRootViewController(navigation);
        window.resize(width, 600);
        window.show();
    }
    // Lets queued work run while the members it may refer to are still there.
    ~Fixture() {
        window.hide();
        testsupport::drainMainQueue();
    }
};

} // namespace

TEST(SelectableListViewController, SearchBarOnlyOnBarsWiderThan500Points) {
    Fixture narrow(500);
    ASSERT_EQ(narrow.navigation->navigationBar()->width(), 500);
    EXPECT_EQ(narrow.screen->searchBar(), nullptr);
    Fixture wide(501);
    ASSERT_NE(wide.screen->searchBar(), nullptr);
    EXPECT_EQ(wide.presenter->calls.front(), QStringLiteral("attach"));

    // Typing is reported; an emptied field also cancels the search.
    auto* field = wide.screen->searchBar()->textField();
    // In Qt, setText() does not emit textEdited, which is kept for edits by the user, so the test
    // emits it by hand to imitate typing.
    field->setText(QStringLiteral("ab"));
    emit field->textEdited(QStringLiteral("ab"));
    field->clear();
    emit field->textEdited(QString());
    // mid(1) skips the attach call. The emptied field gives two calls, in this order: a search for
    // the empty text, then cancel.
    EXPECT_EQ(wide.presenter->calls.mid(1), QStringList({"search:ab", "search:", "cancel"}));

    // A resize that keeps the bar wide keeps the search bar and its text; a narrow one removes it.
    field->setText(QStringLiteral("keep"));
    wide.window.resize(700, 600);
    testsupport::drainMainQueue();
    ASSERT_NE(wide.screen->searchBar(), nullptr);
    EXPECT_EQ(wide.screen->searchBar()->text(), QStringLiteral("keep"));
    wide.window.resize(400, 600);
    testsupport::drainMainQueue();
    EXPECT_EQ(wide.screen->searchBar(), nullptr);
    // A list that does not search gets no search bar, whatever the width.
    wide.screen->setIsSearchable(false);
    // 800 is well above the limit, so the missing bar is due to the setting and not to the width.
    wide.window.resize(800, 600);
    testsupport::drainMainQueue();
    EXPECT_EQ(wide.screen->searchBar(), nullptr);
}

TEST(SelectableListViewController, TapsShowWhatThePresenterReports) {
    Fixture fixture(400);
    auto& screen = *fixture.screen;
    // Section 0 gets the rows a and b, section 1 gets c. The taps below name the section first and
    // then the row.
    screen.reload({{SelectableItemSection::section1, {item("a"), item("b")}},
                   {SelectableItemSection::section2, {item("c")}}},
                  false);
    testsupport::drainMainQueue();
    screen.tableView()->updateVisibleItems();

    screen.didTapRow({0, 0});
    screen.didTapRow({0, 1});
    EXPECT_TRUE(screen.checkmark(item("a")));
    EXPECT_TRUE(screen.checkmark(item("b")));
    screen.didTapRow({0, 0}); // multiple selection: a toggle, as the presenter reports
    EXPECT_FALSE(screen.checkmark(item("a")));

    // Single selection works like radio buttons within one section.
    fixture.presenter->radio = true;
    screen.setMultipleSelection(false);
    screen.didTapRow({1, 0});
    EXPECT_TRUE(screen.checkmark(item("c")));
    // The presenter now holds c alone, yet b keeps its mark, because a tap refreshes the marks of
    // its own section only.
    EXPECT_TRUE(screen.checkmark(item("b"))); // the other section is not touched
    // This tap is in section 0, so that section is refreshed: a is now the one chosen, and b loses
    // the mark it had kept.
    screen.didTapRow({0, 0});
    EXPECT_TRUE(screen.checkmark(item("a")));
    EXPECT_FALSE(screen.checkmark(item("b")));
    screen.didTapRow({5, 5}); // no such row: nothing

    screen.setSelectButtonHidden(false);
    screen.selectButton()->click();
    EXPECT_EQ(fixture.presenter->calls.last(), QStringLiteral("done"));
    EXPECT_EQ(screen.selectButton()->text(), QStringLiteral("Select"));
}

TEST(SelectableListViewController, KeyCommandsTitleAndFarewell) {
    Fixture fixture(600);
    auto& screen = *fixture.screen;
    EXPECT_TRUE(screen.keyCommands().empty()); // the presenter lists none
    fixture.presenter->actions = std::vector<KeyAction>{KeyAction::search, KeyAction::save, KeyAction::edit};
    // The actions were set after the screen had loaded, so it has to ask the presenter again.
    screen.reloadKeyCommands();
    ASSERT_EQ(screen.keyCommandActions().size(), 2u); // edit gives no command here
    // The save command ends in the presenter's dismiss() and not in done(), which belongs to the
    // select button.
    EXPECT_TRUE(screen.performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_S)));
    EXPECT_EQ(fixture.presenter->calls.last(), QStringLiteral("dismiss"));
    EXPECT_TRUE(screen.performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_F)));
    // A field gets the focus only in an active window, and a test run may not be given one, so an
    // inactive window passes as well.
    EXPECT_TRUE(screen.searchBar()->textField()->hasFocus() || !fixture.window.isActiveWindow());

    screen.setTitle(QStringLiteral("Tags"));
    EXPECT_EQ(screen.rawTitle(), QStringLiteral("Tags"));
    // The title takes three left items, as setLeftTitle() makes them. With the close button in
    // front there are four.
    EXPECT_EQ(screen.navigationItem().leftBarButtonItems().size(), 3u);
    auto close = platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::close, {});
    screen.setLeftBarButtonItems({close});
    ASSERT_EQ(screen.navigationItem().leftBarButtonItems().size(), 4u); // the title follows the new items
    EXPECT_EQ(screen.navigationItem().leftBarButtonItems()[0], close);

    // Being covered by another screen is reported as willDisappear, with no detach after it: the
    // presenter stays attached until tearDown().
    fixture.navigation->pushViewController(ViewController::make<ViewController>(), false);
    EXPECT_EQ(fixture.presenter->calls.last(), QStringLiteral("willDisappear"));
    // Undoes the link from both sides: the presenter is told to detach and the screen drops its
    // pointer. The fixture still holds the presenter, so its calls can be read afterwards.
    screen.tearDown();
    EXPECT_EQ(fixture.presenter->calls.last(), QStringLiteral("detach"));
    EXPECT_EQ(screen.presenter, nullptr);
    EXPECT_EQ(screen.navigationItem().titleView(), nullptr);
    EXPECT_TRUE(screen.keyCommands().empty());
}

// The icon list keeps title and rows but leaves out the rest: the presenter offers dismiss and
// still no command appears, and asking for the select button leaves its container hidden.
TEST(SelectableIconListViewController, TitleButNoSelectButtonOrCommands) {
    auto presenter = std::make_shared<FakePresenter>();
    presenter->actions = std::vector<KeyAction>{KeyAction::dismiss};
    auto screen = ViewController::make<SelectableIconListViewController>();
    screen->presenter = presenter;
    screen->loadViewIfNeeded();
    EXPECT_TRUE(screen->keyCommands().empty());
    screen->setSelectButtonHidden(false);
    // Asks isHidden() and not isVisible(): no window is shown here, so a widget would count as not
    // visible in any case.
    EXPECT_TRUE(screen->selectButtonContainerView()->isHidden());
    screen->setTitle(QStringLiteral("Icons"));
    EXPECT_EQ(screen->title(), QStringLiteral("Icons"));
    EXPECT_EQ(screen->reuseIdentifier(), QStringLiteral("AppIconTableViewCell"));
    QImage icon(32, 32, QImage::Format_ARGB32);
    // A QImage made from a size starts with undefined pixels, so it is filled before use.
    icon.fill(Qt::blue);
    screen->reload(
        {{SelectableItemSection::section1, {SelectableItem{"default", "Default", std::nullopt, icon, {}}}}},
        false);
    EXPECT_EQ(screen->tableView()->totalItemCount(), 1);
}
