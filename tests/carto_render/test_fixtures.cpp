// The real sample shapefiles: every one the store imports draws without
// error, the counties of nc cover the same share of the picture as an
// independent scanline fill of shapelib's points, and the command-line tool
// draws and hit-tests them.
#include "carto/cdsesrishape.h"
#include "carto/render/layeredimage.h"
#include "carto/render/shapelayer.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <shapefil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vm {
namespace {

// Builds the sample path from the VELMARIN_FIXTURES directory, so "nc" becomes
// <fixtures>/shp/nc.shp; the name is taken as Latin-1.
QString fixture(const char* name) {
    return QStringLiteral(VELMARIN_FIXTURES "/shp/%1.shp").arg(QLatin1String(name));
}

// The dataset fitted and centred into a picture of the size, as the map does.
void fit(TCDSESRIShape& ds, QSize size) {
    const TShapeBoundingBox box = ds.BoundingViewport();
    const TPixelRect rect{0, 0, size.width(), size.height()};
    // The margin of 0 lets the dataset's bounds fill the picture, and the scale must be set before
    // the viewport because the viewport is derived from it.
    const double scale = CalcBoxScaleToFit(box, rect, 0);
    ds.SetScale(scale);
    ds.SetViewport(CalcRectViewport(box, rect, true, scale));
}

// Counts the pixels that are not pure white, ignoring alpha through the 0xFFFFFF mask, so
// antialiased edges and outlines count as ink too.
int inked(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

// Each sample gets its own dataset and picture, and every failure message names the sample; the
// ASSERT stops the loop at the first one that throws.
TEST(Fixtures, EverySampleTheStoreImportsDraws) {
    for (const char* name :
         {"nc", "boston_tracts", "trin_inca_pl03", "cities", "fylk-val", "point"}) {
        TCDSESRIShape ds;
        ds.LoadShapeFromESRIDBaseFile(fixture(name), true);
        ds.SetFillColor(0xFF3080C0);
        ds.SetFrameColor(0xFF000000);
        fit(ds, {400, 300});
        TLayeredImage image(QSize(400, 300));
        SetShapeImage(ds, &image);
        QImage img;
        ASSERT_NO_THROW(img = image.Render()) << name;
        EXPECT_TRUE(ds.Active()) << name;
        EXPECT_GT(inked(img), 0) << name;
    }
}

// Pixel centres inside any record of the file by the even-odd rule, each
// record filled on its own, from shapelib's reading of the points.
int referenceFill(const QString& shp, const TShapeBoundingBox& view, double scale, QSize size) {
    // Returns -1 when shapelib cannot open the file, which the caller's check of more than 10000
    // then rejects.
    SHPHandle h = SHPOpen(shp.toLocal8Bit().constData(), "rb");
    if (!h) return -1;
    int count = 0;
    SHPGetInfo(h, &count, nullptr, nullptr, nullptr);
    // The mask is shared by all records, so overlapping records count once; crossings are gathered
    // per record, so the even-odd rule never mixes rings of different records.
    std::vector<uint8_t> mask(size_t(size.width() * size.height()), 0);
    for (int r = 0; r < count; ++r) {
        SHPObject* o = SHPReadObject(h, r);
        if (!o) continue;
        for (int y = 0; y < size.height(); ++y) {
            const double yc = y + 0.5;
            std::vector<double> xs;
            for (int part = 0; part < o->nParts; ++part) {
                const int first = o->panPartStart[part];
                const int end = part + 1 < o->nParts ? o->panPartStart[part + 1] : o->nVertices;
                for (int i = first + 1; i < end; ++i) {
                    // The same mapping as the map's: x runs from the viewport's left edge and y is
                    // flipped from its top, both multiplied by the scale.
                    const double x0 = (o->padfX[i - 1] - view.FBoundXmin) * scale;
                    const double y0 = (view.FBoundYmax - o->padfY[i - 1]) * scale;
                    const double x1 = (o->padfX[i] - view.FBoundXmin) * scale;
                    const double y1 = (view.FBoundYmax - o->padfY[i]) * scale;
                    // Half-open test: an edge counts only when exactly one end is at or below the
                    // row centre. Horizontal edges never count, a vertex shared by two edges
                    // counts once, and y1 can never equal y0 in the division.
                    if ((y0 <= yc) != (y1 <= yc))
                        xs.push_back(x0 + (yc - y0) * (x1 - x0) / (y1 - y0));
                }
            }
            // Sorted crossings pair up as entry and exit, and a leftover odd crossing is ignored.
            std::sort(xs.begin(), xs.end());
            // A pixel is filled when its centre x+0.5 lies in [entry, exit). For a span from 2.3
            // to 5.5, the first x is ceil(1.8) = 2 and the last is 4, since 4.5 < 5.5 but 5.5 is
            // not, and the range is clamped to the picture.
            for (size_t k = 0; k + 1 < xs.size(); k += 2)
                for (int x = std::max(0, int(std::ceil(xs[k] - 0.5)));
                     x < size.width() && x + 0.5 < xs[k + 1]; ++x)
                    mask[size_t(y * size.width() + x)] = 1;
        }
        // Each record read is destroyed before the next one is read.
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return int(std::count(mask.begin(), mask.end(), 1));
}

TEST(Fixtures, CountiesFillTheShareAnIndependentFillGives) {
    const QSize size(800, 300);
    TCDSESRIShape ds;
    ds.LoadShapeFromESRIDBaseFile(fixture("nc"), true);
    ds.SetFillColor(0xFF000000);
    ds.SetFrameColor(0); // no outline: the fill alone
    fit(ds, size);
    TLayeredImage image(size);
    SetShapeImage(ds, &image);
    // Without antialiasing an edge pixel is either filled or not, matching the binary reference.
    ShapeLayer(ds)->SetAntialias(false);
    const int drawn = inked(image.Render());
    // The reference uses the viewport and scale that fit() chose, so both fills map points the
    // same way.
    const int want = referenceFill(fixture("nc"), ds.Viewport().AsBoundingBox(), ds.Scale(), size);
    ASSERT_GT(want, 10000);
    // The drawn count must be within 2 % of the reference.
    EXPECT_NEAR(double(drawn) / want, 1.0, 0.02) << drawn << " of " << want;
    RecordProperty("drawn", drawn);
    RecordProperty("reference", want);
}

// Either the load or the render must throw EShapeException. If neither throws, the test fails, and
// any other exception escapes to gtest.
TEST(Fixtures, MultipointsAreRefusedWithTheInvalidTypeError) {
    TCDSESRIShape ds;
    try {
        ds.LoadShapeFromESRIDBaseFile(fixture("cities_multipoint"), true);
        fit(ds, {100, 100});
        TLayeredImage image(QSize(100, 100));
        SetShapeImage(ds, &image);
        image.Render();
        ADD_FAILURE() << "multipoints drawn";
    } catch (const EShapeException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid shape type! (8)"));
    }
}

// The caller owns the returned process. The wait is capped at 60000 ms and its result goes
// unchecked, so a process still running is returned as it is.
QProcess* runCli(const QStringList& args) {
    auto* p = new QProcess;
    p->start(QStringLiteral(VELMARIN_CLI), args);
    p->waitForFinished(60000);
    return p;
}

TEST(Fixtures, CommandLineDrawsAndHitTests) {
    QTemporaryDir dir;
    // The picture lives in the temporary directory, which is removed when dir goes out of scope.
    const QString png = dir.filePath(QStringLiteral("nc.png"));
    std::unique_ptr<QProcess> r(runCli({"shapes", "render", fixture("nc"), png, "--size", "600x250",
                                        "--fill", "#FF80C0FF", "--labels", "NAME"}));
    ASSERT_EQ(r->exitCode(), 0) << r->readAllStandardError().toStdString();
    const QImage img(png);
    EXPECT_EQ(img.size(), QSize(600, 250));
    // More than a quarter of the 600 × 250 pixels must be inked.
    EXPECT_GT(inked(img), 600 * 250 / 4);

    // The record under the middle of the picture, as the dataset finds it.
    TCDSESRIShape ds;
    ds.LoadShapeFromESRIDBaseFile(fixture("nc"), false);
    fit(ds, {600, 250});
    // Record numbers count from 1, so a value above 0 means the centre pixel fell inside some
    // county.
    const int want = LocateByHitTest(ds, {300, 125});
    ASSERT_GT(want, 0);
    std::unique_ptr<QProcess> h(
        runCli({"shapes", "hit", fixture("nc"), "--size", "600x250", "300", "125"}));
    EXPECT_EQ(h->readAllStandardOutput().trimmed().toInt(), want);
    std::unique_ptr<QProcess> miss(
        runCli({"shapes", "hit", fixture("nc"), "--size", "600x250", "1", "1"}));
    // The corner pixel lies outside every county, and "-1" is printed for no record.
    EXPECT_EQ(miss->readAllStandardOutput().trimmed(), QByteArray("-1"));

    std::unique_ptr<QProcess> bad(
        runCli({"shapes", "render", fixture("nc"), png, "--size", "0x10"}));
    // A zero width is refused with exit code 1 and a message on stderr.
    EXPECT_EQ(bad->exitCode(), 1);
    EXPECT_TRUE(bad->readAllStandardError().contains("--size needs WxH"));
}

} // namespace
} // namespace vm
