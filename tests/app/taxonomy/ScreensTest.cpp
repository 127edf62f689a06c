/*
 * Drives the taxonomy rows and list screens through their widgets. Two tests use bare row cells
 * with a recording delegate; two run the editable list against a recording presenter, so that the
 * order of its calls can be compared; the rest run tag, author, series and category lists with
 * their real presenters over the fixture's store. Host pushes a screen into a navigation
 * controller, shows it in a window and takes it down again. Rows, focus and stored records arrive
 * later than the action that causes them, so the tests wait with rows, waitUntil or settle before
 * reading them.
 */
#include "TaxonomyFixture.h"

#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/AuthorListPresenter.h"
#include "app/taxonomy/AuthorListViewController.h"
#include "app/taxonomy/CategoryListPresenter.h"
#include "app/taxonomy/InsertListViewController.h"
#include "app/taxonomy/SeriesListPresenter.h"
#include "app/taxonomy/TagListPresenter.h"
#include "app/taxonomy/TagListViewController.h"
#include "app/taxonomy/TagTableViewCell.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace taxonomytest;
using platform::ViewController;

namespace {

// Types the text into the widget as key presses.
void type(QWidget* widget, const QString& text) {
    // Sends one press per UTF-16 unit with key code 0, so the field goes by the event's text. "ab"
    // therefore arrives as two edits, first "a" and then "ab". The events go straight to the
    // widget, which needs no focus for them.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(widget, &press);
    }
}

// Return is recognised by its key code, so the event carries no text.
void pressReturn(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

// A left click in the middle of the widget, delivered as the application delivers it (focus rules included).
void click(QWidget* widget) {
    // Local and global position must name the same point, so the second is mapped from the first.
    // Dividing by 2.0 keeps halves: a width of 25 gives 12.5.
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local);
    // The first button is the one that caused the event, the second the set held down after it.
    // That is why the press has LeftButton in both places and the release below has NoButton in
    // the second.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// The condition is never met, so the wait lasts the whole time given, and its negative answer is
// dropped.
void pause(int milliseconds) {
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
}

// Saves the widget as build/test-output/<name>.png and answers how many colours it shows.
int save(QWidget& widget, const QString& name) {
    // Queued updates run first, so that the picture shows their result.
    testsupport::drainMainQueue();
    const QImage image = widget.grab().toImage();
    // The outcome of writing the file is not looked at; the count below comes from the image in
    // memory.
    image.save(QDir(testsupport::outputDir()).filePath(name + u".png"_qs));
    QSet<QRgb> colours;
    // Reads each second pixel of each second row, a quarter of the image: 640 by 460 pixels make
    // 320 * 230 = 73600 samples. The count is thus a lower bound. A widget painted in one flat
    // colour answers 1, which is what the callers' thresholds rule out.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// A screen at the root of a navigation controller, in a window of the given width.
template <class Screen> struct Host {
    std::shared_ptr<Screen> screen = ViewController::make<Screen>();
    std::shared_ptr<MainNavigationController> navigation = ViewController::make<MainNavigationController>();
    // Declared last and so destroyed first, while navigation and screen still hold their
    // controllers.
    platform::Window window;

    template <class Presenter>
    explicit Host(std::shared_ptr<Presenter> presenter, int width = 640, int height = 480) {
        // The presenter has to be in place before the screen is pushed and shown, because setting
        // up the screen already reports the editing mode to it and attaches the view.
        screen->presenter = presenter;
        navigation->pushViewController(screen, false);
        window.setRootViewController(navigation);
        // The width matters to the tests: a narrow window leaves out the search bar.
        window.resize(width, height);
        window.show();
        testsupport::drainMainQueue();
    }
    // The screen is torn down before its window is hidden, and the queue is drained last, so that
    // work already queued runs while the members still exist.
    ~Host() {
        screen->tearDown();
        window.hide();
        testsupport::drainMainQueue();
    }
    // Waits until exactly this many items are listed and answers false if that does not happen in
    // time. Tests assert it before they index into shownItems. The drain afterwards lets updates
    // queued by the reload finish too.
    bool rows(int count) {
        const bool shown = testsupport::waitUntil([&] { return screen->shownItems().size() == count; });
        testsupport::drainMainQueue();
        return shown;
    }
};

// A presenter that records what the editable list screen asks of it.
class RecordingPresenter : public InsertListPresenterProtocol {
public:
    // One entry per call in the order received, with the id, name or search text after a colon, so
    // a test can compare a whole sequence at once.
    QStringList calls;
    QList<InsertItem> items{InsertItem(u"1"_qs, u"Dune"_qs), InsertItem(u"2"_qs, u"Foundation"_qs)};
    // Read once, in attach, so a test must change it before it builds the Host.
    bool selectable = true;
    // Holds one id at most, because didSelect replaces the whole set.
    QSet<QString> chosen;
    // Weak, so that this presenter does not keep the screen alive; add locks it and skips the
    // reload when no view is there.
    std::weak_ptr<InsertListViewProtocol> view;

    // Gives the view its starting state in one go: whether it has a Save button, single selection,
    // and the rows.
    void attach(const std::shared_ptr<InsertListViewProtocol>& attached) override {
        calls << u"attach"_qs;
        view = attached;
        attached->updateSaveButton(selectable);
        attached->setMultipleSelection(false);
        attached->reload(items, true);
    }
    void detachView() override { calls << u"detach"_qs; }
    void search(const QString& text) override { calls << u"search:"_qs + text; }
    void cancelSearch() override { calls << u"cancel"_qs; }
    void done() override { calls << u"done"_qs; }
    void didSelect(const InsertItem& item) override {
        calls << u"select:"_qs + item.id();
        // remove answers whether the id was there, so a chosen item is unchosen and another one
        // replaces the choice. Tapping 1, 2 and 2 again gives {1}, {2} and the empty set.
        if (!chosen.remove(item.id()))
            chosen = {item.id()};
    }
    void add(const InsertItem& item) override {
        calls << u"add"_qs;
        // The new item goes to the front, which is why the test finds it at index 0 of the shown
        // items.
        items.prepend(item);
        if (auto shown = view.lock())
            shown->reload(items, true);
    }
    // Update and remove are recorded and leave items as they are, so what the screen does
    // afterwards does not depend on a changed list.
    void update(const InsertItem& item) override { calls << u"update:"_qs + item.name(); }
    void remove(const InsertItem& item) override { calls << u"remove:"_qs + item.id(); }
    void editingDidChange(bool isEditing) override {
        calls << (isEditing ? u"editing"_qs : u"not editing"_qs);
    }
    bool isSelected(const InsertItem& item) const override { return chosen.contains(item.id()); }
};

// Writes down what a row reports, in order. A change carries the name and, if the item has one,
// the colour: "change:ab" without, "change:Summer:#0a0a0a" with.
class RecordingDelegate : public InsertTableViewCellDelegate {
public:
    QStringList calls;
    void returnDidTap(InsertTableViewCell&) override { calls << u"return"_qs; }
    void heightDidChange(InsertTableViewCell&) override { calls << u"height"_qs; }
    void itemDidChange(InsertTableViewCell&, const InsertItem& item) override {
        calls << u"change:"_qs + item.name() + (item.color() ? u":"_qs + item.color()->name() : QString());
    }
    void deleteDidTap(InsertTableViewCell&, const InsertItem& item) override {
        calls << u"delete:"_qs + item.id();
    }
};

const QColor blue(40, 90, 200);

} // namespace

TEST(Rows, TheEditableRowFollowsItsModesAndReportsEveryChange) {
    InsertTableViewCell row;
    RecordingDelegate delegate;
    row.delegate = &delegate;
    row.deleteDidTap(); // never configured: nothing to report
    row.configure(InsertItem(u"1"_qs, QString()), true);
    EXPECT_TRUE(row.insertTextField()->text().isEmpty()); // the placeholder shows
    EXPECT_FALSE(row.insertTextField()->placeholderText().isEmpty());
    // Outside editing mode the row shows its selection mark, hides its delete button and keeps its
    // name read-only. Editing mode turns all three round.
    row.updateSelection(true);
    EXPECT_TRUE(row.isShownSelected());
    EXPECT_FALSE(row.selectionImageView()->isHidden());
    EXPECT_TRUE(row.deleteButton()->isHidden());
    EXPECT_TRUE(row.insertTextField()->isReadOnly());

    // The mode is set first and then applied to the row's parts by updateEditingMode.
    row.editingMode = true;
    row.updateEditingMode();
    EXPECT_TRUE(row.selectionImageView()->isHidden()); // even for a chosen entry
    EXPECT_FALSE(row.deleteButton()->isHidden());
    EXPECT_FALSE(row.insertTextField()->isReadOnly());
    row.show();
    // Each key press reports the whole text so far, not the added letter.
    type(row.insertTextField(), u"ab"_qs);
    row.deleteButton()->click();
    // The comparison covers the full list, so it also shows that configuring, selecting and
    // switching the mode reported nothing.
    EXPECT_EQ(delegate.calls, (QStringList{u"change:a"_qs, u"change:ab"_qs, u"delete:1"_qs}));

    // Focus is taken only in editing mode.
    row.toFocus = true;
    row.editingMode = false;
    row.updateEditingMode();
    row.focusIfNeeded();
    // That something does not happen cannot be waited for, so the row gets a fixed 150 ms in which
    // a delayed focus would show up.
    pause(150);
    EXPECT_FALSE(row.insertTextField()->hasFocus());
    // A reused row must not report to the list it served before or carry over its selection, so
    // both are dropped here.
    row.prepareForReuse();
    EXPECT_EQ(row.delegate, nullptr);
    EXPECT_FALSE(row.selectionEnabled());
    EXPECT_TRUE(row.selectionImageView()->isHidden());
    row.hide();
}

TEST(Rows, TheTagRowShowsItsColourAndChoosesNewOnes) {
    TagTableViewCell row;
    RecordingDelegate delegate;
    row.delegate = &delegate;
    EXPECT_EQ(TagTableViewCell::swatchColors().size(), size_t(TagTableViewCell::swatchCount));
    // A set drops duplicates, so its size equals the number of swatches only if no two share a
    // colour.
    QSet<QRgb> distinct;
    for (const QColor& color : TagTableViewCell::swatchColors())
        distinct.insert(color.rgb());
    EXPECT_EQ(distinct.size(), TagTableViewCell::swatchCount);
    // The text colour follows the background: white on this dark blue, black on the light swatch
    // chosen below.
    row.configure(InsertItem(u"1"_qs, u"Summer"_qs, QColor(20, 40, 60)), false);
    EXPECT_EQ(row.insertTextField()->palette().color(QPalette::Text), QColor(Qt::white));
    row.colorWellChanged(std::nullopt); // a well without a colour sends nothing
    row.colorDidTap(row.swatches()[6]); // a light yellow
    EXPECT_EQ(row.insertTextField()->palette().color(QPalette::Text), QColor(Qt::black));
    // Decimal 10 is 0a in hexadecimal, hence the "#0a0a0a" expected in the report.
    row.colorWellChanged(QColor(10, 10, 10));
    // Two entries for three calls: the colour well without a colour left no trace.
    EXPECT_EQ(delegate.calls, (QStringList{u"change:Summer:"_qs + TagTableViewCell::swatchColors()[6].name(),
                                           u"change:Summer:#0a0a0a"_qs}));
    EXPECT_EQ(row.newItem()->color(), std::optional<QColor>(QColor(10, 10, 10)));

    // Typing the name opens the palette, ending it closes it; each changes the row's height.
    row.editingMode = true;
    row.updateEditingMode();
    row.show();
    // Forgets the colour changes, so that the reports of the new height stand alone.
    delegate.calls.clear();
    // Focus may arrive later than it is asked for, so the open palette is waited for. Giving it up
    // takes effect at once and is checked directly.
    row.insertTextField()->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return row.isPaletteVisible(); }));
    row.insertTextField()->clearFocus();
    EXPECT_FALSE(row.isPaletteVisible());
    EXPECT_EQ(delegate.calls, (QStringList{u"height"_qs, u"height"_qs}));
    // Opened once more so that prepareForReuse has an open palette to close.
    row.insertTextField()->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return row.isPaletteVisible(); }));
    row.prepareForReuse();
    EXPECT_FALSE(row.isPaletteVisible()); // a reused row never shows an open palette
    row.hide();
}

TEST(Screens, TheEditableListReportsEveryActionToItsPresenter) {
    auto presenter = std::make_shared<RecordingPresenter>();
    Host<InsertListViewController> host(presenter);
    ASSERT_TRUE(host.rows(2));
    auto& screen = *host.screen;
    // Setting up reports editing mode off once, before attaching.
    EXPECT_EQ(presenter->calls.mid(0, 2), (QStringList{u"not editing"_qs, u"attach"_qs}));
    // This presenter is selectable and the window is 640 wide, so both the search bar and the Save
    // button exist.
    ASSERT_TRUE(screen.searchBar());
    EXPECT_TRUE(screen.saveBarButtonItem());

    // Single selection: a tap shows the other rows unchosen.
    presenter->calls.clear();
    screen.didTapRow({0, 0});
    screen.didTapRow({0, 1});
    // Choosing the second item drops the first in the presenter, and the screen has to refresh
    // that row as well, not just the tapped one.
    EXPECT_FALSE(screen.isShownSelected(screen.shownItems()[0]));
    EXPECT_TRUE(screen.isShownSelected(screen.shownItems()[1]));

    // Editing mode ends a search, disables Save and the add command, and is reported.
    screen.searchBar()->setText(u"du"_qs);
    // The text was put into the bar by code, which reports no search; the expected calls below
    // therefore hold a cancel but no "search:du".
    screen.editDidTap();
    EXPECT_TRUE(screen.searchBar()->text().isEmpty());
    EXPECT_FALSE(screen.saveBarButtonItem()->isEnabled());
    screen.saveCommand();     // ignored in editing mode
    screen.didTapRow({0, 0}); // no choosing in editing mode
    QStringList commands;
    for (const auto& command : screen.keyCommands())
        commands << command.input;
    EXPECT_EQ(commands, (QStringList{u"F"_qs, u"S"_qs})); // Search and Save; no AddNew
    // No "done" and no third "select" appear, so the save command and the tap made in editing mode
    // were both dropped before reaching the presenter.
    EXPECT_EQ(presenter->calls, (QStringList{u"select:1"_qs, u"select:2"_qs, u"cancel"_qs, u"editing"_qs}));

    // A click into a row's name types into it; Return ends editing mode.
    presenter->calls.clear();
    // Opens the row by its item's id. The letter typed next lands at the end of the name, turning
    // "Dune" into "Dunes".
    ASSERT_TRUE(screen.beginEditing(u"1"_qs));
    ASSERT_TRUE(screen.liveCell());
    type(screen.liveCell()->insertTextField(), u"s"_qs);
    pressReturn(screen.liveCell()->insertTextField());
    EXPECT_FALSE(screen.isEditingMode());
    EXPECT_FALSE(screen.liveCell());
    // The order counts: the typed name reaches the presenter before it hears that editing has
    // ended, so a presenter that writes at that moment already has it.
    EXPECT_EQ(presenter->calls, (QStringList{u"update:Dunes"_qs, u"cancel"_qs, u"not editing"_qs}));

    // Adding turns editing mode on and gives the new row the focus; its delete button deletes it.
    presenter->calls.clear();
    // Started outside editing mode, so the screen reports the switch first and adds afterwards.
    screen.addDidTap();
    EXPECT_TRUE(screen.isEditingMode());
    ASSERT_EQ(screen.shownItems().size(), 3);
    // The id comes with the item the screen passes to add, so the test has to read it from the
    // list.
    const QString added = screen.shownItems()[0].id();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen.liveCell() && screen.liveCell()->insertTextField()->hasFocus(); }));
    // The wish for focus is gone once the row has it, so a later reload does not take the focus
    // again.
    EXPECT_FALSE(screen.itemIdToFocus());
    EXPECT_TRUE(screen.pressDelete(added));
    EXPECT_EQ(presenter->calls, (QStringList{u"cancel"_qs, u"editing"_qs, u"add"_qs, u"remove:"_qs + added}));
}

TEST(Screens, AManagerHasNoSaveAndANarrowBarNoSearch) {
    auto presenter = std::make_shared<RecordingPresenter>();
    // Must come before the Host, whose setup attaches the presenter and passes this on to the Save
    // button.
    presenter->selectable = false;
    Host<InsertListViewController> host(presenter, 480);
    ASSERT_TRUE(host.rows(2));
    EXPECT_FALSE(host.screen->saveBarButtonItem());
    EXPECT_FALSE(host.screen->searchBar());
    for (const auto& command : host.screen->keyCommands())
        EXPECT_NE(command.input, u"S"_qs);
    // The search bar depends on the current width, not on the width at setup: going from 480 to
    // 700 brings it into the open screen.
    host.window.resize(700, 480);
    testsupport::drainMainQueue();
    EXPECT_TRUE(host.screen->searchBar());
}

TEST(Screens, TagListWhileEditingWithItsPalette) {
    PresenterFixture fixture;
    // One name holds characters that are markup in HTML, and one tag has no colour. The names
    // expected below must come back character for character.
    fixture.store.write({.tags = {Tag(u"1"_qs, u"Fantasy"_qs, QColor(88, 86, 214), 0),
                                  Tag(u"2"_qs, u"Crime & <b>mystery</b>"_qs, QColor(255, 59, 48), 0),
                                  Tag(u"3"_qs, u"Summer reads"_qs, QColor(255, 204, 0), 0),
                                  Tag(u"4"_qs, u"Classics"_qs, 0)}});
    // Fantasy is chosen from the start; the screen has to find it by itself after loading.
    auto presenter = std::make_shared<TagListPresenter>(
        QList<Tag>{Tag(u"1"_qs, u"Fantasy"_qs, QColor(88, 86, 214), 0)}, true, fixture.store.tagRepository(),
        fixture.feedback, fixture.role);
    Host<TagListViewController> host(presenter, 640, 460);
    ASSERT_TRUE(host.rows(4));
    auto& screen = *host.screen;
    // Sorted by name, the ids come as 4, 2, 1, 3, which puts the chosen Fantasy at index 2.
    EXPECT_EQ(names(screen.shownTags()),
              (QStringList{u"Classics"_qs, u"Crime & <b>mystery</b>"_qs, u"Fantasy"_qs, u"Summer reads"_qs}));
    EXPECT_TRUE(screen.isShownSelected(screen.shownItems()[2]));
    EXPECT_GT(save(host.window, u"taxonomy-tags"_qs), 20);

    screen.addDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The live cell may be null or a plain row, and the cast answers null for both. Once the
        // wait has succeeded, the static_cast below is known to fit.
        auto* live = dynamic_cast<TagTableViewCell*>(screen.liveCell());
        return live && live->isPaletteVisible();
    }));
    auto* live = static_cast<TagTableViewCell*>(screen.liveCell());
    type(live->insertTextField(), u"Road trips"_qs);
    // A click on a swatch chooses its colour and leaves the name being typed: Qt passes the focus of a
    // click on a part that takes none up to the first ancestor that does, and the row hands it to its field
    // (the list underneath would take it otherwise, ending the typing before the swatch hears the click).
    ASSERT_TRUE(testsupport::waitUntil([&] { return live->insertTextField()->hasFocus(); }));
    EXPECT_EQ(live->focusProxy(), live->insertTextField());
    EXPECT_EQ(live->swatches()[15]->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(live->deleteButton()->focusPolicy(), Qt::NoFocus);
    // Sent as mouse events and not through the button's own click(), which would bypass the focus
    // handling this step is about.
    click(live->swatches()[15]);
    testsupport::drainMainQueue();
    EXPECT_TRUE(live->insertTextField()->hasFocus());
    EXPECT_TRUE(live->isPaletteVisible());
    // Fantasy is already chosen, so the list is not empty, and the tag just named comes last.
    const Tag named = presenter->selectedTags().last();
    EXPECT_EQ(named.name(), u"Road trips"_qs); // naming and colouring a tag chooses it
    EXPECT_EQ(named.color(), std::optional<QColor>(TagTableViewCell::swatchColors()[15]));
    EXPECT_GT(live->height(), 80); // the row grew with its palette
    EXPECT_GT(save(host.window, u"taxonomy-tags-editing"_qs), 40);

    // Leaving editing mode writes the new tag.
    screen.editDidTap();
    // The write runs on after the tap, so the store has to settle before it is read.
    fixture.store.settle();
    EXPECT_TRUE(names(fixture.store.storedTags()).contains(u"Road trips"_qs));
}

TEST(Screens, AuthorDialogAddsAndEditsAuthors) {
    PresenterFixture fixture;
    fixture.store.write({.authors = {Author(u"A1"_qs, u"Ursula K."_qs, u"Le Guin"_qs)}});
    auto presenter =
        std::make_shared<AuthorListPresenter>(QList<Author>(), true, fixture.store.authorRepository(),
                                              fixture.store.bookRepository(), fixture.feedback, fixture.role);
    Host<AuthorListViewController> host(presenter);
    ASSERT_TRUE(host.rows(1));
    auto& screen = *host.screen;

    auto alert = screen.showAuthorDialog(std::nullopt);
    ASSERT_EQ(alert->textFields().size(), 2u);
    // Only a name: nothing is added.
    alert->textFields()[0]->setText(u"Mira"_qs);
    // Action 0 is the one that confirms the dialog. With the family name left empty it adds
    // nothing, which is checked after the store has settled so that a late write would show.
    alert->chooseAction(0);
    fixture.store.settle();
    EXPECT_EQ(screen.shownItems().size(), 1);

    alert = screen.showAuthorDialog(std::nullopt);
    alert->textFields()[0]->setText(u"Octavia E."_qs);
    alert->textFields()[1]->setText(u"Butler"_qs);
    testsupport::drainMainQueue();
    // The dialog has a window of its own, so that one is saved and not the host's.
    EXPECT_GT(save(*alert->sheetWindow(), u"taxonomy-author-dialog"_qs), 10);
    alert->chooseAction(0);
    ASSERT_TRUE(host.rows(2));
    // Authors are shown and sorted with the family name first, so Butler comes before Le Guin.
    EXPECT_EQ(names(screen.shownItems()), (QStringList{u"Butler Octavia E."_qs, u"Le Guin Ursula K."_qs}));

    // In editing mode a tap asks again for that author; the field of the rows never takes text.
    screen.editDidTap();
    EXPECT_FALSE(screen.beginEditing(u"A1"_qs));
    // Row 1 is Le Guin in the order checked above.
    screen.didTapRow({0, 1});
    auto edit = std::dynamic_pointer_cast<platform::AlertController>(screen.presentedViewController());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->textFields()[0]->text(), u"Ursula K."_qs);
    EXPECT_EQ(edit->textFields()[1]->text(), u"Le Guin"_qs);
    edit->textFields()[1]->setText(u"LeGuin"_qs);
    edit->chooseAction(0);
    // Editing mode is still on here. A change made in the dialog is stored when the dialog is
    // confirmed and does not wait for the end of editing, unlike a name typed into a tag row.
    fixture.store.settle();
    EXPECT_TRUE(names(fixture.store.storedAuthors()).contains(u"LeGuin Ursula K."_qs));
    EXPECT_GT(save(host.window, u"taxonomy-authors"_qs), 10);
}

TEST(Screens, SeriesAndCategoryPickers) {
    PresenterFixture fixture;
    // "Earthsea 2" and "Earthsea 10" tell natural order from plain text order, which would put 10
    // first. The book names an old category that is not among the three stored ones.
    fixture.store.write(
        {.series = {Series(u"S1"_qs, u"The Expanse"_qs), Series(u"S2"_qs, u"Discworld"_qs),
                    Series(u"S3"_qs, u"Earthsea 2"_qs), Series(u"S4"_qs, u"Earthsea 10"_qs)},
         .categories = {Category(u"C1"_qs, u"Science fiction"_qs), Category(u"C2"_qs, u"Fantasy"_qs),
                        Category(u"C3"_qs, u"Poetry"_qs)},
         .books = {
             {.id = u"B1"_qs, .title = u"Old"_qs, .oldCategories = QStringList{u"Travel writing"_qs}}}});
    {
        // The enclosing block takes this host down before the category list opens.
        auto presenter = std::make_shared<SeriesListPresenter>(Series(u"S2"_qs, u"Discworld"_qs), true,
                                                               fixture.store.seriesRepository(),
                                                               fixture.feedback, fixture.role);
        Host<InsertListViewController> host(presenter);
        ASSERT_TRUE(host.rows(4));
        EXPECT_EQ(names(host.screen->shownItems()),
                  (QStringList{u"Discworld"_qs, u"Earthsea 2"_qs, u"Earthsea 10"_qs, u"The Expanse"_qs}));
        // Index 3 is The Expanse. A series list holds a single choice, so Discworld at index 0 is
        // dropped.
        host.screen->didTapRow({0, 3});
        EXPECT_FALSE(host.screen->isShownSelected(host.screen->shownItems()[0]));
        EXPECT_TRUE(host.screen->isShownSelected(host.screen->shownItems()[3]));
        EXPECT_GT(save(host.window, u"taxonomy-series-picker"_qs), 10);
    }
    auto presenter = std::make_shared<CategoryListPresenter>(
        QList<Category>{Category(u"C2"_qs, u"Fantasy"_qs), Category(u"C3"_qs, u"Poetry"_qs)}, true,
        fixture.store.categoryRepository(), fixture.store.bookRepository(), fixture.feedback, fixture.role);
    Host<InsertListViewController> host(presenter);
    // Four rows from three stored categories: the book's "Travel writing" is listed as well.
    ASSERT_TRUE(host.rows(4));
    // In name order index 2 is Science fiction; Fantasy at index 0 was chosen from the start and
    // stays so.
    host.screen->didTapRow({0, 2});
    EXPECT_TRUE(host.screen->isShownSelected(host.screen->shownItems()[0])); // several may be chosen
    EXPECT_TRUE(host.screen->isShownSelected(host.screen->shownItems()[2]));
    EXPECT_GT(save(host.window, u"taxonomy-category-picker"_qs), 10);
    host.screen->editDidTap();
    EXPECT_GT(save(host.window, u"taxonomy-category-editing"_qs), 10);
}
