// Starts shelvara-widgets: the desktop widgets in a window, or one widget written to a picture (see --help).

#include "widgets/WidgetsProgram.h"

int main(int argc, char** argv) {
    return shelvara::WidgetsProgram::run(argc, argv);
}
