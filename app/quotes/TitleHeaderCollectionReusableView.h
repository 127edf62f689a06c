#pragma once
// The header of a book's section in the quote list: the section title ("Title - Authors") as plain text in
// a semibold 17-point font scaled with the user's text size, wrapped when it is too long for one line.

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

namespace shelvara {

class TitleHeaderCollectionReusableView {
public:
    static QFont titleFont();
    // The height the title needs at the width (at least one line).
    static int height(const QString& title, int width);
    static void paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QString& title);
};

} // namespace shelvara
