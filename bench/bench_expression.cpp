// Aggregate accumulation against a hand-written loop, measured in the same run.
//
// 1,000,000 records in columns of doubles with a NULL mask, read through a
// TExprRecord the way the dataset reads them.  Each iteration times the
// reference (a plain loop over the same columns, skipping NULLs) and
// TAggregateExpression::Accumulate interleaved; the figure to read is the
// "ratio" counter (Accumulate time / reference time); "record_ratio" compares
// with the same loop written by hand against the record interface.
//   plain:  Sum(A), the plain-field path;
//   sum3:   Sum(A+B+C), the per-record program;
//   mixed:  Min(A*2-B), another program shape;
//   filter: a key-range filter with an OR, against the same test by hand.

#include "dataset/expression.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kRecords = 1000000;

struct Columns {
    std::vector<double> values[3];
    std::vector<uint8_t> present[3];
};

const Columns& columns() {
    static const Columns c = [] {
        std::mt19937 rng(2012);
        Columns out;
        for (int f = 0; f < 3; ++f) {
            out.values[f].resize(kRecords);
            out.present[f].resize(kRecords);
            for (size_t i = 0; i < kRecords; ++i) {
                out.values[f][i] = double(rng() % 700);
                out.present[f][i] = (rng() % 50) != 0; // about 2% NULL
            }
        }
        return out;
    }();
    return c;
}

class Fields : public TExprFieldSource {
public:
    int ExprFieldIndex(const QString& name) const override {
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i)
            if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    TExprValue::Kind ExprFieldKind(int) const override { return TExprValue::Number; }
};

// One cursor-like record object moved from row to row, as a dataset would.
class Row : public TExprRecord {
public:
    const Columns* c = nullptr;
    size_t row = 0;
    TExprValue ExprValue(int field) const override {
        double v;
        return ExprNumber(field, v) ? TExprValue::fromNumber(v) : TExprValue::null();
    }
    // Never inlined, so the hand-written loop through the interface pays for
    // real calls, as Accumulate does.
    [[gnu::noinline]] bool ExprNumber(int field, double& value) const override {
        if (!c->present[size_t(field)][row]) return false;
        value = c->values[size_t(field)][row];
        return true;
    }
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// `direct` reads the columns; `viaRecord` is the same loop written by hand
// against the record interface (row by row, one ExprNumber per field), so
// "record_ratio" shows what the expression engine itself adds.
template <typename Direct, typename ViaRecord>
void RunAgainst(benchmark::State& state, const char* formula, Direct direct, ViaRecord viaRecord) {
    const Columns& c = columns();
    const auto aggregate = TAggregateExpression::Parse(QString::fromLatin1(formula), Fields());
    Row row;
    row.c = &c;
    const TExprRecord* record = &row;
    benchmark::DoNotOptimize(record); // keeps the reference loop's calls virtual
    double ours = 0, plain = 0, throughRecord = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(direct(c));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(viaRecord(*record, row));
        auto t2 = Clock::now();
        TAggState s;
        for (size_t i = 0; i < kRecords; ++i) {
            row.row = i;
            aggregate->Accumulate(0, s, *record);
        }
        benchmark::DoNotOptimize(s);
        auto t3 = Clock::now();
        plain += seconds(t1 - t0);
        throughRecord += seconds(t2 - t1);
        ours += seconds(t3 - t2);
        state.SetIterationTime(seconds(t3 - t2));
    }
    state.counters["ratio"] = ours / plain;
    state.counters["record_ratio"] = ours / throughRecord;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecords));
}

void BM_AccumulatePlainField(benchmark::State& state) {
    RunAgainst(
        state, "Sum(A)",
        [](const Columns& c) {
            double sum = 0;
            for (size_t i = 0; i < kRecords; ++i)
                if (c.present[0][i]) sum += c.values[0][i];
            return sum;
        },
        [](const TExprRecord& r, Row& row) {
            double sum = 0, a;
            for (size_t i = 0; i < kRecords; ++i) {
                row.row = i;
                if (r.ExprNumber(0, a)) sum += a;
            }
            return sum;
        });
}
BENCHMARK(BM_AccumulatePlainField)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AccumulateSumOfThree(benchmark::State& state) {
    RunAgainst(
        state, "Sum(A+B+C)",
        [](const Columns& c) {
            double sum = 0;
            for (size_t i = 0; i < kRecords; ++i)
                if (c.present[0][i] && c.present[1][i] && c.present[2][i])
                    sum += c.values[0][i] + c.values[1][i] + c.values[2][i];
            return sum;
        },
        [](const TExprRecord& r, Row& row) {
            double sum = 0, a, b, cc;
            for (size_t i = 0; i < kRecords; ++i) {
                row.row = i;
                if (r.ExprNumber(0, a) && r.ExprNumber(1, b) && r.ExprNumber(2, cc))
                    sum += a + b + cc;
            }
            return sum;
        });
}
BENCHMARK(BM_AccumulateSumOfThree)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AccumulateMinOfArithmetic(benchmark::State& state) {
    RunAgainst(
        state, "Min(A*2-B)",
        [](const Columns& c) {
            double min = 0;
            bool any = false;
            for (size_t i = 0; i < kRecords; ++i)
                if (c.present[0][i] && c.present[1][i]) {
                    const double v = c.values[0][i] * 2 - c.values[1][i];
                    if (!any || v < min) min = v;
                    any = true;
                }
            return min;
        },
        [](const TExprRecord& r, Row& row) {
            double min = 0, a, b;
            bool any = false;
            for (size_t i = 0; i < kRecords; ++i) {
                row.row = i;
                if (r.ExprNumber(0, a) && r.ExprNumber(1, b)) {
                    const double v = a * 2 - b;
                    if (!any || v < min) min = v;
                    any = true;
                }
            }
            return min;
        });
}
BENCHMARK(BM_AccumulateMinOfArithmetic)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// A filter of the kind the results window sets, against the same test
// written by hand over the columns.
void BM_FilterRange(benchmark::State& state) {
    const Columns& c = columns();
    const auto filter =
        TFilterExpression::Parse(QStringLiteral("(a >= 256) AND (A < 320) OR B IS NULL"), Fields());
    Row row;
    row.c = &c;
    double ours = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        size_t expected = 0;
        for (size_t i = 0; i < kRecords; ++i)
            expected += (c.present[0][i] && c.values[0][i] >= 256 && c.values[0][i] < 320) ||
                        !c.present[1][i];
        benchmark::DoNotOptimize(expected);
        auto t1 = Clock::now();
        size_t matched = 0;
        for (size_t i = 0; i < kRecords; ++i) {
            row.row = i;
            matched += filter->Matches(row);
        }
        benchmark::DoNotOptimize(matched);
        auto t2 = Clock::now();
        if (matched != expected) state.SkipWithError("filter and reference disagree");
        plain += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = ours / plain;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecords));
}
BENCHMARK(BM_FilterRange)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
