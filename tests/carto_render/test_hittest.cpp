// Hit testing: point tolerance, the box's right column, the even-odd rule,
// the topmost of overlapping records, and the layer's hit test with its event.
#include "render_test_util.h"

#include "carto/render/layeredimage.h"
#include "carto/render/shapehittest.h"
#include "carto/render/shapelayer.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

using namespace vm::test;
using Rows = std::vector<Row>;

// At scale 1 one world unit is one pixel, and pixel (0, 0) is the world's top-left (0, 100).
const TShapeBoundingBox kView{0, 0, 100, 100};

// World y grows upward, so pixel row y is world y 100 - y.
TShapePoint px(double x, double y) {
    return {x, 100 - y};
}
// Pixel rows y0..y1 become world y 100-y1..100-y0; pxRect(10, 10, 20, 30) is rect(10, 70, 20, 90).
Ring pxRect(double x0, double y0, double x1, double y1) {
    return rect(x0, 100 - y1, x1, 100 - y0);
}
QByteArray polygonBlob(const Ring& ring) {
    return blobOf(boxedPolyOf(TShapeType::shPolygon, {ring}));
}

// An offset of one pixel on either axis or both still hits, and an offset of two on either axis
// misses.
TEST(HitTest, PointSymbolWithinTwoPixels) {
    const TShapeRecord point = TShapeRecord::MakePoint(px(50, 50));
    struct Case {
        QPoint at;
        bool hit;
    } cases[] = {{{50, 50}, true},  {{51, 50}, true},  {{49, 51}, true}, {{51, 51}, true},
                 {{52, 50}, false}, {{50, 48}, false}, {{48, 52}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ShapeHitTest(point, c.at, kView, 1.0), c.hit) << c.at.x() << "," << c.at.y();
}

TEST(HitTest, TheBoxsRightColumnAndBottomRowAreOutside) {
    // The box spans pixel columns 10..20 and rows 10..30 half-open: 10 and 19 or 29 are inside,
    // while 20 and 30 are not.
    const QByteArray blob = polygonBlob(pxRect(10, 10, 20, 30));
    EXPECT_TRUE(BlobHitTest(blob, {10, 10}, kView, 1.0));
    EXPECT_TRUE(BlobHitTest(blob, {19, 29}, kView, 1.0));
    EXPECT_FALSE(BlobHitTest(blob, {20, 15}, kView, 1.0));
    EXPECT_FALSE(BlobHitTest(blob, {15, 30}, kView, 1.0));
    // Without a header box the even-odd test alone decides.
    const TShapeRecord rec = boxedPolyOf(TShapeType::shPolygon, {pxRect(10, 10, 20, 30)});
    // With an empty first argument the header box plays no part, and the result stays half-open on
    // the right edge.
    EXPECT_FALSE(BlobHitTest(EncodeShapeBlob({}, rec), {20, 15}, kView, 1.0));
    EXPECT_TRUE(BlobHitTest(EncodeShapeBlob({}, rec), {19, 15}, kView, 1.0));
}

TEST(HitTest, HolesPolylinesAndNullShapesAreNotHit) {
    const TShapeRecord holed =
        boxedPolyOf(TShapeType::shPolygon, {pxRect(10, 10, 60, 60), pxRect(20, 20, 40, 40)});
    // (15, 15) lies between the outer ring and the hole, crossing one ring; (30, 30) lies inside
    // both, an even count, so it is outside.
    EXPECT_TRUE(ShapeHitTest(holed, {15, 15}, kView, 1.0));
    EXPECT_FALSE(ShapeHitTest(holed, {30, 30}, kView, 1.0));
    // A polyline has no inside even where the point lies on the line.
    const TShapeRecord line = boxedPolyOf(TShapeType::shPolyLine, {{px(0, 50), px(100, 50)}});
    EXPECT_FALSE(ShapeHitTest(line, {50, 50}, kView, 1.0));
    EXPECT_FALSE(BlobHitTest(QByteArray(), {50, 50}, kView, 1.0));
}

TEST(HitTest, ExtremeZoomStaysExact) {
    // Ring corners land far beyond the 32-bit pixel range and saturate; the
    // crossing arithmetic must neither overflow nor lose the inside.
    const TShapeRecord huge =
        boxedPolyOf(TShapeType::shPolygon, {pxRect(-1e12, -1e12, 1e12, 1e12)});
    EXPECT_TRUE(ShapeHitTest(huge, {50, 50}, kView, 1.0));
    EXPECT_TRUE(ShapeHitTest(huge, {-2000000000, 2000000000}, kView, 1.0));
}

// The first two squares overlap over 40..60; the third record has an empty blob and never matches.
TEST(HitTest, LocateFindsTheLaterOfOverlappingRecords) {
    auto ds = datasetOf(Rows{{polygonBlob(pxRect(10, 10, 60, 60))},
                             {polygonBlob(pxRect(40, 40, 90, 90))},
                             {QByteArray()}});
    ds->SetViewport(kView);
    ds->SetScale(1.0);
    // (50, 50) lies in both squares, and the later record, number 2, wins.
    EXPECT_EQ(LocateByHitTest(*ds, {50, 50}), 2);
    // A successful locate leaves the dataset positioned on the found record.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(LocateByHitTest(*ds, {15, 15}), 1);
    EXPECT_EQ(LocateByHitTest(*ds, {95, 5}), -1);
    ds->Close();
    // Once the dataset is closed, no record is found.
    EXPECT_EQ(LocateByHitTest(*ds, {50, 50}), -1);
}

TEST(HitTest, LayerReportsTheRecordAndFiresMouseHit) {
    auto ds = datasetOf(
        Rows{{polygonBlob(pxRect(10, 10, 60, 60))}, {polygonBlob(pxRect(40, 40, 90, 90))}});
    ds->SetViewport(kView);
    ds->SetScale(1.0);
    TLayeredImage image(QSize(100, 100));
    SetShapeImage(*ds, &image);
    ASSERT_NE(ShapeLayer(*ds), nullptr);
    // The layer's location is the union of both records' pixel boxes, 10..90 on each axis.
    EXPECT_EQ(ShapeLayer(*ds)->Location(), QRectF(10, 10, 80, 80));

    // Without OnMouseHit the layer never looks.
    EXPECT_EQ(image.HitTest(50, 50), nullptr);
    std::vector<std::tuple<int, int, bool>> events;
    ds->OnMouseHit = [&](TCDSESRIShape&, int x, int y, bool passed) {
        events.emplace_back(x, y, passed);
    };
    // The current record is set to 1 so the test can show the hit test leaves it unmoved.
    ds->SetRecNo(1);
    EXPECT_EQ(image.HitTest(50, 50), ShapeLayer(*ds));
    EXPECT_EQ(ds->MouseHitRecordNo(), 2);
    EXPECT_EQ(ds->RecNo(), 1); // the layer searches a clone
    // A miss resets MouseHitRecordNo to -1 and still fires the event, with passed false.
    EXPECT_EQ(image.HitTest(5, 5), nullptr);
    EXPECT_EQ(ds->MouseHitRecordNo(), -1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_tuple(50, 50, true));
    EXPECT_EQ(events[1], std::make_tuple(5, 5, false));
}

TEST(HitTest, LayerAndDatasetForgetEachOther) {
    auto ds = datasetOf(Rows{{polygonBlob(pxRect(10, 10, 60, 60))}});
    {
        TLayeredImage image(QSize(100, 100));
        SetShapeImage(*ds, &image);
        EXPECT_EQ(image.Count(), 1);
        // Setting the same image twice must not add a second layer.
        SetShapeImage(*ds, &image); // the same image keeps the layer
        EXPECT_EQ(image.Count(), 1);
        EXPECT_EQ(ds->LayerIndex(), 0);
    }
    EXPECT_EQ(ds->Layer(), nullptr); // the image took its layer with it
    EXPECT_EQ(ds->LayerIndex(), -1);

    TLayeredImage image(QSize(100, 100));
    {
        auto other = datasetOf(Rows{{polygonBlob(pxRect(10, 10, 60, 60))}});
        SetShapeImage(*other, &image);
        EXPECT_EQ(image.Count(), 1);
    }
    EXPECT_EQ(image.Count(), 0); // the dataset freed its layer
}

} // namespace
} // namespace vm
