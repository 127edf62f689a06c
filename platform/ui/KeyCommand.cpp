/*
 * Maps a one-character input to a Qt key code and adds a flag for each modifier bit; any other
 * input length gives an empty sequence.
 */
#include "platform/ui/KeyCommand.h"

namespace platform {

QKeySequence KeyCommand::keySequence() const {
    if (input.size() != 1)
        return {};
    const QChar character = input.at(0);
    int key = 0;
    if (character.unicode() == 8)
        key = Qt::Key_Backspace;
    else if (character.unicode() == 127)
        key = Qt::Key_Delete;
    else if (character == QLatin1Char('\t'))
        key = Qt::Key_Tab;
    else if (character == QLatin1Char('\r') || character == QLatin1Char('\n'))
        key = Qt::Key_Return;
    else if (character.unicode() == 27)
        key = Qt::Key_Escape;
    else if (character.isLetter())
        key = character.toUpper().unicode();
    else if (character.unicode() >= 0x20 && character.unicode() < 0x7f)
        key = character.unicode(); // Qt's key codes for printable ASCII are the characters themselves
    else
        return {};
    // Qt's modifier flags lie above the key codes, so they combine by OR: "N" with modifiers 5
    // (command and shift) becomes Ctrl+Shift+N.
    int combined = key;
    if (modifiers & command)
        combined |= Qt::ControlModifier;
    if (modifiers & option)
        combined |= Qt::AltModifier;
    if (modifiers & shift)
        combined |= Qt::ShiftModifier;
    if (modifiers & control)
        combined |= Qt::MetaModifier;
    return QKeySequence(combined);
}

} // namespace platform
