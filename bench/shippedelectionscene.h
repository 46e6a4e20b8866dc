// The shipped election a benchmark of maps or exports opens.
#pragma once

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"

#include "shippedelection.h"

namespace vm::bench {

// The largest shipped election whose layer codes name `layerCode` (DL01 for
// districts, SECC for sections), its table bound to a results server, and
// the shipped shapes.  Needs the build's shipped data
// (VELMARIN_SHIPPED_ATLAS, VELMARIN_SHIPPED_SHAPES).
struct TShippedElectionScene {
    explicit TShippedElectionScene(const char* layerCode)
        : dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml")),
          shipped(QStringLiteral(VELMARIN_SHIPPED_SHAPES)) {
        const QString db = QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db");
        const auto e =
            LargestShippedElection(dm.Catalogue(), db, [layerCode](const TElection& election) {
                return ShapeLayerCodes(election.map, election.type, election.year)
                    .contains(QLatin1String(layerCode), Qt::CaseInsensitive);
            });
        key = e ? e->key : -1;
        dm.LocateTableIndexRecord(key);
        dm.SetActiveResultsKey(key);
        tables.SetFolder(db);
        server.SetColumnasList(&dm.colListGlobalDefs());
        server.SetSourceDataSet(&tables.GetClientDataSet(dm.GetNombreTabla(key)));
        server.SetActive(true);
    }

    TTarvDataMod dm;
    TShippedShapes shipped;
    TClientDatasetFactory tables;
    TRSLVResultadosServer server;
    int key = -1;
};

} // namespace vm::bench
