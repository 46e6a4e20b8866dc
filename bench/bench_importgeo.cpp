// Geography import of a national-size synthetic section layer (69,000
// sections in a Lambert GeoPackage, written once by the data generator):
// reading, dissolving municipalities and the state, writing the atlas's
// containers, against GDAL's own ogr2ogr (its library form) dissolving the
// same file with "SELECT ST_Union(geom), MUNICIPIO ... GROUP BY MUNICIPIO"
// in the same run.  "ratio" is ours / reference (goal 1.0 at most); "ms" is
// our time.  Each iteration times both, interleaved, so machine drift hits
// both alike.

#include "importgeo/geographyimport.h"
#include "quenvaro/national.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <gdal_utils.h>

#include <chrono>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct TNational {
    QTemporaryDir dir;
    QString layer;
    TNational() {
        GDALAllRegister();
        gen::WriteNationalGeography(dir.path(), 1977);
        layer = dir.filePath(QStringLiteral("secciones.gpkg"));
    }
};

double importOurs(const TNational& n, const QString& atlas) {
    QDir(atlas).removeRecursively();
    QDir().mkpath(atlas);
    TGeoImportOptions options;
    options.Atlas = atlas;
    options.Sections = n.layer;
    const auto t0 = Clock::now();
    ImportGeography(options);
    return seconds(Clock::now() - t0);
}

double dissolveReference(const TNational& n, const QString& file) {
    QFile::remove(file);
    const QByteArray source = QFile::encodeName(n.layer);
    const QByteArray target = QFile::encodeName(file);
    const auto t0 = Clock::now();
    GDALDatasetH in = GDALOpenEx(source.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    char* argv[] = {const_cast<char*>("-f"),
                    const_cast<char*>("GPKG"),
                    const_cast<char*>("-dialect"),
                    const_cast<char*>("SQLite"),
                    const_cast<char*>("-sql"),
                    const_cast<char*>("SELECT ST_Union(geom), MUNICIPIO FROM SECCION "
                                      "GROUP BY MUNICIPIO"),
                    nullptr};
    GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(argv, nullptr);
    int failed = 0;
    GDALDatasetH out = GDALVectorTranslate(target.constData(), nullptr, 1, &in, options, &failed);
    GDALVectorTranslateOptionsFree(options);
    if (out) GDALClose(out);
    GDALClose(in);
    return seconds(Clock::now() - t0);
}

void BM_ImportNationalSections(benchmark::State& state) {
    static const TNational national;
    QTemporaryDir dir;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        reference += dissolveReference(national, dir.filePath(QStringLiteral("ref.gpkg")));
        ours += importOurs(national, dir.filePath(QStringLiteral("atlas")));
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
}
BENCHMARK(BM_ImportNationalSections)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
