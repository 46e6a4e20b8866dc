// The atlas: splash, main window, message loop.
#include "application.h"
#include "formsplash.h"
#include "mainform.h"

#include "data/catalogue.h"

#include <QPointer>

#include <memory>

int main(int argc, char** argv) {
    vm::TAtlasApplication app(argc, argv);
    QPointer<vm::TFormSplash> splash = new vm::TFormSplash;
    splash->Execute();
    std::unique_ptr<vm::TTarveloMainForm> form;
    try {
        vm::TMainFormPaths paths;
        paths.withShapes = true;
        form = std::make_unique<vm::TTarveloMainForm>(paths);
    } catch (const vm::Exception& e) {
        // Without its catalogue the atlas has nothing to show: only the
        // message remains on screen.
        delete splash.data();
        vm::TAtlasApplication::ShowError(e.message());
        return 1;
    }
    form->show();
    return app.exec();
}
