// Not a benchmark itself: opens the largest shipped election in its results
// window as a user would and exits, for the start-up benchmark to read the
// process's peak memory.  The table is loaded whole and painted, then the
// map tab and the chart tab are shown.  With --gdal, the geographic module
// is loaded and GDAL's drivers registered first, as a geographic export or
// import does.  Exits with 1 when the election cannot be opened.

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/clientdatasetfactory.h"
#include "geo/geomoduleloader.h"
#include "results/datamodule.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"

#include "shippedelection.h"

#include <QApplication>

using namespace vm;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--gdal"))) GeoModule().RegisterDrivers();
    TTarvDataMod dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
    dm.SetShapeCache(MakeShapeFactory(
        dm.Catalogue(), std::make_shared<TShippedShapes>(QStringLiteral(VELMARIN_SHIPPED_SHAPES))));
    const QString db = QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db");
    ClientDatasetFactory().SetFolder(db);
    const auto election = bench::LargestShippedElection(dm.Catalogue(), db);
    if (!election) return 1;
    TInfoTableForm form(dm);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.resize(1440, 900);
    form.InitializeMe(election->table, election->key, election->Caption());
    while (!TApplicationIdle::Instance().RunTurn()) {
    }
    form.show();
    for (TTabType tab : {tbNumerico, tbCartografia, tbGrafico}) {
        form.SetResultTabIndex(tab);
        QCoreApplication::processEvents();
        QImage shown = form.grab().toImage();
        if (shown.isNull()) return 1;
    }
    return form.MapTab() ? 0 : 1;
}
