#pragma once
// What the widgets on screen show, read as a person reads them: each shown window by its title, and in it
// the labels, buttons and fields with their texts and the rows of its lists (nested ones too), a line each.
// The test driver says it when a step cannot be taken, and a test's wait that gave up says it too, so that a
// failure tells what was there instead of what was waited for.

#include <QStringList>

namespace testsupport {

class ShownTexts {
public:
    // The lines, in the order the widgets are shown; rows beyond `rowsPerList` of one list are counted, not
    // listed. Empty without an application object or a shown window.
    static QStringList lines(int rowsPerList = 60);
};

} // namespace testsupport
