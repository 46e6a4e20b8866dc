// The geographic module's one entry: the table of geomodule.h over the
// engines that use GDAL, linked into this module and nowhere else in the
// programs.

#include "geomodule.h"

#include "geoexport/gdalerrors.h"
#include "geoexport/geoexportrun.h"
#include "importresults/ogrrows.h"

#include <cpl_error.h>
#include <ogr_srs_api.h>

namespace vm {
namespace {

void useAtlas(const TAtlas& atlas) {
    TAtlas::SetCurrent(atlas);
}

QString importReportText(const TGeoImportReport& report) {
    return report.Text();
}

bool knowsCrs(const TAtlasCrs& crs) {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    // Quiet: the caller words the message, not GDAL on standard error.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const OGRErr err = crs.epsg != 0 ? OSRImportFromEPSG(srs, crs.epsg)
                                     : OSRSetFromUserInput(srs, crs.wkt.toUtf8().constData());
    CPLPopErrorHandler();
    OSRDestroySpatialReference(srs);
    return err == OGRERR_NONE;
}

const TGeoModule kModule = {
    kGeoModuleVersion,   sizeof(TGeoModule), &useAtlas,         &RegisterGdalDrivers,
    &WriteElectionLevel, &ImportGeography,   &importReportText, &DistrictLayerFile,
    &MakeOgrRows,        &knowsCrs,
};

} // namespace
} // namespace vm

extern "C" __attribute__((visibility("default"))) const vm::TGeoModule* velmarin_geo_module() {
    return &vm::kModule;
}
