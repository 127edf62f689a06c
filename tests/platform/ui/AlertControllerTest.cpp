/*
 * Presents alerts from a root controller in a real window and checks which action runs for a
 * click, Escape, a close event or Return, and whether the alert is still presented afterwards.
 * Actions and text fields are added before an alert is presented; its buttons, labels and sheet
 * window are looked up only after that. Handlers write into locals of the test, so what ran can be
 * read once the event has been delivered. The last test needs no window and follows the lifetime
 * of a widget handed to an alert.
 */
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace platform;

namespace {

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        opener = ViewController::make<ViewController>();
        window.setRootViewController(opener);
        window.show();
    }
    // Runs before the members are destroyed, so work still queued by a dismissal finds the window
    // and the opener alive.
    void TearDown() override {
        window.hide();
        testsupport::drainMainQueue();
    }
    Window window;
    std::shared_ptr<ViewController> opener;
};

} // namespace

TEST_F(AlertTest, ButtonsKeepTheirOrderAndOnlyTheChosenActionRuns) {
    // Shared by both alerts below, so the last check covers the first alert's handlers as well.
    QStringList ran;
    auto alert = ViewController::make<AlertController>(
        QStringLiteral("Delete?"), QStringLiteral("<b>All</b> books"), AlertController::Style::alert);
    alert->addAction(AlertAction::make(QStringLiteral("Cancel"), AlertAction::Style::defaultStyle));
    alert->addAction(AlertAction::make(QStringLiteral("Delete"), AlertAction::Style::destructive,
                                       [&] { ran << QStringLiteral("Delete"); }));
    opener->present(alert, true);
    const auto buttons = alert->buttons();
    // Asserted, not just expected: indexing a shorter list below would be undefined.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Delete"));
    // Library texts are shown as they are, never as markup.
    auto* message = alert->view()->findChild<QLabel*>(QStringLiteral("alertMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), QStringLiteral("<b>All</b> books"));

    // Cancel has no handler here, so an empty list shows that the click closed the alert without
    // touching its neighbour's handler.
    buttons[0]->click();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(alert->isPresented());
    EXPECT_FALSE(alert->chooseAction(1)); // an alert answers once

    auto second = ViewController::make<AlertController>(std::nullopt, QStringLiteral("Sure?"),
                                                        AlertController::Style::actionSheet);
    second->addAction(AlertAction::make(QStringLiteral("Delete"), AlertAction::Style::destructive,
                                        [&] { ran << QStringLiteral("Delete"); }));
    second->addAction(AlertAction::make(QStringLiteral("Cancel"), AlertAction::Style::cancel));
    opener->present(second, true);
    // Button 0 is Delete, the first one added; the presence of a cancel-style action does not
    // change the order.
    second->buttons()[0]->click();
    // One entry, not two: the refused chooseAction(1) on the first alert ran no handler either.
    EXPECT_EQ(ran, QStringList({"Delete"}));
    EXPECT_FALSE(second->isPresented());
}

TEST_F(AlertTest, EscapeChoosesTheCancelActionAndAnAlertWithoutAWayToCloseStays) {
    int cancelled = 0;
    auto alert = ViewController::make<AlertController>(QStringLiteral("Title"), std::nullopt,
                                                       AlertController::Style::alert);
    alert->addAction(AlertAction::make(QStringLiteral("OK"), AlertAction::Style::defaultStyle));
    alert->addAction(
        AlertAction::make(QStringLiteral("Cancel"), AlertAction::Style::cancel, [&] { ++cancelled; }));
    opener->present(alert, true);
    // sendEvent does not take ownership, so one event on the stack serves all the alerts in this
    // test.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(alert->sheetWindow(), &escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(alert->isPresented());

    // Without a cancel action, an alert closes through its one action that only closes it (a plain "OK", a
    // "Cancel" in the default style beside a destructive one); the other actions never run.
    QStringList ran;
    // The field closes says whether Escape is expected to dismiss an alert that has these actions.
    struct Case {
        const char* label;
        std::vector<AlertAction> actions;
        bool closes;
    };
    // Counting the actions without a handler gives 1, 1, 0 and 2 for the four rows. Exactly one is
    // an unambiguous way out; with none or two, Escape leaves the alert standing.
    const Case cases[] = {
        {"a plain OK", {AlertAction::make(QStringLiteral("OK"), AlertAction::Style::defaultStyle)}, true},
        {"Cancel beside a destructive action",
         {AlertAction::make(QStringLiteral("Cancel"), AlertAction::Style::defaultStyle),
          AlertAction::make(QStringLiteral("Delete"), AlertAction::Style::destructive,
                            [&] { ran << "Delete"; })},
         true},
        {"only actions that work",
         {AlertAction::make(QStringLiteral("Retry"), AlertAction::Style::defaultStyle,
                            [&] { ran << "Retry"; })},
         false},
        {"two that only close",
         {AlertAction::make(QStringLiteral("Later"), AlertAction::Style::defaultStyle),
          AlertAction::make(QStringLiteral("Never"), AlertAction::Style::defaultStyle)},
         false},
    };
    for (const Case& entry : cases) {
        // A new alert for each row, since one that has answered cannot answer again.
        auto shown = ViewController::make<AlertController>(QStringLiteral("Title"), std::nullopt,
                                                           AlertController::Style::alert);
        for (const AlertAction& action : entry.actions)
            shown->addAction(action);
        opener->present(shown, true);
        QCoreApplication::sendEvent(shown->sheetWindow(), &escape);
        EXPECT_EQ(shown->isPresented(), !entry.closes) << entry.label;
        // An alert that withstood Escape must withstand its window's close event too. It is then
        // dismissed by hand, so the opener is free to present the next row's alert.
        if (shown->isPresented()) {
            QCloseEvent close;
            QCoreApplication::sendEvent(shown->sheetWindow(), &close);
            EXPECT_TRUE(shown->isPresented()) << entry.label;
            shown->dismissFromPresenter(false);
        }
    }
    // Covers all the rows: neither Delete nor Retry ran, whether or not the alert closed.
    EXPECT_TRUE(ran.isEmpty());

    auto sheet = ViewController::make<AlertController>(QStringLiteral("Title"), std::nullopt,
                                                       AlertController::Style::actionSheet);
    sheet->addAction(AlertAction::make(QStringLiteral("Share"), AlertAction::Style::defaultStyle));
    opener->present(sheet, true);
    QCoreApplication::sendEvent(sheet->sheetWindow(), &escape);
    EXPECT_FALSE(sheet->isPresented());
}

TEST_F(AlertTest, TextFieldsAreConfiguredAndReadableInTheHandler) {
    QString entered;
    auto alert = ViewController::make<AlertController>(QStringLiteral("New tag"), std::nullopt,
                                                       AlertController::Style::alert);
    // The handler is stored in the alert's own action. Capturing the shared pointer there would
    // make the alert keep itself alive, so the handler takes a weak one and locks it when it runs.
    std::weak_ptr<AlertController> weak = alert;
    alert->addTextField([](QLineEdit* field) { field->setPlaceholderText(QStringLiteral("Name")); });
    alert->addAction(AlertAction::make(QStringLiteral("Save"), AlertAction::Style::defaultStyle, [&, weak] {
        if (auto strong = weak.lock())
            entered = strong->textFields().front()->text();
    }));
    opener->present(alert, true);
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->placeholderText(), QStringLiteral("Name"));
    // Set after presenting, so the handler can only find this text by reading the live field when
    // it is chosen.
    alert->textFields()[0]->setText(QStringLiteral("Sci-fi"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent to the field, where a user's typing would land, not to the button or the sheet window.
    QCoreApplication::sendEvent(alert->textFields()[0], &enter);
    EXPECT_EQ(entered, QStringLiteral("Sci-fi")); // a lone button is chosen by Return
}

TEST(AlertController, TheAccessoryGoesWithTheAlertShownOrNot) {
    // Without a loaded view there is no widget tree to delete the accessory, so the alert has to
    // see to it in that case as well.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        // A QPointer turns null when its widget is deleted, so the check below never touches freed
        // memory.
        QPointer<QWidget> accessory = new QWidget;
        auto alert = ViewController::make<AlertController>(std::nullopt, QStringLiteral("Wait"),
                                                           AlertController::Style::alert);
        alert->setAccessoryWidget(accessory);
        if (shown)
            alert->loadViewIfNeeded();
        EXPECT_EQ(alert->accessoryWidget(), accessory.data());
        alert.reset();
        // No event loop runs here, so deletions requested with deleteLater must be delivered
        // explicitly before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(accessory.isNull());
    }
}
