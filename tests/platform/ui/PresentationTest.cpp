/*
 * Checks sheets presented over a window: how they stack, complete, close, hand back the keyboard
 * and share the mouse wheel with their controls. A fixture shows one opener in a window, and the
 * tests present further controllers from it. Windows and presentation state change at once, while
 * completions come through the main queue, so tests drain it before checking them. Recording
 * controllers and a recording delegate note callbacks in order, and events are sent straight to
 * widgets in place of real input.
 */
#include "RecordingController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentationDelegate.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Answers should-dismiss with allow and notes each call, so a test can tell a refused close from
// an allowed one by the sequence of events.
struct RecordingPresentationDelegate : PresentationDelegate {
    bool allow = true;
    QStringList events;
    bool presentationShouldDismiss(ViewController&) override {
        events << QStringLiteral("should");
        return allow;
    }
    void presentationDidAttemptToDismiss(ViewController&) override { events << QStringLiteral("attempt"); }
    void presentationWillDismiss(ViewController&) override { events << QStringLiteral("will"); }
    void presentationDidDismiss(ViewController&) override { events << QStringLiteral("did"); }
};

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        opener = ViewController::make<RecordingController>(QStringLiteral("Opener"), &log);
        window.setRootViewController(opener);
        window.show();
        // Showing the window made the opener appear, which it logged. Clearing that leaves the
        // tests with entries of their own making.
        log.clear();
    }
    void TearDown() override {
        window.hide();
        // Runs what is still queued while the window, the opener and the log exist, since queued
        // completions may refer to them.
        testsupport::drainMainQueue();
    }

    // Declared first and so destroyed last: the opener holds a pointer to this list and must not
    // outlive it.
    QStringList log;
    Window window;
    std::shared_ptr<RecordingController> opener;
};

// Sends the close request that the window manager would send.
void closeByUser(QWidget* sheet) {
    QCloseEvent event;
    // sendEvent delivers the event before it returns, so the event can live on the stack and the
    // outcome can be checked right after the call.
    QCoreApplication::sendEvent(sheet, &event);
}

} // namespace

TEST_F(PresentationTest, PresentShowsASheetAndCompletesOnTheMainQueue) {
    auto sheet = ViewController::make<RecordingController>(QStringLiteral("Sheet"), &log);
    bool completed = false;
    opener->present(sheet, true, [&] { completed = true; });
    // The completion must wait for the queue even though the sheet is already visible by now;
    // callers can rely on present returning before it runs.
    EXPECT_FALSE(completed);
    EXPECT_EQ(opener->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), opener);
    ASSERT_NE(sheet->sheetWindow(), nullptr);
    EXPECT_TRUE(sheet->sheetWindow()->isVisible());
    EXPECT_EQ(sheet->sheetWindow()->parentWidget(), &window);
    EXPECT_TRUE(sheet->isViewVisible());
    testsupport::drainMainQueue();
    EXPECT_TRUE(completed);
    // No opener entries appear: the opener stays visible beneath the sheet, so it gets no
    // callbacks.
    EXPECT_EQ(log, QStringList({"Sheet:willAppear", "Sheet:didAppear"}));

    bool dismissed = false;
    // Called on a controller that presents nothing itself, dismiss closes that controller. Called
    // on the opener, as in other tests, it closes the sheets that the opener presents.
    sheet->dismiss(true, [&] { dismissed = true; });
    EXPECT_EQ(opener->presentedViewController(), nullptr);
    EXPECT_FALSE(sheet->isPresented());
    EXPECT_EQ(sheet->sheetWindow(), nullptr);
    testsupport::drainMainQueue();
    EXPECT_TRUE(dismissed);
    // Skips the two entries from the appearance, which were checked above.
    EXPECT_EQ(log.mid(2), QStringList({"Sheet:willDisappear", "Sheet:didDisappear"}));
}

TEST_F(PresentationTest, SheetsStackAndDismissingOneKeepsItsSiblings) {
    auto first = ViewController::make<RecordingController>(QStringLiteral("First"));
    auto second = ViewController::make<RecordingController>(QStringLiteral("Second"));
    auto overFirst = ViewController::make<RecordingController>(QStringLiteral("OverFirst"));
    opener->present(first, true);
    first->present(overFirst, true);
    opener->present(second, true);
    testsupport::drainMainQueue();
    // The second sheet stacks over the topmost one shown.
    EXPECT_EQ(second->sheetWindow()->parentWidget(), overFirst->sheetWindow());
    // OverFirst is not counted, because First presented it. Who presents a sheet and which window
    // it sits on are separate relations.
    EXPECT_EQ(opener->presentedViewControllers().size(), 2u);

    // Second's window is a child of OverFirst's, and Qt destroys child widgets with their parent.
    // Second has to be moved to another parent before the sheets beneath it go, or it would vanish
    // with them.
    first->dismissFromPresenter(true);
    EXPECT_FALSE(first->isPresented());
    EXPECT_FALSE(overFirst->isPresented()); // went with the sheet it was opened from
    ASSERT_TRUE(second->isPresented());
    ASSERT_NE(second->sheetWindow(), nullptr);
    EXPECT_TRUE(second->sheetWindow()->isVisible());
    // With both other sheets gone, the main window is the topmost one left to carry the second
    // sheet.
    EXPECT_EQ(second->sheetWindow()->parentWidget(), &window);
    EXPECT_EQ(opener->presentedViewController(), second);

    opener->dismiss(false);
    EXPECT_TRUE(opener->presentedViewControllers().empty());
}

TEST_F(PresentationTest, UserCloseAsksTheDelegateAndCanBeRefused) {
    auto sheet = ViewController::make<RecordingController>(QStringLiteral("Sheet"));
    auto delegate = std::make_shared<RecordingPresentationDelegate>();
    sheet->setPresentationDelegate(delegate);
    opener->present(sheet, true);
    testsupport::drainMainQueue();

    delegate->allow = false;
    // A refusal is reported as an attempt after the question, and the sheet stays up without any
    // will or did.
    closeByUser(sheet->sheetWindow());
    EXPECT_TRUE(sheet->isPresented());
    EXPECT_EQ(delegate->events, QStringList({"should", "attempt"}));

    sheet->setModalInPresentation(true);
    // The delegate would now agree, but it is not asked: a modal sheet refuses by itself and
    // reports just the attempt.
    delegate->allow = true;
    delegate->events.clear();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet->sheetWindow(), &escape);
    EXPECT_TRUE(sheet->isPresented());
    EXPECT_EQ(delegate->events, QStringList({"attempt"}));

    sheet->setModalInPresentation(false);
    delegate->events.clear();
    // The same key event can be sent twice, since sendEvent does not take ownership of it.
    QCoreApplication::sendEvent(sheet->sheetWindow(), &escape);
    EXPECT_FALSE(sheet->isPresented());
    // The sheet stops being presented at once, but the queue is drained before the full list of
    // events is compared.
    testsupport::drainMainQueue();
    EXPECT_EQ(delegate->events, QStringList({"should", "will", "did"}));
}

TEST_F(PresentationTest, ADismissalBeforeThePresentationCompletedLeavesNothingOnScreen) {
    auto sheet = ViewController::make<RecordingController>(QStringLiteral("Sheet"), &log);
    int completions = 0;
    opener->present(sheet, true, [&] { ++completions; });
    // Comes before the queue has run, so the presentation's completion is still waiting. Both
    // completions must run in the end, which gives 2.
    sheet->dismissFromPresenter(true, [&] { ++completions; });
    testsupport::drainMainQueue();
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(sheet->isPresented());
    EXPECT_EQ(sheet->appearance(), ViewController::Appearance::disappeared);
    // Looks through the window's descendants for a visible one that is a window of its own, which
    // would be a sheet left behind.
    for (auto* child : window.findChildren<QWidget*>())
        EXPECT_FALSE(child->isWindow() && child->isVisible());

    // Presenting a controller that is already presented does nothing.
    auto other = ViewController::make<RecordingController>(QStringLiteral("Other"));
    opener->present(other, false);
    bool again = false;
    opener->present(other, false, [&] { again = true; });
    testsupport::drainMainQueue();
    // The repeated call is dropped along with its completion, so a caller must not wait for it.
    EXPECT_FALSE(again);
    EXPECT_EQ(opener->presentedViewControllers().size(), 1u);
}

TEST_F(PresentationTest, ASheetHostsANavigationControllerWithItsOwnStack) {
    window.resize(760, 560);
    auto navigation = ViewController::make<NavigationController>();
    auto root = ViewController::make<RecordingController>(QStringLiteral("Root"), &log);
    // The size is set on the inner screen, not on the navigation controller that is presented.
    root->setPreferredContentSize(QSize(480, 360));
    navigation->pushViewController(root, false);
    opener->present(navigation, true);
    testsupport::drainMainQueue();
    // The navigation controller asks for no size of its own: the sheet takes its screen's.
    EXPECT_EQ(navigation->sheetWindow()->size(), QSize(480, 360));
    EXPECT_TRUE(root->isViewVisible());
    EXPECT_EQ(log, QStringList({"Root:willAppear", "Root:didAppear"}));
    EXPECT_EQ(root->navigationController(), navigation);
    navigation->dismiss(true);
    testsupport::drainMainQueue();
    // Dismissing the container must also reach the screen on its stack.
    EXPECT_FALSE(root->isViewVisible());
    EXPECT_EQ(log.last(), QStringLiteral("Root:didDisappear"));
}

// A click on the opener's window (or its window manager) makes the opener the active window; the opener is
// blocked while its sheets are up, so the topmost sheet takes the keyboard back, and its Esc works.
TEST_F(PresentationTest, TheOpenerTakenToTheFrontHandsTheKeyboardBackToTheTopmostSheet) {
    window.resize(760, 560); // on the screen, so that no sheet has to move to stay on it
    auto first = ViewController::make<RecordingController>(QStringLiteral("First"));
    auto second = ViewController::make<RecordingController>(QStringLiteral("Second"));
    auto delegate = std::make_shared<RecordingPresentationDelegate>();
    second->setPresentationDelegate(delegate);
    opener->present(first, true);
    first->present(second, true);
    testsupport::drainMainQueue();
    QWidget* top = second->sheetWindow();
    ASSERT_TRUE(top);
    // Each sheet stands centred over the window it was opened from (give or take its window frame).
    for (const auto& [sheet, over] : {std::pair{first->sheetWindow(), static_cast<QWidget*>(&window)},
                                      std::pair{top, first->sheetWindow()}})
        EXPECT_LE((sheet->geometry().center() - over->geometry().center()).manhattanLength(), 8);
    // Window activation can arrive some time after a window is shown, so the test waits for it
    // instead of checking once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == top; }));

    // Tries both windows below the top sheet. Draining after each activation matters: the top
    // sheet was active beforehand, so an early check could pass before the click had any effect.
    for (QWidget* clicked : {static_cast<QWidget*>(&window), first->sheetWindow()}) {
        clicked->activateWindow();
        testsupport::drainMainQueue(); // the activation itself has happened
        EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == top; }))
            << clicked->windowTitle().toStdString();
    }

    // Esc as the keyboard delivers it: to the focused widget of the active window, up to its window.
    QWidget* focused =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_TRUE(focused);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focused, &escape);
    testsupport::drainMainQueue();
    EXPECT_FALSE(second->isPresented());
    EXPECT_EQ(delegate->events, QStringList({"should", "will", "did"}));
    // One Esc closes one sheet: the key must not carry on to the sheet beneath.
    EXPECT_TRUE(first->isPresented());

    // With the second sheet gone, the first one leads.
    window.activateWindow();
    testsupport::drainMainQueue();
    EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == first->sheetWindow(); }));
    // Closes the remaining sheet from the opener, so none is up when the fixture is torn down.
    opener->dismiss(false);
}

namespace {

// A sheet whose content scrolls, holding one control of each kind the wheel could change, and one more
// slider outside the scrolling area.
class ScrollingForm : public ViewController {
public:
    QScrollArea* area = nullptr;
    QSlider* slider = nullptr;
    QSpinBox* spinBox = nullptr;
    QComboBox* comboBox = nullptr;
    QDateEdit* dateEdit = nullptr;
    QSlider* unscrolled = nullptr;

protected:
    // The member pointers are null until this has run, so tests must present the form before using
    // them. They own nothing: the widgets belong to root through their Qt parents.
    QWidget* loadView() override {
        auto* root = new QWidget;
        auto* layout = new QVBoxLayout(root);
        area = new QScrollArea(root);
        // Lets the content fill the width of the area while its minimum height, set by the rows,
        // still makes it scroll.
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        slider = new QSlider(Qt::Horizontal, content);
        slider->setRange(0, 100);
        // Starting values lie inside their ranges, so a wheel step can change them in either
        // direction. At a limit, a step outward would change nothing and look like an ignored
        // wheel.
        slider->setValue(50);
        spinBox = new QSpinBox(content);
        spinBox->setRange(0, 100);
        spinBox->setValue(50);
        comboBox = new QComboBox(content);
        comboBox->addItems({QStringLiteral("Read"), QStringLiteral("Reading"), QStringLiteral("To read")});
        comboBox->setCurrentIndex(1);
        dateEdit = new QDateEdit(QDate(2024, 5, 15), content);
        for (QWidget* control : std::initializer_list<QWidget*>{slider, spinBox, comboBox, dateEdit})
            rows->addWidget(control);
        // Far taller than the 300-pixel sheet the test asks for, so the area has something to
        // scroll.
        rows->addSpacing(3000);
        area->setWidget(content);
        layout->addWidget(area);
        // Its parent is root, not the scrolled content, so no scroll area lies between it and the
        // sheet.
        unscrolled = new QSlider(Qt::Horizontal, root);
        unscrolled->setRange(0, 100);
        unscrolled->setValue(50);
        layout->addWidget(unscrolled);
        return root;
    }
};

// Sends one notch of a mouse wheel, turned down, to the middle of the widget. Qt counts 120 units
// to a notch. If the widget ignores the event, it goes on to its parents, which is how the scroll
// area comes to move.
void roll(QWidget* over) {
    const QPointF centre(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent wheel(centre, over->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
}

} // namespace

TEST_F(PresentationTest, InAScrollingSheetControlsTakeTheWheelOnlyWithTheFocus) {
    auto form = ViewController::make<ScrollingForm>();
    form->setPreferredContentSize(QSize(400, 300));
    opener->present(form, false);
    testsupport::drainMainQueue();
    QWidget* sheet = form->sheetWindow();
    ASSERT_TRUE(sheet);
    // The focus checks below need the sheet to be the active window.
    QApplication::setActiveWindow(sheet);
    QScrollBar* scroll = form->area->verticalScrollBar();
    // With nothing to scroll, the position would stay at 0 and the check that the sheet moves
    // could not hold.
    ASSERT_GT(scroll->maximum(), 0);

    // Turns each control's value into text, so that one loop can compare numbers, a choice and a
    // date alike.
    struct Kind {
        const char* name;
        QWidget* control;
        std::function<QString()> value;
    };
    // Built after the presentation, because the control pointers are copied here and must already
    // be set.
    const std::vector<Kind> kinds = {
        {"slider", form->slider, [&] { return QString::number(form->slider->value()); }},
        {"spin box", form->spinBox, [&] { return QString::number(form->spinBox->value()); }},
        {"combo box", form->comboBox, [&] { return form->comboBox->currentText(); }},
        {"date field", form->dateEdit, [&] { return form->dateEdit->date().toString(Qt::ISODate); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The wheel does not give such a control the focus.
        EXPECT_NE(kind.control->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);

        // Without the focus the sheet scrolls and the value stays.
        form->area->setFocus();
        // Back to the top, so that a position above 0 can only come from the roll that follows.
        scroll->setValue(0);
        // For the slider this is \"50\": the roll without the focus must leave it so, and the one
        // with the focus must change it.
        const QString before = kind.value();
        roll(kind.control);
        EXPECT_EQ(kind.value(), before);
        EXPECT_GT(scroll->value(), 0);

        // With the focus the control takes the wheel and the sheet stays.
        kind.control->setFocus();
        // If the focus were not taken, the next roll would just repeat the case above, so the test
        // stops here.
        ASSERT_TRUE(kind.control->hasFocus());
        scroll->setValue(0);
        roll(kind.control);
        EXPECT_NE(kind.value(), before);
        // The control has used up the event, so the same notch must not scroll the sheet as well.
        EXPECT_EQ(scroll->value(), 0);
    }
    // Outside a scrolling area there is nothing else for the wheel to move.
    form->area->setFocus();
    roll(form->unscrolled);
    // It still has its starting value of 50 and no focus, yet one notch has to move it.
    EXPECT_NE(form->unscrolled->value(), 50);
    form->dismiss(false);
    testsupport::drainMainQueue();
}
