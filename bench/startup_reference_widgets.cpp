// The reference of the window's memory figure: a Qt Widgets program that
// shows one empty window, paints it and exits.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1440, 900);
    window.show();
    QCoreApplication::processEvents();
    return window.grab().isNull() ? 1 : 0;
}
