#pragma once
// The command-line face of the intents program: reads one request (the one argument, or standard input),
// answers it against the library with a fresh handler, writes one JSON answer, and after a write makes
// sure the widgets are asked to reload. Exit status 0 for an answered request, 2 for a
// request that cannot be read, 1 when the library cannot be opened.

#include <QCoreApplication>
#include <QString>

namespace shelvara {

class IntentProgram {
public:
    static int run(QCoreApplication& application);
    static QString helpText();
};

} // namespace shelvara
