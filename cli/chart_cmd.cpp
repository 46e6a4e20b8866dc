// velmarin-cli chart: the bar chart of one place of an election, drawn the
// way the results window's chart tab draws it (the same filling, the same
// engine), into a PNG; or, with --describe, its points as text.
//
// The place is the state, or the district, municipality or section whose key
// is --place.  A municipality that spans several districts is charted whole
// (all its districts' parts summed), as the map shows it.  With --key the
// title, the foot and the district names are the catalogue's for that
// election; without it the chart has no title or foot.

#include "args.h"
#include "commands.h"
#include "electioninput.h"
#include "picturefile.h"

#include "chart/chartrender.h"
#include "chart/place/placechart.h"
#include "data/atlas.h"
#include "results/datamodule.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>

#include <cmath>
#include <memory>

namespace vm::cli {
namespace {

const char* const kUsage = "velmarin-cli chart TABLE [--config FILE --key K] "
                           "[--level estatal|distrital|municipal|seccional --place KEY] [--no-3d] "
                           "(--size WxH OUT.png|.svg|.pdf | --describe)";

[[noreturn]] void usage() {
    throw UsageError(QStringLiteral("usage: %1").arg(QLatin1String(kUsage)));
}

TSourceLevel parseLevel(const Args& a) {
    if (!a.has(QStringLiteral("level"))) return slEstatal;
    const TSourceLevel level =
        TRSLVResultadosServer::StringToLevel(a.value(QStringLiteral("level")));
    if (level == slUndef || level == slCasilla) usage();
    return level;
}

int parsePlace(const Args& a, TSourceLevel level) {
    if (level == slEstatal) {
        if (a.has(QStringLiteral("place"))) usage();
        return 0;
    }
    if (!a.has(QStringLiteral("place")))
        throw UsageError(QStringLiteral("--place KEY is needed with --level %1")
                             .arg(a.value(QStringLiteral("level"))));
    bool ok = false;
    const int key = a.value(QStringLiteral("place")).toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--place needs a whole number, not \"%1\"")
                             .arg(a.value(QStringLiteral("place"))));
    return key;
}

// Definitions under which the districts group nothing, so that a server
// groups a municipality's records whatever their district.
std::unique_ptr<TRSLVColumnasList> definitionsWithoutDistricts() {
    std::unique_ptr<TRSLVColumnasList> definitions = CreateGlobalColumnDefinitions();
    if (TRSLVColumnasItem* district =
            definitions->GetRSLVColumnasByFieldName(QStringLiteral("Distrito")))
        district->SetOpciones({});
    return definitions;
}

QString valueText(double value) {
    if (std::isnan(value)) return {};
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void describe(const TChart& chart, QTextStream& out) {
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        const TBarSeries& series = chart.Series(s);
        for (int i = 0; i < series.Count(); ++i) {
            const TChartPoint& point = series.Points[size_t(i)];
            out << series.Title << '\t' << point.Label << '\t' << valueText(point.Value) << '\t'
                << series.PointColor(i).name().toUpper() << '\t' << series.MarkText(i, chart.Locale)
                << '\n';
        }
    }
}

} // namespace

int runChart(const QStringList& args, QTextStream& out) {
    const std::set<QString> valued = {QStringLiteral("config"), QStringLiteral("key"),
                                      QStringLiteral("level"), QStringLiteral("place"),
                                      QStringLiteral("size")};
    const std::set<QString> flags = {QStringLiteral("no-3d"), QStringLiteral("describe")};
    const Args given(args, valued, flags);
    const bool describing = given.has(QStringLiteral("describe"));
    const Args a(WithElectionTable(args, given, describing ? 1 : 2), valued, flags);
    a.expectPositional(describing ? 1 : 2, QLatin1String(kUsage));
    if (!describing && !a.has(QStringLiteral("size")))
        throw UsageError(QStringLiteral("--size WxH is needed"));
    const QSize size = describing ? QSize() : ParsePictureSize(a.value(QStringLiteral("size")));
    if (!describing) CheckPictureTarget(a.positional()[1]);
    const TSourceLevel level = parseLevel(a);
    const int place = parsePlace(a, level);
    // The mark texts go to the debugger channel, which a command keeps quiet.
    QLoggingCategory::setFilterRules(QStringLiteral("velmarin.debug.debug=false"));

    TElectionInput input(a);
    THistoryChartTexts texts;
    if (TTarvDataMod* dataModule = input.DataModule(); dataModule && input.Key() != -1) {
        texts.Title = dataModule->GetHeader(QLatin1String(kHistoryHeaderMask), input.Key());
        texts.Foot = dataModule->GetComentarios(input.Key());
    }
    TRSLVResultadosServer& server = input.Server();
    input.RequireLevel(level);
    // A municipality split among districts: the whole of it, from a server
    // whose municipal level ignores the districts.
    std::unique_ptr<TRSLVColumnasList> ungrouped;
    std::unique_ptr<TRSLVResultadosServer> whole;
    TRSLVResultadosServer* source = &server;
    if (level == slMunicipal && server.SourceLevelToInteger(slDistrital) > 0) {
        ungrouped = definitionsWithoutDistricts();
        whole = std::make_unique<TRSLVResultadosServer>();
        whole->SetColumnasList(ungrouped.get());
        whole->LoadDataset(input.Table());
        source = whole.get();
    }
    if (!LocatePlace(*source, place, level))
        throw Exception(
            QStringLiteral("The table %1 has no %2 place %3")
                .arg(input.FileName(), TRSLVResultadosServer::LevelName(level).toLower())
                .arg(place));
    texts.SubTitle = PlaceLabel(*source, level, TAtlas::Current().Name());

    TChart chart;
    FillHistoryChart(chart, *source, level, texts);
    if (a.has(QStringLiteral("no-3d"))) chart.View3D = false;
    if (describing)
        describe(chart, out);
    else
        SavePicture({size,
                     [&](QPainter& painter) {
                         painter.fillRect(QRect(QPoint(0, 0), size), chart.BackColor);
                         DrawChart(painter, QRect(QPoint(0, 0), size), chart);
                     },
                     [&] { return RenderChart(chart, size); }, chart.Title.Text},
                    a.positional()[1]);
    return 0;
}

} // namespace vm::cli
