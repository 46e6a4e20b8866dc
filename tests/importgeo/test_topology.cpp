// Unions of places built from their shared edges: the rings, their areas,
// their orientation, the shared borders' points, and the cases that go to
// GEOS instead.
#include "importgeo/polygontopology.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vm::test {
namespace {

// A clockwise square (an outer ring as shapefiles store it).
TGeoRing square(double x, double y, double side = 1.0) {
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

struct TGrid {
    std::vector<TGeoRings> places;
    std::vector<const TGeoRings*> pointers() const {
        std::vector<const TGeoRings*> list;
        for (const TGeoRings& p : places)
            list.push_back(&p);
        return list;
    }
};

// n x n unit squares, place r * n + c at column c, row r.
TGrid grid(int n) {
    TGrid g;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            g.places.push_back({square(c, r)});
    return g;
}

size_t pointCount(const TGeoRings& rings) {
    size_t n = 0;
    for (const TGeoRing& r : rings)
        n += r.size();
    return n;
}

} // namespace

TEST(PolygonTopology, UnionsKeepTheMembersVerticesAndOrientation) {
    const TGrid g = grid(3);
    TPolygonTopology topology(g.pointers());
    struct TCase {
        const char* name;
        std::vector<int> members;
        size_t rings;
        double area;
        size_t points; // the boundary's vertices, each ring closed
    };
    const TCase cases[] = {
        {"one place", {4}, 1, 1.0, 5},
        {"a row", {0, 1, 2}, 1, 3.0, 9},
        {"an L", {0, 1, 3}, 1, 3.0, 9},
        {"everything", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 1, 9.0, 13},
        {"a ring round a hole", {0, 1, 2, 3, 5, 6, 7, 8}, 2, 8.0, 13 + 5},
        {"two apart", {0, 8}, 2, 2.0, 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TGeoRings rings = topology.Dissolve(c.members);
        EXPECT_EQ(rings.size(), c.rings);
        EXPECT_DOUBLE_EQ(RingsArea(rings), c.area);
        EXPECT_EQ(pointCount(rings), c.points);
        for (const TGeoRing& r : rings)
            EXPECT_EQ(r.front(), r.back());
    }
    EXPECT_EQ(topology.GeosUnions(), 0);
    // The hole of the ring runs counter-clockwise.
    const TGeoRings ring = topology.Dissolve({0, 1, 2, 3, 5, 6, 7, 8});
    const auto hole = std::find_if(ring.begin(), ring.end(),
                                   [](const TGeoRing& r) { return RingSignedArea(r) > 0; });
    ASSERT_NE(hole, ring.end());
    EXPECT_DOUBLE_EQ(RingSignedArea(*hole), 1.0);
}

TEST(PolygonTopology, NeighbouringUnionsShareTheirBorderPointForPoint) {
    const TGrid g = grid(4);
    TPolygonTopology topology(g.pointers());
    // Left half and right half, the border at x = 2 with five vertices.
    const TGeoRings left = topology.Dissolve({0, 1, 4, 5, 8, 9, 12, 13});
    const TGeoRings right = topology.Dissolve({2, 3, 6, 7, 10, 11, 14, 15});
    auto onBorder = [](const TGeoRings& rings) {
        std::vector<double> ys;
        for (const TGeoRing& r : rings)
            for (size_t i = 0; i + 1 < r.size(); ++i)
                if (r[i].Fx == 2.0) ys.push_back(r[i].Fy);
        std::sort(ys.begin(), ys.end());
        return ys;
    };
    EXPECT_EQ(onBorder(left), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onBorder(left), onBorder(right));
    EXPECT_EQ(topology.Neighbours(5),
              (std::vector<std::pair<int, int>>{{1, 1}, {4, 1}, {6, 1}, {9, 1}}));
}

TEST(PolygonTopology, UnmatchedVerticesAndPinchesGoToGeos) {
    struct TCase {
        const char* name;
        std::vector<TGeoRings> places;
        size_t rings;
        double area;
    };
    const TCase cases[] = {
        // The big square's right side lacks the point (2, 1) of its neighbours.
        {"a point on one side of a border only",
         {{square(0, 0, 2)}, {square(2, 0)}, {square(2, 1)}},
         1,
         6.0},
        {"two places touching at a corner", {{square(0, 0)}, {square(1, 1)}}, 2, 2.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const TGeoRings*> pointers;
        for (const TGeoRings& p : c.places)
            pointers.push_back(&p);
        TPolygonTopology topology(pointers);
        std::vector<int> all(c.places.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        const TGeoRings rings = topology.Dissolve(all);
        EXPECT_EQ(topology.GeosUnions(), 1);
        EXPECT_EQ(rings.size(), c.rings);
        EXPECT_NEAR(RingsArea(rings), c.area, 1e-9);
        for (const TGeoRing& r : rings)
            EXPECT_LT(RingSignedArea(r), 0.0) << "outer rings clockwise";
    }
}

} // namespace vm::test
