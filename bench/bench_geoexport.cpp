// Geographic export of the sections of the largest shipped election with
// sections to a GeoPackage (every place's values read and ranked, shapes
// decoded and organised, the layer, its fields and its style written;
// "places_ms" and "shapes_ms" are the first two alone, on every core),
// against GDAL's own ogr2ogr (its library form, GDALVectorTranslate)
// converting the generated section shapefile to a GeoPackage in the same
// run.  "ratio" is ours / reference (goal 1.5 at most); "ms" is our time.
// Each iteration times both, interleaved, so machine drift hits both alike.

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/clientdatasetfactory.h"
#include "geoexport/geoexportrun.h"
#include "geoexport/geoplaces.h"
#include "geoexport/geoshapes.h"
#include "results/datamodule.h"

#include "shippedelectionscene.h"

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

const QString kBin = QStringLiteral(VELMARIN_SHIPPED_ATLAS);

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Scene : bench::TShippedElectionScene {
    Scene() : TShippedElectionScene("SECC") { GDALAllRegister(); }
};

double exportOurs(Scene& s, const QString& file) {
    QFile::remove(file);
    const auto t0 = Clock::now();
    WriteElectionLevel(
        s.server, slSeccional,
        [&](const QString& name) -> TCDSESRIShape* {
            return name == QLatin1String("SECCION") ? &s.shipped.Get(TShippedShape::ssSecciones)
                                                    : nullptr;
        },
        file);
    return seconds(Clock::now() - t0);
}

double convertReference(const QString& file) {
    QFile::remove(file);
    const QByteArray source =
        QFile::encodeName(QDir(kBin).filePath(QStringLiteral("../data/shapefiles/Secciones.shp")));
    const QByteArray target = QFile::encodeName(file);
    const auto t0 = Clock::now();
    GDALDatasetH in = GDALOpenEx(source.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    // The same layer type as ours, so GDAL converts without a warning.
    char* argv[] = {const_cast<char*>("-f"), const_cast<char*>("GPKG"), const_cast<char*>("-nlt"),
                    const_cast<char*>("PROMOTE_TO_MULTI"), nullptr};
    GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(argv, nullptr);
    int failed = 0;
    GDALDatasetH out = GDALVectorTranslate(target.constData(), nullptr, 1, &in, options, &failed);
    GDALVectorTranslateOptionsFree(options);
    if (out) GDALClose(out);
    GDALClose(in);
    return seconds(Clock::now() - t0);
}

void BM_ExportSections(benchmark::State& state) {
    Scene s;
    QTemporaryDir dir;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        reference += convertReference(dir.filePath(QStringLiteral("ref.gpkg")));
        ours += exportOurs(s, dir.filePath(QStringLiteral("ours.gpkg")));
    }
    // Where our time goes: reading the places' values, decoding the shapes.
    double places = 0, shapes = 0;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        const TGeoPlaces read(s.server, slSeccional);
        places += seconds(Clock::now() - t0);
        t0 = Clock::now();
        {
            TGeoShapes decoded(s.shipped.Get(TShippedShape::ssSecciones),
                               QStringLiteral("SECCION"));
            decoded.Help();
        }
        shapes += seconds(Clock::now() - t0);
    }
    state.counters["places_ms"] = places * 1000 / 5;
    state.counters["shapes_ms"] = shapes * 1000 / 5;
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
}
BENCHMARK(BM_ExportSections)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace

BENCHMARK_MAIN();
