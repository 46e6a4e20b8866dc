// The reference of the start-up benchmark: a Qt Core program that makes its
// application object and exits, the least a Qt command-line tool costs.
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
