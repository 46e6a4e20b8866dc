#include "geoshapes.h"

#include "carto/shapecodec.h"
#include "carto/shapefactory.h"

#include <ogr_geometry.h>

#include <algorithm>
#include <exception>
#include <map>
#include <thread>
#include <vector>

namespace vm {
namespace {

// NAD83 / UTM zone n north.
constexpr int kNad83UtmNorth = 26900;

// Every ring of a polygon record, each as a polygon of one ring.
void addRings(const TShapeRecord& record, std::vector<OGRGeometry*>& rings) {
    std::vector<TShapePoint> points;
    for (int32_t part = 0; part < std::max(record.NumParts(), 1); ++part) {
        const TShapeRecord::TPartRange range = record.PartRange(part);
        if (range.Count() < 4) continue;
        points.resize(size_t(range.Count()));
        record.ReadPoints(range.First, range.Count(), points.data());
        auto* ring = new OGRLinearRing;
        ring->setNumPoints(range.Count(), false);
        for (int32_t i = 0; i < range.Count(); ++i)
            ring->setPoint(i, points[size_t(i)].Fx, points[size_t(i)].Fy);
        auto* polygon = new OGRPolygon;
        polygon->addRingDirectly(ring);
        rings.push_back(polygon);
    }
}

std::shared_ptr<OGRMultiPolygon> organise(std::vector<OGRGeometry*>& rings) {
    OGRGeometry* whole = nullptr;
    if (rings.size() == 1) {
        whole = rings.front();
    } else {
        int valid = 0;
        const char* options[] = {"METHOD=DEFAULT", nullptr};
        whole =
            OGRGeometryFactory::organizePolygons(rings.data(), int(rings.size()), &valid, options);
    }
    rings.clear();
    whole = OGRGeometryFactory::forceToMultiPolygon(whole);
    return std::shared_ptr<OGRMultiPolygon>(whole->toMultiPolygon());
}

} // namespace

// Inflating and converting the records is most of an export's own time: it
// runs on worker threads, one per core, each record apart, while the caller
// goes on (reading the places' values); the dataset itself is read and the
// rings are organised on the calling thread only.
TGeoShapes::TGeoShapes(TCDSESRIShape& layer, const QString& keyField) {
    if (layer.GeoZone() >= 1 && layer.GeoZone() <= 23) epsg_ = kNad83UtmNorth + layer.GeoZone();
    std::unique_ptr<TCDSESRIShape> own = CloneShape(layer, 0);
    TField& key = own->FieldByName(keyField);
    TField& blob = own->ShapeField();
    for (own->First(); !own->Eof(); own->Next()) {
        keys_.push_back(key.AsInteger());
        blobs_.push_back(blob.AsBytes());
    }
    rings_.resize(blobs_.size());
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                              std::max<size_t>(blobs_.size(), 1));
    failures_.resize(workers);
    for (size_t w = 0; w < workers; ++w)
        threads_.emplace_back([this, w, workers] { Decode(w, workers); });
}

void TGeoShapes::Decode(size_t worker, size_t workers) {
    try {
        for (size_t i = worker; i < blobs_.size(); i += workers) {
            const TShapeBlob shape = DecodeShapeBlob(blobs_[i]);
            if (shape.Record && shape.Record->Type() == TShapeType::shPolygon)
                addRings(*shape.Record, rings_[i]);
        }
    } catch (...) {
        failures_[worker] = std::current_exception();
    }
}

void TGeoShapes::Finish() {
    if (finished_) return;
    finished_ = true;
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
    blobs_.clear();
    for (const std::exception_ptr& failure : failures_)
        if (failure) {
            ReleaseRings();
            std::rethrow_exception(failure);
        }
    // Records that share a key make one place; organise takes the rings over.
    std::map<int, std::vector<OGRGeometry*>> byKey;
    for (size_t i = 0; i < rings_.size(); ++i) {
        std::vector<OGRGeometry*>& list = byKey[keys_[i]];
        list.insert(list.end(), rings_[i].begin(), rings_[i].end());
    }
    rings_.clear();
    for (auto& [place, list] : byKey)
        if (!list.empty()) shapes_.insert(place, organise(list));
}

void TGeoShapes::ReleaseRings() {
    for (std::vector<OGRGeometry*>& list : rings_)
        for (OGRGeometry* g : list)
            delete g;
    rings_.clear();
}

TGeoShapes::~TGeoShapes() {
    for (std::thread& t : threads_)
        t.join();
    ReleaseRings();
}

const OGRMultiPolygon* TGeoShapes::Get(int key) {
    Finish();
    auto it = shapes_.constFind(key);
    return it == shapes_.constEnd() ? nullptr : it->get();
}

} // namespace vm
