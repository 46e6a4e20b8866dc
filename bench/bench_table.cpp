// Opening the largest shipped election in its results window, against a
// plain loop over the same records, in the same run.
//
//   open_to_first_paint: from InitializeMe on the election (the table read
//       from db through the table cache, the results server bound, the
//       special-booth server made, the state row expanded) to the first
//       picture of the results table.
//   open_to_loaded: the same, then every background idle turn until the
//       whole table is made, and the table painted again.
//   The reference is a loop that reads every field of every record of the
//       same table through a cursor.
//
// Figures to read: "ratio" (time / reference time) and the times in ms.

#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "shippedelection.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Shipped {
    Shipped() : dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml")) {
        ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
        if (const auto e = bench::LargestShippedElection(
                dm.Catalogue(), QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"))) {
            key = e->key;
            tableName = e->table;
            caption = e->Caption();
        }
    }
    TTarvDataMod dm;
    int key = -1;
    QString tableName, caption;
};

Shipped& Data() {
    static Shipped data;
    return data;
}

// Reads every field of every record: the floor of any work over the table.
double ReferenceLoop() {
    TClientDataSet& table = ClientDatasetFactory().GetClientDataSet(Data().tableName);
    TClientDataSet cursor;
    cursor.CloneCursor(table, true);
    const Clock::time_point start = Clock::now();
    long long sum = 0;
    for (cursor.First(); !cursor.Eof(); cursor.Next())
        for (int f = 0; f < cursor.FieldCount(); ++f)
            sum += cursor.Fields(f).AsInteger();
    benchmark::DoNotOptimize(sum);
    return Seconds(Clock::now() - start);
}

void Open(benchmark::State& state, bool untilLoaded) {
    Shipped& data = Data();
    double total = 0, reference = 0;
    for (auto _ : state) {
        ClientDatasetFactory().Clear(); // the table is read from db every time
        const Clock::time_point start = Clock::now();
        auto* form = new TInfoTableForm(data.dm);
        form->resize(965, 510);
        form->InitializeMe(data.tableName, data.key, data.caption);
        if (untilLoaded)
            while (!TApplicationIdle::Instance().RunTurn()) {
            }
        QImage picture = form->ResDataTree->grab().toImage();
        benchmark::DoNotOptimize(picture.bits());
        const double elapsed = Seconds(Clock::now() - start);
        delete form;
        state.SetIterationTime(elapsed);
        total += elapsed;
        reference += ReferenceLoop();
    }
    state.counters["ms"] = 1000 * total / double(state.iterations());
    state.counters["reference_ms"] = 1000 * reference / double(state.iterations());
    state.counters["ratio"] = total / reference;
    state.SetLabel(data.caption.toStdString());
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    Open(state, false);
}
void BM_OpenToLoaded(benchmark::State& state) {
    Open(state, true);
}

} // namespace

BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenToLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
