#pragma once
// What a collection layout is computed from: the width available for content and the horizontal size
// class (regular on the desktop, compact in narrow panes when a screen says so).

namespace platform {

enum class SizeClass { undefined, compact, regular };

struct LayoutEnvironment {
    double containerWidth = 0;
    SizeClass horizontalSizeClass = SizeClass::regular;
};

} // namespace platform
