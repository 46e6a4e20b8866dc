// velmarin-cli web: an election published as one self-contained web page,
// its map coloured by the same engine as the results window's map tab.
//
// --level names the layer whose places the page shows (with the coarser
// one drawn as outlines over sections); --kind the view shown first; --size
// the map's size in pixels.  The layers follow the catalogue entry named by
// --key, as for the map command.

#include "args.h"
#include "commands.h"
#include "electioninput.h"
#include "maplayers.h"
#include "picturefile.h"

#include "carto/render/thematicmap.h"
#include "webpage/webpage.h"

#include <QDate>

namespace vm::cli {
namespace {

const char* const kUsage =
    "velmarin-cli web TABLE --level distrital|municipal|seccional [--config FILE --key K] "
    "[--kind primero|segundo|tercero|participacion|margen|participacion-clases] [--size WxH] "
    "[--shapes DIR] OUT.html";

TSourceLevel parseLevel(const QString& text) {
    if (text == QLatin1String("distrital")) return slDistrital;
    if (text == QLatin1String("municipal")) return slMunicipal;
    if (text == QLatin1String("seccional")) return slSeccional;
    throw UsageError(
        QStringLiteral("--level needs distrital, municipal or seccional, not \"%1\"").arg(text));
}

// The map shows the page's level filled; over sections the municipal
// outlines stay on, as on the map tab.
void showLevel(TThematicMap& map, TSourceLevel level) {
    if (!map.HasLevel(level))
        throw Exception(QStringLiteral("This election has no %1 layer")
                            .arg(TRSLVResultadosServer::LevelName(level).toLower()));
    if (level == slSeccional) {
        map.SetShapeVisible(slSeccional, true);
        return;
    }
    map.SetShapeVisible(level, true);
    for (TSourceLevel other : {slDistrital, slMunicipal})
        if (other != level) map.SetShapeVisible(other, false);
    map.SetShapeVisible(slSeccional, false);
}

} // namespace

int runWeb(const QStringList& args, QTextStream&) {
    const std::set<QString> valued = {QStringLiteral("config"), QStringLiteral("key"),
                                      QStringLiteral("kind"),   QStringLiteral("level"),
                                      QStringLiteral("size"),   QStringLiteral("shapes")};
    const Args a(WithElectionTable(args, Args(args, valued), 2), valued);
    a.expectPositional(2, QLatin1String(kUsage));
    if (!a.has(QStringLiteral("level")))
        throw UsageError(QStringLiteral("usage: %1").arg(QLatin1String(kUsage)));
    const TSourceLevel level = parseLevel(a.value(QStringLiteral("level")));
    TWebPageOptions options;
    options.Size = ParsePictureSize(a.value(QStringLiteral("size"), QStringLiteral("960x640")));
    options.View = a.value(QStringLiteral("kind"), QStringLiteral("primero"));
    options.Date = QDate::currentDate();

    TElectionInput input(a);
    MapLayers layers(ShapesFolder(a), ElectionLayerCodes(input));
    if (input.Key() != -1)
        layers.setElection(input.DataModule()->GetTipo(input.Key()),
                           input.DataModule()->GetAnioAsInt(input.Key()));
    TLayeredImage image(options.Size);
    TThematicMap map(image, input.Server());
    map.SetupCartography(
        [&](const QString& name, int dataSize) { return layers.get(name, dataSize); });
    if (!ApplyWebView(map, options.View))
        throw UsageError(QStringLiteral("--kind needs primero, segundo, tercero, participacion, "
                                        "margen or participacion-clases, not \"%1\"")
                             .arg(options.View));
    showLevel(map, level);
    std::tie(options.Title, options.Fuente) = ElectionLegendTexts(input);
    TWebPage::Write(map, level, options, a.positional()[1]);
    return 0;
}

} // namespace vm::cli
