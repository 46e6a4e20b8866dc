// Drawing and hit-testing map layers against plain QPainter work on the
// same polygons, in the same run.
//
// The section layer is the shipped one (Secciones.cdes of the build's data)
// when the build has made it, else a synthetic layer of the same size: 2677
// irregular polygons of 64 points in a grid; the municipal layer likewise
// (Municipios.cdes, else 113 larger polygons with names).  Every figure to
// read is a "ratio" counter (ours / reference); "ms" is our time per
// repaint or per hit test, for the goals (a full repaint well under 30 ms,
// a hit test under 0.2 ms).  Each iteration times the reference and ours
// interleaved so that machine drift hits both alike.
//   sections:  the layer painted into 1920 x 1080 (fill per record and thin
//              outline, antialiased; ours draws straight into the image, in
//              bands over the pool's threads), against a loop of
//              QPainter::drawPath over the same polygons already in pixels;
//   municipal: the same with grown outlines and best-fit labels at the
//              centroid, against the same drawPath loop;
//   hit test:  LocateByHitTest at 1000 random pixels of the section layer,
//              against QPainterPath::contains over the same polygons, top
//              record first.

#include "carto/cdsesrishape.h"
#include "carto/render/layeredimage.h"
#include "carto/render/shapelayer.h"
#include "carto/shapecodec.h"
#include "carto/shapegeometry.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

const QSize kScreen(1920, 1080);

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A dataset of n irregular polygons of 64 points on a grid of cells, each
// named in "NOMBRE", stored compressed with box, area and centre as shipped.
std::unique_ptr<TCDSESRIShape> syntheticLayer(int n, int columns) {
    auto ds = std::make_unique<TCDSESRIShape>();
    TFieldDef name, shapes;
    name.name = QStringLiteral("NOMBRE");
    name.type = TFieldType::ftString;
    name.size = 45;
    shapes.name = QStringLiteral("Shapes");
    shapes.type = TFieldType::ftBlob;
    ds->FieldDefs() = {name, shapes};
    ds->CreateDataSet();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> wobble(0.8, 1.0);
    const double cell = 1000.0;
    for (int i = 0; i < n; ++i) {
        const double cx = (i % columns + 0.5) * cell, cy = (i / columns + 0.5) * cell;
        TShapeRecord rec = TShapeRecord::MakePoly(TShapeType::shPolygon, 1, 65);
        for (int k = 0; k < 64; ++k) {
            const double a = 2 * M_PI * k / 64, r = cell / 2 * wobble(rng);
            rec.SetPoint(k, {cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        rec.SetPoint(64, rec.Point(0));
        rec.SetStoredBox(PointsBox(rec));
        TShapeRecordHeader head = BuildRecordHeader(rec, TShapeType::shPolygon);
        head.Flags.Include(TRecordFlag::rfCompressed);
        ds->Append();
        ds->FieldByName(QStringLiteral("NOMBRE"))
            .SetAsString(QStringLiteral("Lugar %1").arg(i + 1));
        ds->FieldByName(QStringLiteral("Shapes")).SetAsBytes(EncodeShapeBlob(head, rec));
        ds->Post();
    }
    ds->First();
    return ds;
}

std::unique_ptr<TCDSESRIShape> layer(const char* file, int n, int columns, QString& source) {
    const QString path = QStringLiteral(VELMARIN_SHIPPED_SHAPES "/") + QLatin1String(file);
    if (QFileInfo::exists(path)) {
        auto ds = std::make_unique<TCDSESRIShape>();
        ds->LoadFromFile(path);
        source = QStringLiteral("shipped ") + QLatin1String(file);
        return ds;
    }
    source = QStringLiteral("synthetic");
    return syntheticLayer(n, columns);
}

void fit(TCDSESRIShape& ds) {
    const TShapeBoundingBox box = ds.BoundingViewport();
    const TPixelRect rect{0, 0, kScreen.width(), kScreen.height()};
    const double scale = CalcBoxScaleToFit(box, rect, 0);
    ds.SetScale(scale);
    ds.SetViewport(CalcRectViewport(box, rect, true, scale));
}

// Every record's rings in pixels, for the references.
std::vector<QPainterPath> pixelPaths(TCDSESRIShape& ds) {
    const TShapeBoundingBox v = ds.Viewport().AsBoundingBox();
    std::vector<QPainterPath> paths;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const TShapeBlob blob = DecodeShapeBlob(ds.ShapeField().AsBytes());
        if (!blob.Record) continue;
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (int32_t part = 0; part < std::max(blob.Record->NumParts(), 1); ++part) {
            const TShapeRecord::TPartRange r = blob.Record->PartRange(part);
            for (int32_t i = r.First; i < r.End; ++i) {
                const TShapePoint p = blob.Record->Point(i);
                const QPointF q((p.Fx - v.FBoundXmin) * ds.Scale(),
                                (v.FBoundYmax - p.Fy) * ds.Scale());
                i == r.First ? path.moveTo(q) : path.lineTo(q);
            }
            path.closeSubpath();
        }
        paths.push_back(path);
    }
    ds.First();
    return paths;
}

TColor32 placeColour(int recNo) {
    return 0xFE000000u | (uint32_t(recNo) * 2654435761u & 0xFFFFFF);
}

void drawReference(QPainter& p, const std::vector<QPainterPath>& paths, const QPen& pen) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    int i = 0;
    for (const QPainterPath& path : paths) {
        p.setBrush(QColor::fromRgba(placeColour(++i)));
        p.drawPath(path);
    }
}

void runRender(benchmark::State& state, TCDSESRIShape& ds, const QPen& pen, const QString& source) {
    fit(ds);
    const std::vector<QPainterPath> paths = pixelPaths(ds);
    TLayeredImage image(kScreen);
    SetShapeImage(ds, &image);
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            QPainter p(&target);
            p.fillRect(target.rect(), Qt::white);
            drawReference(p, paths, pen);
        }
        auto t1 = Clock::now();
        {
            QPainter p(&target);
            image.PaintTo(p);
        }
        auto t2 = Clock::now();
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = 1000 * ours / double(state.iterations());
    state.counters["records"] = double(paths.size());
    state.SetLabel(source.toStdString());
}

void BM_RenderSections(benchmark::State& state) {
    QString source;
    auto ds = layer("Secciones.cdes", 2677, 61, source);
    ds->SetFrameColor(0x80004080);
    ds->SetThickness(0);
    ds->OnGetPaintInfo = [](TCDSESRIShape& src, TPaintInfoRecord& info, void*) {
        info.FillColor = placeColour(src.RecNo());
    };
    runRender(state, *ds, QPen(QColor::fromRgba(0x80004080), 1.0), source);
}
BENCHMARK(BM_RenderSections)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenderMunicipalLabels(benchmark::State& state) {
    QString source;
    auto ds = layer("Municipios.cdes", 113, 13, source);
    ds->SetFrameColor(0x408000FF);
    ds->SetThickness(3);
    TShapeFont font;
    font.Name = QStringLiteral("Tahoma");
    font.Height = -15;
    ds->SetFont(font);
    const int nameField = ds->FindField(QStringLiteral("NOMBRE"))
                              ? ds->FieldByName(QStringLiteral("NOMBRE")).Index()
                              : 0;
    ds->OnGetPaintInfo = [nameField](TCDSESRIShape& src, TPaintInfoRecord& info, void*) {
        info.FillColor = placeColour(src.RecNo());
        info.DispLabel = src.Fields(nameField).DisplayText();
        info.DispOpts = {TDiplayOptions::dpUseCentroid, TDiplayOptions::dpBestFit};
    };
    runRender(state, *ds, QPen(QColor::fromRgba(0x408000FF), 3.0), source);
}
BENCHMARK(BM_RenderMunicipalLabels)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HitTest1000(benchmark::State& state) {
    QString source;
    auto ds = layer("Secciones.cdes", 2677, 61, source);
    fit(*ds);
    const std::vector<QPainterPath> paths = pixelPaths(*ds);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> xs(0, kScreen.width() - 1), ys(0, kScreen.height() - 1);
    std::vector<QPoint> pixels(1000);
    for (QPoint& p : pixels)
        p = {xs(rng), ys(rng)};
    double ours = 0, reference = 0;
    int64_t found = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const QPoint& p : pixels) {
            const QPointF at(p.x() + 0.5, p.y() + 0.5);
            for (size_t i = paths.size(); i-- > 0;)
                if (paths[i].contains(at)) {
                    benchmark::DoNotOptimize(i);
                    break;
                }
        }
        auto t1 = Clock::now();
        for (const QPoint& p : pixels)
            found += LocateByHitTest(*ds, p) >= 0;
        auto t2 = Clock::now();
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = 1000 * ours / double(state.iterations()) / double(pixels.size());
    state.counters["hits"] = double(found) / double(state.iterations());
    state.SetLabel(source.toStdString());
}
BENCHMARK(BM_HitTest1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Fonts need a Gui application; the benchmark draws off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
