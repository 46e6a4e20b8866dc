// The geographic export itself, through GDAL: what ExportElectionLevel
// (geoexport.h) runs in the geographic module.  Same arguments, answer and
// failures.
#pragma once

#include "geoexport.h"

namespace vm {

int WriteElectionLevel(TRSLVResultadosServer& server, TSourceLevel level,
                       const TGeoLayerSource& layers, const QString& fileName,
                       const QString& title = {});

} // namespace vm
