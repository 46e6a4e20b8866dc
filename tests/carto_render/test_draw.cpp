// Drawing shape datasets through their layer: culling, fills, outlines and
// line styles, point squares and symbols, labels and their placement, deep
// zoom, and what a damaged record does to the paint.
#include "render_test_util.h"

#include "carto/render/layeredimage.h"
#include "carto/render/shapelayer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vm {
namespace {

using namespace vm::test;
using Rows = std::vector<Row>;

// Opaque red as QImage::pixel returns it; fills set to 0xFFFF0000 without antialiasing must match
// it exactly.
constexpr QRgb kRed = 0xFFFF0000;

// World coordinates of a pixel position at the viewport used here: x east
// from 0, y down from 100, one pixel per unit.
TShapePoint px(double x, double y) {
    // Flips y around 100; e.g. pixel (5, 5) is world (5, 95).
    return {x, 100 - y};
}
// Pixel rows y0 to y1 become world y from 100 - y1 to 100 - y0; e.g. pxRect(10, 10, 20, 20) is the
// world square from (10, 80) to (20, 90).
Ring pxRect(double x0, double y0, double x1, double y1) {
    return rect(x0, 100 - y1, x1, 100 - y0);
}

// A 100 x 100 image with the dataset's layer on it, without antialiasing.
struct Scene {
    std::unique_ptr<TCDSESRIShape> ds;
    TLayeredImage image{QSize(100, 100)};
    // A viewport of 0 to 100 at scale 1 makes one world unit one pixel; tests that check outlines
    // set an opaque frame colour over the 0 set here.
    explicit Scene(const std::vector<Row>& rows, QSize size = {100, 100}) : ds(datasetOf(rows)) {
        image.SetSize(size);
        ds->SetViewport(TShapeBoundingBox{0, 0, 100, 100});
        ds->SetScale(1.0);
        ds->SetFrameColor(0);
        SetShapeImage(*ds, &image);
        // Antialiasing is turned off on the layer that SetShapeImage attached, so pixel colours
        // are exact and ink counts are whole pixels.
        ShapeLayer(*ds)->SetAntialias(false);
    }
    QImage Render() { return image.Render(); }
};

// A one-ring polygon with its stored box, compressed, as the import would store it.
QByteArray polygonBlob(const Ring& ring) {
    return blobOf(boxedPolyOf(TShapeType::shPolygon, {ring}));
}

// Only the area stored in the header changes between the two passes: at 3.99 the record is culled
// and the handler never runs, at 4.0 it is drawn as the 2 x 2 square of pxRect(10, 10, 12, 12), 4
// red pixels.
TEST(ShapeDraw, RecordsBelowFourSquarePixelsAreCulledBeforeTheHandler) {
    for (double area : {3.99, 4.0}) {
        const TShapeRecord rec = boxedPolyOf(TShapeType::shPolygon, {pxRect(10, 10, 12, 12)});
        TShapeRecordHeader head = BuildRecordHeader(rec, TShapeType::shPolygon);
        head.ShapeArea = area;
        Scene s(Rows{{EncodeShapeBlob(head, rec)}});
        s.ds->SetFillColor(0xFFFF0000);
        int calls = 0;
        // The handler counts the records that reach it, which shows whether culling happens before
        // it.
        s.ds->OnGetPaintInfo = [&](TCDSESRIShape&, TPaintInfoRecord&, void*) { ++calls; };
        const QImage img = s.Render();
        // The limit is inclusive: exactly 4 square pixels is drawn.
        const bool drawn = area >= 4.0;
        EXPECT_EQ(calls, drawn ? 1 : 0) << area;
        EXPECT_EQ(countNonWhite(img), drawn ? 4 : 0) << area;
    }
}

TEST(ShapeDraw, HandlerHidesOneRecordAndTheNextIsDrawnAgain) {
    Scene s(Rows{{polygonBlob(pxRect(10, 10, 20, 20))}, {polygonBlob(pxRect(30, 10, 40, 20))}});
    s.ds->SetFillColor(0xFFFF0000);
    std::vector<int> data;
    s.ds->OnGetPaintInfo = [&](TCDSESRIShape& src, TPaintInfoRecord& info, void*) {
        // Only the record with ID 1 is hidden; the handler leaves IsVisible alone for ID 2, which
        // must still be drawn, so a hidden record does not hide the next.
        if (src.FieldByName(QStringLiteral("ID")).AsInteger() == 1) info.IsVisible = false;
    };
    const QImage img = s.Render();
    EXPECT_TRUE(isWhite(img.pixel(15, 15)));
    EXPECT_EQ(img.pixel(35, 15), kRed);
}

TEST(ShapeDraw, FillFollowsTheEvenOddRule) {
    // An outer ring and a hole, the hole wound the same way: even-odd
    // leaves it empty, where non-zero would fill it.
    const TShapeRecord rec =
        boxedPolyOf(TShapeType::shPolygon, {pxRect(10, 10, 60, 60), pxRect(20, 20, 40, 40)});
    Scene s(Rows{{blobOf(rec)}});
    s.ds->SetFillColor(0xFFFF0000);
    const QImage img = s.Render();
    // Pixel (15, 15) is inside the outer ring and outside the hole.
    EXPECT_EQ(img.pixel(15, 15), kRed);
    EXPECT_TRUE(isWhite(img.pixel(30, 30)));
}

// Counts the non-white pixels of row y for x in [x0, x1), 60 pixels for the range 20 to 80 the
// tests use.
int rowInk(const QImage& img, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
        n += isWhite(img.pixel(x, y)) ? 0 : 1;
    return n;
}

TEST(ShapeDraw, ThinOutlineKeepsItsStyleAndAGrownOneIgnoresIt) {
    // The top edge runs along the middle of pixel row 10.
    for (double thickness : {0.6, 0.61}) {
        Scene s(Rows{{polygonBlob(pxRect(10, 10.5, 90, 50.5))}});
        s.ds->SetFrameColor(0xFF000000);
        s.ds->SetThickness(thickness);
        s.ds->OnGetPaintInfo = [](TCDSESRIShape&, TPaintInfoRecord& info, void*) {
            info.LineStyle = TLineStyle::lsDash;
        };
        const int ink = rowInk(s.Render(), 10, 20, 80);
        // The limit is inclusive: 0.6 still counts as thin.
        if (thickness <= 0.6) {
            EXPECT_GT(ink, 15);
            EXPECT_LT(ink, 45);
        } else {
            EXPECT_EQ(ink, 60);
        }
    }
}

TEST(ShapeDraw, LineStylesLeaveGapsInProportion) {
    struct Case {
        // The bounds bracket the share of the 60 tested pixels a style inks, e.g. 22 to 38 for a
        // pattern that is roughly half ink, with solid exactly 60.
        TLineStyle style;
        int min, max; // inked pixels of 60
    } cases[] = {{TLineStyle::lsSolid, 60, 60},
                 {TLineStyle::lsDash, 22, 38},
                 {TLineStyle::lsDot, 22, 38},
                 {TLineStyle::lsDashDot, 28, 44},
                 {TLineStyle::lsLongDash, 22, 38}};
    // A fresh scene per style, so no style carries over from the previous case.
    for (const Case& c : cases) {
        Scene s(Rows{{polygonBlob(pxRect(10, 10.5, 90, 50.5))}});
        s.ds->SetFrameColor(0xFF000000);
        s.ds->OnGetPaintInfo = [&](TCDSESRIShape&, TPaintInfoRecord& info, void*) {
            info.LineStyle = c.style;
        };
        const int ink = rowInk(s.Render(), 10, 20, 80);
        EXPECT_GE(ink, c.min) << int(c.style);
        EXPECT_LE(ink, c.max) << int(c.style);
    }
}

// The point is stored uncompressed; its square spans 4 to 6 around coordinate 5, so it covers
// pixels 4 and 5 each way and nothing else.
TEST(ShapeDraw, PointSquareCoversTwoByTwoPixels) {
    Scene s(Rows{{blobOf(TShapeRecord::MakePoint(px(5, 5)), false)}});
    s.ds->SetFillColor(0xFFFF0000);
    const QImage img = s.Render();
    EXPECT_EQ(countNonWhite(img), 4);
    // Each of the four pixels must be pure red, with no blend from antialiasing.
    for (QPoint p : {QPoint(4, 4), QPoint(5, 4), QPoint(4, 5), QPoint(5, 5)})
        EXPECT_EQ(img.pixel(p), kRed) << p.x() << "," << p.y();
}

// Only the ink's box is checked: it must cover the point and be between 8 and 30 pixels wide at a
// font height of -27.
TEST(ShapeDraw, SymbolOfTheSymbolFaceIsDrawnAroundThePoint) {
    Scene s(Rows{{blobOf(TShapeRecord::MakePoint(px(50, 50)), false)}});
    TShapeFont f;
    f.Name = QStringLiteral("Wingdings");
    f.Height = -27;
    f.Color = TShapeFont::kMaroon;
    s.ds->SetFont(f);
    // The symbol is a character code of the font set just above.
    s.ds->SetSymbol(171);
    const QRect ink = inkBox(s.Render());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(ink.contains(50, 50));
    EXPECT_GT(ink.width(), 8);
    EXPECT_LT(ink.width(), 30);
}

// A square far beyond the 16.16 range must not wrap into the picture, and one
// reaching far past every edge must still cover all of it.
TEST(ShapeDraw, DeepZoomNeitherWrapsNorLosesShapes) {
    // 65546 is 65536 + 10: a coordinate wrapped at 16 bits would land at x 10, inside the image,
    // so no ink at all shows it did not wrap.
    Scene far(Rows{{polygonBlob(pxRect(65546, 10, 65556, 20))}});
    far.ds->SetFillColor(0xFFFF0000);
    far.ds->SetThickness(3);
    far.ds->SetFrameColor(0xFF000000);
    EXPECT_EQ(countNonWhite(far.Render()), 0);

    // A square reaching 5e6 past every edge encloses the whole image, so its fill must reach both
    // corners and the centre.
    Scene huge(Rows{{polygonBlob(pxRect(-5e6, -5e6, 5e6, 5e6))}});
    huge.ds->SetFillColor(0xFFFF0000);
    huge.ds->SetThickness(3);
    huge.ds->SetFrameColor(0xFF000000);
    const QImage img = huge.Render();
    EXPECT_EQ(img.pixel(0, 0), kRed);
    EXPECT_EQ(img.pixel(99, 99), kRed);
    EXPECT_EQ(img.pixel(50, 50), kRed);
}

TEST(ShapeDraw, RecordAttributesOverrideTheDatasetBeforeTheHandler) {
    Scene s(Rows{
        {polygonBlob(pxRect(10, 10, 20, 20)), QStringLiteral("<fillcolor>$FF00FF00</fillcolor>")},
        {polygonBlob(pxRect(30, 10, 40, 20)), QStringLiteral("<fillcolor>junk</fillcolor>")}});
    s.ds->SetFillColor(0xFFFF0000);
    TColor32 seen = 0;
    s.ds->OnGetPaintInfo = [&](TCDSESRIShape&, TPaintInfoRecord& info, void*) {
        // Keeps only the colour seen at the first call, that of the record with the readable
        // attribute.
        if (!seen) seen = info.FillColor;
    };
    const QImage img = s.Render();
    EXPECT_EQ(seen, 0xFF00FF00u);
    EXPECT_EQ(img.pixel(15, 15), 0xFF00FF00);
    EXPECT_EQ(img.pixel(35, 15), kRed); // unreadable: the dataset's colour stays
}

TEST(ShapeDraw, ZoomAndMoveKeepTheLayerOnItsExtent) {
    Scene s(Rows{{polygonBlob(pxRect(10, 10, 30, 30))}});
    // The record's box in pixels: world x 10 to 30 and y 70 to 90 give a 20 x 20 rectangle at (10,
    // 10).
    EXPECT_EQ(ShapeLayer(*s.ds)->Location(), QRectF(10, 10, 20, 20));
    ScaleViewportByFactor(*s.ds, 2.0); // about the viewport's centre (50, 50)
    EXPECT_DOUBLE_EQ(s.ds->Scale(), 2.0);
    // Scale 2 halves the visible extent about (50, 50), leaving 25 to 75 each way.
    EXPECT_EQ(s.ds->Viewport().AsBoundingBox(), (TShapeBoundingBox{25, 25, 75, 75}));
    // Pixel x is (10 - 25) * 2 = -30, and the top is (75 - 90) * 2 = -30; the 20-unit box becomes
    // 40 pixels.
    EXPECT_EQ(ShapeLayer(*s.ds)->Location(), QRectF(-30, -30, 40, 40));
    MoveViewport(*s.ds, {20, 80});
    // The 50-unit extent is kept and centred on (20, 80).
    EXPECT_EQ(s.ds->Viewport().AsBoundingBox(), (TShapeBoundingBox{-5, 55, 45, 105}));
    // Recomputed at the new viewport: x (10 + 5) * 2 = 30 to (30 + 5) * 2 = 70, y (105 - 90) * 2 =
    // 30 to (105 - 70) * 2 = 70.
    EXPECT_EQ(BoundingBox(*s.ds), (TPixelRect{30, 30, 70, 70}));
}

// --- labels

void labelWith(TCDSESRIShape& ds, const QString& text, int32_t colour, TDisplayOptSet opts) {
    // Every record gets the same label, font height -14 and options; the colour has its red in the
    // low byte, as LabelsMoveOffTheDotsOfAPointLayer shows by reading 0xFF0000 as blue letters.
    ds.OnGetPaintInfo = [=](TCDSESRIShape&, TPaintInfoRecord& info, void*) {
        info.DispLabel = text;
        // Only the colour of the label font is set; its face stays the dataset's.
        info.DispFont.Color = colour;
        info.DispFont.Height = -14;
        info.DispOpts = opts;
    };
}

TEST(ShapeDraw, LabelsInBlackAreNeverDrawn) {
    for (int32_t colour : {0x000000, 0x0000FF}) {
        Scene s(Rows{{polygonBlob(pxRect(10, 10, 90, 90))}});
        labelWith(*s.ds, QStringLiteral("Hola"), colour, {});
        // With no fill set, the label is the only ink, so colour 0 leaves the image white while
        // 0x0000FF draws.
        EXPECT_EQ(countNonWhite(s.Render()) > 0, colour != 0) << colour;
    }
}

TEST(ShapeDraw, LeftPlacementInsideAndOutside) {
    using enum TDiplayOptions;
    Scene inside(Rows{{polygonBlob(pxRect(40, 40, 90, 60))}}, {140, 100});
    labelWith(*inside.ds, QStringLiteral("MMM"), 0x0000FF, {dpLeft, dpInside, dpNoAntialias});
    const QRect in = inkBox(inside.Render());
    // Inside, the text starts at the shape's left edge, x 40, within 3 pixels.
    EXPECT_GE(in.left(), 40);
    EXPECT_LE(in.left(), 43);

    Scene outside(Rows{{polygonBlob(pxRect(40, 40, 90, 60))}}, {140, 100});
    labelWith(*outside.ds, QStringLiteral("MMM"), 0x0000FF, {dpLeft, dpNoAntialias});
    const QRect out = inkBox(outside.Render());
    // Outside, the text ends at or left of x 40, within 4 pixels.
    EXPECT_LE(out.right(), 40);
    EXPECT_GE(out.right(), 36);
}

TEST(ShapeDraw, BestFitShrinksTheLabelDownToEightPixels) {
    using enum TDiplayOptions;
    const QString text = QStringLiteral("Municipio Grande");
    Scene wide(Rows{{polygonBlob(pxRect(5, 10, 195, 90))}}, {200, 100});
    labelWith(*wide.ds, text, 0x0000FF, {dpBestFit, dpUseCentroid});
    // The width of the unshrunk label in a polygon wide enough for it, the reference for the
    // narrow case.
    const int fullWidth = inkBox(wide.Render()).width();

    Scene narrow(Rows{{polygonBlob(pxRect(80, 10, 120, 90))}}, {200, 100});
    labelWith(*narrow.ds, text, 0x0000FF, {dpBestFit, dpUseCentroid});
    const QRect fitted = inkBox(narrow.Render());
    ASSERT_FALSE(fitted.isEmpty());
    // A 40-pixel-wide polygon forces a smaller font.
    EXPECT_LT(fitted.width(), fullWidth);

    // A sliver's name is not shrunk past legibility: it keeps 8 pixels.
    Scene sliver(Rows{{polygonBlob(pxRect(98, 10, 104, 90))}}, {200, 100});
    labelWith(*sliver.ds, text, 0x0000FF, {dpBestFit, dpUseCentroid});
    const QRect small = inkBox(sliver.Render());
    ASSERT_FALSE(small.isEmpty());
    EXPECT_GE(small.height(), 5) << "an 8-pixel font's capitals";
}

// Every label has a halo: on a dark fill, the brown letters are ringed with
// white pixels that nothing else would draw.
TEST(ShapeDraw, LabelsCarryAHaloThatReadsOnDarkFills) {
    // The fill comes from the handler and no dataset colour is set, so the dark green and the
    // brown letters are the only colours besides the halo.
    Scene s(Rows{{polygonBlob(pxRect(5, 5, 95, 95))}});
    s.ds->OnGetPaintInfo = [](TCDSESRIShape&, TPaintInfoRecord& info, void*) {
        info.FillColor = 0xFF0A3D0A; // a dark green
        info.DispLabel = QStringLiteral("Norte");
        info.DispFont.Color = 0x2A2AA5; // the map's brown
        info.DispFont.Height = -14;
        info.DispOpts = {TDiplayOptions::dpUseCentroid};
    };
    const QImage img = s.Render();
    int halo = 0;
    // Counts the light pixels, grey above 200, in the 80 x 80 middle; the fill and the letters are
    // both darker, so these are halo pixels.
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 90; ++x)
            halo += qGray(img.pixel(x, y)) > 200;
    EXPECT_GT(halo, 20);
}

// Labels that would overlap: the first drawn stays, the next gives way; a
// label crossing the picture's edge is left out whole.
TEST(ShapeDraw, LabelsNeverOverlapNorCrossTheEdge) {
    // The polygons overlap in rows 44 to 50 and their centroids are 4 pixels apart, closer than
    // two labels of height 14 can stand.
    Scene s(Rows{{polygonBlob(pxRect(20, 40, 80, 50))}, {polygonBlob(pxRect(20, 44, 80, 54))}});
    s.ds->OnGetPaintInfo = [](TCDSESRIShape& src, TPaintInfoRecord& info, void*) {
        const int id = src.FieldByName(QStringLiteral("ID")).AsInteger();
        info.DispLabel = id == 1 ? QStringLiteral("AAAA") : QStringLiteral("BBBB");
        info.DispFont.Color = 0x0000FF;
        info.DispFont.Height = -14;
        info.DispOpts = {TDiplayOptions::dpUseCentroid, TDiplayOptions::dpNoAntialias};
    };
    const QRect both = inkBox(s.Render());
    Scene one(Rows{{polygonBlob(pxRect(20, 40, 80, 50))}});
    // The same handler on the first polygon alone: an identical ink box means the second label was
    // left out.
    one.ds->OnGetPaintInfo = s.ds->OnGetPaintInfo;
    EXPECT_EQ(both, inkBox(one.Render())) << "only the first label";

    // The polygon's centroid is at x 92, and a label as wide as "24. Norte" centred there runs
    // past the image's right edge at 100.
    Scene edge(Rows{{polygonBlob(pxRect(85, 40, 99, 50))}});
    labelWith(*edge.ds, QStringLiteral("24. Norte"), 0x0000FF,
              {TDiplayOptions::dpUseCentroid, TDiplayOptions::dpNoAntialias});
    EXPECT_EQ(countNonWhite(edge.Render()), 0);
}

// A point layer drawn above a labelled one (the head towns over the
// places) keeps its symbols clear: a label that would run under a dot moves
// just above or below it, and the dot's pixels stay the dot's.
TEST(ShapeDraw, LabelsMoveOffTheDotsOfAPointLayer) {
    // One dot under the label; then a column of dots, which the label passes.
    const std::vector<std::vector<int>> columns = {{50}, {50, 34, 66}};
    for (const std::vector<int>& column : columns) {
        Scene s(Rows{{polygonBlob(pxRect(20, 30, 80, 70))}});
        labelWith(*s.ds, QStringLiteral("AAAA"), 0xFF0000,
                  {TDiplayOptions::dpUseCentroid, TDiplayOptions::dpNoAntialias});
        Rows points;
        for (int y : column)
            points.push_back({blobOf(TShapeRecord::MakePoint(px(50, y)), false)});
        auto dots = datasetOf(points);
        // The dots' layer joins the scene's image after the polygon's, so it is drawn above it.
        dots->SetBuiltShapeType(TShapeType::shPoint);
        dots->SetViewport(TShapeBoundingBox{0, 0, 100, 100});
        dots->SetScale(1.0);
        dots->SetFillColor(0xFFFF0000);
        dots->SetThickness(3);
        SetShapeImage(*dots, &s.image);
        ShapeLayer(*dots)->SetAntialias(false);
        const QImage img = s.Render();
        std::vector<QRect> marks;
        for (int y : column)
            marks.emplace_back(46, 100 - y - 4, 8, 8);
        QRect letters;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                // Letter pixels are the blue ones; the dots are red and the polygon has no fill.
                if (qBlue(c) > 200 && qRed(c) < 100) letters |= QRect(x, y, 1, 1);
                for (const QRect& dot : marks) {
                    if (dot.contains(x, y)) {
                        EXPECT_EQ(c, kRed) << x << "," << y;
                    }
                }
            }
        EXPECT_GT(letters.width(), 20) << column.size() << " dots: the label is still written";
        for (const QRect& dot : marks)
            EXPECT_FALSE(letters.intersects(dot))
                << column.size() << " dots: the letters run around";
        // Detaches the dots' layer from the scene's image before dots goes out of scope at the end
        // of this pass.
        SetShapeImage(*dots, nullptr);
    }
}

TEST(ShapeDraw, LabelThroughATransformationAndAlongTheContour) {
    Scene turned(Rows{{polygonBlob(pxRect(30, 10, 70, 90))}});
    turned.ds->OnGetPaintInfo = [](TCDSESRIShape&, TPaintInfoRecord& info, void*) {
        info.DispLabel = QStringLiteral("Norte");
        info.DispFont.Color = 0x0000FF;
        info.DispFont.Height = -14;
        // The transformation is applied to the label only where UseTrans is set.
        info.UseTrans = true;
        info.DispTrans = QTransform().rotate(90);
    };
    // A polygon's label runs along its first ring.
    const QRect ink = inkBox(turned.Render());
    ASSERT_FALSE(ink.isEmpty());

    // A polyline along row 50 with the same handler: the text follows the line, so its ink is
    // wider than tall.
    Scene line(Rows{{blobOf(boxedPolyOf(TShapeType::shPolyLine, {{px(10, 50), px(90, 50)}}))}});
    line.ds->OnGetPaintInfo = turned.ds->OnGetPaintInfo;
    const QRect along = inkBox(line.Render());
    ASSERT_FALSE(along.isEmpty());
    EXPECT_GT(along.width(), along.height()); // the text follows the horizontal line
}

// --- failures

TEST(ShapeDraw, LabelWithoutCentroidOnARecordWithoutBoxIsRefused) {
    const TShapeRecord rec = boxedPolyOf(TShapeType::shPolygon, {pxRect(10, 10, 90, 90)});
    // An empty header: with no stored box, and no centroid asked for, the label cannot be placed.
    TShapeRecordHeader head; // no box, no area
    Scene s(Rows{{EncodeShapeBlob(head, rec)}});
    labelWith(*s.ds, QStringLiteral("X"), 0x0000FF, {});
    // The refusal surfaces from Render as an exception with this message.
    try {
        s.Render();
        ADD_FAILURE() << "no exception";
    } catch (const EShapeException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No implementado para esta versión"));
    }
    // The failure also closes the dataset.
    EXPECT_FALSE(s.ds->Active());
}

TEST(ShapeDraw, DamagedRecordClosesTheDatasetAndAfterPaintStillRuns) {
    QByteArray broken = polygonBlob(pxRect(10, 10, 90, 90));
    // The second record's blob loses its last 20 bytes; the first record is intact.
    broken.truncate(broken.size() - 20);
    Scene s(Rows{{polygonBlob(pxRect(10, 10, 20, 20))}, {broken}});
    int after = 0;
    // Counts the calls of the after-paint handler, which must still run once though the paint
    // threw.
    s.ds->OnAfterPaint = [&](TCDSESRIShape&) { ++after; };
    EXPECT_THROW(s.Render(), Exception);
    EXPECT_FALSE(s.ds->Active());
    // The handler runs exactly once for the failed paint.
    EXPECT_EQ(after, 1);
    // A closed dataset draws nothing and the picture survives.
    EXPECT_EQ(countNonWhite(s.Render()), 0);
}

TEST(ShapeDraw, NullShapesAreSkipped) {
    // The first row has no shape; it is skipped and the second record is still drawn.
    Scene s(Rows{{QByteArray()}, {polygonBlob(pxRect(10, 10, 20, 20))}});
    s.ds->SetFillColor(0xFFFF0000);
    EXPECT_EQ(s.Render().pixel(15, 15), kRed);
}

} // namespace
} // namespace vm
