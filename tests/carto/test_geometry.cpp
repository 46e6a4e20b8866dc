// Geometry of shapes: areas and centroids of known polygons, boxes, the
// types a computation refuses, and node reduction keeping rings closed.

#include "carto_test_util.h"

#include "carto/nodereduction.h"
#include "carto/shapecodec.h"
#include "carto/shapegeometry.h"

#include <cmath>
#include <numbers>

using namespace vm;
using namespace vm::test;

TEST(ShapeGeometry, AreaAndCentroidOfKnownPolygons) {
    struct Case {
        const char* what;
        std::vector<Ring> rings;
        double area, cx, cy;
    };
    const std::vector<Case> cases = {
        {"square, counter-clockwise", {square(10, 20, 2)}, 4, 11, 21},
        {"square, clockwise", {square(10, 20, 2, true)}, 4, 11, 21},
        {"square west of x = 0", {square(-84, 35, 2, true)}, 4, -83, 36},
        {"square west of x = 0, other way", {square(-84, -35, 2)}, 4, -83, -34},
        {"triangle", {{{0, 0}, {6, 0}, {0, 3}, {0, 0}}}, 9, 2, 1},
        // A hole counts with its positive area: (100*5 + 4*5) / 104 in both axes.
        {"square with a hole", {square(0, 0, 10, true), square(4, 4, 2)}, 104, 5, 5},
        {"two parts",
         {square(0, 0, 2), square(10, 0, 4)},
         20,
         (4 * 1 + 16 * 12) / 20.0,
         (4 * 1 + 16 * 2) / 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TShapeAreaAndCentroidRecord ac =
            ShapeAreaCentroid(polyOf(TShapeType::shPolygon, c.rings));
        EXPECT_DOUBLE_EQ(ac.Area, c.area);
        EXPECT_NEAR(ac.Centroid.Fx, c.cx, 1e-12);
        EXPECT_NEAR(ac.Centroid.Fy, c.cy, 1e-12);
    }
    const TShapeRecord holed =
        polyOf(TShapeType::shPolygon, {square(0, 0, 10, true), square(4, 4, 2)});
    EXPECT_DOUBLE_EQ(ShapePartAreaCentroid(holed, 1).Area, 4);
    EXPECT_DOUBLE_EQ(ShapePartAreaCentroid(holed, 1).Centroid.Fx, 5);

    // A polyline has no area; its centre lies between the first point and the
    // last point before the end.
    const TShapeAreaAndCentroidRecord line =
        ShapeAreaCentroid(polyOf(TShapeType::shPolyLine, {{{0, 0}, {4, 8}, {10, 10}}}));
    EXPECT_EQ(line.Area, 0);
    EXPECT_EQ(line.Centroid, (TShapePoint{2, 4}));
    EXPECT_EQ(ShapeAreaCentroid(TShapeRecord::MakePoint({5, 6})).Centroid, (TShapePoint{5, 6}));

    // Coordinates whose products overflow give NaN rather than a number.
    const TShapeAreaAndCentroidRecord huge =
        ShapeAreaCentroid(polyOf(TShapeType::shPolygon, {square(0, 0, 1e200)}));
    EXPECT_TRUE(std::isnan(huge.Area));
    EXPECT_TRUE(std::isnan(huge.Centroid.Fx));
}

TEST(ShapeGeometry, BoxesAndTypesTheyRefuse) {
    const TShapeRecord rec = polyOf(TShapeType::shPolygon, {square(0, 0, 10), square(20, -5, 1)});
    EXPECT_EQ(ShapePartBox(rec, -1), (TShapeBoundingBox{0, -5, 21, 10}));
    EXPECT_EQ(ShapePartBox(rec, 1), (TShapeBoundingBox{20, -5, 21, -4}));
    EXPECT_EQ(ShapePartBox(TShapeRecord::MakePoint({3, 4}), 0), (TShapeBoundingBox{3, 4, 3, 4}));
    const TShapeRecord mp = multiPointOf({{1, 1}});
    expectError<EShapeException>([&] { ShapePartBox(mp, -1); }, "Invalid shape type! (8)");
    expectError<EShapeException>([&] { ShapeAreaCentroid(mp); }, "Invalid shape type! (8)");
    expectError<EShapeException>([&] { ShapePartAreaCentroid(TShapeRecord::MakePoint({}), 0); },
                                 "Invalid shape type! (1)");
}

namespace {

// A wobbly circle: many points, few of them on a straight run.
Ring circle(double cx, double cy, double radius, int n) {
    Ring r;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        r.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    r.push_back(r.front());
    return r;
}

// Many points along a few straight edges.
Ring denseSquare(double x0, double y0, double side, int perEdge) {
    Ring r;
    const TShapePoint corners[] = {
        {x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    for (int e = 0; e < 4; ++e) {
        const TShapePoint a = corners[e], b = corners[(e + 1) % 4];
        for (int i = 0; i < perEdge; ++i)
            r.push_back({a.Fx + (b.Fx - a.Fx) * i / perEdge, a.Fy + (b.Fy - a.Fy) * i / perEdge});
    }
    r.push_back(r.front());
    return r;
}

void expectClosedRings(const TShapeRecord& rec) {
    for (int32_t p = 0; p < rec.NumParts(); ++p) {
        const TShapeRecord::TPartRange r = rec.PartRange(p);
        EXPECT_GE(r.Count(), 4) << "part " << p;
        if (r.Count() > 0) {
            EXPECT_EQ(rec.Point(r.First), rec.Point(r.End - 1)) << "part " << p;
        }
    }
}

} // namespace

TEST(NodeReduction, ShortensStraightRunsAndKeepsRingsClosed) {
    // The second ring starts on the last point of the first: it must keep
    // that first point all the same.
    const TShapeRecord rec =
        polyOf(TShapeType::shPolygon, {denseSquare(0, 0, 1000, 40), circle(500, 500, 100, 60),
                                       square(0, 0, 1), square(0, 0, 1, true)});
    for (double error : {0.5, 0.9, 0.999, 1.5}) {
        SCOPED_TRACE(error);
        const TShapeRecord out = ReduceShapeNodes(rec, 0.0016, error);
        EXPECT_EQ(out.EsriType(), esriPolygon);
        EXPECT_EQ(out.NumParts(), rec.NumParts());
        EXPECT_LE(out.NumPoints(), rec.NumPoints());
        EXPECT_EQ(out.StoredBox(), rec.StoredBox());
        expectClosedRings(out);
        EXPECT_NO_THROW(TShapeRecord::FromBytes(out.Bytes())) << "part starts stay in order";
    }
    // The straight edges collapse; the corners survive.
    const TShapeRecord dense = polyOf(TShapeType::shPolygon, {denseSquare(0, 0, 1000, 40)});
    const TShapeRecord out = ReduceShapeNodes(dense, 1.0, 0.9);
    EXPECT_LT(out.NumPoints(), 20);
    EXPECT_EQ(ShapePartBox(out, -1), (TShapeBoundingBox{0, 0, 1000, 1000}));

    const TShapeRecord line =
        polyOf(TShapeType::shPolyLine, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}}, {{7, 7}}});
    const TShapeRecord lineOut = ReduceShapeNodes(line, 1.0, 0.9);
    EXPECT_EQ(lineOut.NumParts(), 2);
    EXPECT_LE(lineOut.NumPoints(), line.NumPoints());
    EXPECT_EQ(lineOut.Point(0), (TShapePoint{0, 0}));
    EXPECT_EQ(lineOut.Point(lineOut.PartRange(0).End - 1), (TShapePoint{4, 0}));

    expectError<EShapeException>([] { ReduceShapeNodes(TShapeRecord::MakePoint({}), 1, 0.9); },
                                 "Can only reduce nodes form a Polyline or Polygon");
}

TEST(NodeReduction, BlobsKeepTheirHeader) {
    const TShapeRecord rec = polyOf(TShapeType::shPolygon, {denseSquare(0, 0, 1000, 40)});
    TShapeRecordHeader h = BuildRecordHeader(rec, TShapeType::shPolygon);
    h.Flags.Include(TRecordFlag::rfCompressed);
    const TShapeBlob out = DecodeShapeBlob(ReduceBlobNodes(EncodeShapeBlob(h, rec), 1.0, 0.9));
    ASSERT_TRUE(out.Record);
    EXPECT_LT(out.Record->NumPoints(), rec.NumPoints());
    EXPECT_EQ(out.Header.Flags, h.Flags);
    EXPECT_EQ(out.Header.ShapeArea, h.ShapeArea);

    EXPECT_TRUE(ReduceBlobNodes({}, 1, 0.9).isEmpty());
    // A header that names another type leaves the blob alone.
    TShapeRecordHeader typed;
    typed.Flags = {TRecordFlag::rfShapeType};
    typed.ShapeType = TShapeType::shPoint;
    const QByteArray pointBlob = EncodeShapeBlob(typed, TShapeRecord::MakePoint({1, 2}));
    EXPECT_EQ(ReduceBlobNodes(pointBlob, 1, 0.9), pointBlob);
    // Without a stored type, the decoded record decides.
    const QByteArray untyped = EncodeShapeBlob({}, TShapeRecord::MakePoint({1, 2}));
    expectError<EShapeException>([&] { ReduceBlobNodes(untyped, 1, 0.9); },
                                 "Can only reduce nodes form a Polyline or Polygon");
}
