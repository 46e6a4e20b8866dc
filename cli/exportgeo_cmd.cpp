// velmarin-cli export-geo: the places of one level of an election with their
// shapes and results, as a GeoPackage, GeoJSON, shapefile or KML layer (by
// the output's extension), through the geographic export engine.
//
// The catalogue entry (--key, or the entry whose table is TABLE when the
// catalogue lists it) says which layers the election has: districts only
// for the districting that has shapes, sections from 1991.  The shapes are
// the shipped containers under --shapes (../data/shapes from the executable
// by default).

#include "args.h"
#include "catalogueopen.h"
#include "commands.h"
#include "electioninput.h"

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/atlas.h"
#include "geoexport/geoexport.h"
#include "results/datamodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vm::cli {
namespace {

const char* const kUsage = "velmarin-cli export-geo TABLE --level distrital|municipal|seccional "
                           "[--config FILE --key K] [--shapes DIR] OUT";
const char* const kHeaderMask = TTarvDataMod::kHeaderMask;

// The words with --key added for the catalogue entry whose table file is
// TABLE, when none is given and the catalogue lists the table.
QStringList withCatalogueKey(const QStringList& words, const Args& a) {
    if (a.has(QStringLiteral("key")) || a.positional().isEmpty()) return words;
    TElectionCatalogue catalogue;
    if (a.has(QStringLiteral("config"))) {
        openCatalogue(catalogue, a.value(QStringLiteral("config")));
    } else {
        try {
            catalogue.Open(TElectionCatalogue::DefaultFileName());
        } catch (const ECatalogueError&) {
            return words; // no catalogue beside the program: the table alone
        }
    }
    const QString table = QFileInfo(a.positional().first()).fileName();
    for (const TElection& e : catalogue.Elections(TElectionCatalogue::kBackwardsIndex))
        if (e.table.compare(table, Qt::CaseInsensitive) == 0)
            return words + QStringList{QStringLiteral("--key"), QString::number(e.key)};
    return words;
}

} // namespace

int runExportGeo(const QStringList& words, QTextStream& out) {
    const std::set<QString> valued = {QStringLiteral("level"), QStringLiteral("config"),
                                      QStringLiteral("key"), QStringLiteral("shapes")};
    const QStringList tableWords = WithElectionTable(words, Args(words, valued), 2);
    const Args given(tableWords, valued);
    given.expectPositional(2, QLatin1String(kUsage));
    const TSourceLevel level =
        TRSLVResultadosServer::StringToLevel(given.value(QStringLiteral("level")));
    if (level != slDistrital && level != slMunicipal && level != slSeccional)
        throw UsageError(QStringLiteral("usage: %1").arg(QLatin1String(kUsage)));
    const QString outName = given.positional()[1];
    if (!GeoFormatOfFile(outName))
        throw UsageError(
            QStringLiteral("%1: the output's extension must be .gpkg, .geojson, .shp or .kml")
                .arg(outName));

    const Args a(withCatalogueKey(tableWords, given), valued);
    TElectionInput input(a);
    input.RequireLevel(level);
    TRSLVResultadosServer& server = input.Server();
    const int key = input.Key();
    TTarvDataMod* dm = input.DataModule();
    // Without a catalogue entry only the layers every election with those
    // places has: municipalities, and sections when the table has them.
    const QStringList codes =
        key != -1 ? ShapeLayerCodes(dm->GetPlano(key), dm->GetTipo(key), dm->GetAnioAsInt(key))
                  : QStringList{QStringLiteral("MUNI"), QStringLiteral("SECC")};
    if (level == slDistrital && key == -1)
        throw Exception(QStringLiteral("The table %1 is not in the catalogue: give --key so that "
                                       "its districting is known")
                            .arg(input.FileName()));
    const QString folder = a.value(QStringLiteral("shapes"), TAtlas::Current().ShapesFolder());
    std::unique_ptr<TShippedShapes> shipped;
    const TGeoLayerSource layers = [&](const QString& name) -> TCDSESRIShape* {
        const std::optional<TShippedShape> shape = ShippedShapeOfLayer(name, codes);
        if (!shape || *shape == TShippedShape::ssEstatal) return nullptr;
        if (!shipped) shipped = std::make_unique<TShippedShapes>(folder);
        return &shipped->Get(*shape);
    };
    const QString title = key != -1 ? dm->GetHeader(QString::fromUtf8(kHeaderMask), key)
                                    : QFileInfo(input.FileName()).completeBaseName();
    const int count = ExportElectionLevel(server, level, layers, outName, title);
    out << count << " places written to " << QDir::toNativeSeparators(outName) << '\n';
    return 0;
}

} // namespace vm::cli
