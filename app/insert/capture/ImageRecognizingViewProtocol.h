#pragma once
// What the text recognition presenter asks of its screen: its title, the text to edit, whether Save is
// enabled, and a busy sign while a picture is read.

#include "app/shell/flow/MainViewProtocol.h"

#include <QString>

namespace shelvara {

class ImageRecognizingViewProtocol : public MainViewProtocol {
public:
    virtual void showTitle(const QString& title) = 0;
    // Replaces the whole text of the text view.
    virtual void setText(const QString& text) = 0;
    virtual void setSaveEnabled(bool enabled) = 0;
    virtual void showRecognizing(bool recognizing) = 0;
};

} // namespace shelvara
