// Not a test: takes the README's pictures of the history across elections
// (docs/screenshots/history_*.png and map_change.png) offscreen from the
// shipped data: the governor history of the capital municipality with its
// own votes and folded, and the change map of PRI in the councils of 2010.

#include "shippeddata.h"

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/clientdatasetfactory.h"
#include "history/historyengine.h"
#include "results/datamodule.h"
#include "window/applicationidle.h"
#include "window/changemapbar.h"
#include "window/historypage.h"
#include "window/infotableform.h"
#include "window/maptab.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>

#include <cstdio>

using namespace vm;

namespace {

constexpr int kAyun2010 = 51;

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is read when QApplication is built, so offscreen is set before it,
    // unless the environment already names one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TTarvDataMod dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
    test::UseShippedData(dm);
    const QString folder = QStringLiteral(VELMARIN_SOURCE_DIR "/docs/screenshots/");
    // The engine is shared by the history page and the form below; it is destroyed only when main
    // returns, after the form is deleted.
    THistoryEngine engine(dm.Catalogue().Elections(TElectionCatalogue::kForwardIndex),
                          dm.colListGlobalDefs(), ClientDatasetFactory());

    THistoryRequest request;
    request.office = teGobernador;
    request.level = slMunicipal;
    request.key = 1;
    // Each save is ANDed on the right, so every picture is still attempted and any failure gives
    // "not saved" and exit code 1.
    bool saved = true;
    {
        THistoryPage page(engine, request);
        page.resize(1400, 860);
        page.show();
        QCoreApplication::processEvents();
        saved = page.grab().save(folder + QStringLiteral("history_governor_own.png")) && saved;
        page.btnFolded->click();
        QCoreApplication::processEvents();
        saved = page.grab().save(folder + QStringLiteral("history_governor_folded.png")) && saved;
    }

    auto* form = new TInfoTableForm(dm);
    form->resize(1400, 860);
    form->SetHistoryEngine(&engine);
    form->InitializeMe(*dm.Election(kAyun2010));
    form->SelectAsActiveResults();
    form->show();
    // Runs idle turns until RunTurn returns true, so the queued work is done before switching to
    // the map tab.
    while (!TApplicationIdle::Instance().RunTurn()) {
    }
    form->SetResultTabIndex(tbCartografia);
    QCoreApplication::processEvents();
    TChangeMapBar& bar = *form->MapTab()->changeBar;
    // The party is chosen by item data; if no item has "PRI", findData gives -1 and the combo is
    // left with no selection.
    bar.cbPartido->setCurrentIndex(bar.cbPartido->findData(QStringLiteral("PRI")));
    bar.btnCambio->click();
    QCoreApplication::processEvents();
    saved = form->grab().save(folder + QStringLiteral("map_change.png")) && saved;
    delete form;
    std::printf("%s\n", saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
