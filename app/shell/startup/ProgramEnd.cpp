#include "app/shell/startup/ProgramEnd.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <thread>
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

// The bound, kept on a thread of its own: the main thread may be the one held up (by a store statement
// waiting for another program's write lock, say). What the store committed stays; what was under way is
// rolled back by the store, and the writer's mark stays so that the next start checks the file.
void keepTheBound() {
    std::thread([] {
        std::this_thread::sleep_for(ProgramEnd::bound);
        static const char message[] =
            "shelvara: the library's work did not end in time after the request to end; ended without it\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(0);
    }).detach();
}

} // namespace

void ProgramEnd::begin() {
    keepTheBound();
    quit();
}

void ProgramEnd::quit() {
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

} // namespace shelvara
