// The section margin map at national size: the generator's synthetic
// geography (69,000 sections, 2,469 municipalities) imported into a fresh
// atlas with its federal election imported as the results import does it,
// painted at 1600 x 1000 over the whole extent.  The reference, painted in
// the same run, is the same map on the largest shipped election with
// sections (2,677 sections).  Counters:
//   first paint: every place looked up again, then the paint; "ratio" is
//                national / shipped (aim 4 at most), "ms" national (goal 150);
//   zoom repaint: one wheel step in or out at the centre and the paint;
//                "ratio" is against the national first paint (goal 1.5);
//   click:       a click on a section until the information panel shows
//                (goal 5 ms);
//   peak_MB:     the process's peak resident memory after the map is shown
//                (goal 600), both atlases open.
// The atlas is built once in a temporary folder, or taken from
// VELMARIN_NATIONAL_ATLAS when that names one built before; a folder named
// there that does not exist yet is built and kept for the next runs.

#include "carto/render/shapelayer.h"
#include "carto/render/thematicmap.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/atlas.h"
#include "data/clientdatasetfactory.h"
#include "importgeo/geographyimport.h"
#include "importresults/atlaswriter.h"
#include "importresults/resultsimport.h"
#include "quenvaro/national.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"
#include "window/maptab.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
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

double paint(TLayeredImage& image, QImage& target) {
    const auto t0 = Clock::now();
    QPainter painter(&target);
    image.PaintTo(painter);
    painter.end();
    return seconds(Clock::now() - t0);
}

double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
    return 0;
}

// The national atlas: geography, then the booths (whose municipalities come
// from the section layer), then the geography again so that the election's
// districts are derived.
QString buildNationalAtlas(const QTemporaryDir& work, QString atlas) {
    const QString source = work.filePath(QStringLiteral("fuente"));
    if (atlas.isEmpty()) atlas = work.filePath(QStringLiteral("atlas"));
    gen::WriteNationalGeography(source, 1977);
    QDir().mkpath(atlas);
    TGeoImportOptions geography;
    geography.Atlas = atlas;
    geography.Sections = source + QStringLiteral("/secciones.gpkg");
    ImportGeography(geography);
    TImportOptions options;
    options.file = source + QStringLiteral("/casillas.txt");
    options.year = 2021;
    options.office = QStringLiteral("DF");
    options.state = 1;
    options.sectionMunicipality =
        ReadSectionLayer(atlas + QStringLiteral("/shapes/Secciones.cdes"));
    TAtlasWriter writer(atlas);
    TResultsImport import(std::move(options), writer.Columns());
    import.Read();
    writer.Write(import, {});
    ImportGeography(geography);
    return atlas;
}

// The national election bound to a results server, and its state,
// municipal and section layers dressed as the shipped ones.
struct TNationalScene {
    QTemporaryDir work;
    QString folder;
    std::unique_ptr<TTarvDataMod> dm;
    TClientDatasetFactory tables;
    TRSLVResultadosServer server;
    std::vector<std::pair<QString, std::unique_ptr<TCDSESRIShape>>> layers;
    std::vector<std::unique_ptr<TCDSESRIShape>> clones;

    TNationalScene() {
        folder = qEnvironmentVariable("VELMARIN_NATIONAL_ATLAS");
        if (folder.isEmpty() || !QDir(folder).exists()) folder = buildNationalAtlas(work, folder);
        TAtlas::SetCurrent(TAtlas::Open(folder));
        dm = std::make_unique<TTarvDataMod>(folder + QStringLiteral("/config.xml"));
        const int key = 1;
        dm->LocateTableIndexRecord(key);
        dm->SetActiveResultsKey(key);
        tables.SetFolder(folder + QStringLiteral("/db"));
        server.SetColumnasList(&dm->colListGlobalDefs());
        server.SetSourceDataSet(&tables.GetClientDataSet(dm->GetNombreTabla(key)));
        server.SetActive(true);
        for (const auto& [name, which] : {std::pair{"ESTADO", TShippedShape::ssEstatal},
                                          std::pair{"MUNICIPIO", TShippedShape::ssMunicipios},
                                          std::pair{"SECCION", TShippedShape::ssSecciones}}) {
            auto ds = std::make_unique<TCDSESRIShape>();
            ds->LoadFromFile(folder + QStringLiteral("/shapes/") + TShippedShapes::FileName(which));
            TShippedShapes::ApplyShippedProperties(which, *ds);
            layers.emplace_back(QLatin1String(name), std::move(ds));
        }
    }
    TThematicMap::TShapeSource source() {
        return [this](const QString& name, int dataSize) -> TCDSESRIShape* {
            for (const auto& [n, ds] : layers)
                if (name == n) {
                    clones.push_back(CloneShape(*ds, uint32_t(dataSize)));
                    return clones.back().get();
                }
            return nullptr;
        };
    }
};

struct TShippedSections : bench::TShippedMapScene {
    TShippedSections()
        : TShippedMapScene("SECC", {{"ESTADO", TShippedShape::ssEstatal},
                                    {"MUNICIPIO", TShippedShape::ssMunicipios},
                                    {"SECCION", TShippedShape::ssSecciones}}) {}
};

// The section margin map of a scene on image.
template <class Scene> std::unique_ptr<TThematicMap> marginMap(TLayeredImage& image, Scene& scene) {
    auto map = std::make_unique<TThematicMap>(image, scene.server);
    map->SetupCartography(scene.source());
    map->SetShapeVisible(slMunicipal, true);
    map->SetShapeVisible(slSeccional, true);
    map->SetMapMargen();
    return map;
}

// Both scenes, the shipped one made while its atlas is the current one.
struct TScenes {
    TShippedSections shipped;
    TNationalScene national;
};

TScenes& scenes() {
    static TScenes s;
    return s;
}

void BM_NationalFirstPaint(benchmark::State& state) {
    TScenes& s = scenes();
    TLayeredImage shippedImage(kSize), nationalImage(kSize);
    const auto shippedMap = marginMap(shippedImage, s.shipped);
    const auto nationalMap = marginMap(nationalImage, s.national);
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        for (TThematicMap* map : {shippedMap.get(), nationalMap.get()})
            for (TSourceLevel level : {slMunicipal, slSeccional})
                map->ShapeLayer(level)->ClearData(); // every place looked up again
        reference += paint(shippedImage, target);
        ours += paint(nationalImage, target);
    }
    state.counters["ratio"] = ours / reference;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ref_ms"] = reference * 1000 / double(state.iterations());
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_NationalFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_NationalZoomRepaint(benchmark::State& state) {
    TScenes& s = scenes();
    TLayeredImage image(kSize);
    const auto map = marginMap(image, s.national);
    QImage target(kSize, QImage::Format_ARGB32_Premultiplied);
    paint(image, target);
    double ours = 0, first = 0;
    bool in = true;
    for (auto _ : state) {
        for (TSourceLevel level : {slMunicipal, slSeccional})
            map->ShapeLayer(level)->ClearData();
        first += paint(image, target);
        const auto t0 = Clock::now();
        map->ZoomAt(QPointF(kSize.width() / 2.0, kSize.height() / 2.0), in ? 1.25 : 0.8);
        ours += seconds(Clock::now() - t0);
        in = !in;
        ours += paint(image, target);
    }
    state.counters["ratio"] = ours / first;
    state.counters["ms"] = ours * 1000 / double(state.iterations());
}
BENCHMARK(BM_NationalZoomRepaint)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_NationalClickToPanel(benchmark::State& state) {
    TScenes& s = scenes();
    QWidget mapBar;
    new QHBoxLayout(&mapBar);
    TMapTab tab(s.national.server, s.national.source(), &mapBar);
    tab.resize(kSize + QSize(0, 54));
    tab.show();
    QApplication::processEvents();
    const QPoint centre(tab.img32Cartografia->width() / 2, tab.img32Cartografia->height() / 2);
    double ours = 0;
    for (auto _ : state) {
        tab.spnlInfo->hide();
        const auto t0 = Clock::now();
        tab.MouseDown(centre, Qt::NoModifier);
        QApplication::processEvents();
        ours += seconds(Clock::now() - t0);
    }
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["shown"] = tab.spnlInfo->isVisible();
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_NationalClickToPanel)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
