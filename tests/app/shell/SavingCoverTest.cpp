// The sign of a save in progress on a screen of its own, presented as a sheet over a window: while it shows,
// the content, the bar's buttons, the key commands and Esc are off; once it ends, the screen is as it was
// (a control or button that was off before stays off, the focus is back, the sheet's own setting too).
// Overlapping writes of a presenter show one sign from the first start to the last end.

#include "app/shell/controls/SavingCover.h"
#include "app/shell/flow/MainViewProtocol.h"
#include "app/shell/flow/SavingState.h"
#include "platform/core/Localized.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace shelvara;
using platform::ViewController;

namespace {

// A form with a field, a button that is off, Save and Cancel in the bar, and Ctrl+S.
class FormScreen : public ViewController, public MainViewProtocol {
public:
    QLineEdit* field = nullptr;
    QPushButton* offButton = nullptr;
    std::shared_ptr<platform::BarButtonItem> save;
    std::shared_ptr<platform::BarButtonItem> cancel;
    int saves = 0;

    void tearDown() override {}
    std::vector<platform::KeyCommand> keyCommands() const override {
        auto* self = const_cast<FormScreen*>(this);
        return {platform::KeyCommand{QStringLiteral("S"), platform::KeyCommand::command,
                                     QStringLiteral("Save"), QStringLiteral("Save"),
                                     [self] { ++self->saves; }}};
    }

protected:
    QWidget* loadView() override {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        field = new QLineEdit(view);
        offButton = new QPushButton(QStringLiteral("Off"), view);
        offButton->setEnabled(false);
        layout->addWidget(field);
        layout->addWidget(offButton);
        save = platform::BarButtonItem::withTitle(QStringLiteral("Save"),
                                                  platform::BarButtonItem::Style::done, [this] { ++saves; });
        cancel = platform::BarButtonItem::withTitle(QStringLiteral("Cancel"),
                                                    platform::BarButtonItem::Style::plain, {});
        cancel->setEnabled(false);
        navigationItem().setLeftBarButtonItems({save});
        navigationItem().setRightBarButtonItems({cancel});
        return view;
    }
};

// What a presenter's view protocol sees of the sign.
class CountingView : public MainViewProtocol {
public:
    std::vector<bool> calls;
    void tearDown() override {}
    void setSaving(bool saving) override { calls.push_back(saving); }
};

struct Host {
    platform::Window window;
    std::shared_ptr<FormScreen> screen = ViewController::make<FormScreen>();
    std::shared_ptr<platform::NavigationController> sheet =
        ViewController::make<platform::NavigationController>();

    explicit Host(bool modalSheet) {
        window.setRootViewController(ViewController::make<ViewController>());
        window.resize(800, 600);
        window.show();
        sheet->pushViewController(screen, false);
        sheet->setModalInPresentation(modalSheet);
        window.rootViewController()->present(sheet, false);
        testsupport::drainMainQueue();
        screen->field->setFocus();
        testsupport::drainMainQueue();
    }
    QToolButton* button(const std::shared_ptr<platform::BarButtonItem>& item) const {
        return sheet->navigationBar()->buttonFor(item.get());
    }
    void pressEscape() const {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(sheet->sheetWindow(), &key);
        testsupport::drainMainQueue();
    }
};

} // namespace

TEST(SavingCover, WhileASaveWaitsTheScreenTakesNothingAndAfterwardsItIsAsItWas) {
    for (const bool modalSheet : {false, true}) {
        SCOPED_TRACE(modalSheet ? "a sheet that refuses Esc of its own" : "a sheet that Esc closes");
        Host host(modalSheet);
        FormScreen& screen = *host.screen;
        ASSERT_TRUE(host.sheet->sheetWindow());
        ASSERT_EQ(screen.field->window()->focusWidget(), screen.field);

        screen.setSaving(true);
        SavingCover* cover = SavingCover::of(screen);
        ASSERT_TRUE(cover);
        screen.setSaving(true); // a second start changes nothing
        EXPECT_EQ(screen.view()->findChildren<SavingCover*>().size(), 1);
        // Off at once; the sign only after a moment, so that a save that ends at once does not flicker.
        EXPECT_FALSE(cover->isSignShown());
        EXPECT_FALSE(screen.field->isEnabled());
        EXPECT_FALSE(screen.save->isEnabled());
        EXPECT_FALSE(host.button(screen.save)->isEnabled());
        EXPECT_FALSE(host.sheet->navigationBar()->isEnabled());
        EXPECT_FALSE(screen.performKeyCommand(QKeySequence(QStringLiteral("Ctrl+S"))));
        screen.save->trigger();
        EXPECT_EQ(screen.saves, 0);
        host.pressEscape();
        EXPECT_TRUE(host.sheet->isPresented()) << "Esc closed the sheet while it saved";
        EXPECT_TRUE(testsupport::waitUntil([&] { return cover->isSignShown(); }));
        EXPECT_EQ(cover->text(), platform::Localized::string(QStringLiteral("Saving")));
        EXPECT_EQ(cover->geometry(), screen.view()->rect());

        screen.setSaving(false);
        EXPECT_FALSE(SavingCover::of(screen));
        EXPECT_TRUE(screen.field->isEnabled());
        EXPECT_EQ(screen.field->window()->focusWidget(), screen.field);
        EXPECT_FALSE(screen.offButton->isEnabled());
        EXPECT_TRUE(screen.save->isEnabled());
        EXPECT_FALSE(screen.cancel->isEnabled());
        EXPECT_TRUE(host.sheet->navigationBar()->isEnabled());
        EXPECT_EQ(host.sheet->isModalInPresentation(), modalSheet);
        EXPECT_TRUE(screen.performKeyCommand(QKeySequence(QStringLiteral("Ctrl+S"))));
        EXPECT_EQ(screen.saves, 1);
        screen.setSaving(false); // an end without a start changes nothing
        EXPECT_TRUE(screen.field->isEnabled());
        host.pressEscape();
        EXPECT_EQ(host.sheet->isPresented(), modalSheet);
    }
}

TEST(SavingCover, AScreenThatGoesWhileItSavesGivesBackItsNavigationBar) {
    Host host(false);
    host.screen->setSaving(true);
    ASSERT_FALSE(host.sheet->navigationBar()->isEnabled());
    delete SavingCover::of(*host.screen); // as when the screen's view goes
    EXPECT_TRUE(host.sheet->navigationBar()->isEnabled());
    EXPECT_FALSE(host.sheet->isModalInPresentation());
}

TEST(SavingState, OverlappingWritesShowOneSignFromTheFirstStartToTheLastEnd) {
    auto view = std::make_shared<CountingView>();
    SavingState state;
    state.end(view); // nothing was started
    EXPECT_TRUE(view->calls.empty());
    state.begin(view);
    state.begin(view);
    EXPECT_TRUE(state.isSaving());
    state.end(view);
    EXPECT_TRUE(state.isSaving());
    EXPECT_EQ(view->calls, std::vector<bool>{true});
    state.end(view);
    EXPECT_FALSE(state.isSaving());
    EXPECT_EQ(view->calls, (std::vector<bool>{true, false}));
}
