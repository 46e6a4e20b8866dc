// The history of municipality 1 across the 12 local deputies elections of
// the shipped data.
//
//   cold: a new table cache and history engine each time, so every table is
//       read from db and every results server activated; the reference is
//       reading the same 12 tables through a table cache alone.
//   warm: the same history asked again of an engine that has read them; the
//       reference is a plain loop over the same tables' records summing the
//       municipality's votes field by field.
//
// Figures to read: "ms" (goal: cold at most 150, warm at most 5) and
// "ratio" (ours / reference).

#include "data/clientdatasetfactory.h"
#include "history/historyengine.h"
#include "results/datamodule.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <chrono>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

QString bin() {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS);
}

TTarvDataMod& module() {
    static TTarvDataMod dm(QDir(bin()).filePath(QStringLiteral("config.xml")));
    return dm;
}

std::vector<TElection> elections() {
    return module().Catalogue().Elections(TElectionCatalogue::kForwardIndex);
}

THistoryRequest request() {
    THistoryRequest r;
    r.office = teDiputadosLocal;
    r.level = slMunicipal;
    r.key = 1;
    return r;
}

void BM_HistoryCold(benchmark::State& state) {
    double ours = 0, reference = 0;
    size_t rows = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            TClientDatasetFactory tables;
            tables.SetFolder(QDir(bin()).filePath(QStringLiteral("db")));
            THistoryEngine engine(elections(), module().colListGlobalDefs(), tables);
            rows = engine.Build(request()).rows.size();
        }
        auto t1 = Clock::now();
        {
            TClientDatasetFactory tables;
            tables.SetFolder(QDir(bin()).filePath(QStringLiteral("db")));
            for (const TElection& e : elections())
                if (TipoEleccionFromCode(e.type) == teDiputadosLocal)
                    benchmark::DoNotOptimize(&tables.GetClientDataSet(e.table));
        }
        auto t2 = Clock::now();
        ours += seconds(t1 - t0);
        reference += seconds(t2 - t1);
    }
    state.counters["elections"] = double(rows);
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_HistoryCold)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_HistoryWarm(benchmark::State& state) {
    TClientDatasetFactory tables;
    tables.SetFolder(QDir(bin()).filePath(QStringLiteral("db")));
    THistoryEngine engine(elections(), module().colListGlobalDefs(), tables);
    engine.Build(request());
    std::vector<TClientDataSet*> loaded;
    for (const TElection& e : engine.OfficeElections(teDiputadosLocal))
        loaded.push_back(&tables.GetClientDataSet(e.table));
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(engine.Build(request()).rows.size());
        auto t1 = Clock::now();
        double sum = 0;
        for (TClientDataSet* table : loaded) {
            TField& municipio = table->FieldByName(QStringLiteral("Municipio"));
            for (table->First(); !table->Eof(); table->Next())
                if (municipio.AsInteger() == 1)
                    for (int f = 0; f < table->FieldCount(); ++f)
                        sum += table->Fields(f).AsFloat();
        }
        benchmark::DoNotOptimize(sum);
        auto t2 = Clock::now();
        ours += seconds(t1 - t0);
        reference += seconds(t2 - t1);
    }
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_HistoryWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
