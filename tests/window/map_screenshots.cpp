// Not a test: takes the README's pictures of the map tab
// (docs/screenshots/map_*.png) offscreen from the shipped data: the local
// deputies of 2010 as a first-place map with districts and municipalities,
// the councils of 2010 as a participation map on the measured scale, and
// the same councils with the capital's information panel open; filter mode
// on the same councils, with a few municipalities unticked in the table and
// the map that follows; the federal deputies of 2012 as a margin map of
// sections, the presidential election of 2012 as a margin map of
// municipalities weighted by votes, and the capital's sections as a classed
// participation map with their numbers.

#include "shippeddata.h"

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"
#include "window/maptab.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>

#include <cstdio>

using namespace vm;

namespace {

constexpr int kDipl2010 = 50;
constexpr int kAyun2010 = 51;
constexpr int kPres2012 = 53;
constexpr int kDipf2012 = 55;

TInfoTableForm* open(TTarvDataMod& dm, int key) {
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
    return form;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TTarvDataMod dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
    test::UseShippedData(dm);
    const QString folder = QStringLiteral(VELMARIN_SOURCE_DIR "/docs/screenshots/");

    TInfoTableForm* form = open(dm, kDipl2010);
    form->MapTab()->btnMun->click();
    QCoreApplication::processEvents();
    bool saved = form->grab().save(folder + QStringLiteral("map_first_place.png"));
    delete form;

    form = open(dm, kAyun2010);
    TMapTab& tab = *form->MapTab();
    tab.btnPE->click();
    tab.btnMapOpciones->click();
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("map_participation_relative.png")) && saved;
    tab.btnMapDisplay->click();
    QWidget* canvas = tab.img32Cartografia;
    tab.MouseDown(QPoint(canvas->width() / 2 - 30, canvas->height() / 2 - 30), Qt::NoModifier);
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("map_info_panel.png")) && saved;
    delete form;

    form = open(dm, kAyun2010);
    form->SetResultTabIndex(tbNumerico);
    form->actFiltrar->trigger();
    TRSLVResultadosVirtualDrawTree& tree = *form->ResDataTree;
    TResultsNode* root = tree.StateRootNode();
    for (int row : {1, 3, 4, 8, 12})
        if (row < int(root->children.size()))
            tree.Model().setData(tree.Model().IndexOf(root->children[size_t(row)].get()),
                                 Qt::Unchecked, Qt::CheckStateRole);
    tree.SetFocusedNode(root->children[1].get());
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("filter_table.png")) && saved;
    form->SetResultTabIndex(tbCartografia);
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("filter_map.png")) && saved;
    delete form;

    form = open(dm, kDipf2012);
    form->MapTab()->btnMargen->click();
    form->MapTab()->btnSecciones->click();
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("map_margin_sections.png")) && saved;
    delete form;

    form = open(dm, kPres2012);
    form->MapTab()->btnMargen->click();
    form->MapTab()->btnPonderar->click();
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("map_margin_weighted.png")) && saved;
    delete form;

    // The capital's sections, zoomed in far enough for their numbers.
    form = open(dm, kDipf2012);
    TMapTab& classes = *form->MapTab();
    classes.btnPEClases->click();
    classes.btnSecciones->click();
    classes.Locate(slMunicipal, 1, 1);
    classes.Wheel(
        QPointF(classes.img32Cartografia->width() / 2.0, classes.img32Cartografia->height() / 2.0),
        2);
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("map_participation_classes.png")) && saved;
    delete form;
    std::printf("%s\n", saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
