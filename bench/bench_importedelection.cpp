// Opening an imported election in its results window, against opening the
// shipped election it was imported from, alternately in the same run.
//
// Set-up: the federal deputies of 2012, as the generator writes them in the
// national body's published layout (every state's rows, a preamble, its
// mapping file), imported into a fresh atlas with the shipped section layer,
// as "Importar elección…" does.  Each measurement makes the atlas current,
// reads the table from disk through the table cache, binds the results
// server and paints the results table once (what bench_table calls the
// first paint).
//
// Figures to read: "ratio" (imported / shipped, goal 1.1 at most) and the
// times in ms.

#include "data/atlas.h"
#include "data/catalogue.h"
#include "data/clientdatasetfactory.h"
#include "importresults/atlaswriter.h"
#include "importresults/resultsimport.h"
#include "results/datamodule.h"
#include "window/infotableform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

const QString kShipped = QStringLiteral(VELMARIN_SHIPPED_ATLAS);
const QString kPublished = QStringLiteral(VELMARIN_SHIPPED_NATIONAL "/dipf2012");

// One atlas and the election to open in it.
struct TOpenable {
    QString folder, table, caption;
    int key = -1;
    std::unique_ptr<TTarvDataMod> dm;
};

TOpenable shippedElection() {
    TOpenable o;
    o.folder = kShipped;
    TElectionCatalogue catalogue;
    catalogue.Open(kShipped + QStringLiteral("/config.xml"));
    for (const TElection& e : catalogue.Elections(TElectionCatalogue::kForwardIndex))
        if (e.year == 2012 && e.type == QLatin1String("FOD")) {
            o.table = e.table;
            o.key = e.key;
            o.caption = e.Caption();
        }
    return o;
}

TOpenable importedElection(const QString& folder) {
    QDir().mkpath(folder + QStringLiteral("/shapes"));
    QFile::copy(kShipped + QStringLiteral("/shapes/Secciones.cdes"),
                folder + QStringLiteral("/shapes/Secciones.cdes"));
    TImportOptions options;
    options.file = kPublished + QStringLiteral(".txt");
    options.year = 2012;
    options.office = QStringLiteral("DF");
    options.state = 22;
    options.mapping = TImportMapping::FromFile(kPublished + QStringLiteral(".mapping.json"));
    options.sectionMunicipality =
        ReadSectionLayer(folder + QStringLiteral("/shapes/Secciones.cdes"));
    TAtlasWriter writer(folder);
    TResultsImport import(std::move(options), writer.Columns());
    import.Read();
    const TAtlasImportResult result = writer.Write(import, {});
    TOpenable o;
    o.folder = folder;
    o.table = result.table;
    o.key = result.key;
    TElectionCatalogue catalogue;
    catalogue.Open(folder + QStringLiteral("/config.xml"));
    for (const TElection& e : catalogue.Elections(TElectionCatalogue::kForwardIndex))
        if (e.key == o.key) o.caption = e.Caption();
    return o;
}

void makeCurrent(TOpenable& o) {
    TAtlas::SetCurrent(TAtlas::Open(o.folder));
    ClientDatasetFactory().SetFolder(o.folder + QStringLiteral("/db"));
    ClientDatasetFactory().Clear(); // the table is read from disk every time
    if (!o.dm) o.dm = std::make_unique<TTarvDataMod>(o.folder + QStringLiteral("/config.xml"));
}

double openToFirstPaint(TOpenable& o) {
    makeCurrent(o);
    const auto start = Clock::now();
    auto form = std::make_unique<TInfoTableForm>(*o.dm);
    form->resize(965, 510);
    form->InitializeMe(o.table, o.key, o.caption);
    QImage picture = form->ResDataTree->grab().toImage();
    benchmark::DoNotOptimize(picture.bits());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_OpenImportedAgainstShipped(benchmark::State& state) {
    QTemporaryDir dir;
    TOpenable shipped = shippedElection();
    TOpenable imported = importedElection(dir.filePath(QStringLiteral("atlas")));
    if (shipped.key < 0 || imported.key < 0) {
        state.SkipWithError("no election to open");
        return;
    }
    double ours = 0, reference = 0;
    for (auto _ : state) {
        reference += openToFirstPaint(shipped);
        ours += openToFirstPaint(imported);
    }
    TAtlas::SetCurrent(TAtlas::Open(kShipped));
    const double n = double(state.iterations());
    state.counters["ms"] = 1000 * ours / n;
    state.counters["shipped_ms"] = 1000 * reference / n;
    state.counters["ratio"] = ours / reference;
    state.SetLabel(shipped.caption.toStdString());
}
BENCHMARK(BM_OpenImportedAgainstShipped)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
