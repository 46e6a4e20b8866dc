// The application object the GUI tests need (fonts, pixmaps, widgets),
// made once per test program and kept until it ends.
#pragma once

#include <QApplication>

namespace vm::test {

inline QApplication& GuiApp() {
    // Test discovery runs the program without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmarin-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace vm::test
