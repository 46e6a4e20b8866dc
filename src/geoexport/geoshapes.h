// TGeoShapes: the shapes of one map layer as OGR multipolygons, by place key.
//
// The layer is one of the election's shape datasets (districts,
// municipalities, sections; UTM metres).  Each record's blob is decoded
// through the shape store; its rings are sorted into polygons and holes by
// GDAL (outer rings and islands become polygons of their own, a ring inside
// another a hole), and every place becomes a MultiPolygon, also when it has
// one ring, so a layer holds one geometry type.  Records that share a key
// add their rings to the same place.  The coordinate system is the NAD83
// UTM zone the dataset names (zone 14 north, EPSG:26914, for the shipped
// layers).
//
// The object walks a clone of the dataset (its own cursor), so the caller's
// cursor stays where it is; it owns the geometries.  Failure: a blob that
// does not decode throws the shape store's error; a record that is not a
// polygon is skipped.
#pragma once

#include "carto/cdsesrishape.h"

#include <QHash>

#include <memory>

class OGRMultiPolygon;

namespace vm {

class TGeoShapes {
public:
    TGeoShapes(TCDSESRIShape& layer, const QString& keyField);
    ~TGeoShapes();
    TGeoShapes(const TGeoShapes&) = delete;
    TGeoShapes& operator=(const TGeoShapes&) = delete;

    // The place's shape, or null when the layer has none for its key.
    const OGRMultiPolygon* Get(int key) const;
    int Count() const { return int(shapes_.size()); }
    // The EPSG code of the layer's coordinate system.
    int Epsg() const { return epsg_; }

private:
    QHash<int, std::shared_ptr<OGRMultiPolygon>> shapes_;
    int epsg_ = 26914;
};

} // namespace vm
