/*
 * Finds the pick list on a screen, gives its window the keyboard and plays a row of keys into it,
 * reporting mismatches as failures of the running test. The keys go to the focused widget, so
 * callers settle the focus first.
 */
#include "PickListTyping.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace testsupport {

platform::CollectionView* pickList(platform::ViewController& screen) {
    // The check comes first so that looking for the list does not itself load the view.
    return screen.isViewLoaded() ? screen.view()->findChild<platform::CollectionView*>() : nullptr;
}

bool keyboardStartsInSearchField(platform::NavigationController& navigation) {
    // A navigation controller shown as a sheet has a window of its own, which must be the active
    // one.
    QWidget* window = navigation.sheetWindow() ? navigation.sheetWindow() : navigation.view()->window();
    QApplication::setActiveWindow(window);
    drainMainQueue();
    auto top = navigation.topViewController();
    auto* list = top ? pickList(*top) : nullptr;
    return list && list->searchField() && QApplication::focusWidget() == list->searchField();
}

void typeInto(platform::CollectionView& list, const PickListKeys& row, const QString& screenshot) {
    // The guarded pointer turns null if the keys destroy the field; the function then returns
    // without touching the list again.
    QPointer<QLineEdit> field = list.searchField();
    ASSERT_TRUE(field) << "a pick list with a search field";
    if (row.onList)
        list.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(typeKeys(row.keys));
    // Keys that close the list take the field with it.
    EXPECT_EQ((field ? field->text() : QString()).toStdString(), row.field.toStdString());
    if (!field)
        return;
    if (row.results >= 0) {
        // The results show once the list has that many rows and, for a text that searches, the first is
        // current.
        const bool searches = !field->text().trimmed().isEmpty();
        EXPECT_TRUE(waitUntil([&] {
            return list.totalItemCount() == row.results &&
                   (!searches || row.results == 0 || list.currentIndex().isValid());
        })) << list.totalItemCount()
            << " rows";
    }
    if (!screenshot.isEmpty()) {
        EXPECT_TRUE(saveScreenshot(list.window(), screenshot));
    }
    // These keys may close the list too, so nothing uses it afterwards.
    ASSERT_TRUE(typeKeys(row.then));
}

} // namespace testsupport
