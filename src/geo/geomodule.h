// TGeoModule: everything the program does through GDAL/OGR/OSR (geographic
// export, geography import, spreadsheet and dBase rows, checking a
// coordinate system GDAL alone can judge), as the table of functions that
// the geographic module (libvelmarin_geo.so) hands out from its one entry,
// `velmarin_geo_module`.
//
// GDAL and its hundred libraries cost a start about 200 ms and 40 MB, so the
// programs do not link it: the module is loaded the first time one of these
// functions is needed (geomoduleloader.h) and stays loaded.  The module
// carries its own copies of the engines it runs; what is "current" in the
// program (the open atlas) is handed to it with every call that reads it,
// never read from the module's own copy of a process-wide object.
//
// The functions throw the program's exceptions with their messages, as the
// engines behind them do; both sides are built from the same sources by the
// same compiler, which `Version` and `Size` check.
#pragma once

#include "geoexport/geoexport.h"
#include "importgeo/geographyimport.h"
#include "importresults/sourcerows.h"

#include "data/atlas.h"

#include <QString>

#include <cstddef>
#include <memory>

namespace vm {

struct TGeoModule {
    int Version;
    std::size_t Size; // sizeof(TGeoModule) where the module was built

    // Makes `atlas` (the caller's current one) current in the module.
    void (*UseAtlas)(const TAtlas& atlas);
    // Registers GDAL's drivers, as the first export or import does.
    void (*RegisterDrivers)();

    // geoexport.h's ExportElectionLevel.
    int (*ExportElectionLevel)(TRSLVResultadosServer& server, TSourceLevel level,
                               const TGeoLayerSource& layers, const QString& fileName,
                               const QString& title);
    // geographyimport.h's ImportGeography, TGeoImportReport::Text and
    // DistrictLayerFile.
    TGeoImportReport (*ImportGeography)(const TGeoImportOptions& options);
    QString (*ImportReportText)(const TGeoImportReport& report);
    QString (*DistrictLayerFile)(const QString& districting);
    // The rows of a spreadsheet's first sheet (headerRow false) or of a
    // dBase table (headerRow true, its field names first).
    std::unique_ptr<TSourceRows> (*OpenOgrRows)(const QString& fileName, bool headerRow);
    // Whether GDAL knows the coordinate system.
    bool (*KnowsCrs)(const TAtlasCrs& crs);
};

// Bumped whenever the table changes.
inline constexpr int kGeoModuleVersion = 1;
// The entry the module exports: extern "C" const TGeoModule* velmarin_geo_module().
inline constexpr char kGeoModuleEntry[] = "velmarin_geo_module";
// Its file name.
inline constexpr char kGeoModuleFile[] = "libvelmarin_geo.so";

} // namespace vm
