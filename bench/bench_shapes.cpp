// Decoding stored shapes against plain work on the same bytes, in the same run.
//
// The records are every shape of the nc and boston_tracts fixtures (606
// polygons), stored the way the import stores them.  Each iteration times
// the reference and our decoding interleaved, so machine drift hits both
// alike; the figure to read is the "ratio" counter (ours / reference).
//   plain:      DecodeShapeBlob over uncompressed blobs, against a loop that
//               copies the same blob bytes;
//   compressed: DecodeShapeBlob over blobs compressed at the highest level,
//               against zlib's uncompress() of the same record streams.

#include "carto/shapecodec.h"
#include "carto/shapefile.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

struct Stored {
    QByteArray blob; // header and record
    qsizetype headerSize = 0;
    qsizetype recordSize = 0;
};

std::vector<Stored> storedShapes(bool compress) {
    std::vector<Stored> out;
    for (const char* name : {"nc.shp", "boston_tracts.shp"}) {
        TESRIShapeFile file(QStringLiteral(VELMARIN_FIXTURES "/shp/") + QLatin1String(name));
        for (const auto& rec : file.ReadAll()) {
            TShapeRecordHeader h = BuildRecordHeader(*rec, file.ShapeType());
            h.Flags.Set(TRecordFlag::rfCompressed, compress);
            TMemoryStream head;
            WriteRecordHeader(h, head);
            out.push_back(
                {EncodeShapeBlob(h, *rec), qsizetype(head.Size()), qsizetype(rec->Size())});
        }
    }
    return out;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

int64_t decodeAll(const std::vector<Stored>& shapes) {
    int64_t points = 0;
    for (const Stored& s : shapes)
        points += DecodeShapeBlob(s.blob).Record->NumPoints();
    return points;
}

void BM_DecodePlainBlobs(benchmark::State& state) {
    const std::vector<Stored> shapes = storedShapes(false);
    std::vector<char> buffer(1 << 20);
    double ours = 0, reference = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const Stored& s : shapes) {
            std::memcpy(buffer.data(), s.blob.constData(), size_t(s.blob.size()));
            benchmark::DoNotOptimize(buffer.data());
        }
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(decodeAll(shapes));
        auto t2 = Clock::now();
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
        for (const Stored& s : shapes)
            bytes += s.blob.size();
    }
    state.counters["ratio"] = ours / reference;
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecodePlainBlobs)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_DecodeCompressedBlobs(benchmark::State& state) {
    const std::vector<Stored> shapes = storedShapes(true);
    std::vector<Bytef> buffer(1 << 20);
    double ours = 0, reference = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const Stored& s : shapes) {
            uLongf len = uLongf(buffer.size());
            uncompress(buffer.data(), &len,
                       reinterpret_cast<const Bytef*>(s.blob.constData() + s.headerSize),
                       uLong(s.blob.size() - s.headerSize));
            benchmark::DoNotOptimize(buffer.data());
        }
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(decodeAll(shapes));
        auto t2 = Clock::now();
        reference += seconds(t1 - t0);
        ours += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
        for (const Stored& s : shapes)
            bytes += s.recordSize;
    }
    state.counters["ratio"] = ours / reference;
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecodeCompressedBlobs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
