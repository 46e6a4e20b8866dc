// The results server against SQLite computing the same sums, in the same run.
//
//   results/<booths>: activating a results server on an election table of
//       6,000 and 1,000,000 booths (four keys, 16 vote columns, the booth
//       attribute and the nominal list, three common candidacies), then
//       reading, for every group of every level (state, districts,
//       municipalities, sections, booths), every column's value, valid votes
//       and the winning column.  The reference is SQLite computing the same
//       sums (every column, total and valid votes, member sums) with GROUP BY
//       at each level over an in-memory copy of the table.
//   read: one value read (a column's absolute value at the section level).
//
// Figures to read: "ratio" (server time / SQLite time; the goal is at most
// 0.1) and, for read, the time per call.

#include "dataset/clientdataset.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"
#include "sqlitecopy.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <random>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

const char* const kKeys[] = {"Distrito", "Municipio", "Seccion", "CveCasilla"};
const char* const kValues[] = {"Instalada",   "ListaNominal", "PAN",      "PRI",       "PRD",
                               "PT",          "PVEM",         "CONV",     "NA",        "PAS",
                               "PSN",         "C_PRI_PVEM",   "C_PRD_PT", "CC_PAN_NA", "CC_PRD_PT",
                               "CC_PRI_PVEM", "NoReg",        "Nulos"};
constexpr int kKeyCount = 4;
constexpr int kValueCount = int(std::size(kValues));
// Member sums: the candidacy and its parties, as value positions.
const std::vector<std::vector<int>> kMemberSums = {{13, 2, 8}, {14, 4, 5}, {15, 3, 6}};

TFieldDef intField(const char* name) {
    TFieldDef d;
    d.name = QLatin1String(name);
    d.type = TFieldType::ftInteger;
    d.Normalize();
    return d;
}

// Booths in random order: 24 districts, 113 municipalities, ten booths a
// section; votes between 0 and 399, the nominal list up to 750.
std::shared_ptr<TRecordStore> electionTable(int booths) {
    std::vector<TFieldDef> defs;
    for (const char* k : kKeys)
        defs.push_back(intField(k));
    for (const char* v : kValues)
        defs.push_back(intField(v));
    auto store = std::make_shared<TRecordStore>(defs);
    store->Reserve(uint32_t(booths));
    std::mt19937 rng(2012);
    std::vector<uint32_t> order(size_t(booths), 0);
    const int sections = std::max(1, booths / 10);
    auto set = [&](int field, uint32_t row, int32_t value) {
        store->SetRaw(field, row, QByteArrayView(reinterpret_cast<const char*>(&value), 4));
    };
    for (int i = 0; i < booths; ++i) {
        const uint32_t r = store->AddRecord();
        const int section = i / 10 + 1;
        const int municipality = int(int64_t(section - 1) * 113 / sections) + 1;
        const int32_t keys[kKeyCount] = {(municipality - 1) * 24 / 113 + 1, municipality, section,
                                         i % 10 == 9 ? 256 : i % 10};
        for (int k = 0; k < kKeyCount; ++k)
            set(k, r, keys[k]);
        set(kKeyCount, r, 1);
        set(kKeyCount + 1, r, int32_t(rng() % 750));
        for (int v = 2; v < kValueCount; ++v)
            set(kKeyCount + v, r, int32_t(rng() % 400));
        order[size_t(i)] = r;
    }
    std::shuffle(order.begin(), order.end(), rng);
    store->SetOrder(std::move(order));
    return store;
}

// Every column, total votes, valid votes and member sums at each level.
double sqliteSums(sqlite3* db) {
    QByteArray sums;
    for (const char* v : kValues)
        sums += QByteArray(sums.isEmpty() ? "" : ",") + "SUM(" + v + ")";
    QByteArray valid, all;
    for (int v = 2; v < kValueCount; ++v) {
        if (v + 1 < kValueCount) valid += QByteArray(valid.isEmpty() ? "" : "+") + kValues[v];
        all += QByteArray(all.isEmpty() ? "" : "+") + kValues[v];
    }
    sums += ",SUM(" + all + "),SUM(" + valid + ")";
    for (const auto& members : kMemberSums) {
        QByteArray expr;
        for (int m : members)
            expr += QByteArray(expr.isEmpty() ? "" : "+") + kValues[m];
        sums += ",SUM(" + expr + ")";
    }
    const int columns = kValueCount + 2 + int(kMemberSums.size());
    double checksum = 0;
    for (int level = 0; level <= kKeyCount; ++level) {
        QByteArray group;
        for (int k = 0; k < level; ++k)
            group += QByteArray(k ? "," : "") + kKeys[k];
        QByteArray sql = "SELECT " + sums + " FROM t";
        if (level) sql += " GROUP BY " + group;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c)
                checksum += sqlite3_column_double(st, c);
        sqlite3_finalize(st);
    }
    return checksum;
}

struct Reading {
    double checksum = 0;
    int64_t values = 0;
    int64_t groups = 0;
};

// One walk over the records: where the first d keys change, a group starts
// at every level deeper than d.
Reading readEverything(TRSLVResultadosServer& server) {
    std::vector<TRSLVColumnasItem*> columns;
    for (int i = 0; i < server.ActiveColumnsCount(); ++i)
        if (!server.GetActiveColumns(i).EsAgregado())
            columns.push_back(&server.GetActiveColumns(i));
    TRSLVColumnasItem* winnerSeen = nullptr;
    Reading r;
    const int levels = server.GroupingColumnsCount();
    std::vector<TField*> keys;
    for (int k = 0; k < levels; ++k)
        keys.push_back(&server.GetGroupingField(k));
    std::vector<int> previous(size_t(levels), INT32_MIN);
    bool first = true;
    for (server.First(); !server.Eof(); server.Next()) {
        int changed = levels; // the first key that differs from the previous record
        for (int k = levels - 1; k >= 0; --k) {
            const int value = keys[size_t(k)]->AsInteger();
            if (value != previous[size_t(k)]) changed = k;
            previous[size_t(k)] = value;
        }
        for (int level = first ? 0 : changed + 1; level <= levels; ++level) {
            for (TRSLVColumnasItem* column : columns)
                r.checksum += server.GetColumnAbsoluteValue(*column, level);
            r.checksum += *server.GetGroupAggregateValue(QStringLiteral("VotVal"), level);
            winnerSeen = server.GetColumnaGanadora(level);
            benchmark::DoNotOptimize(winnerSeen);
            r.values += int64_t(columns.size()) + 1;
            ++r.groups;
        }
        first = false;
    }
    return r;
}

void BM_ResultsServer(benchmark::State& state) {
    const int booths = int(state.range(0));
    auto defs = CreateGlobalColumnDefinitions();
    TClientDataSet table;
    table.OpenOn(electionTable(booths));
    sqlite3* db = bench::SqliteCopyOf(*table.Records());
    double ours = 0, reference = 0, activation = 0;
    Reading reading;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(sqliteSums(db));
        auto t1 = Clock::now();
        TRSLVResultadosServer server;
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(&table);
        server.SetActive(true);
        server.First();
        benchmark::DoNotOptimize(server.GetColumnAbsoluteValue(server.GetActiveColumns(5), 0));
        auto t2 = Clock::now();
        reading = readEverything(server);
        benchmark::DoNotOptimize(reading.checksum);
        auto t3 = Clock::now();
        reference += seconds(t1 - t0);
        activation += seconds(t2 - t1);
        ours += seconds(t3 - t1);
        state.SetIterationTime(seconds(t3 - t1));
    }
    sqlite3_close(db);
    const double n = double(state.iterations());
    state.counters["ratio"] = ours / reference;
    state.counters["sqlite_ms"] = reference / n * 1e3;
    state.counters["activation_ms"] = activation / n * 1e3;
    state.counters["groups"] = double(reading.groups);
    state.counters["ns_per_value"] = (ours - activation) / n / double(reading.values) * 1e9;
}
BENCHMARK(BM_ResultsServer)
    ->Arg(6000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_ReadOneValue(benchmark::State& state) {
    auto defs = CreateGlobalColumnDefinitions();
    TClientDataSet table;
    table.OpenOn(electionTable(6000));
    TRSLVResultadosServer server;
    server.SetColumnasList(defs.get());
    server.SetSourceDataSet(&table);
    server.SetActive(true);
    server.SetRecNo(1234);
    const TRSLVColumnasItem& pri = *defs->GetRSLVColumnasByFieldName(QStringLiteral("PRI"));
    const int level = server.SourceLevelToInteger(slSeccional);
    for (auto _ : state)
        benchmark::DoNotOptimize(server.GetColumnAbsoluteValue(pri, level));
}
BENCHMARK(BM_ReadOneValue)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
