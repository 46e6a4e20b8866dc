// velmarin-cli map: an election's thematic map at state level, painted by the
// same engine and layers as the results window's map tab, legend included;
// or, with --describe, one tab-separated line per painted place.
//
// The layers follow the catalogue entry named by --key (its Plano, or its
// type and year); without one, the state outline, districts when the table
// has them, municipalities and head towns.  The shapes are the shipped
// containers under --shapes (../data/shapes from the executable by default).

#include "args.h"
#include "commands.h"
#include "electioninput.h"
#include "maplayers.h"
#include "picturefile.h"

#include "carto/render/thematicmap.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/atlas.h"
#include "data/clientdatasetfactory.h"
#include "history/changemap.h"
#include "results/datamodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <map>

namespace vm::cli {
namespace {

// The first form takes TABLE and OUT as positionals, or only TABLE with --describe. The second
// form is the change map, which needs a catalogue key and a party field.
const char* const kUsage =
    "velmarin-cli map TABLE [--config FILE --key K] --kind "
    "primero|segundo|tercero|participacion|margen|participacion-clases [--relative] [--weighted] "
    "[--layers distrital,municipal,seccional] [--no-labels] [--shapes DIR] "
    "(--size WxH OUT.png|.svg|.pdf | --describe [--shares])\n"
    "       velmarin-cli map TABLE --key K [--config FILE] --kind cambio --party FIELD [--folded] "
    "[--layers ...] [--no-labels] [--shapes DIR] (--size WxH OUT.png|.svg|.pdf | --describe)";

// The place kinds map to 1-based places: "tercero" has index 2 and so gives SetMapLugar(3).
// "cambio" is handled by runMap before this is called, which is why the error lists it while this
// function does not take it.
void applyKind(TThematicMap& map, const QString& kind) {
    static const QStringList places = {QStringLiteral("primero"), QStringLiteral("segundo"),
                                       QStringLiteral("tercero")};
    if (places.contains(kind))
        map.SetMapLugar(int(places.indexOf(kind)) + 1);
    else if (kind == QLatin1String("participacion"))
        map.SetMapParticipacion();
    else if (kind == QLatin1String("margen"))
        map.SetMapMargen();
    else if (kind == QLatin1String("participacion-clases"))
        map.SetMapParticipacionClases();
    else
        throw UsageError(QStringLiteral("--kind needs primero, segundo, tercero, participacion, "
                                        "margen, participacion-clases or cambio, not \"%1\"")
                             .arg(kind));
}

void applyLayers(TThematicMap& map, const QString& list) {
    bool dto = false, mun = false, sec = false;
    // Words are trimmed, so "distrital, municipal" is accepted. A trailing comma yields an empty
    // word, which is refused.
    for (const QString& word : list.split(u',')) {
        const QString w = word.trimmed();
        if (w == QLatin1String("distrital"))
            dto = true;
        else if (w == QLatin1String("municipal"))
            mun = true;
        else if (w == QLatin1String("seccional"))
            sec = true;
        else
            throw UsageError(
                QStringLiteral("--layers takes distrital, municipal and seccional, not \"%1\"")
                    .arg(w));
    }
    // Every word is validated before any level is checked, so a misspelt word is always reported
    // as a usage error first.
    for (const auto& [level, on] :
         {std::pair{slDistrital, dto}, std::pair{slMunicipal, mun}, std::pair{slSeccional, sec}})
        if (on && !map.HasLevel(level))
            throw Exception(QStringLiteral("This election has no %1 layer")
                                .arg(TRSLVResultadosServer::LevelName(level).toLower()));
    // Sections are always set, which means omitting "seccional" from --layers hides them.
    map.SetShapeVisible(slSeccional, sec);
    // Sections alone keep the default outlines above them.
    if (!dto && !mun) return;
    // Turn on first, so the rule that one of the two stays on never refuses.
    if (dto) map.SetShapeVisible(slDistrital, true);
    if (mun) map.SetShapeVisible(slMunicipal, true);
    if (!dto) map.SetShapeVisible(slDistrital, false);
    if (!mun) map.SetShapeVisible(slMunicipal, false);
}

// A change map needs the catalogue: the previous election of the office is
// found there, and its table read from db beside the catalogue.
std::shared_ptr<const TChangeMap> changeMap(TTarvDataMod* dm, int key, const Args& a) {
    // A key of -1 means there is no catalogue entry, so there is no earlier election to compare
    // against.
    if (!dm || key == -1)
        throw UsageError(QStringLiteral("--kind cambio needs --key (and the catalogue)"));
    if (!a.has(QStringLiteral("party")))
        throw UsageError(QStringLiteral("--kind cambio needs --party FIELD"));
    TClientDatasetFactory tables;
    // The earlier elections' tables are read from the "db" folder next to the catalogue file.
    tables.SetFolder(
        QFileInfo(dm->Catalogue().FileName()).absoluteDir().filePath(QStringLiteral("db")));
    THistoryEngine engine(dm->Catalogue().Elections(TElectionCatalogue::kForwardIndex),
                          dm->colListGlobalDefs(), tables);
    // The shared const change map is handed to SetMapCambio. It is also what map.Change() later
    // returns for the change column.
    return std::make_shared<const TChangeMap>(engine, *dm->Election(key),
                                              a.value(QStringLiteral("party")),
                                              a.has(QStringLiteral("folded")));
}

// Only csChange carries a number, given with four decimals (3.5 becomes "3.5000"). Any other
// status outside the two named ones gives an empty field, so each line keeps its column count.
QString changeText(const TPlaceChange& change) {
    switch (change.status) {
    case TChangeStatus::csChange:
        return QString::number(change.points, 'f', 4);
    case TChangeStatus::csNoComparison:
        return QStringLiteral("sin comparación");
    case TChangeStatus::csNotRun:
        return QStringLiteral("no compitió");
    default:
        return {};
    }
}

// Each place's line holds the level name, key, name, the acronym of each place's column (empty
// when null), the turnout with four decimals, and the fill as eight upper-case hex digits. For
// example, a fill of 0xff3366cc becomes "#FF3366CC". Some map types add more columns after these.
void describe(TThematicMap& map, QTextStream& out, bool shares) {
    for (const TThematicMap::TPlaceInfo& p : map.DescribePlaces()) {
        QStringList line{TRSLVResultadosServer::LevelName(p.Level), QString::number(p.Key), p.Name};
        for (const TRSLVColumnasItem* c : p.Lugares)
            line << (c ? c->Acronimo() : QString());
        // A non-finite turnout, such as NaN for a place with no data, is written as an empty
        // field.
        line << (std::isfinite(p.Participacion) ? QString::number(p.Participacion, 'f', 4)
                                                : QString());
        line << QStringLiteral("#") +
                    QStringLiteral("%1").arg(p.Fill, 8, 16, QLatin1Char('0')).toUpper();
        // Margin and classed maps add the margin in points and the class.
        if (map.MapType() == TMapInfoType::miMargen ||
            map.MapType() == TMapInfoType::miParticipacionClases)
            line << (std::isfinite(p.MarginPts) ? QString::number(p.MarginPts, 'f', 2) : QString())
                 << p.ClassName;
        // The change column is added only when a change map is set and the map is of the change
        // type.
        if (const TChangeMap* change = map.Change();
            change && map.MapType() == TMapInfoType::miCambio)
            line << changeText(change->Place(p.Level, p.Key));
        // --shares: the three places' shares as the results table gives them.
        if (shares) {
            TShapeInfoRecord data{};
            // Shares are read only when PositionOn finds the place's record. Otherwise each share
            // field stays empty, so the columns still line up.
            const bool positioned = map.PositionOn(p.Level, data, p.Key);
            for (TRSLVColumnasItem* c : p.Lugares)
                line << (c && positioned
                             ? QString::number(
                                   map.ServerFor(p.Level).GetColumnRelativeValue(*c, p.Level), 'f',
                                   4)
                             : QString());
        }
        out << line.join(u'\t') << '\n';
    }
    // Sections of the booths that no polygon draws, as the legend says.
    map.ResetLegend();
    // The footnote goes out after all place lines, tagged "leyenda", and only when it is not
    // empty.
    if (const QString& note = map.Legend()->Footnote(); !note.isEmpty())
        out << "leyenda\t" << note << '\n';
}

} // namespace

int runMap(const QStringList& args, QTextStream& out) {
    const std::set<QString> valued = {QStringLiteral("config"), QStringLiteral("key"),
                                      QStringLiteral("kind"),   QStringLiteral("layers"),
                                      QStringLiteral("size"),   QStringLiteral("shapes"),
                                      QStringLiteral("party")};
    const std::set<QString> flags = {QStringLiteral("relative"), QStringLiteral("no-labels"),
                                     QStringLiteral("describe"), QStringLiteral("weighted"),
                                     QStringLiteral("folded"),   QStringLiteral("shares")};
    const Args given(args, valued, flags);
    const bool describing = given.has(QStringLiteral("describe"));
    // The arguments are parsed a second time over what WithElectionTable returns. Whether
    // --describe was given sets the positional count: 1 with it, 2 without.
    const Args a(WithElectionTable(args, given, describing ? 1 : 2), valued, flags);
    a.expectPositional(describing ? 1 : 2, QLatin1String(kUsage));
    if (!a.has(QStringLiteral("kind")) || (!describing && !a.has(QStringLiteral("size"))))
        throw UsageError(QStringLiteral("usage: %1").arg(QLatin1String(kUsage)));
    // --describe needs no --size, so the image is still given a default of 1600x1000 to lay out
    // on.
    const QSize size =
        ParsePictureSize(a.value(QStringLiteral("size"), QStringLiteral("1600x1000")));
    // The output target is checked before the election is loaded, so a bad extension or a target
    // that cannot be replaced fails before any work.
    if (!describing) CheckPictureTarget(a.positional()[1]);

    TElectionInput input(a);
    TTarvDataMod* dm = input.DataModule();
    const int key = input.Key();
    TRSLVResultadosServer& server = input.Server();
    // A level below 1 means the table lacks that level, so at least one of district or municipal
    // must be present.
    if (server.SourceLevelToInteger(slMunicipal) < 1 &&
        server.SourceLevelToInteger(slDistrital) < 1)
        throw Exception(QStringLiteral("The table %1 has no district or municipal level")
                            .arg(input.FileName()));

    MapLayers layers(ShapesFolder(a), ElectionLayerCodes(input));
    // With a catalogue entry, its type and year choose the district layer that MapLayers::get
    // returns for "DISTRITO".
    if (input.Key() != -1)
        layers.setElection(input.DataModule()->GetTipo(input.Key()),
                           input.DataModule()->GetAnioAsInt(input.Key()));

    TLayeredImage image(size);
    TThematicMap map(image, server);
    // The lambda holds layers by reference. layers is declared before map and so outlives it,
    // keeping the shapes it hands out alive.
    map.SetupCartography(
        [&](const QString& name, int dataSize) { return layers.get(name, dataSize); });
    // A table that has these levels can still fail here when no shape layer covers them.
    if (!map.HasLevel(slDistrital) && !map.HasLevel(slMunicipal))
        throw Exception(QStringLiteral("This election has no district or municipal layer"));
    const auto [title, fuente] = ElectionLegendTexts(input);
    map.SetLegendTexts(title, fuente);
    if (a.value(QStringLiteral("kind")) == QLatin1String("cambio")) {
        // As on the map tab: municipalities first, districts as outlines.
        if (map.HasLevel(slMunicipal)) map.SetShapeVisible(slMunicipal, true);
        map.SetMapCambio(changeMap(dm, key, a));
    } else
        applyKind(map, a.value(QStringLiteral("kind")));
    // Relative and weighted are set after the kind, and --layers after those. Explicit layers
    // therefore override the municipal layer that cambio turned on.
    map.SetRelative(a.has(QStringLiteral("relative")));
    map.SetWeighted(a.has(QStringLiteral("weighted")));
    if (a.has(QStringLiteral("layers"))) applyLayers(map, a.value(QStringLiteral("layers")));
    // Labels are switched off only for districts and municipalities; section labels are left as
    // they were.
    if (a.has(QStringLiteral("no-labels")))
        for (TSourceLevel level : {slDistrital, slMunicipal})
            map.SetShowLabels(level, false);

    if (describing) {
        describe(map, out, a.has(QStringLiteral("shares")));
        return 0;
    }
    // The draw callback paints the layered image for SVG and PDF, and Render supplies the bitmap
    // for PNG, JPEG and BMP. Both hold image by reference and run during this call.
    SavePicture({size, [&](QPainter& painter) { image.PaintTo(painter); },
                 [&] { return image.Render(); }, title},
                a.positional()[1]);
    return 0;
}

} // namespace vm::cli
