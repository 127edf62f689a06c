#include "app/shell/startup/ProgramEnd.h"

#include "platform/store/StoreDamage.h"
#include "platform/store/StoreWork.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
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

void ProgramEnd::endAtTheBound() {
    // What the store committed stays; what was under way is rolled back by the store, and the writer's mark
    // stays so that the next start checks the file. Only store work is named as what held the end up.
    char message[160];
    const int length =
        platform::StoreWork::underWay()
            ? std::snprintf(
                  message, sizeof message,
                  "shelvara: the library's work did not end in time after the request to end; ended "
                  "without it\n")
            : std::snprintf(
                  message, sizeof message,
                  "shelvara: the program did not end within %d s of the request to end; ended without "
                  "waiting more\n",
                  int(bound.count()));
    if (length > 0) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, size_t(length));
    }
    // Damage known by now keeps its status however the end came; its own line was said when it was found.
    ::_exit(platform::StoreDamage::first() ? 1 : 0);
}

} // namespace shelvara
