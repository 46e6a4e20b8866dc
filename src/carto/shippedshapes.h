// TShippedShapes: the five shape datasets the program carries (state
// outline, local districts, municipalities, sections, municipal head towns),
// opened and dressed with the drawing properties the map expects of them.
//
// The containers hold the records, the shape type and the viewport (the
// map box each layer starts from, which belongs to the atlas's geography);
// fonts, symbols, colours, thickness, legend names and scale are properties
// of the layer kinds, so they are applied here after loading
// (ApplyShippedProperties).  The datasets come from the shapes folder of the
// current atlas or from any folder holding files of the same names.  The
// object owns the five datasets.
//
// The district layers of other districtings (atlas.json's districtLayers)
// are opened from the same folder on first use and kept with the five.
//
// Failure: a missing or unreadable container throws the container's or the
// file's error, and nothing is kept; only the local districts and the head
// towns, which an atlas built by the geography import may lack, are left
// empty (closed) when their file is missing.
#pragma once

#include "cdsesrishape.h"

#include <array>
#include <map>
#include <memory>

namespace vm {

enum class TShippedShape { ssEstatal, ssDtosLoc, ssMunicipios, ssSecciones, ssCabecera };

class TShippedShapes {
public:
    static constexpr int kCount = 5;
    static constexpr double kScale = 0.003;

    // The container file name of a dataset ("Estatal.cdes").
    static QString FileName(TShippedShape which);
    // The component name of a dataset ("esrishpEstatal").
    static QString ComponentName(TShippedShape which);
    // Gives a loaded dataset the shipped drawing properties of its kind.
    static void ApplyShippedProperties(TShippedShape which, TCDSESRIShape& dataset);

    // Opens the five containers of the current atlas's shapes folder.
    TShippedShapes();
    // Opens the five containers of folder.
    explicit TShippedShapes(const QString& folder);
    // Takes over datasets made elsewhere (tests, tools), in TShippedShape
    // order, and applies the shipped properties to them.
    explicit TShippedShapes(std::array<std::unique_ptr<TCDSESRIShape>, kCount> datasets);

    TCDSESRIShape& Get(TShippedShape which) { return *FDataSets[size_t(which)]; }
    // The district layer stored in `file` of the shapes folder, dressed as
    // the local districts; the local districts' own dataset for their file.
    // Throws as the constructor does when the file cannot be opened.
    TCDSESRIShape& DistrictLayer(const QString& file);
    TCDSESRIShape& esrishpEstatal() { return Get(TShippedShape::ssEstatal); }
    TCDSESRIShape& esrishpDtosLoc() { return Get(TShippedShape::ssDtosLoc); }
    TCDSESRIShape& esrishpMunicipios() { return Get(TShippedShape::ssMunicipios); }
    TCDSESRIShape& esrishpSecciones() { return Get(TShippedShape::ssSecciones); }
    TCDSESRIShape& esrishpCabecera() { return Get(TShippedShape::ssCabecera); }

private:
    std::array<std::unique_ptr<TCDSESRIShape>, kCount> FDataSets;
    QString FFolder;
    std::map<QString, std::unique_ptr<TCDSESRIShape>> FDistrictLayers; // by file name
};

} // namespace vm
