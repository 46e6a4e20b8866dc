// Exporting the thematic map of the largest shipped election with a district
// layer, at 1600 x 1000 (districts and municipalities with their labels,
// head towns and legend), to each kind of file the map tab offers: PNG, JPG
// and bitmap from the painted picture, SVG and PDF drawn again through the
// same layers.  The reference is one paint of the same map into an image in
// the same iteration, what showing it costs; "ratio" is ours / reference and
// "ms" our time, "kB" the file's size.

#include "picture/picturewriter.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include "shippedmapscene.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

const QSize kSize(1600, 1000);

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Scene : bench::TShippedMapScene {
    Scene() : TShippedMapScene("DL01", DistrictMapLayers()) {
        map.SetupCartography(source());
        map.SetShapeVisible(slMunicipal, true);
    }

    TLayeredImage image{kSize};
    TThematicMap map{image, server};
    QTemporaryDir folder;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_Export(benchmark::State& state) {
    static const char* const kNames[] = {"mapa.png", "mapa.jpg", "mapa.bmp", "mapa.svg",
                                         "mapa.pdf"};
    Scene& s = scene();
    const QString name = s.folder.filePath(QLatin1String(kNames[state.range(0)]));
    const TPictureDraw draw = [&s](QPainter& painter) { s.image.PaintTo(painter); };
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            QPainter painter(&target);
            s.image.PaintTo(painter);
        }
        reference += seconds(Clock::now() - t0);
        t0 = Clock::now();
        switch (state.range(0)) {
        case 3:
            SaveSvg(draw, kSize, name);
            break;
        case 4:
            SavePdf(draw, kSize, name);
            break;
        default:
            SaveBitmapAs(s.image.Render(), name);
        }
        ours += seconds(Clock::now() - t0);
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["kB"] = double(QFileInfo(name).size()) / 1024;
}
BENCHMARK(BM_Export)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
