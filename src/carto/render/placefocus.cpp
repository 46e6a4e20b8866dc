/*
 * Finds, in the finest visible and active shape layer, the places that filter mode draws, and
 * orders them for keyboard stepping. It also builds one place's outline in image pixels. Both
 * functions move the layer dataset's cursor, and TCursorKeeper puts it back when they return,
 * including when they throw.
 */
#include "placefocus.h"

#include "thematicmap.h"

#include "carto/maparith.h"
#include "carto/shapecodec.h"
#include "core/stream.h"

#include <algorithm>
#include <array>

namespace vm {

namespace {

// Puts a dataset's cursor back where it stood.
class TCursorKeeper {
public:
    explicit TCursorKeeper(TClientDataSet& ds) : ds_(ds), recNo_(ds.RecNo()) {}
    ~TCursorKeeper() {
        // A record number of 0 or less means there was no current record, and nothing is restored
        // then.
        if (recNo_ > 0) ds_.SetRecNo(recNo_);
    }
    TCursorKeeper(const TCursorKeeper&) = delete;
    TCursorKeeper& operator=(const TCursorKeeper&) = delete;

private:
    TClientDataSet& ds_;
    int recNo_;
};

QString keyField(TSourceLevel level) {
    return TRSLVResultadosServer::GetFieldNameBySourceLevel(level);
}

} // namespace

std::vector<TPlaceStop> PlaceStops(TThematicMap& map,
                                   const std::function<bool(TSourceLevel, int)>& drawn) {
    // Layers are tried finest first, and the first usable one decides the result; coarser layers
    // are not consulted after it.
    for (TSourceLevel level : {slSeccional, slMunicipal, slDistrital}) {
        TCDSESRIShape* ds = map.ShapeLayer(level);
        if (!ds || !ds->Visible() || !ds->Active()) continue;
        const std::array<TField*, 3> order{ds->FindField(keyField(slDistrital)),
                                           ds->FindField(keyField(slMunicipal)),
                                           ds->FindField(keyField(slSeccional))};
        const TField* own = ds->FindField(keyField(level));
        // A layer without its own key field ends the search with no stops, instead of falling back
        // to a coarser layer.
        if (!own) return {};
        std::vector<std::pair<std::array<int, 3>, TPlaceStop>> places;
        TCursorKeeper keep(*ds);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const int key = own->AsInteger();
            if (drawn && !drawn(level, key)) continue;
            std::array<int, 3> rank{};
            for (size_t i = 0; i < order.size(); ++i)
                rank[i] = order[i] ? order[i]->AsInteger() : 0;
            places.push_back({rank, {level, key}});
        }
        std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
            // Equal ranks are ordered by the place's own key.
            return a.first < b.first || (a.first == b.first && a.second.Key < b.second.Key);
        });
        std::vector<TPlaceStop> stops;
        stops.reserve(places.size());
        for (const auto& place : places)
            if (stops.empty() || !(stops.back() == place.second)) stops.push_back(place.second);
        return stops;
    }
    return {};
}

QPainterPath PlaceOutline(TThematicMap& map, TSourceLevel level, int key) {
    QPainterPath path;
    TCDSESRIShape* ds = map.ShapeLayer(level);
    if (!ds || !ds->Active()) return path;
    TCursorKeeper keep(*ds);
    if (!ds->Locate(keyField(level), QVariant(key))) return path;
    const TShapeBoundingBox viewport = ds->Viewport().AsBoundingBox();
    const double scale = ds->Scale();
    const QByteArray blob = ds->ShapeField().AsBytes();
    if (blob.isEmpty()) return path;
    TMemoryStream stream(blob);
    const TShapeRecordHeader head = ReadRecordHeader(stream);
    const auto record = ReadShapeRecord(stream, head.Flags.Contains(TRecordFlag::rfCompressed));
    if (!record || !record->IsPoly()) return path;
    // A record that reports no parts is still read as one part.
    for (int32_t part = 0; part < std::max(record->NumParts(), 1); ++part) {
        const TShapeRecord::TPartRange r = record->PartRange(part);
        for (int32_t i = r.First; i < r.End; ++i) {
            const TShapePoint p = record->Point(i);
            // World y grows upward and pixel y downward, so y is measured down from the viewport's
            // top. The viewport's top-left corner maps to pixel (0, 0).
            const QPointF pixel((p.Fx - viewport.FBoundXmin) * scale,
                                (viewport.FBoundYmax - p.Fy) * scale);
            // Each part opens its own subpath.
            if (i == r.First)
                path.moveTo(pixel);
            else
                path.lineTo(pixel);
        }
    }
    return path;
}

} // namespace vm
