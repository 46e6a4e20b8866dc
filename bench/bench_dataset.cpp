// The table engine against references measured in the same run.
//
//   load:       a 6,000-row, 60-column table read from a binary packet (the
//               reference copies the same bytes) and from an XML packet (the
//               reference only tokenizes the same text with QXmlStreamReader);
//   aggregates: building a four-key index and 5 levels x 60 Sum aggregates over
//               10,000, 100,000 and 1,000,000 booth records in random order,
//               against SQLite computing the same sums with GROUP BY over an
//               in-memory table.
// The figure to read is "ratio" (engine time / reference time; the goal for
// aggregates is at most 0.1).  "ns_per_nlogn" shows how the cost grows, and
// "memory_ratio" the bytes the records take over the bytes of their raw values.

#include "dataset/clientdataset.h"
#include "dataset/packets.h"
#include "sqlitecopy.h"

#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

const char* const kKeys[] = {"Distrito", "Municipio", "Seccion", "CveCasilla"};

TFieldDef intField(const QString& name, TFieldType type = TFieldType::ftInteger) {
    TFieldDef d;
    d.name = name;
    d.type = type;
    d.Normalize();
    return d;
}

// Booth records: four keys (24 districts, 113 municipalities, ten booths a
// section), then `values` vote columns, stored in random order; about one
// value in a hundred is NULL.
std::shared_ptr<TRecordStore> boothTable(int rows, int values, bool withName) {
    std::vector<TFieldDef> defs;
    for (const char* k : kKeys)
        defs.push_back(intField(QLatin1String(k)));
    if (withName) {
        TFieldDef name;
        name.name = QStringLiteral("Nombre");
        name.type = TFieldType::ftString;
        name.size = 30;
        name.Normalize();
        defs.push_back(name);
    }
    for (int v = 0; v < values; ++v)
        defs.push_back(intField(QStringLiteral("P%1").arg(v)));
    auto store = std::make_shared<TRecordStore>(defs);
    store->Reserve(uint32_t(rows));
    std::mt19937 rng(2012);
    std::vector<uint32_t> order(static_cast<size_t>(rows));
    const int sections = std::max(1, rows / 10);
    for (int i = 0; i < rows; ++i) {
        const uint32_t r = store->AddRecord();
        const int section = i / 10 + 1;
        const int municipality = int(int64_t(section - 1) * 113 / sections) + 1;
        const int32_t keys[4] = {(municipality - 1) * 24 / 113 + 1, municipality, section,
                                 i % 10 + 1};
        for (int k = 0; k < 4; ++k)
            store->SetRaw(k, r, QByteArrayView(reinterpret_cast<const char*>(&keys[k]), 4));
        int col = 4;
        if (withName) {
            const QByteArray name = "Casilla " + QByteArray::number(i);
            store->SetRaw(col++, r, name);
        }
        for (int v = 0; v < values; ++v, ++col) {
            if (rng() % 100 == 0) continue;
            const int32_t votes = int32_t(rng() % 400);
            store->SetRaw(col, r, QByteArrayView(reinterpret_cast<const char*>(&votes), 4));
        }
        order[size_t(i)] = r;
    }
    std::shuffle(order.begin(), order.end(), rng);
    store->SetOrder(std::move(order));
    return store;
}

void BM_LoadBinaryPacket(benchmark::State& state) {
    const QByteArray packet = WriteBinaryPacket(*boothTable(6000, 55, true));
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        QByteArray copy(packet.constData(), packet.size());
        benchmark::DoNotOptimize(copy.data());
        auto t1 = Clock::now();
        TClientDataSet ds;
        TMemoryStream stream(packet);
        ds.LoadFromStream(stream);
        benchmark::DoNotOptimize(ds.RecordCount());
        auto t2 = Clock::now();
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = ours / reference;
    state.SetBytesProcessed(int64_t(state.iterations()) * packet.size());
}
BENCHMARK(BM_LoadBinaryPacket)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LoadXmlPacket(benchmark::State& state) {
    const QByteArray packet = WriteXmlPacket(*boothTable(6000, 55, true), false);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        QXmlStreamReader xml(packet);
        int64_t attributes = 0;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement)
                attributes += xml.attributes().size();
        benchmark::DoNotOptimize(attributes);
        auto t1 = Clock::now();
        TClientDataSet ds;
        TMemoryStream stream(packet);
        ds.LoadFromStream(stream);
        benchmark::DoNotOptimize(ds.RecordCount());
        auto t2 = Clock::now();
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = ours / reference;
    state.SetBytesProcessed(int64_t(state.iterations()) * packet.size());
}
BENCHMARK(BM_LoadXmlPacket)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

constexpr int kValues = 60;
constexpr int kLevels = 5;

double sqliteGroupSums(sqlite3* db) {
    double checksum = 0;
    for (int level = 0; level < kLevels; ++level) {
        QByteArray sql = "SELECT ";
        QByteArray group;
        for (int k = 0; k < level; ++k)
            group += QByteArray(k ? "," : "") + kKeys[k];
        if (level) sql += group + ",";
        for (int v = 0; v < kValues; ++v)
            sql += QByteArray(v ? "," : "") + "SUM(p" + QByteArray::number(v) + ")";
        sql += " FROM t";
        if (level) sql += " GROUP BY " + group;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int v = 0; v < kValues; ++v)
                checksum += sqlite3_column_double(st, level + v);
        sqlite3_finalize(st);
    }
    return checksum;
}

void setUpAggregates(TClientDataSet& ds) {
    TIndexDef main;
    main.Name = QStringLiteral("MainIndex");
    main.Fields = QStringLiteral("Distrito;Municipio;Seccion;CveCasilla;");
    main.Options = ixPrimary;
    main.GroupingLevel = 4;
    ds.IndexDefs().Add(main);
    for (int v = 0; v < kValues; ++v)
        for (int level = 0; level < kLevels; ++level)
            ds.Aggregates().Add(QStringLiteral("P%1_%2").arg(v).arg(level),
                                QStringLiteral("Sum(P%1)").arg(v), level,
                                QStringLiteral("MainIndex"));
}

void BM_IndexAndAggregates(benchmark::State& state) {
    const int rows = int(state.range(0));
    const auto store = boothTable(rows, kValues, false);
    store->Shrink();
    sqlite3* db = bench::SqliteCopyOf(*store);
    TClientDataSet ds;
    ds.OpenOn(store);
    setUpAggregates(ds);
    TAggregate& probe = *ds.Aggregates().Find(QStringLiteral("P0_3"));
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(sqliteGroupSums(db));
        auto t1 = Clock::now();
        ds.SetIndexName(QStringLiteral("MainIndex"));
        benchmark::DoNotOptimize(probe.Value());
        auto t2 = Clock::now();
        ds.SetIndexName(QString()); // the next round sorts again from the shuffled order
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    sqlite3_close(db);
    const double raw = double(rows) * store->FieldCount() * 4;
    state.counters["ratio"] = ours / reference;
    state.counters["ns_per_nlogn"] =
        ours / double(state.iterations()) * 1e9 / (rows * std::log2(double(rows)));
    state.counters["memory_ratio"] = double(store->MemoryBytes()) / raw;
    ds.SetIndexName(QStringLiteral("MainIndex"));
    benchmark::DoNotOptimize(probe.Value());
    state.counters["aggregate_bytes_per_row"] = double(ds.AggregateMemoryBytes()) / rows;
}
BENCHMARK(BM_IndexAndAggregates)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
