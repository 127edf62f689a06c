// Starts the Shelvara application.

#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Shelvara"));
    platform::UserDefaults::setStandardName(QStringLiteral("shelvara"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Shelvara"));
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
