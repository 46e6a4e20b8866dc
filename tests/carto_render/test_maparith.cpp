// Map arithmetic: pixel mapping, rounding, saturation and the fit of a map
// box into a window.
#include "carto/maparith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vm {
namespace {

// Pixel (0, 0) sits at the box's left x 100 and top y 400, and x and y in pixels are (x - 100) ×
// scale and (400 - y) × scale.
const TShapeBoundingBox kView{100, 200, 300, 400};

// 2.5 rounds to 2 and 3.5 to 4; -0.5 becomes 0 and -1.5 becomes -2. At scale 0.5, 10 units give 5
// pixels.
TEST(MapArith, WorldToPixelRoundsHalvesToEvenAndTurnsYDown) {
    struct Case {
        TShapePoint p;
        double scale;
        QPoint want;
    } cases[] = {
        {{100, 400}, 1.0, {0, 0}}, {{102.5, 397.5}, 1.0, {2, 2}}, {{103.5, 396.5}, 1.0, {4, 4}},
        {{110, 390}, 0.5, {5, 5}}, {{99.5, 400.5}, 1.0, {0, 0}},  {{98.5, 401.5}, 1.0, {-2, -2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorldToPixel(c.p, kView, c.scale), c.want) << c.p.Fx << "," << c.p.Fy;
}

TEST(MapArith, WorldToPixelSaturatesAndFixedPointDoesNotWrap) {
    const TShapePoint far{1e12, -1e12};
    // Results beyond the int range clamp to ±2147483647 on each axis, and NaN maps to 0.
    EXPECT_EQ(WorldToPixel(far, kView, 1.0), QPoint(2147483647, 2147483647));
    EXPECT_EQ(WorldToPixel({-1e12, 1e12}, kView, 1.0), QPoint(-2147483647, -2147483647));
    EXPECT_EQ(WorldToPixel({std::nan(""), 400}, kView, 1.0), QPoint(0, 0));

    // In 16.16 fixed point, 0.5 pixel is 32768 and 400 - 399.25 = 0.75 pixel is 49152.
    const TFixedPoint f = WorldToFixed({100.5, 399.25}, kView, 1.0);
    EXPECT_EQ(f.X, 32768);
    EXPECT_EQ(f.Y, 49152);
    // 40000 pixels lies beyond 16.16 fixed point in 32 bits; 64 bits keep it.
    const TFixedPoint deep = WorldToFixed({140100, 200}, kView, 1.0);
    // 140000 pixels × 65536 is about 9.2e9, which only a 64-bit value holds.
    EXPECT_EQ(deep.X, int64_t(140000) * 65536);
    EXPECT_DOUBLE_EQ(deep.PixelY(), 200.0);
}

TEST(MapArith, BoxesToPixelsTruncate) {
    // Each edge truncates: 10.9 → 10, 400 - 389.9 = 10.1 → 10, 50.7 → 50, 99.8 → 99. For the size,
    // 21.8 → 21 and 11 stays 11.
    EXPECT_EQ(BoxToPixelRect({110.9, 300.2, 150.7, 389.9}, kView, 1.0),
              (TPixelRect{10, 10, 50, 99}));
    EXPECT_EQ(BoxPixelSize({0, 0, 10.9, 5.5}, 2.0), (TPixelRect{0, 0, 21, 11}));
}

TEST(MapArith, BoxPredicatesAndSums) {
    EXPECT_TRUE(BoxIsEmpty({}));
    // A box of zero width but some height is not empty, and boxes that only touch still intersect.
    EXPECT_FALSE(BoxIsEmpty({0, 0, 0, 1}));
    EXPECT_TRUE(BoxIntersects({0, 0, 1, 1}, {1, 1, 2, 2})); // touching
    EXPECT_FALSE(BoxIntersects({0, 0, 1, 1}, {1.01, 0, 2, 1}));
    EXPECT_FALSE(BoxIntersects({0, 0, 1, 1}, {0, -2, 1, -0.5}));
    EXPECT_EQ(BoxUnion({0, 1, 2, 3}, {-1, 2, 1, 5}), (TShapeBoundingBox{-1, 1, 2, 5}));
    // The 10 × 4 box is halved to 5 × 2 and centred on (100, 100).
    EXPECT_EQ(BoxScaledAbout({0, 0, 10, 4}, {100, 100}, 0.5),
              (TShapeBoundingBox{97.5, 99, 102.5, 101}));
}

TEST(MapArith, ScaleToFitFallsBackToOne) {
    const TPixelRect rect{0, 0, 200, 100};
    EXPECT_EQ(CalcBoxScaleToFit({}, rect, 0), 1.0);
    EXPECT_EQ(CalcBoxScaleToFit({0, 0, 10, 0}, rect, 0), 1.0);
    // A 10 × 10 box in 200 × 100 takes the smaller ratio, 10; a margin of 0.1 gives 9.
    EXPECT_DOUBLE_EQ(CalcBoxScaleToFit({0, 0, 10, 10}, rect, 0), 10.0);
    EXPECT_DOUBLE_EQ(CalcBoxScaleToFit({0, 0, 10, 10}, rect, 0.1), 9.0);
    // A zero or vanishing scale yields an empty viewport rather than a division by it.
    EXPECT_EQ(CalcRectViewport(kView, rect, true, 0.0), TShapeBoundingBox{});
    EXPECT_EQ(CalcRectViewport(kView, rect, false, 1e-13), TShapeBoundingBox{});
}

TEST(MapArith, RectViewportAddsTheLastPixel) {
    // Pixels 0..99 by 0..49 are 100 × 50 once the last pixel is added, so at scale 2 they cover 50
    // × 25 units from the corner (100, 400).
    const TShapeBoundingBox v = CalcRectViewport(kView, {0, 0, 99, 49}, false, 2.0);
    EXPECT_EQ(v, (TShapeBoundingBox{100, 375, 150, 400}));
}

// A box twice as wide as high in a square window: the width sets the scale
// and the box sits in the middle of the height.
TEST(MapArith, FitOfAWideBoxInASquareCentresItVertically) {
    const TShapeBoundingBox box{1000, 5000, 1200, 5100};
    const TPixelRect window{0, 0, 400, 400};
    const double scale = CalcBoxScaleToFit(box, window, 0);
    EXPECT_DOUBLE_EQ(scale, 2.0);
    const TShapeBoundingBox v = CalcRectViewport(box, window, true, scale);
    const TPixelRect r = BoxToPixelRect(box, v, scale);
    // At scale 2 the box's 100 units of height take 200 of 400 rows, leaving 100 above and 100
    // below.
    EXPECT_EQ(r, (TPixelRect{0, 100, 400, 300}));
}

} // namespace
} // namespace vm
