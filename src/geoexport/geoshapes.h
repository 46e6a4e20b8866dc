// TGeoShapes: the shapes of one map layer as OGR multipolygons, by place key.
//
// The layer is one of the election's shape datasets (districts,
// municipalities, sections; UTM metres).  Each record's blob is decoded
// through the shape store; its rings are sorted into polygons and holes by
// GDAL (outer rings and islands become polygons of their own, a ring inside
// another a hole), and every place becomes a MultiPolygon, also when it has
// one ring, so a layer holds one geometry type.  Records that share a key
// add their rings to the same place.  The coordinate system is the current
// atlas's (CrsOf).
//
// Inflating the blobs is most of an export's own work, so it runs beside
// the writing: a worker thread decodes the places in ascending key order
// (the order an export writes them in) from construction on, the caller may
// lend its own thread (Help), and Take waits for one place only.  The
// object walks a clone of the dataset (its own cursor), so the caller's
// cursor stays where it is; it owns the geometries until they are taken and
// joins its worker before it goes.  Take may run on another thread than the
// one that made the object.
//
// Failure: a blob that does not decode throws the shape store's error from
// the Take that asks for its place; a record that is not a polygon is
// skipped.
#pragma once

#include "data/atlas.h"

#include "carto/cdsesrishape.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class OGRMultiPolygon;

namespace vm {

class TGeoShapes {
public:
    TGeoShapes(TCDSESRIShape& layer, const QString& keyField);
    ~TGeoShapes();
    TGeoShapes(const TGeoShapes&) = delete;
    TGeoShapes& operator=(const TGeoShapes&) = delete;

    // The place's shape, now the caller's, or null when the layer has none
    // for its key or it was taken before; waits until it is decoded.
    std::unique_ptr<OGRMultiPolygon> Take(int key);
    // Decodes places on the calling thread until none is left to start.
    void Help();
    // Decodes places on the calling thread, in order, until every place up
    // to `key` has been started.
    void DecodeThrough(int key);
    // The coordinate system of a dataset's points: the current atlas's, or
    // where the atlas names none, NAD83 / UTM north in the zone the dataset
    // names; fails when neither says.
    static TAtlasCrs CrsOf(const TCDSESRIShape& layer);

private:
    struct TPlace {
        int Key = 0;
        std::vector<QByteArray> Blobs; // until decoded
        std::unique_ptr<OGRMultiPolygon> Shape;
        std::exception_ptr Failure;
        bool Ready = false; // under mutex_
    };
    TPlace* Find(int key);
    static void YieldToWriter();
    void DecodeNext();
    void Decode(TPlace& place);

    std::vector<TPlace> places_; // ascending keys
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable decoded_;
    std::thread worker_;
};

} // namespace vm
