// TAtlasApplication: the application object of the atlas.
//
// It carries the application title, loads Qt's own Spanish texts (the
// buttons of message boxes, context menus, file dialogs), shows the
// hourglass while a table is loaded, and stands in for the platform's default
// exception handler: an exception that escapes an event handler is shown in
// a message box with its own text, and the program goes on.
//
// Failure: a missing translation file leaves Qt's texts in English; nothing
// else is affected.
#pragma once

#include <QApplication>
#include <QTranslator>

namespace vm {

class TAtlasApplication : public QApplication {
public:
    TAtlasApplication(int& argc, char** argv);
    ~TAtlasApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
    // Shows `message` in the program's error box (carriage returns become
    // line breaks).
    static void ShowError(const QString& message);
    // Whether Qt's Spanish texts were found and installed.
    bool QtTranslated() const { return qtTranslated_; }

private:
    void InstallQtTranslations();

    QTranslator qtTranslator_;
    bool qtTranslated_ = false;
};

} // namespace vm
