// The thematic map of the largest shipped election with a district layer,
// at 1600 x 1000: districts and municipalities with their labels, head towns
// and legend, against painting the same layers with fixed colours and no
// labels in the same run.  Every "ratio" counter is ours / reference (goal:
// colouring and labels add at most half again, 1.5); "ms" is our time.
//   first paint: a fresh first-place map (every place looked up and ranked);
//   zoom repaint: one wheel step in or out at the centre, then the paint;
//   click:       a click on the capital until the information panel shows
//                (ms only; goal 5 ms).
//   section margin repaint: the section layer filled by the margin classes
//                (below).
// Each iteration times the reference and ours interleaved so that machine
// drift hits both alike.

#include "carto/render/fontmap.h"
#include "carto/render/shapelayer.h"
#include "carto/render/thematicmap.h"
#include "window/maptab.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

#include "shippedmapscene.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

const QSize kSize(1600, 1000);

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Scene : bench::TShippedMapScene {
    Scene() : TShippedMapScene("DL01", DistrictMapLayers()) {
        addPlain({TShippedShape::ssMunicipios, TShippedShape::ssDtosLoc, TShippedShape::ssEstatal,
                  TShippedShape::ssCabecera},
                 TShippedShape::ssMunicipios, plainImage);
    }
    // The reference layers at the map's viewport and scale.
    void matchPlain(const TCDSESRIShape& like) {
        for (auto& ds : plain) {
            ds->SetScale(like.Scale());
            ds->SetViewport(like.Viewport().AsBoundingBox());
        }
        // Outlines and head towns at the sizes the map gives them at state level.
        plain[0]->SetThickness(1);
        plain[1]->SetThickness(3);

        TShapeFont font = plain.back()->Font();
        font.Height = FontHeightOfPoints(TruncToInt32(like.Scale() * 2000));
        plain.back()->SetFont(font);
    }

    TLayeredImage plainImage{kSize};
};

Scene& scene() {
    static Scene s;
    return s;
}

double paint(TLayeredImage& image, QImage& target) {
    const auto t0 = Clock::now();
    QPainter painter(&target);
    image.PaintTo(painter);
    painter.end();
    return seconds(Clock::now() - t0);
}

void BM_FirstPaint(benchmark::State& state) {
    Scene& s = scene();
    TLayeredImage image(kSize);
    TThematicMap map(image, s.server);
    map.SetupCartography(s.source());
    map.SetShapeVisible(slMunicipal, true);
    s.matchPlain(*map.ShapeLayer(slMunicipal));
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        for (TSourceLevel level : {slDistrital, slMunicipal})
            map.ShapeLayer(level)->ClearData(); // every place looked up again
        reference += paint(s.plainImage, target);
        ours += paint(image, target);
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ZoomRepaint(benchmark::State& state) {
    Scene& s = scene();
    TLayeredImage image(kSize);
    TThematicMap map(image, s.server);
    map.SetupCartography(s.source());
    map.SetShapeVisible(slMunicipal, true);
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    paint(image, target);
    double ours = 0, reference = 0;
    bool in = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        map.ZoomAt(QPointF(kSize.width() / 2.0, kSize.height() / 2.0), in ? 1.25 : 0.8);
        ours += seconds(Clock::now() - t0);
        in = !in;
        s.matchPlain(*map.ShapeLayer(slMunicipal));
        reference += paint(s.plainImage, target);
        ours += paint(image, target);
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
}
BENCHMARK(BM_ZoomRepaint)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ClickToPanel(benchmark::State& state) {
    Scene& s = scene();
    QWidget mapBar;
    new QHBoxLayout(&mapBar);
    TMapTab tab(s.server, s.source(), &mapBar);
    tab.resize(kSize + QSize(0, 54));
    tab.show();
    QApplication::processEvents();
    const QPoint capital(tab.img32Cartografia->width() / 2 - 30,
                         tab.img32Cartografia->height() / 2 - 30);
    double ours = 0;
    for (auto _ : state) {
        tab.spnlInfo->hide();
        const auto t0 = Clock::now();
        tab.MouseDown(capital, Qt::NoModifier);
        QApplication::processEvents();
        ours += seconds(Clock::now() - t0);
    }
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["shown"] = tab.spnlInfo->isVisible();
}
BENCHMARK(BM_ClickToPanel)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The section layer filled by margin: the largest shipped election with
// sections, its sections filled by the margin classes under the municipal
// outlines, against the same section, municipal and state layers in fixed
// colours without labels, both repainted at the fitted state view (every
// place already looked up; goal ratio 1.5).
struct SectionScene : bench::TShippedMapScene {
    SectionScene()
        : TShippedMapScene("SECC", {{"ESTADO", TShippedShape::ssEstatal},
                                    {"MUNICIPIO", TShippedShape::ssMunicipios},
                                    {"SECCION", TShippedShape::ssSecciones}}) {
        addPlain(
            {TShippedShape::ssSecciones, TShippedShape::ssMunicipios, TShippedShape::ssEstatal},
            TShippedShape::ssSecciones, plainImage);
    }
    void matchPlain(const TCDSESRIShape& like) {
        for (auto& ds : plain) {
            ds->SetScale(like.Scale());
            ds->SetViewport(like.Viewport().AsBoundingBox());
        }
        plain[1]->SetThickness(1);
    }

    TLayeredImage plainImage{kSize};
};

void BM_SectionMarginRepaint(benchmark::State& state) {
    static SectionScene s;
    TLayeredImage image(kSize);
    TThematicMap map(image, s.server);
    map.SetupCartography(s.source());
    map.SetShapeVisible(slMunicipal, true);
    map.SetShapeVisible(slSeccional, true);
    map.SetMapMargen();
    s.matchPlain(*map.ShapeLayer(slSeccional));
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    paint(image, target); // every place looked up once
    double ours = 0, reference = 0;
    for (auto _ : state) {
        reference += paint(s.plainImage, target);
        ours += paint(image, target);
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
    state.counters["key"] = s.key;
}
BENCHMARK(BM_SectionMarginRepaint)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
