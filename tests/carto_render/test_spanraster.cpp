// Drawing straight into the image: antialiased fills agree with the
// painter's own, edges meet without a darker pixel, banded drawing keeps the
// order shapes were queued in, painters the direct drawer cannot serve are
// left to the painter, grown outlines cover what the stroker covers, and a
// layer repainted after a record changes shows the new shape.
#include "render_test_util.h"

#include "carto/render/layeredimage.h"
#include "carto/render/shapelayer.h"
#include "carto/render/spanraster.h"

#include <QPainter>
#include <QPainterPath>
#include <QPicture>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vm {
namespace {

using namespace vm::test;
using Rings = std::vector<TPixelRing>;

const QSize kSize(64, 48);

QImage whiteImage(QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage img(kSize, format);
    img.fill(Qt::white);
    return img;
}

TPixelRing box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The darkness of the picture: what the colours took from white.
double ink(const QImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            sum += 765 - qRed(c) - qGreen(c) - qBlue(c);
        }
    return sum / 765;
}

int maxChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

QImage painterFill(const Rings& rings, TColor32 colour, QPointF shift = {}) {
    QImage img = whiteImage();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(shift);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const TPixelRing& ring : rings)
        path.addPolygon(QPolygonF(QList<QPointF>(ring.begin(), ring.end())));
    path.closeSubpath();
    p.fillPath(path, QColor::fromRgba(colour));
    return img;
}

QImage directFill(const Rings& rings, TColor32 colour, QPointF shift = {}) {
    QImage img = whiteImage();
    QPainter p(&img);
    p.translate(shift);
    TSpanRaster raster;
    EXPECT_TRUE(raster.Bind(p));
    raster.Draw(rings, true, colour, 0);
    raster.Flush();
    return img;
}

TEST(SpanRaster, FillsAgreeWithThePaintersAntialiasedFill) {
    TPixelRing star;
    for (int k = 0; k < 5; ++k) {
        const double a = M_PI / 2 + k * 4 * M_PI / 5;
        star.push_back({32 + 20 * std::cos(a), 24 - 20 * std::sin(a)});
    }
    TPixelRing hole = box(20.5, 15.25, 40.5, 30.75);
    TPixelRing reversedHole(hole.rbegin(), hole.rend());
    const struct {
        const char* name;
        Rings rings;
        QPointF shift;
    } cases[] = {
        {"fractional box", {box(10.3, 5.7, 40.6, 30.2)}, {}},
        {"triangle", {{{5.2, 40.1}, {58.7, 44.9}, {31.3, 3.6}}}, {}},
        {"hole, opposite turn", {box(8, 6, 56, 42), reversedHole}, {}},
        {"hole, same turn", {box(8, 6, 56, 42), hole}, {}},
        {"self-crossing star", {star}, {}},
        {"past the left and top", {box(-20.5, -10.2, 30.3, 20.8)}, {}},
        {"past the right and bottom", {box(40.4, 30.6, 90.1, 70.9)}, {}},
        {"far around the image", {box(-30000, -30000, 30000, 30000)}, {}},
        {"translated painter", {box(10.3, 5.7, 40.6, 30.2)}, {5.5, -3.25}},
    };
    for (const auto& c : cases) {
        const QImage want = painterFill(c.rings, 0xFF2060C0, c.shift);
        const QImage got = directFill(c.rings, 0xFF2060C0, c.shift);
        EXPECT_LE(maxChannelDifference(want, got), 40) << c.name;
        EXPECT_NEAR(ink(got), ink(want), 0.01 * ink(want) + 1) << c.name;
    }
}

TEST(SpanRaster, InsideAFillThePixelsAreTheColourBlendedOnce) {
    const QImage img = directFill({box(10, 10, 30, 30)}, 0x80FF0000);
    const QImage want = painterFill({box(10, 10, 30, 30)}, 0x80FF0000);
    EXPECT_EQ(img.pixel(20, 20), want.pixel(20, 20));
    EXPECT_EQ(img.pixel(5, 5), 0xFFFFFFFFu);
}

// An outline along pixel centres covers each pixel of its path once: a
// translucent colour shows no darker corner where edges meet.
TEST(SpanRaster, ThinLinesDrawEveryPixelOfTheirPathOnce) {
    QImage img = whiteImage();
    {
        QPainter p(&img);
        TSpanRaster raster;
        ASSERT_TRUE(raster.Bind(p));
        raster.Draw({box(10.5, 10.5, 30.5, 20.5)}, true, 0, 0x80000000);
        raster.Flush();
    }
    const QRgb once = img.pixel(20, 10);
    EXPECT_NE(once, 0xFFFFFFFFu);
    for (int x = 10; x <= 30; ++x) {
        EXPECT_EQ(img.pixel(x, 10), once) << x;
        EXPECT_EQ(img.pixel(x, 20), once) << x;
    }
    for (int y = 10; y <= 20; ++y) {
        EXPECT_EQ(img.pixel(10, y), once) << y;
        EXPECT_EQ(img.pixel(30, y), once) << y;
    }
    EXPECT_EQ(img.pixel(20, 15), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(20, 9), 0xFFFFFFFFu);
}

TEST(SpanRaster, ThinLinesCarryAsMuchInkAsThePaintersCosmeticPen) {
    const TPixelRing ring{{4.2, 6.7}, {57.9, 12.3}, {50.4, 41.8}, {9.6, 33.1}};
    QImage want = whiteImage(), got = whiteImage();
    {
        QPainter p(&want);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::black, 1.0);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawPolygon(QPolygonF(QList<QPointF>(ring.begin(), ring.end())));
    }
    {
        QPainter p(&got);
        TSpanRaster raster;
        ASSERT_TRUE(raster.Bind(p));
        raster.Draw({ring}, true, 0, 0xFF000000);
        raster.Flush();
    }
    EXPECT_NEAR(ink(got), ink(want), 0.15 * ink(want));
}

// The grown band of an outline covers what the painter's stroker gives:
// corners mitred (bevelled past the limit), polylines with round ends.
// A ring (or an arc of it) around the middle of the image, a vertex every
// 0.7 pixels or so, its radius wandering by a pixel.
TPixelRing wiggle(bool closed) {
    TPixelRing ring;
    const int count = closed ? 260 : 150;
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * M_PI * i / 260;
        const double radius = 18 + std::sin(i * 1.7) + 0.5 * std::cos(i * 5.3);
        ring.push_back({32 + radius * std::cos(angle), 24 + radius * std::sin(angle)});
    }
    if (closed) ring.push_back(ring.front());
    return ring;
}

TEST(SpanRaster, GrownOutlinesCoverWhatThePaintersStrokeCovers) {
    const struct {
        const char* name;
        TPixelRing ring;
        bool closed;
        double thickness;
    } cases[] = {
        {"polygon", {{8.3, 6.2}, {55.1, 9.7}, {48.6, 40.4}, {12.2, 35.8}, {8.3, 6.2}}, true, 3},
        {"sharp corner", {{6, 40}, {58, 36}, {8, 30}, {6, 40}}, true, 4},
        {"polyline", {{6.5, 8.5}, {30.2, 40.1}, {57.7, 12.3}}, false, 5},
        // Edges far shorter than the thickness, turning both ways, as the
        // shipped district outlines have them at state scale.
        {"wiggly ring", wiggle(true), true, 3},
        {"wiggly line", wiggle(false), false, 3},
        {"turning back", {{10, 10}, {50, 30}, {12, 30}, {48, 12}}, false, 3},
    };
    for (const auto& c : cases) {
        QImage want = whiteImage(), got = whiteImage();
        {
            QPainter p(&want);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addPolygon(QPolygonF(QList<QPointF>(c.ring.begin(), c.ring.end())));
            if (c.closed) path.closeSubpath();
            QPainterPathStroker stroker;
            stroker.setWidth(c.thickness);
            stroker.setJoinStyle(Qt::MiterJoin);
            stroker.setCapStyle(c.closed ? Qt::FlatCap : Qt::RoundCap);
            QPainterPath band = stroker.createStroke(path);
            band.setFillRule(Qt::WindingFill);
            p.fillPath(band, QColor::fromRgba(0xFF102030));
        }
        {
            QPainter p(&got);
            TSpanRaster raster;
            ASSERT_TRUE(raster.Bind(p));
            raster.DrawGrown({c.ring}, c.closed, c.thickness, 0xFF102030);
            raster.Flush();
        }
        EXPECT_NEAR(ink(got), ink(want), 0.04 * ink(want)) << c.name;
        EXPECT_LE(maxChannelDifference(want, got), 160) << c.name;
    }
}

// More shapes than are drawn on one thread, overlapping across bands: the
// banded picture is the one of drawing every shape on its own.
TEST(SpanRaster, BandedDrawingKeepsTheQueuedOrder) {
    QImage tall(64, 400, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::white);
    QImage banded = tall, oneByOne = tall;
    auto draw = [](QImage& img, bool flushEach) {
        QPainter p(&img);
        TSpanRaster raster;
        ASSERT_TRUE(raster.Bind(p));
        for (int i = 0; i < 200; ++i) {
            const double y = i * 1.7;
            raster.Draw({box(2 + i % 7, y, 40 + i % 11, y + 60.5)}, true,
                        0xFF000000u | (uint32_t(i) * 2654435761u & 0xFFFFFF), 0x80004080);
            if (flushEach) raster.Flush();
        }
        raster.Flush();
    };
    draw(banded, false);
    draw(oneByOne, true);
    EXPECT_EQ(banded, oneByOne);
}

// Painter work held over a place (its label) waits while later shapes keep
// clear of its pixels, runs before the first one that reaches them, and the
// picture is the one of drawing everything in order.
TEST(SpanRaster, HeldPainterWorkRunsBeforeTheFirstShapeThatReachesIt) {
    QImage held = whiteImage(), inOrder = whiteImage();
    const QRectF mark(12, 12, 8, 6);
    auto draw = [&](QImage& img, bool hold) {
        QPainter p(&img);
        TSpanRaster raster;
        EXPECT_TRUE(raster.Bind(p));
        int runs = 0;
        auto step = [&](const Rings& rings, TColor32 fill) {
            raster.Draw(rings, true, fill, 0xFF000000);
            if (!hold) raster.Flush();
        };
        step({box(4, 4, 30, 30)}, 0xFF3070B0);
        raster.DrawAbove(mark, [&] {
            ++runs;
            p.fillRect(mark, Qt::red);
        });
        // Far away, a ring around the mark without reaching it, and a shape
        // whose box holds the mark but whose edges stay clear of it.
        step({box(40, 30, 60, 44)}, 0xFF20A040);
        step({box(2, 2, 34, 34), box(8, 8, 24, 22)}, 0xFFE0C020);
        step({{{0, 0}, {62, 0}, {62, 2}, {2, 2}, {2, 46}, {0, 46}}}, 0xFF808080);
        EXPECT_EQ(runs, hold ? 0 : 1);
        step({box(16, 14, 36, 40)}, 0x80C02020); // over part of the mark
        EXPECT_EQ(runs, 1);
        raster.Flush();
    };
    draw(held, true);
    draw(inOrder, false);
    EXPECT_EQ(held, inOrder);
}

TEST(SpanRaster, PaintersItCannotServeAreLeftToThePainter) {
    QImage plain = whiteImage(), straight = whiteImage(QImage::Format_ARGB32);
    QImage rgb = whiteImage(QImage::Format_RGB32);
    QPicture picture;
    const struct {
        const char* name;
        QPaintDevice* device;
        std::function<void(QPainter&)> setUp;
        bool bound;
    } cases[] = {
        {"plain image", &plain, [](QPainter&) {}, true},
        {"RGB32 image", &rgb, [](QPainter&) {}, true},
        {"translated", &plain, [](QPainter& p) { p.translate(3, 4); }, true},
        {"not premultiplied", &straight, [](QPainter&) {}, false},
        {"picture", &picture, [](QPainter&) {}, false},
        {"clipped", &plain, [](QPainter& p) { p.setClipRect(0, 0, 10, 10); }, false},
        {"turned", &plain, [](QPainter& p) { p.rotate(30); }, false},
        {"scaled", &plain, [](QPainter& p) { p.scale(2, 2); }, false},
        {"translucent", &plain, [](QPainter& p) { p.setOpacity(0.5); }, false},
        {"other composition", &plain,
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); }, false},
    };
    for (const auto& c : cases) {
        QPainter p(c.device);
        c.setUp(p);
        TSpanRaster raster;
        EXPECT_EQ(raster.Bind(p), c.bound) << c.name;
        EXPECT_EQ(raster.Bound(), c.bound) << c.name;
    }
}

// --- through the layer

TShapePoint px(double x, double y) {
    return {x, 100 - y};
}

QByteArray squareBlob(double x0, double y0, double side) {
    return blobOf(boxedPolyOf(TShapeType::shPolygon,
                              {{px(x0, y0), px(x0 + side, y0), px(x0 + side, y0 + side),
                                px(x0, y0 + side), px(x0, y0)}}));
}

struct Scene {
    std::unique_ptr<TCDSESRIShape> ds;
    TLayeredImage image{QSize(100, 100)};
    explicit Scene(const std::vector<Row>& rows) : ds(datasetOf(rows)) {
        ds->SetViewport(TShapeBoundingBox{0, 0, 100, 100});
        ds->SetScale(1.0);
        ds->SetFillColor(0xFF3070B0);
        ds->SetFrameColor(0xFF000000);
        SetShapeImage(*ds, &image);
    }
    // Drawn by the direct drawer, or by the painter alone when clipped.
    QImage Render(bool clipped) {
        QImage img(image.Size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        if (clipped) p.setClipRect(QRect(QPoint(), image.Size()));
        image.PaintTo(p);
        return img;
    }
};

TEST(SpanRaster, TheLayerDrawsDirectlyWhatThePainterDrawsWithAntialiasing) {
    Scene s({{squareBlob(10.25, 12.5, 30.5)}, {squareBlob(30.75, 30.5, 40.25)}});
    const QImage direct = s.Render(false), painted = s.Render(true);
    EXPECT_LE(maxChannelDifference(direct, painted), 96);
    EXPECT_NEAR(ink(direct), ink(painted), 0.03 * ink(painted));
}

TEST(SpanRaster, ARepaintAfterARecordChangesShowsTheNewShape) {
    Scene s(std::vector<Row>{Row(squareBlob(10, 10, 20))});
    EXPECT_NE(s.Render(false).pixel(20, 20), 0xFFFFFFFFu);
    s.ds->Edit();
    s.ds->FieldByName(QStringLiteral("Shapes")).SetAsBytes(squareBlob(60, 60, 20));
    s.ds->Post();
    const QImage img = s.Render(false);
    EXPECT_EQ(img.pixel(20, 20), 0xFFFFFFFFu);
    EXPECT_NE(img.pixel(70, 70), 0xFFFFFFFFu);
}

} // namespace
} // namespace vm
