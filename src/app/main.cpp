// The atlas: splash, main window, message loop.
//
//   velmarin [--atlas DIR]
//
// Without --atlas the shipped atlas beside the program opens.  An atlas
// that cannot be opened is reported, and the shipped one offered instead.
#include "application.h"
#include "formsplash.h"
#include "mainform.h"

#include "atlas/atlasloader.h"
#include "data/atlas.h"

#include <QMessageBox>
#include <QPointer>

#include <memory>

namespace {

// The folder after --atlas (or --atlas=DIR), empty without one.
QString atlasArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--atlas") && i + 1 < arguments.size())
            return arguments[i + 1];
        if (arguments[i].startsWith(QLatin1String("--atlas="))) return arguments[i].mid(8);
    }
    return {};
}

// Opens the atlas named on the command line, or the shipped one; false when
// the user gives up.
bool openStartAtlas(const QString& folder) {
    if (folder.isEmpty()) {
        vm::OpenAtlas(vm::TAtlas::DefaultFolder());
        return true;
    }
    try {
        vm::OpenAtlas(folder);
        return true;
    } catch (const vm::EAtlasError& e) {
        const auto answer = QMessageBox::question(
            nullptr, QStringLiteral("Velmarin"),
            e.message() + QStringLiteral("\n\n¿Abrir el atlas que trae el programa?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) return false;
    }
    vm::OpenAtlas(vm::TAtlas::DefaultFolder());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    vm::TAtlasApplication app(argc, argv);
    QPointer<vm::TFormSplash> splash = new vm::TFormSplash;
    splash->Execute();
    std::unique_ptr<vm::TTarveloMainForm> form;
    const QString atlas = atlasArgument(QCoreApplication::arguments());
    try {
        if (!openStartAtlas(atlas)) {
            delete splash.data();
            return 1;
        }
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
    if (!atlas.isEmpty()) form->RememberAtlas(vm::TAtlas::Current().Folder());
    form->show();
    return app.exec();
}
