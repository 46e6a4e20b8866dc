// TGeoWriter: one exported layer written through GDAL/OGR.
//
// It owns the GDAL dataset while writing, into a staging folder beside the
// target (TStagedFiles); Commit closes it, checks it, and replaces the
// targets with every file it made (a shapefile's .shp, .shx, .dbf, .prj,
// .cpg, its data dictionary and, as for a GeoJSON file, its .qml and .sld
// styles) all at once or not at all.  Until then nothing at the target
// changes; a writer that goes without Commit removes what it wrote.
//
// GDAL's messages are collected while it writes: an error fails the export
// with GDAL's text, and a field name the format would change (a dBase name
// cut to 10 characters) fails before any place is written.
//
// Write takes each place as soon as the places object has read it and the
// shapes have decoded it, so a writer may run on a thread of its own while
// the caller reads the places; everything it does with GDAL stays on the
// thread that made it.
//
// Failure: Exception with the reason, naming the file.
#pragma once

#include "geoexport.h"
#include "geofields.h"

#include "core/filereplace.h"
#include "data/atlas.h"

#include <QString>

#include <memory>
#include <vector>

class GDALDataset;
class OGRLayer;
class OGRCoordinateTransformation;
class OGRMultiPolygon;

namespace vm {

class TGeoPlaces;
class TGeoShapes;

class TGeoWriter {
public:
    TGeoWriter(TGeoFormat format, const QString& fileName, const TAtlasCrs& sourceCrs);
    ~TGeoWriter();
    TGeoWriter(const TGeoWriter&) = delete;
    TGeoWriter& operator=(const TGeoWriter&) = delete;

    void Write(const TGeoPlaces& places, TGeoShapes& shapes, const QString& title);
    void Commit();

private:
    void CreateLayer(const TGeoFields& fields, const QString& title);
    void WritePlaces(const TGeoPlaces& places, TGeoShapes& shapes);
    void WriteStyle(const TGeoPlaces& places);
    void WriteStyleFiles(const TGeoPlaces& places);
    void WriteDictionary(const TGeoFields& fields);
    void CloseDataset();
    [[noreturn]] void Fail(const QString& reason) const;
    bool ShortNames() const { return format_ == TGeoFormat::gfShapefile; }

    TGeoFormat format_;
    QString fileName_;
    QString layerName_;
    TAtlasCrs sourceCrs_;
    std::unique_ptr<TStagedFiles> folder_;
    GDALDataset* dataset_ = nullptr;
    OGRLayer* layer_ = nullptr;
    OGRCoordinateTransformation* transform_ = nullptr;
    std::vector<int> fieldIndex_; // the layer's index of each field
};

} // namespace vm
