#include "geoshapes.h"

#include "carto/shapecodec.h"
#include "carto/shapefactory.h"

#include <ogr_geometry.h>

#include <map>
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
        whole = OGRGeometryFactory::organizePolygons(rings.data(), int(rings.size()), &valid,
                                                     options);
    }
    rings.clear();
    whole = OGRGeometryFactory::forceToMultiPolygon(whole);
    return std::shared_ptr<OGRMultiPolygon>(whole->toMultiPolygon());
}

} // namespace

TGeoShapes::TGeoShapes(TCDSESRIShape& layer, const QString& keyField) {
    if (layer.GeoZone() >= 1 && layer.GeoZone() <= 23) epsg_ = kNad83UtmNorth + layer.GeoZone();
    std::unique_ptr<TCDSESRIShape> own = CloneShape(layer, 0);
    TField& key = own->FieldByName(keyField);
    TField& blob = own->ShapeField();
    std::map<int, std::vector<OGRGeometry*>> rings;
    try {
        for (own->First(); !own->Eof(); own->Next()) {
            const TShapeBlob shape = DecodeShapeBlob(blob.AsBytes());
            if (!shape.Record || shape.Record->Type() != TShapeType::shPolygon) continue;
            addRings(*shape.Record, rings[key.AsInteger()]);
        }
        for (auto& [place, list] : rings)
            if (!list.empty()) shapes_.insert(place, organise(list));
    } catch (...) {
        for (auto& [place, list] : rings)
            for (OGRGeometry* g : list)
                delete g;
        throw;
    }
}

TGeoShapes::~TGeoShapes() = default;

const OGRMultiPolygon* TGeoShapes::Get(int key) const {
    auto it = shapes_.constFind(key);
    return it == shapes_.constEnd() ? nullptr : it->get();
}

} // namespace vm
