// Not a benchmark itself: starts the atlas as the program does (its
// application object, the shipped atlas opened and checked, the main window
// with its shapes shown and painted once) and exits, for the start-up
// benchmark to read the process's peak memory and the libraries it loaded.
// Exits with 1 when the atlas cannot be opened.

#include "app/application.h"
#include "app/mainform.h"
#include "atlas/atlasloader.h"
#include "data/atlas.h"

#include <QImage>

int main(int argc, char** argv) {
    vm::TAtlasApplication app(argc, argv);
    try {
        vm::OpenAtlas(QStringLiteral(VELMARIN_SHIPPED_ATLAS));
        vm::TMainFormPaths paths;
        paths.withShapes = true;
        vm::TTarveloMainForm form(paths);
        form.resize(1440, 900);
        form.show();
        QCoreApplication::processEvents();
        return form.grab().toImage().isNull() ? 1 : 0;
    } catch (const vm::Exception&) {
        return 1;
    }
}
