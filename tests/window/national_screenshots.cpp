// Not a test: takes the pictures of the national-size synthetic geography
// in the map tab (docs/screenshots/map_national_*.png): the federal
// election imported with it as a margin map of sections over the whole
// extent, then zoomed to one municipality.  The atlas is the one the
// national benchmark builds (a folder given as the first argument); the
// pictures go to the folder given second.

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/atlas.h"
#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"
#include "window/maptab.h"

#include <QApplication>
#include <QToolButton>

#include <cstdio>

using namespace vm;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: velmarin_national_screenshots ATLAS OUTDIR\n");
        return 1;
    }
    const QString atlas = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]) + u'/';
    TAtlas::SetCurrent(TAtlas::Open(atlas));
    TTarvDataMod dm(atlas + QStringLiteral("/config.xml"));
    dm.SetShapeCache(
        MakeShapeFactory(dm.Catalogue(), std::make_shared<TShippedShapes>(atlas + "/shapes")));
    ClientDatasetFactory().Clear();
    ClientDatasetFactory().SetFolder(atlas + QStringLiteral("/db"));

    const int key = 1;
    auto* form = new TInfoTableForm(dm);
    form->resize(1400, 860);
    form->InitializeMe(dm.GetNombreTabla(key), key,
                       dm.GetDescripcion(key) + QStringLiteral(", ") + dm.GetAnio(key));
    form->SelectAsActiveResults();
    form->show();
    while (!TApplicationIdle::Instance().RunTurn()) {
    }
    form->SetResultTabIndex(tbCartografia);
    QCoreApplication::processEvents();
    TMapTab& tab = *form->MapTab();
    tab.btnMargen->click();
    tab.btnSecciones->click();
    QCoreApplication::processEvents();
    bool saved = form->grab().save(folder + QStringLiteral("map_national_sections.png"));

    const int municipality = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 1200;
    tab.Locate(slMunicipal, municipality, municipality);
    const int steps = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 0;
    if (steps != 0)
        tab.Wheel(
            QPointF(tab.img32Cartografia->width() / 2.0, tab.img32Cartografia->height() / 2.0),
            steps);
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("map_national_municipality.png")) && saved;
    delete form;
    std::printf("%s\n", saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
