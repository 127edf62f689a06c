#pragma once
// A keyboard command a screen offers while it is on screen: an input key with modifiers, the title shown
// where commands are listed, and the work it runs. The Command modifier of the original key tables is the
// Control key here, Option is Alt.

#include <QKeySequence>
#include <QString>
#include <functional>

namespace platform {

struct KeyCommand {
    enum Modifier { command = 1, option = 2, shift = 4, control = 8 };

    // One character as written in the key tables: an upper-case letter, a digit, a punctuation mark, or
    // "\b" (code 8) for the backspace key.
    QString input;
    int modifiers = 0;
    QString title;
    QString discoverabilityTitle;
    std::function<void()> action;

    // The Qt key sequence of the command; an empty sequence when the input names no key.
    QKeySequence keySequence() const;
};

} // namespace platform
