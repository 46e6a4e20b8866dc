// Container throughput against plain zlib, measured in the same run.
//
// Each iteration times the reference (zlib alone on the same bytes) and the
// container interleaved, so machine drift hits both alike; the figure to read
// is the "ratio" counter (container time / reference time).
//   read:  TSmartFilter reading a 10 MB clMax container, against uncompress()
//          of the same payload plus a CRC-32 pass over the result;
//   write: TSmartFilter writing at clMax, against compress2() at level 9.

#include "data/smartfilter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

// About 10 MB of text shaped like a booth table: keys, counts and names.
const QByteArray& plainData() {
    static const QByteArray data = [] {
        std::mt19937 rng(1977);
        const char* parties[] = {"PRI", "PAN", "PRD", "PT", "PVEM", "MC", "NA"};
        QByteArray out;
        out.reserve(10 << 20);
        while (out.size() < (10 << 20)) {
            out += QByteArray::number(int(rng() % 24 + 1)) + ';' +
                   QByteArray::number(int(rng() % 113 + 1)) + ';' +
                   QByteArray::number(int(rng() % 2677 + 1)) + ';' + parties[rng() % 7] + ';';
            for (int i = 0; i < 8; ++i)
                out += QByteArray::number(int(rng() % 400)) + ';';
            out += "\r\n";
        }
        out.truncate(10 << 20);
        return out;
    }();
    return data;
}

QByteArray containerOf(const QByteArray& plain) {
    TMemoryStream s;
    TSmartFilter c(&s, TFilterMode::fmWrite, {}, TCompressionLevel::clMax, false);
    c.WriteBuffer(plain.constData(), plain.size());
    c.Close();
    return s.Data();
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ReadMaxContainer(benchmark::State& state) {
    const QByteArray& plain = plainData();
    const QByteArray container = containerOf(plain);
    const QByteArray payload = container.mid(THeaderRecord::kSize);
    QByteArray out(plain.size(), Qt::Uninitialized);
    std::vector<char> chunk(1 << 16);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uLongf len = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                   reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()));
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(len)));
        auto t1 = Clock::now();
        TMemoryStream s(container);
        TSmartFilter c(&s, TFilterMode::fmRead, {}, TCompressionLevel::clNone, false);
        while (c.Read(chunk.data(), int64_t(chunk.size())) > 0) {
        }
        c.Close();
        auto t2 = Clock::now();
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = ours / reference;
    state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
}
BENCHMARK(BM_ReadMaxContainer)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WriteMaxContainer(benchmark::State& state) {
    const QByteArray& plain = plainData();
    QByteArray out(int(compressBound(uLong(plain.size()))), Qt::Uninitialized);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uLongf len = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                  reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()), 9);
        auto t1 = Clock::now();
        TMemoryStream s;
        TSmartFilter c(&s, TFilterMode::fmWrite, {}, TCompressionLevel::clMax, false);
        c.WriteBuffer(plain.constData(), plain.size());
        c.Close();
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(s.Data().constData());
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = ours / reference;
    state.SetBytesProcessed(int64_t(state.iterations()) * plain.size());
}
BENCHMARK(BM_WriteMaxContainer)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

} // namespace

BENCHMARK_MAIN();
