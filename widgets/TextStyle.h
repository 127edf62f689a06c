#pragma once
// The text styles of the widget views and the font of each: the program's font family at the style's
// size (title 28, headline 17 semibold, body 17, subheadline 15, footnote 13, caption 12, caption2 11
// points).

#include <QFont>

namespace shelvara {

enum class TextStyle { title, headline, body, subheadline, footnote, caption, caption2 };

class TextStyles {
public:
    static QFont font(TextStyle style);
    static double pointSize(TextStyle style);
};

} // namespace shelvara
