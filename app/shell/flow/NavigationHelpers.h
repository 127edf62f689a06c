#pragma once
// Two operations on navigation bars that most screens use: the large title at the left of a screen's bar,
// and the plain bar style (a flat background without a shadow line).

#include <QColor>
#include <QString>
#include <optional>

namespace platform {
class NavigationController;
class NavigationItem;
class ViewController;
} // namespace platform

namespace shelvara {

// The tag of the bar items that make up the left title.
inline constexpr int leftTitleItemTag = 999;

// With a text: appends a 16-point space, a label with the text (22 points, medium) and the same space to
// the left items, and lets the back button show as well. Without a text: removes every item tagged 999.
void setLeftTitle(platform::NavigationItem& item, const std::optional<QString>& title);
// Once the main queue gets to it, fits the bar of the screen's navigation controller to its items (a screen
// about to appear has its final items only then); nothing when the screen is gone by then.
void sizeNavigationBarToFitLater(platform::ViewController& screen);
// Gives the bar the colour as a plain background without the shadow line.
void configureNavigationBar(platform::NavigationController& navigationController,
                            const QColor& backgroundColor);

} // namespace shelvara
