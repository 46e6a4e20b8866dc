// Tab from place to place on the section layer of the largest shipped
// election with sections (2,677 sections drawn at the fitted state view,
// under the municipal outlines), in the map tab at 1600 x 1000: one Tab
// key to the canvas, the panel of the new place, and the canvas painted
// (its drawn map kept, the place's outline over it).  The reference,
// timed in the same loop, is one paint of the same map's layers.
//   "ms":    our time per Tab (goal: under 16 ms, one frame);
//   "ratio": ours / the reference paint (under 1 means moving the focus
//            costs less than drawing the map once);
//   "stops": the places Tab goes through.

#include "window/maptab.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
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

void BM_TabToNextSection(benchmark::State& state) {
    static bench::TShippedMapScene s("SECC", {{"ESTADO", TShippedShape::ssEstatal},
                                              {"MUNICIPIO", TShippedShape::ssMunicipios},
                                              {"SECCION", TShippedShape::ssSecciones}});
    QWidget mapBar;
    new QHBoxLayout(&mapBar);
    TMapTab tab(s.server, s.source(), &mapBar);
    tab.Map().SetShapeVisible(slMunicipal, true);
    tab.Map().SetShapeVisible(slSeccional, true);
    tab.resize(kSize + QSize(0, 54));
    tab.show();
    QApplication::setActiveWindow(&tab);
    tab.Repaint();
    QWidget* canvas = tab.img32Cartografia;
    canvas->setFocus(Qt::TabFocusReason);
    canvas->grab(); // the map drawn once
    QImage target(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        QPainter painter(&target);
        tab.Image().PaintTo(painter);
        painter.end();
        reference += seconds(Clock::now() - t0);

        t0 = Clock::now();
        QKeyEvent tabKey(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(canvas, &tabKey);
        // The paint itself, whether or not the platform shows the window.
        benchmark::DoNotOptimize(canvas->grab());
        ours += seconds(Clock::now() - t0);
        // Round the end: back to the first section.
        if (QApplication::focusWidget() != canvas) canvas->setFocus(Qt::TabFocusReason);
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
    state.counters["stops"] = double(tab.PlaceStops().size());
    state.counters["level"] = tab.FocusedPlace().Level;
}
BENCHMARK(BM_TabToNextSection)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
