// Not a test: takes the README's pictures of the results window
// (docs/screenshots/results_*.png) on the latest governor election of the
// shipped data, offscreen: in numbers with the districts listed (also
// scrolled to the last columns), in bars with the first district expanded,
// and the chart tab with the state's parties and its common candidacies
// stacked from their members; and the latest presidential election in
// numbers, whose state row holds the largest numbers of the shipped data.

#include "data/clientdatasetfactory.h"
#include "latestelection.h"
#include "results/datamodule.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"

#include <QApplication>
#include <QScrollBar>

#include <cstdio>

using namespace vm;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TTarvDataMod dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
    ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
    const int key = test::LatestElectionKey(dm, teGobernador);
    if (key == -1) return 1;
    auto* form = new TInfoTableForm(dm);
    form->resize(1560, 640);
    form->InitializeMe(dm.GetNombreTabla(key), key,
                       dm.GetDescripcion(key) + QStringLiteral(", ") + dm.GetAnio(key));
    form->SelectAsActiveResults();
    form->show();
    while (!TApplicationIdle::Instance().RunTurn()) {
    }
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(VELMARIN_SOURCE_DIR "/docs/screenshots/");
    bool saved = form->grab().save(folder + QStringLiteral("results_numbers.png"));

    TRSLVResultadosVirtualDrawTree& tree = *form->ResDataTree;
    // Scrolled to the last columns: the level column stays at the left.
    tree.horizontalScrollBar()->setValue(tree.horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("results_numbers_scrolled.png")) && saved;
    tree.horizontalScrollBar()->setValue(0);
    tree.setAnimated(false); // a picture in the middle of an animation shows both states
    TResultsNode* district = tree.StateRootNode()->FirstChild();
    tree.SetExpanded(district, true);
    tree.SetFocusedNode(district->FirstChild());
    tree.SetExpanded(district->FirstChild(), true);
    form->actBarMode->trigger();
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("results_bars.png")) && saved;

    form->SetResultTabIndex(tbGrafico);
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("results_chart.png")) && saved;
    delete form;

    const int president = test::LatestElectionKey(dm, tePresidente);
    if (president != -1) {
        form = new TInfoTableForm(dm);
        form->resize(1560, 400);
        form->InitializeMe(dm.GetNombreTabla(president), president,
                           dm.GetDescripcion(president) + QStringLiteral(", ") +
                               dm.GetAnio(president));
        form->SelectAsActiveResults();
        form->show();
        while (!TApplicationIdle::Instance().RunTurn()) {
        }
        QCoreApplication::processEvents();
        saved =
            form->grab().save(folder + QStringLiteral("results_president_numbers.png")) && saved;
        delete form;
    }
    std::printf("%s\n", saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
