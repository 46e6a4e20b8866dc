#include "webgeometry.h"

#include "carto/shapecodec.h"
#include "carto/shapefactory.h"
#include "carto/simplifiedshapes.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace vm {
namespace {

struct TGridPoint {
    int64_t X = 0;
    int64_t Y = 0;
    friend bool operator==(const TGridPoint&, const TGridPoint&) = default;
};

// Whether b lies on the segment from a to c (exactly, in grid steps), so
// that leaving it out draws the same line.
bool between(const TGridPoint& a, const TGridPoint& b, const TGridPoint& c) {
    const int64_t cross = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
    if (cross != 0) return false;
    const int64_t dot = (b.X - a.X) * (c.X - a.X) + (b.Y - a.Y) * (c.Y - a.Y);
    const int64_t len = (c.X - a.X) * (c.X - a.X) + (c.Y - a.Y) * (c.Y - a.Y);
    return dot >= 0 && dot <= len;
}

// The ring's corners: repeats and straight-through points left out, the
// closing point too (the path closes itself).
std::vector<TGridPoint> corners(std::vector<TGridPoint> ring) {
    std::vector<TGridPoint> unique;
    unique.reserve(ring.size());
    for (const TGridPoint& p : ring)
        if (unique.empty() || !(unique.back() == p)) unique.push_back(p);
    while (unique.size() > 1 && unique.front() == unique.back())
        unique.pop_back();
    // Dropping a point may make its former neighbour straight-through in
    // turn, so the pass repeats until nothing changes.
    for (bool changed = true; changed && unique.size() >= 3;) {
        changed = false;
        std::vector<TGridPoint> kept;
        kept.reserve(unique.size());
        const size_t n = unique.size();
        for (size_t i = 0; i < n; ++i) {
            const TGridPoint& prev = kept.empty() ? unique[(i + n - 1) % n] : kept.back();
            const TGridPoint& next = unique[(i + 1) % n];
            if (between(prev, unique[i], next)) {
                changed = true;
                continue;
            }
            kept.push_back(unique[i]);
        }
        unique.swap(kept);
    }
    return unique;
}

void appendNumber(QByteArray& out, int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

// "M x y" then relative steps; a sign separates numbers by itself.
void appendRing(QByteArray& out, const std::vector<TGridPoint>& ring) {
    out += 'M';
    appendNumber(out, ring[0].X);
    out += ' ';
    appendNumber(out, ring[0].Y);
    out += 'l';
    for (size_t i = 1; i < ring.size(); ++i) {
        const int64_t dx = ring[i].X - ring[i - 1].X, dy = ring[i].Y - ring[i - 1].Y;
        if (i > 1 && dx >= 0) out += ' ';
        appendNumber(out, dx);
        if (dy >= 0) out += ' ';
        appendNumber(out, dy);
    }
    out += 'z';
}

} // namespace

TWebView2D TWebGeometry::FitView(TCDSESRIShape& layer, QSize size) {
    const TShapeBoundingBox box = layer.BoundingViewport();
    const TPixelRect rect{0, 0, size.width(), size.height()};
    const double scale = CalcBoxScaleToFit(box, rect, 0);
    return {CalcRectViewport(box, rect, true, scale), scale};
}

std::map<int, QByteArray> TWebGeometry::Paths(TCDSESRIShape& layer, const QString& keyField,
                                              const TWebView2D& view) {
    std::map<int, QByteArray> paths;
    std::unique_ptr<TCDSESRIShape> own = CloneShape(layer, 0);
    TField& key = own->FieldByName(keyField);
    TField& blob = own->ShapeField();
    // The page draws from the copy the map would paint at the page's size:
    // shared borders simplified once for both neighbours, under half a
    // pixel, so the document is smaller and no gap opens between places.
    TSimplifiedShapes simplified;
    for (own->First(); !own->Eof(); own->Next()) {
        const QByteArray bytes = blob.AsBytes();
        const TShapeBlob shape = DecodeShapeBlob(bytes);
        if (shape.Record && shape.Record->Type() == TShapeType::shPolygon)
            simplified.Add(own->RecordId(), TSimplifiedShapes::BlobHash(bytes), *shape.Record);
    }
    simplified.Finish();
    const int level = simplified.LevelFor(view.Scale);
    const double steps = view.Scale * kStepsPerPixel;
    std::vector<TShapePoint> points;
    std::vector<TGridPoint> grid;
    for (own->First(); !own->Eof(); own->Next()) {
        const QByteArray bytes = blob.AsBytes();
        const TShapeBlob shape = DecodeShapeBlob(bytes);
        if (!shape.Record || shape.Record->Type() != TShapeType::shPolygon) continue;
        QByteArray& path = paths[key.AsInteger()];
        TSimplifiedShapes::TCopy copy;
        if (level >= 0)
            copy = simplified.Get(own->RecordId(), TSimplifiedShapes::BlobHash(bytes), level);
        if (copy.Known && !copy.Record) continue; // smaller than the grid shows
        const TShapeRecord& record = copy.Known ? *copy.Record : *shape.Record;
        for (int32_t part = 0; part < std::max(record.NumParts(), 1); ++part) {
            const TShapeRecord::TPartRange range = record.PartRange(part);
            if (range.Count() < 3) continue;
            points.resize(size_t(range.Count()));
            record.ReadPoints(range.First, range.Count(), points.data());
            grid.clear();
            for (const TShapePoint& p : points)
                grid.push_back({std::llround((p.Fx - view.Viewport.FBoundXmin) * steps),
                                std::llround((view.Viewport.FBoundYmax - p.Fy) * steps)});
            const std::vector<TGridPoint> ring = corners(std::move(grid));
            grid = {};
            if (ring.size() >= 3) appendRing(path, ring);
        }
    }
    return paths;
}

} // namespace vm
