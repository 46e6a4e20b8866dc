#include "geoshapes.h"

#include "carto/shapecodec.h"
#include "carto/shapefactory.h"

#include <ogr_geometry.h>

#include <algorithm>
#include <cstddef>
#include <map>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vm {
namespace {

// NAD83 / UTM zone n north.
constexpr int kNad83UtmNorth = 26900;
// How far the worker's priority is lowered (a nice value; only lowering is
// allowed without privileges, and the thread ends with its work).
[[maybe_unused]] constexpr int kWorkerNice = 10;

// Every ring of a polygon record, each as a polygon of one ring.
void addRings(const TShapeRecord& record, std::vector<OGRGeometry*>& rings) {
    std::vector<TShapePoint> points;
    for (int32_t part = 0; part < std::max(record.NumParts(), 1); ++part) {
        const TShapeRecord::TPartRange range = record.PartRange(part);
        if (range.Count() < 4) continue;
        points.resize(size_t(range.Count()));
        record.ReadPoints(range.First, range.Count(), points.data());
        auto* ring = new OGRLinearRing;
        static_assert(sizeof(TShapePoint) == sizeof(OGRRawPoint) &&
                      offsetof(TShapePoint, Fy) == offsetof(OGRRawPoint, y));
        ring->setPoints(range.Count(), reinterpret_cast<const OGRRawPoint*>(points.data()));
        auto* polygon = new OGRPolygon;
        polygon->addRingDirectly(ring);
        rings.push_back(polygon);
    }
}

// Owns the one-ring polygons until organise takes them over.
struct TRings {
    std::vector<OGRGeometry*> List;
    TRings() = default;
    TRings(const TRings&) = delete;
    TRings& operator=(const TRings&) = delete;
    ~TRings() {
        for (OGRGeometry* g : List)
            delete g;
    }
};

std::unique_ptr<OGRMultiPolygon> organise(TRings& rings) {
    OGRGeometry* whole = nullptr;
    if (rings.List.size() == 1) {
        whole = rings.List.front();
    } else {
        int valid = 0;
        const char* options[] = {"METHOD=DEFAULT", nullptr};
        whole = OGRGeometryFactory::organizePolygons(rings.List.data(), int(rings.List.size()),
                                                     &valid, options);
    }
    rings.List.clear();
    whole = OGRGeometryFactory::forceToMultiPolygon(whole);
    return std::unique_ptr<OGRMultiPolygon>(whole->toMultiPolygon());
}

} // namespace

TGeoShapes::TGeoShapes(TCDSESRIShape& layer, const QString& keyField) {
    std::unique_ptr<TCDSESRIShape> own = CloneShape(layer, 0);
    TField& key = own->FieldByName(keyField);
    TField& blob = own->ShapeField();
    std::map<int, std::vector<QByteArray>> byKey;
    for (own->First(); !own->Eof(); own->Next())
        byKey[key.AsInteger()].push_back(blob.AsBytes());
    places_.reserve(byKey.size());
    for (auto& [place, blobs] : byKey) {
        places_.emplace_back();
        places_.back().Key = place;
        places_.back().Blobs = std::move(blobs);
    }
    if (!places_.empty())
        worker_ = std::thread([this] {
            YieldToWriter();
            Help();
        });
}

TAtlasCrs TGeoShapes::CrsOf(const TCDSESRIShape& layer) {
    const TAtlasCrs& atlas = TAtlas::Current().Crs();
    if (!atlas.IsEmpty()) return atlas;
    const int zone = layer.GeoZone();
    if (zone < 1 || zone > 23)
        throw Exception(QStringLiteral(
            "El atlas no dice en qué sistema de coordenadas están sus mapas (atlas.json, «crs»)"));
    return TAtlasCrs{kNad83UtmNorth + zone, {}};
}

// The worker runs ahead of the writing, which waits on a place only when it
// catches up; on two cores the writing is what takes longest, so the worker
// gives way to it (and to the caller, who helps in order).
void TGeoShapes::YieldToWriter() {
#if defined(__linux__)
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWorkerNice);
#endif
}

TGeoShapes::~TGeoShapes() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void TGeoShapes::Help() {
    while (!stop_ && next_.load() < places_.size())
        DecodeNext();
}

void TGeoShapes::DecodeNext() {
    const size_t index = next_++;
    if (index >= places_.size()) return;
    TPlace& place = places_[index];
    try {
        Decode(place);
    } catch (...) {
        place.Failure = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        place.Ready = true;
    }
    decoded_.notify_all();
}

void TGeoShapes::Decode(TPlace& place) {
    TRings rings;
    for (const QByteArray& bytes : place.Blobs) {
        const TShapeBlob shape = DecodeShapeBlob(bytes);
        if (shape.Record && shape.Record->Type() == TShapeType::shPolygon)
            addRings(*shape.Record, rings.List);
    }
    place.Blobs.clear();
    if (!rings.List.empty()) place.Shape = organise(rings);
}

TGeoShapes::TPlace* TGeoShapes::Find(int key) {
    const auto it = std::lower_bound(places_.begin(), places_.end(), key,
                                     [](const TPlace& p, int k) { return p.Key < k; });
    return it == places_.end() || it->Key != key ? nullptr : &*it;
}

void TGeoShapes::DecodeThrough(int key) {
    const auto it = std::upper_bound(places_.begin(), places_.end(), key,
                                     [](int k, const TPlace& p) { return k < p.Key; });
    while (next_.load() < size_t(it - places_.begin()) && !stop_)
        DecodeNext();
}

std::unique_ptr<OGRMultiPolygon> TGeoShapes::Take(int key) {
    TPlace* const it = Find(key);
    if (!it) return nullptr;
    // A place no thread has started yet is decoded here rather than waited for.
    DecodeThrough(key);
    std::unique_lock lock(mutex_);
    decoded_.wait(lock, [&] { return it->Ready; });
    if (it->Failure) std::rethrow_exception(it->Failure);
    return std::move(it->Shape);
}

} // namespace vm
