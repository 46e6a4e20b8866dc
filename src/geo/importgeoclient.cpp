// The geography import (geographyimport.h) on the program's side: it runs
// in the geographic module, with the program's current atlas, whose place
// names say which districting the maps draw.

#include "geomoduleloader.h"

namespace vm {

TGeoImportReport ImportGeography(const TGeoImportOptions& options) {
    const TGeoModule& geo = GeoModule();
    geo.UseAtlas(TAtlas::Current());
    return geo.ImportGeography(options);
}

QString TGeoImportReport::Text() const {
    return GeoModule().ImportReportText(*this);
}

QString DistrictLayerFile(const QString& districting) {
    return GeoModule().DistrictLayerFile(districting);
}

} // namespace vm
