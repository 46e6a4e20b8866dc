// TAtlasApplication: the application object of the atlas.
//
// It carries the application title and stands in for the platform's default
// exception handler: an exception of the program that escapes an event
// handler is shown in a message box with its own text, and the program goes
// on.  Anything else is left to propagate.
#pragma once

#include <QApplication>

namespace vm {

class TAtlasApplication : public QApplication {
public:
    TAtlasApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Shows `message` in the program's error box (carriage returns become
    // line breaks).
    static void ShowError(const QString& message);
};

} // namespace vm
