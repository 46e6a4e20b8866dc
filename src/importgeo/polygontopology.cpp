/*
 * Builds a node-and-edge index of the places' rings so that unions of places can be formed out of
 * the places' own vertices. The constructor turns each distinct point into a node id through
 * NodeOf, stores each ring as a list of node ids, and records for each directed edge the first
 * place that runs it. Dissolve first tries Chain, which keeps the members' edges whose reverse is
 * owned by no member and links them head to tail. If that chaining is ambiguous or open, Dissolve
 * counts the case and falls back on GeosUnion, which rebuilds the members' polygons in GDAL and
 * unites them there. Chain uses mark_ and token_ to tell members apart without clearing any state
 * between calls.
 */
#include "polygontopology.h"

#include <ogr_geometry.h>

#include <algorithm>
#include <bit>
#include <memory>

namespace vm {

// Combines the raw bit patterns of both coordinates, so nodes are matched on exact coordinates
// with no tolerance: points that differ only in the last bit become distinct nodes.
size_t TPolygonTopology::TPointHash::operator()(const TShapePoint& p) const noexcept {
    // -0.0 and 0.0 are one point.
    const uint64_t x = std::bit_cast<uint64_t>(p.Fx + 0.0);
    const uint64_t y = std::bit_cast<uint64_t>(p.Fy + 0.0);
    return size_t(x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2)));
}

// mark_ starts at zero and token_ is incremented before each use, so no place reads as a member
// before the first Chain call.
TPolygonTopology::TPolygonTopology(const std::vector<const TGeoRings*>& places)
    : places_(places), mark_(places.size(), 0) {
    rings_.resize(places.size());
    for (size_t place = 0; place < places.size(); ++place) {
        for (const TGeoRing& ring : *places[place]) {
            std::vector<int> ids;
            ids.reserve(ring.size());
            for (const TShapePoint& p : ring) {
                const int id = NodeOf(p);
                // Drops a point that maps to the same node as the one before it, so a repeated
                // vertex gives no zero-length edge; e.g. points A,B,B,C,A give ids a,b,c,a. The
                // closing point still repeats the first, so the id list stays closed.
                if (ids.empty() || ids.back() != id) ids.push_back(id);
            }
            for (size_t i = 1; i < ids.size(); ++i)
                edgeOwner_.try_emplace(EdgeKey(ids[i - 1], ids[i]), int(place));
            rings_[place].push_back(std::move(ids));
        }
    }
}

// Normalises -0.0 to 0.0 before the lookup so that the stored key agrees with the hash. A new
// point gets the next id, which is its index in points_, so points_[id] gives back its
// coordinates.
int TPolygonTopology::NodeOf(TShapePoint p) {
    p.Fx += 0.0;
    p.Fy += 0.0;
    const auto [it, added] = nodes_.try_emplace(p, int(points_.size()));
    if (added) points_.push_back(p);
    return it->second;
}

// Chain may already have pushed rings before it fails; those are discarded, because GeosUnion's
// fresh result is returned in their place.
TGeoRings TPolygonTopology::Dissolve(const std::vector<int>& members) {
    TGeoRings rings;
    if (Chain(members, rings)) return rings;
    ++geosUnions_;
    return GeosUnion(members);
}

bool TPolygonTopology::Chain(const std::vector<int>& members, TGeoRings& rings) {
    // A fresh token marks membership for this call only, so mark_ never needs clearing: places
    // marked in earlier calls hold older tokens and read as non-members.
    ++token_;
    for (int m : members)
        mark_[size_t(m)] = token_;
    // The boundary: edges whose reverse no member runs.
    std::unordered_map<int, int> next;
    next.reserve(members.size() * 16);
    for (int m : members)
        for (const std::vector<int>& ring : rings_[size_t(m)])
            for (size_t i = 1; i < ring.size(); ++i) {
                const auto reverse = edgeOwner_.find(EdgeKey(ring[i], ring[i - 1]));
                // An edge whose reverse is owned by a member is interior to the group, so it is
                // left out of the union.
                if (reverse != edgeOwner_.end() && mark_[size_t(reverse->second)] == token_)
                    continue;
                // A node left by two boundary edges: a pinch or unmatched vertices.
                if (!next.emplace(ring[i - 1], ring[i]).second) return false;
            }
    // Each pass starts at any remaining node and follows its single outgoing edge, erasing each
    // edge it takes, until it is back at the start; this gives one closed ring in the members' own
    // direction.
    while (!next.empty()) {
        const int start = next.begin()->first;
        TGeoRing ring{points_[size_t(start)]};
        int at = start;
        do {
            const auto step = next.find(at);
            if (step == next.end()) return false; // an open chain
            at = step->second;
            next.erase(step);
            ring.push_back(points_[size_t(at)]);
        } while (at != start);
        // A closed ring needs at least three distinct points plus the repeated first. A walk such
        // as A,B,A has only three points, which is an edge and its return, so the chaining is
        // rejected.
        if (ring.size() < 4) return false;
        rings.push_back(std::move(ring));
    }
    return true;
}

// Counts, for each other place, how many of this place's edges have their reverse owned by that
// place. The pairs are (place, count), sorted by place index.
std::vector<std::pair<int, int>> TPolygonTopology::Neighbours(int place) const {
    std::unordered_map<int, int> shared;
    for (const std::vector<int>& ring : rings_[size_t(place)])
        for (size_t i = 1; i < ring.size(); ++i) {
            const auto reverse = edgeOwner_.find(EdgeKey(ring[i], ring[i - 1]));
            if (reverse != edgeOwner_.end() && reverse->second != place) ++shared[reverse->second];
        }
    std::vector<std::pair<int, int>> result(shared.begin(), shared.end());
    std::sort(result.begin(), result.end());
    return result;
}

// Builds each member's rings as polygons, lets organizePolygons put holes inside their outer
// rings, and then unites all the members with UnionCascaded. A member with a single ring is used
// as it is.
TGeoRings TPolygonTopology::GeosUnion(const std::vector<int>& members) const {
    OGRMultiPolygon all;
    for (int m : members) {
        // Each outer ring with the holes inside it; a shapefile's rule.
        std::vector<OGRGeometry*> polygons;
        for (const TGeoRing& ring : *places_[size_t(m)]) {
            auto* linear = new OGRLinearRing;
            for (const TShapePoint& p : ring)
                linear->addPoint(p.Fx, p.Fy);
            auto* polygon = new OGRPolygon;
            polygon->addRingDirectly(linear);
            polygons.push_back(polygon);
        }
        int valid = 0;
        const char* options[] = {"METHOD=DEFAULT", nullptr};
        OGRGeometry* organised = polygons.size() == 1
                                     ? polygons.front()
                                     : OGRGeometryFactory::organizePolygons(
                                           polygons.data(), int(polygons.size()), &valid, options);
        // forceToMultiPolygon takes ownership of its argument; the unique_ptr frees the result
        // after addGeometry has copied each polygon into all.
        std::unique_ptr<OGRGeometry> multi(OGRGeometryFactory::forceToMultiPolygon(organised));
        for (const OGRPolygon* polygon : *multi->toMultiPolygon())
            all.addGeometry(polygon);
    }
    std::unique_ptr<OGRGeometry> united(all.UnionCascaded());
    TGeoRings rings;
    // If GDAL yields no union, the result is an empty set of rings.
    if (!united) return rings;
    std::unique_ptr<OGRGeometry> multi(OGRGeometryFactory::forceToMultiPolygon(united.release()));
    for (const OGRPolygon* polygon : *multi->toMultiPolygon())
        for (int r = 0; r <= polygon->getNumInteriorRings(); ++r) {
            const OGRLinearRing* ring =
                r == 0 ? polygon->getExteriorRing() : polygon->getInteriorRing(r - 1);
            TGeoRing points;
            for (int i = 0; i < ring->getNumPoints(); ++i)
                points.push_back({ring->getX(i), ring->getY(i)});
            // Rings with fewer than four points cannot be closed polygons, so they are skipped.
            if (points.size() < 4) continue;
            // GEOS output is reoriented so that exterior rings run clockwise and interior rings
            // counter-clockwise, the convention the rest of the import keeps.
            OrientRing(points, r == 0);
            rings.push_back(std::move(points));
        }
    return rings;
}

} // namespace vm
