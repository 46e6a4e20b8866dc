// Simplified drawing copies on the shipped section layer: drawn from the
// copies at the whole state and zoomed in, the sections leave no gap pixel
// that the full geometry fills, and the layer picks a finer copy as it
// zooms until it draws the full geometry.  Left to itself the shipped layer
// is too small to be simplified, so its maps keep their pixels.
#include "render_test_util.h"

#include "carto/render/layeredimage.h"
#include "carto/render/shapehittest.h"
#include "carto/render/shapelayer.h"
#include "carto/simplifiedshapes.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

using namespace vm::test;
using TSimplify = TCDSESRIShapeLayer::TSimplify;

const QString kSections =
    QStringLiteral(VELMARIN_SHIPPED_SHAPES) + QStringLiteral("/Secciones.cdes");

// The shipped sections in black on white, without antialiasing or outlines,
// in a window `zoom` times narrower than the state around its centre.
struct TSectionScene {
    TCDSESRIShape ds;
    TLayeredImage image{QSize(900, 700)};
    TShapeBoundingBox whole;
    TSectionScene() {
        ds.LoadFromFile(kSections);
        ds.CalcBoundingViewport();
        whole = ds.BoundingViewport();
        ds.SetFillColor(0xFF000000);
        ds.SetFrameColor(0);
        SetShapeImage(ds, &image);
        ShapeLayer(ds)->SetAntialias(false);
    }
    TCDSESRIShapeLayer& Layer() { return *ShapeLayer(ds); }
    QImage Render(double zoom, TSimplify simplify) {
        const double w = (whole.FBoundXmax - whole.FBoundXmin) / zoom;
        const double h = (whole.FBoundYmax - whole.FBoundYmin) / zoom;
        const double scale = std::min(900 / w, 700 / h);
        const double cx = (whole.FBoundXmin + whole.FBoundXmax) / 2;
        const double cy = (whole.FBoundYmin + whole.FBoundYmax) / 2;
        const double vw = 900 / scale, vh = 700 / scale;
        ds.SetViewport(TShapeBoundingBox{cx - vw / 2, cy - vh / 2, cx + vw / 2, cy + vh / 2});
        ds.SetScale(scale);
        Layer().SetSimplify(simplify);
        return image.Render();
    }
};

// White pixels of `drawn` inside the ink of `full`: the pixel and its eight
// neighbours are all inked in the full drawing.
int gapPixels(const QImage& drawn, const QImage& full) {
    int gaps = 0;
    for (int y = 1; y + 1 < full.height(); ++y)
        for (int x = 1; x + 1 < full.width(); ++x) {
            if (!isWhite(drawn.pixel(x, y))) continue;
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = !isWhite(full.pixel(x + dx, y + dy));
            gaps += inside;
        }
    return gaps;
}

} // namespace

TEST(SimplifiedShapes, CopiesLeaveNoGapBetweenSectionsAndGetFinerWithZoom) {
    TSectionScene scene;
    int previous = -1;
    for (double zoom : {1.0, 4.0, 16.0}) {
        SCOPED_TRACE(zoom);
        const QImage full = scene.Render(zoom, TSimplify::Never);
        EXPECT_EQ(scene.Layer().DrawnLevel(), -1);
        const QImage drawn = scene.Render(zoom, TSimplify::Always);
        const int level = scene.Layer().DrawnLevel();
        EXPECT_GE(level, 0) << "a copy is drawn";
        EXPECT_GT(level, previous) << "a finer copy when zoomed in";
        previous = level;
        EXPECT_GT(countNonWhite(full), 900 * 700 / 10);
        EXPECT_EQ(gapPixels(drawn, full), 0);
    }
    scene.Render(4096.0, TSimplify::Always);
    EXPECT_EQ(scene.Layer().DrawnLevel(), -1) << "deep in, the full geometry";
}

TEST(SimplifiedShapes, TheShippedLayerIsDrawnFromItsFullGeometryByDefault) {
    TSectionScene scene;
    const QImage automatic = scene.Render(1.0, TSimplify::Auto);
    EXPECT_EQ(scene.Layer().DrawnLevel(), -1);
    EXPECT_EQ(automatic, scene.Render(1.0, TSimplify::Never));
}

} // namespace vm

namespace vm {

// Picking a section answers from its full geometry, whatever copy is drawn:
// where a copy leaves a pixel its full section covers, the click still
// finds that section.
TEST(SimplifiedShapes, HitTestsUseTheFullGeometry) {
    TSectionScene scene;
    scene.Render(1.0, TSimplify::Always);
    const int level = scene.Layer().DrawnLevel();
    ASSERT_GE(level, 0);
    TSimplifiedShapes copies;
    for (scene.ds.First(); !scene.ds.Eof(); scene.ds.Next()) {
        const QByteArray blob = scene.ds.ShapeField().AsBytes();
        if (const auto decoded = DecodeShapeBlob(blob); decoded.Record)
            copies.Add(scene.ds.RecordId(), TSimplifiedShapes::BlobHash(blob), *decoded.Record);
    }
    copies.Finish();
    const TShapeBoundingBox view = scene.ds.Viewport().AsBoundingBox();
    const double scale = scene.ds.Scale();
    // Pixels inside a full section and outside its copy.
    std::vector<std::pair<QPoint, int>> pixels;
    for (scene.ds.First(); !scene.ds.Eof() && pixels.size() < 40; scene.ds.Next()) {
        const QByteArray blob = scene.ds.ShapeField().AsBytes();
        const auto decoded = DecodeShapeBlob(blob);
        if (!decoded.Record) continue;
        const auto copy = copies.Get(scene.ds.RecordId(), TSimplifiedShapes::BlobHash(blob), level);
        ASSERT_TRUE(copy.Known);
        const TPixelRect box = BoxToPixelRect(PointsBox(*decoded.Record), view, scale);
        for (int y = std::max(box.Top, 0); y < std::min(box.Bottom, 700); ++y)
            for (int x = std::max(box.Left, 0); x < std::min(box.Right, 900); ++x)
                if (ShapeHitTest(*decoded.Record, {x, y}, view, scale) &&
                    (!copy.Record || !ShapeHitTest(*copy.Record, {x, y}, view, scale)))
                    pixels.push_back({{x, y}, scene.ds.RecNo()});
    }
    ASSERT_FALSE(pixels.empty()) << "the copy drawn differs from the full sections somewhere";
    for (const auto& [pixel, record] : pixels) {
        const int found = LocateByHitTest(scene.ds, pixel);
        ASSERT_GE(found, 0) << pixel.x() << ',' << pixel.y();
        EXPECT_TRUE(BlobHitTest(scene.ds.ShapeField().AsBytes(), pixel, view, scale));
        EXPECT_GE(found, record);
    }
}

} // namespace vm
