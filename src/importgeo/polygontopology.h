// TPolygonTopology: the places of a layer (sections) as a shared-edge
// structure, from which unions of places (municipalities, districts, the
// state) are built out of the places' own vertices.
//
// Every distinct point becomes a node and every ring edge a directed edge
// between two nodes.  Places that share a border run over the same edges in
// opposite directions, so the union of a group is the set of its members'
// edges whose reverse belongs to no other member, chained into rings: no
// new vertex, no rounding, and two neighbouring groups give their common
// border the very same points.  Rings keep the members' orientation
// (clockwise outside, counter-clockwise holes).
//
// Where places do not meet vertex for vertex (one side of a border has a
// point the other lacks) or a group touches itself at a single point, the
// chaining is ambiguous; that group is united by GEOS (through GDAL)
// instead, and counted in GeosUnions.  The object keeps copies of the
// nodes and edges, not the rings it was given.
#pragma once

#include "georings.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vm {

class TPolygonTopology {
public:
    explicit TPolygonTopology(const std::vector<const TGeoRings*>& places);

    // The union of the places whose indexes are given.
    TGeoRings Dissolve(const std::vector<int>& members);
    // The places that share edges with `place`, with how many edges each.
    std::vector<std::pair<int, int>> Neighbours(int place) const;
    // How many unions needed GEOS.
    int GeosUnions() const { return geosUnions_; }
    size_t NodeCount() const { return points_.size(); }

private:
    static uint64_t EdgeKey(int from, int to) {
        return (uint64_t(uint32_t(from)) << 32) | uint32_t(to);
    }
    int NodeOf(TShapePoint p);
    bool Chain(const std::vector<int>& members, TGeoRings& rings);
    TGeoRings GeosUnion(const std::vector<int>& members) const;

    const std::vector<const TGeoRings*> places_;
    std::vector<TShapePoint> points_;
    struct TPointHash {
        size_t operator()(const TShapePoint& p) const noexcept;
    };
    std::unordered_map<TShapePoint, int, TPointHash> nodes_;
    std::vector<std::vector<std::vector<int>>> rings_; // place, ring, node ids (closed)
    std::unordered_map<uint64_t, int> edgeOwner_;      // the first place running an edge
    std::vector<uint32_t> mark_;
    uint32_t token_ = 0;
    int geosUnions_ = 0;
};

} // namespace vm
