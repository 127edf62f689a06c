#pragma once
// The library or the wishlist button of the details screen: a capsule with a one-point border in its list's
// colour (orange for the library, red for the wishlist), the list's filled icon and title. Filled, it shows
// the book is in that list; outlined, the book is in no list; icon only, the book is in the other list.

#include "app/shell/controls/PrimaryButton.h"

#include <QColor>
#include <QString>

namespace shelvara {

class BookStateButton : public PrimaryButton {
    Q_OBJECT
public:
    enum class Look { filled, outlined, iconOnly };

    // colour: the list's colour; symbolName: its filled icon; title: its name.
    BookStateButton(QColor colour, QString symbolName, QString title, QWidget* parent = nullptr);

    Look look() const { return m_look; }
    void setLook(Look look);
    QColor colour() const { return m_colour; }
    // What the current look draws.
    QColor backgroundColor() const;
    QColor titleColor() const;
    QColor iconTint() const;
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    QString m_symbolName;
    QString m_title;
    Look m_look = Look::outlined;
};

} // namespace shelvara
