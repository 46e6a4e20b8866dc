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
// cursor stays where it is, and decodes the records on worker threads that
// it joins before it answers or goes; it owns the geometries.  Failure: a
// blob that does not decode throws the shape store's error at the first
// Get; a record that is not a polygon is skipped.
#pragma once

#include "carto/cdsesrishape.h"

#include <QHash>

#include <QByteArray>

#include <exception>
#include <memory>
#include <thread>
#include <vector>

class OGRGeometry;
class OGRMultiPolygon;

namespace vm {

class TGeoShapes {
public:
    TGeoShapes(TCDSESRIShape& layer, const QString& keyField);
    ~TGeoShapes();
    TGeoShapes(const TGeoShapes&) = delete;
    TGeoShapes& operator=(const TGeoShapes&) = delete;

    // The place's shape, or null when the layer has none for its key; the
    // first call waits for the decoding and throws its error.
    const OGRMultiPolygon* Get(int key);
    // The EPSG code of the layer's coordinate system.
    int Epsg() const { return epsg_; }

private:
    void Decode(size_t worker, size_t workers);
    void Finish();
    void ReleaseRings();

    std::vector<int> keys_;                        // by record
    std::vector<QByteArray> blobs_;                // by record, until decoded
    std::vector<std::vector<OGRGeometry*>> rings_; // by record, until organised
    std::vector<std::exception_ptr> failures_;     // by worker
    std::vector<std::thread> threads_;
    bool finished_ = false;
    QHash<int, std::shared_ptr<OGRMultiPolygon>> shapes_;
    int epsg_ = 26914;
};

} // namespace vm
