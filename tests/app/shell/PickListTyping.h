#pragma once
// Typing into a pick list on screen as its user does, for the tests of the flows that open one: the
// keyboard starts in the list's search field (or on the list, as a window that hands its focus out puts
// it), each key goes to whatever has the focus, and the test reads what the field holds before it checks
// what the opener got.

#include <QString>

namespace platform {
class CollectionView;
class NavigationController;
class ViewController;
} // namespace platform

namespace testsupport {

// One row of a table of keys typed into a pick list.
struct PickListKeys {
    const char* name;
    // The keys start on the list instead of in its search field.
    bool onList = false;
    QString keys;
    // What the search field holds after the keys.
    QString field;
    // Keys typed once the list shows what the field's text finds (the list searches after a pause, or
    // asks the store), in this many rows; none typed when negative (as after keys that close the list).
    int results = -1;
    QString then;
    // What the opener of the list got from it, in the words of the test.
    QString chosen;
};

// The list of a pick list screen.
platform::CollectionView* pickList(platform::ViewController& screen);
// Makes the window of the navigation controller the active one; true when the keyboard is then in the search
// field of the pick list on top.
bool keyboardStartsInSearchField(platform::NavigationController& navigation);
// Types the row's keys into the list and checks what its search field then holds; then, once the list
// shows the results, saves a picture of its window as the screenshot named (when one is) and types the
// keys that follow.
void typeInto(platform::CollectionView& list, const PickListKeys& row, const QString& screenshot = {});

} // namespace testsupport
