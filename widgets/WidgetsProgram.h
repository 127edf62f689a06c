#pragma once
// The command-line face of the widgets program: the board window (normal or frameless), or one entry of a
// widget written to a PNG file (--render), or the help. Arguments are read before any display is opened;
// a wrong argument is a one-line message and exit status 2, a picture that cannot be written status 1.

#include "platform/core/Error.h"
#include "widgets/WidgetFamily.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace shelvara {

class WidgetsProgram {
public:
    struct Options {
        bool help = false;
        bool frameless = false;
        // --render: the widget kind, its family, the picture's path and the chosen book, if any.
        std::optional<QString> renderKind;
        WidgetFamily family = WidgetFamily::systemSmall;
        QString output;
        std::optional<QString> book;
    };
    // Pixels per point of a rendered picture.
    static constexpr double renderScale = 2;

    // The options, or what is wrong with the arguments (the first is the program's name).
    static platform::Result<Options> parse(const QStringList& arguments);
    static QString helpText();
    // Runs the program; main's return value.
    static int run(int argc, char** argv);

private:
    static int render(const Options& options);
    static int showBoard(const Options& options);
};

} // namespace shelvara
