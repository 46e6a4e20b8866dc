// TGeoLayerReader: one layer of places (sections, municipalities or
// districts) read from any vector file GDAL/OGR opens, in any coordinate
// system, and handed out as numbered polygons in the atlas's projected
// coordinates.
//
// The layer is the one the mapping names, else the file's only layer, else
// the one whose name is that of the places (SECCION, "secciones", ...),
// else the first with polygons.  Attributes are found by the mapping or by
// their names (geomapping.h).  A projected layer keeps its system; a layer
// in longitude and latitude goes into the UTM zone of its centroid, on the
// layer's own datum.  Features of one number are one place (a section in
// several pieces); its rings come clockwise outside, counter-clockwise for
// holes, without repeated points; a ring that touches itself comes as
// the simple rings it is made of (georings.h).
//
// The reader owns the GDAL dataset it opened.  Failure: every problem
// throws Exception naming the file, and the feature where there is one: a
// file GDAL cannot open, no layer of polygons, no key attribute, a layer
// without a known coordinate system, a key that is not a positive number,
// an invalid ring (under four points, not finite, self-crossing), one
// number given two different municipalities, a layer holding several
// states when no state was chosen, a chosen state the layer lacks.
// Features without a geometry, and those of other states, are skipped and
// counted.
//
// Validity is the shapefile's: a ring may touch itself at a point to
// enclose a hole (the shapefile's way of drawing one), which GEOS's
// default rule would refuse.  A shapefile whose .dbf does not declare its
// code page (no .cpg, no code page byte) has its texts decoded as UTF-8
// when they all are valid UTF-8, else as Windows-1252; Encoding() says
// which was used and whether the file said so.
#pragma once

#include "atlascrs.h"
#include "geomapping.h"
#include "georings.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class GDALDataset;
class OGRFeature;
class OGRLayer;
class OGRSpatialReference;

namespace vm {

struct TGeoFeature {
    int Key = 0;
    int Municipality = 0; // 0 where the layer does not say
    int District = 0;
    int State = 0;
    QString Name;
    TGeoRings Rings;
    long long Fid = -1; // the first feature of the place
};

class TGeoLayerReader {
public:
    // `state` > 0 keeps that state's features only.
    TGeoLayerReader(const QString& fileName, const TGeoMapping& mapping, TGeoRole keyRole,
                    int state = 0);
    ~TGeoLayerReader();
    TGeoLayerReader(const TGeoLayerReader&) = delete;
    TGeoLayerReader& operator=(const TGeoLayerReader&) = delete;

    const QString& FileName() const { return fileName_; }
    QString LayerName() const;
    // Which attribute each role was found in ("" where none was).
    QString AttributeOf(TGeoRole role) const;
    // The system the atlas keeps for this layer: its own when projected,
    // the UTM zone of its centroid when in longitude and latitude.
    TImportedCrs AtlasCrs();
    // Every place, in ascending key order, in the coordinates of `target`.
    std::vector<TGeoFeature> Read(const TImportedCrs& target);
    // Called now and then during Read with the share of features read.
    void SetProgress(std::function<void(double)> progress) { progress_ = std::move(progress); }
    int SkippedWithoutGeometry() const { return skipped_; }
    int SkippedOtherStates() const { return otherStates_; }
    // The texts' encoding ("UTF-8", "CP1252", ...), empty for formats that
    // fix it (GeoPackage, GeoJSON); Assumed when the file did not say.
    struct TEncoding {
        QString Name;
        bool Assumed = false;
    };
    const TEncoding& Encoding() const { return encoding_; }

private:
    void Open(const char* encoding);
    void ChooseLayer(const TGeoMapping& mapping);
    void FindEncoding(const TGeoMapping& mapping);
    bool TextsAreUtf8();
    void CheckStates();
    bool OtherState(OGRFeature& feature);
    void FindAttributes(const TGeoMapping& mapping);
    const OGRSpatialReference& LayerSrs() const;
    [[noreturn]] void Fail(const QString& reason) const;
    [[noreturn]] void FailFeature(long long fid, const QString& reason) const;

    QString fileName_;
    TGeoRole keyRole_;
    GDALDataset* dataset_ = nullptr;
    OGRLayer* layer_ = nullptr;
    int fields_[5] = {-1, -1, -1, -1, -1}; // by TGeoRole
    int skipped_ = 0;
    int state_ = 0;
    int otherStates_ = 0;
    TEncoding encoding_;
    std::function<void(double)> progress_;
};

} // namespace vm
