// Access to the data the build generated: the shape containers under
// data/shapes, decoded once, and the catalogue with its tables beside the
// executables.
#pragma once

#include "carto/cdsesrishape.h"
#include "carto/shapecodec.h"

#include <QDir>
#include <QPointF>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace vm::test {

using TPolygon = std::vector<std::vector<QPointF>>; // rings

struct TShapeSet {
    std::unique_ptr<TCDSESRIShape> dataset;
    std::vector<TPolygon> polygons;                 // by record, for polygon sets
    std::vector<QPointF> points;                    // by record, for the head towns
    std::vector<std::map<QString, double>> numbers; // numeric fields by record
};

inline QString ShippedBin() {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS);
}
inline QString ShippedShapes() {
    return QStringLiteral(VELMARIN_SHIPPED_SHAPES);
}

// The set `name` ("Secciones", ...) read from its container, cached.
inline const TShapeSet& Shapes(const QString& name) {
    static std::map<QString, TShapeSet> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    TShapeSet set;
    set.dataset = std::make_unique<TCDSESRIShape>();
    set.dataset->LoadFromFile(QDir(ShippedShapes()).filePath(name + QStringLiteral(".cdes")));
    TCDSESRIShape& ds = *set.dataset;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const TShapeBlob blob = DecodeShapeBlob(ds.FieldByName(QStringLiteral("Shapes")).AsBytes());
        std::map<QString, double> numbers;
        for (int f = 0; f < ds.FieldCount(); ++f)
            if (ds.Fields(f).Def().IsNumeric())
                numbers[ds.Fields(f).FieldName()] = ds.Fields(f).AsFloat();
        set.numbers.push_back(numbers);
        if (!blob.Record) continue;
        const TShapeRecord& r = *blob.Record;
        if (r.NumParts() == 0) {
            set.points.emplace_back(r.Point(0).Fx, r.Point(0).Fy);
            continue;
        }
        TPolygon polygon;
        for (int32_t p = 0; p < r.NumParts(); ++p) {
            std::vector<QPointF> ring;
            const auto range = r.PartRange(p);
            for (int32_t i = range.First; i < range.End; ++i)
                ring.emplace_back(r.Point(i).Fx, r.Point(i).Fy);
            polygon.push_back(ring);
        }
        set.polygons.push_back(polygon);
    }
    return cache.emplace(name, std::move(set)).first->second;
}

inline double RingArea(const std::vector<QPointF>& ring) {
    double sum = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        sum += ring[i].x() * ring[i + 1].y() - ring[i + 1].x() * ring[i].y();
    return sum / 2.0;
}

// Signed areas: outer rings run clockwise (negative), holes the other way.
inline double PolygonArea(const TPolygon& polygon) {
    double sum = 0;
    for (const auto& ring : polygon)
        sum -= RingArea(ring);
    return sum;
}

inline bool Contains(const TPolygon& polygon, QPointF p) {
    bool inside = false;
    for (const auto& ring : polygon)
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const QPointF a = ring[i], b = ring[j];
            if ((a.y() > p.y()) != (b.y() > p.y()) &&
                p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
                inside = !inside;
        }
    return inside;
}

} // namespace vm::test
