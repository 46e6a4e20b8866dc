// Opening the shipped atlas to the first painted main window, against making
// the same window from the same files with the atlas checks left out (how the
// program started when its data lay beside the executable): the cost of
// reading the atlas as a folder and checking it before use.
#include "app/mainform.h"
#include "atlas/atlasloader.h"
#include "data/atlas.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

QString shipped() {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS);
}

// The main window with the shipped shapes, shown and painted once.
void firstPaint() {
    vm::TMainFormPaths paths;
    paths.withShapes = true;
    vm::TTarveloMainForm form(paths);
    form.resize(1200, 800);
    form.show();
    benchmark::DoNotOptimize(form.grab().toImage().constBits());
}

void BM_OpenAtlasToFirstPaint(benchmark::State& state) {
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        vm::OpenAtlas(shipped());
        firstPaint();
        const auto t1 = Clock::now();
        vm::TAtlas::SetCurrent(vm::TAtlas::Open(shipped()));
        firstPaint();
        const auto t2 = Clock::now();
        ours += seconds(t1 - t0);
        reference += seconds(t2 - t1);
    }
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_OpenAtlasToFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace
