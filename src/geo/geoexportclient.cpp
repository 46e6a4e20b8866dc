// ExportElectionLevel (geoexport.h) on the program's side: the export runs
// in the geographic module, with the program's current atlas, whose
// coordinate system the file is written in.

#include "geomoduleloader.h"

namespace vm {

int ExportElectionLevel(TRSLVResultadosServer& server, TSourceLevel level,
                        const TGeoLayerSource& layers, const QString& fileName,
                        const QString& title) {
    const TGeoModule& geo = GeoModule();
    geo.UseAtlas(TAtlas::Current());
    return geo.ExportElectionLevel(server, level, layers, fileName, title);
}

} // namespace vm
