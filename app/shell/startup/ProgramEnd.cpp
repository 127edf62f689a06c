#include "app/shell/startup/ProgramEnd.h"

#include "platform/core/LongWork.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreWork.h"
#include "platform/store/StoreWriteGate.h"
#include "platform/store/StoreWriterMarks.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace shelvara {

namespace {

bool isShown(const QWidget* widget) {
    return widget->isVisible() && widget->windowType() != Qt::Desktop &&
           !widget->testAttribute(Qt::WA_DontShowOnScreen);
}

// One pass over what is shown; true once nothing is.
bool closeWhatIsShown() {
    // An alert or dialog turned down ends its own event loop; the code that waited on it goes on with the
    // answer "cancelled", as after its Esc key.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    QApplication::closeAllWindows();
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::none_of(windows.begin(), windows.end(), isShown);
}

} // namespace

void ProgramEnd::begin() {
    if (closeWhatIsShown()) {
        QCoreApplication::exit(0);
        return;
    }
    // Sheets go when their controllers take them down, and what a turned-down alert's caller does next may
    // show more: looked at again until nothing is shown.
    auto* again = new QTimer(qApp);
    QElapsedTimer since;
    since.start();
    QObject::connect(again, &QTimer::timeout, qApp, [again, since] {
        bool ended = closeWhatIsShown();
        if (!ended && since.hasExpired(sheetGrace.count())) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (isShown(widget))
                    widget->hide();
            ended = true;
        }
        if (!ended)
            return;
        again->stop();
        again->deleteLater();
        QCoreApplication::exit(0);
    });
    again->start(25);
}

void ProgramEnd::settleTheLibrary() {
    const auto say = [](const char* what) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, what, std::strlen(what));
    };
    if (!platform::StoreWriteGate::waitForTakeUps(std::chrono::milliseconds(0))) {
        say("shelvara: the end waits for what was saved to be put into a file that has a name\n");
        if (!platform::StoreWriteGate::waitForTakeUps(keepPatience))
            say("shelvara: what was saved could not be put into a file that has a name in time\n");
    }
    if (!platform::StoreDamage::waitForRecords(recordPatience))
        say("shelvara: the record of the damage found could not be written beside the library in time\n");
}

void ProgramEnd::endAtTheBound() {
    char why[160];
    if (platform::StoreWork::underWay())
        std::snprintf(why, sizeof why, "the library's work did not end in time after the request to end");
    else
        std::snprintf(why, sizeof why, "the program did not end within %d s of the request to end",
                      int(bound.count()));
    // Damage known by now, or the library's file lost, keeps its status however the end came; its own line
    // was said when it was found.
    cutShort(why, platform::StoreDamage::first() || platform::StoreWriteGate::firstLost() ? 1 : 0);
}

void ProgramEnd::cutShort(const char* why, int status) {
    // What the program saved is put under a name (a copy of a library whose file was lost) and the damage it
    // found is recorded before anything else ends: the program's own data, which no later run could make
    // again.
    settleTheLibrary();
    // Decided first, so that what is said holds: no write begins after this answer.
    const bool noWrite = platform::StoreWork::holdBackUnlessUnderWay();
    char running[400];
    if (platform::LongWork::describe(running, sizeof running) == 0)
        std::snprintf(running, sizeof running, "work on another thread");
    char message[800];
    const int length = std::snprintf(
        message, sizeof message, "shelvara: %s; ended without waiting more for what still ran: %s%s\n", why,
        running,
        noWrite ? "" : " (a write of the library was under way: the next start checks the library file)");
    if (length > 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, message, std::min(size_t(length), sizeof message - 1));
    }
    // What the program committed is whole, and nothing is written any more: nothing calls for a check.
    if (noWrite)
        platform::StoreWriterMarks::letGoHeld();
    ::_exit(status);
}

} // namespace shelvara
