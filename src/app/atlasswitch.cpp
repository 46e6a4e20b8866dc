// The main window's atlas: its caption, its presentation pages, the shape
// cache of its maps, and opening another atlas in place of the current one.
#include "mainform.h"

#include "application.h"

#include "atlas/atlasloader.h"
#include "atlas/atlaspage.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/atlas.h"
#include "docs/resourceurl.h"
#include "history/historyengine.h"
#include "results/datamodule.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace vm {

namespace {

// Keys are numbered from 1, so index 0 reads "AtlasReciente1".
QString recentKey(int index) {
    return QStringLiteral("AtlasReciente%1").arg(index + 1);
}

} // namespace

// An atlas without shapes (results imported before their maps) opens
// without a shape cache: its elections get no map layers.
void TTarveloMainForm::MakeShapeCache(const QString& shapes) {
    // With no folder given, a cache is made only if the current atlas's shapes folder exists. A
    // folder given explicitly skips this check.
    if (shapes.isEmpty() && !QFileInfo(TAtlas::Current().ShapesFolder()).isDir()) return;
    auto shipped = shapes.isEmpty() ? std::make_shared<TShippedShapes>()
                                    : std::make_shared<TShippedShapes>(shapes);
    dataModule_->SetShapeCache(MakeShapeFactory(dataModule_->Catalogue(), shipped));
}

void TTarveloMainForm::ShowAtlas() {
    const TAtlas& atlas = TAtlas::Current();
    const QString years = CatalogueYearsText(dataModule_->Catalogue());
    // The catalogue's years follow the name after a comma only when that text is not empty.
    setWindowTitle(years.isEmpty() ? QStringLiteral("Velmarin - %1").arg(atlas.Name())
                                   : QStringLiteral("Velmarin - %1, %2").arg(atlas.Name(), years));
    // An atlas without documents passes an empty folder.
    SetDocumentFolder(atlas.HasDocs() ? atlas.DocsFolder() : QString());
}

void TTarveloMainForm::CloseAllPages() {
    // Results windows use the data module to their last moment: they go
    // before it is replaced.
    while (sPageCtlContainer_->count() > 0) {
        // Page 0 is always taken, because removing a tab shifts the rest down. removeTab does not
        // delete the widget, so it is deleted here.
        QWidget* page = sPageCtlContainer_->widget(0);
        sPageCtlContainer_->removeTab(0);
        delete page;
    }
}

bool TTarveloMainForm::OpenAtlasFolder(const QString& folder) {
    // A load failure is reported and returns false before anything else changes.
    TAtlas atlas;
    try {
        atlas = LoadAtlas(folder);
    } catch (const Exception& e) {
        TAtlasApplication::ShowError(e.message());
        return false;
    }
    // The previous atlas is kept so that a failed data-module construction can put it back,
    // leaving the window as it was.
    const TAtlas previous = TAtlas::Current();
    TAtlas::SetCurrent(atlas);
    std::unique_ptr<TTarvDataMod> module;
    try {
        module = std::make_unique<TTarvDataMod>(atlas.CatalogueFile());
    } catch (const Exception& e) {
        TAtlas::SetCurrent(previous);
        TAtlasApplication::ShowError(e.message());
        return false;
    }
    // Pages go and the history is reset before the old module is replaced by the move below.
    CloseAllPages();
    historyEngine_.reset();
    dataModule_ = std::move(module);
    // An empty argument makes MakeShapeCache use the new atlas's shapes folder, if there is one.
    if (withShapes_) MakeShapeCache({});
    sFrBarMainMenu_->Clear();
    BuildElectionMenu();
    ShowAtlas();
    RememberAtlas(atlas.Folder());
    FormShow();
    return true;
}

QStringList TTarveloMainForm::RecentAtlases() const {
    QStringList folders;
    // Without storage the list is empty, and RememberAtlas then does nothing.
    if (!storage_) return folders;
    for (int i = 0; i < kRecentAtlases; ++i) {
        const QString folder = storage_->ReadString(recentKey(i));
        // Empty slots are skipped, so the list has no gaps.
        if (!folder.isEmpty()) folders << folder;
    }
    return folders;
}

void TTarveloMainForm::RememberAtlas(const QString& folder) {
    if (!storage_) return;
    // The folder moves to the front with no duplicate. value(i) returns an empty string past the
    // end, which clears leftover slots; entries beyond kRecentAtlases are dropped.
    QStringList folders = RecentAtlases();
    folders.removeAll(folder);
    folders.prepend(folder);
    for (int i = 0; i < kRecentAtlases; ++i)
        storage_->WriteString(recentKey(i), folders.value(i));
    storage_->Flush();
}

void TTarveloMainForm::FillRecentMenu() {
    // The menu is rebuilt from storage each time it is filled.
    recentMenu_->clear();
    const QStringList folders = RecentAtlases();
    if (folders.isEmpty()) {
        recentMenu_->addAction(QStringLiteral("(ninguno)"))->setEnabled(false);
        return;
    }
    for (const QString& folder : folders) {
        QAction* action = recentMenu_->addAction(QDir::toNativeSeparators(folder));
        // The folder is captured by value, so each action opens its own entry.
        connect(action, &QAction::triggered, this, [this, folder] { OpenAtlasFolder(folder); });
    }
}

void TTarveloMainForm::ChooseAtlas() {
    // The dialog starts in the folder that contains the current atlas's folder.
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Abrir atlas"), QFileInfo(TAtlas::Current().Folder()).absolutePath());
    // Cancelling returns an empty string, and nothing happens.
    if (!folder.isEmpty()) OpenAtlasFolder(folder);
}

} // namespace vm
