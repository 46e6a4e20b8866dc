// Publishing the largest shipped election with sections as a web page, at
// 960 x 640: its municipalities, and its sections with the municipal
// outlines over them.  The reference is writing the SVG picture of the same
// map (the same layers drawn through the painter into an SVG file) in the
// same iteration; "ratio" is ours / reference, "ms" our time and "kB" the
// page's size.

#include "picture/picturewriter.h"
#include "webpage/webpage.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include "shippedmapscene.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

const QSize kSize(960, 640);

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Scene : bench::TShippedMapScene {
    Scene()
        : TShippedMapScene("SECC", {{"ESTADO", TShippedShape::ssEstatal},
                                    {"DISTRITO", TShippedShape::ssDtosLoc},
                                    {"MUNICIPIO", TShippedShape::ssMunicipios},
                                    {"SECCION", TShippedShape::ssSecciones},
                                    {"CABECERA_MUNICIPAL", TShippedShape::ssCabecera}}) {
        map.SetupCartography(source());
    }

    void show(TSourceLevel level) {
        map.SetShapeVisible(slMunicipal, true);
        if (map.HasLevel(slDistrital)) map.SetShapeVisible(slDistrital, false);
        map.SetShapeVisible(slSeccional, level == slSeccional);
    }

    TLayeredImage image{kSize};
    TThematicMap map{image, server};
    QTemporaryDir folder;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_WebPage(benchmark::State& state) {
    Scene& s = scene();
    const TSourceLevel level = state.range(0) ? slSeccional : slMunicipal;
    s.show(level);
    const QString page = s.folder.filePath(QStringLiteral("pagina.html"));
    const QString svg = s.folder.filePath(QStringLiteral("mapa.svg"));
    const TPictureDraw draw = [&s](QPainter& painter) { s.image.PaintTo(painter); };
    TWebPageOptions options;
    options.Size = kSize;
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        SaveSvg(draw, kSize, svg);
        reference += seconds(Clock::now() - t0);
        t0 = Clock::now();
        TWebPage::Write(s.map, level, options, page);
        ours += seconds(Clock::now() - t0);
    }
    state.SetLabel(level == slSeccional ? "secciones" : "municipios");
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["kB"] = double(QFileInfo(page).size()) / 1024;
}
BENCHMARK(BM_WebPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
