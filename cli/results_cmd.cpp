// velmarin-cli results: one election table summed at one level, as CSV; or,
// with --xls or --pdf, the results table written out as the window would.

#include "args.h"
#include "commands.h"
#include "electioninput.h"

#include "core/csvtext.h"
#include "data/atlas.h"
#include "data/catalogueyears.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"

#ifdef VELMARIN_CLI_TABLE_OUTPUT
#include "table/printinfo.h"
#endif

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <memory>

namespace vm::cli {
namespace {

const char* const kUsage =
    "velmarin-cli results TABLE --level estatal|distrital|municipal|seccional|casilla "
    "[--config FILE --key K] [--xls OUT] [--pdf OUT]";
// The state, as the table's first row and the printed footer name it.
// The title the results window shows above the table.
const char* const kHeaderMask = TTarvDataMod::kHeaderMask;

// The columns a row shows: the bound definitions that are not grouping keys.
TRSLVColumnList valueColumns(const TRSLVResultadosServer& server) {
    TRSLVColumnList columns;
    for (int i = 0; i < server.ActiveColumnsCount(); ++i)
        if (!server.GetActiveColumns(i).EsAgregado())
            columns.push_back(&server.GetActiveColumns(i));
    return columns;
}

// Writes the CSV. Its columns are one per grouping key down to the level, then Lugar, the value
// columns, VotVal, Participacion and Ganador. At level 2, for example, two key columns come before
// Lugar.
class ResultsWriter {
public:
    ResultsWriter(TRSLVResultadosServer& server, TRSLVColumnasItem* votTot, int level,
                  QTextStream& out)
        : server_(server), votTot_(votTot), level_(level), out_(out),
          columns_(valueColumns(server)) {}

    void header() {
        QStringList line;
        for (int k = 0; k < level_; ++k)
            line.append(server_.GetGroupingField(k).FieldName());
        line.append(QStringLiteral("Lugar"));
        for (const TRSLVColumnasItem* column : columns_)
            line.append(column->FieldName());
        line << QStringLiteral("VotVal") << QStringLiteral("Participacion")
             << QStringLiteral("Ganador");
        write(line);
    }

    // One row per run of records that share the level's keys.
    void rows() {
        // Level 0 has no grouping keys, so a single row is written for the whole table.
        if (level_ == 0) {
            server_.First();
            row();
            return;
        }
        QStringList previous;
        for (server_.First(); !server_.Eof(); server_.Next()) {
            QStringList keys;
            for (int k = 0; k < level_; ++k)
                keys.append(server_.GetGroupingField(k).AsString());
            // Only adjacent records with equal keys are merged. Each row is computed while the
            // server sits on the first record of its run.
            if (keys == previous) continue;
            previous = keys;
            row();
        }
    }

private:
    void row() {
        QStringList line;
        for (int k = 0; k < level_; ++k)
            line.append(server_.GetGroupingField(k).AsString());
        // Lugar holds the atlas name at level 0; otherwise it holds the display text of the
        // deepest grouping field.
        line.append(level_ == 0 ? TAtlas::Current().Name()
                                : server_.GetGroupingField(level_ - 1).DisplayText());
        for (const TRSLVColumnasItem* column : columns_)
            line.append(numberText(server_.GetColumnAbsoluteValue(*column, level_)));
        const std::optional<double> valid =
            server_.GetGroupAggregateValue(QStringLiteral("VotVal"), level_);
        // VotVal is left empty when the group has no such aggregate.
        line.append(valid ? numberText(*valid) : QString());
        // Participacion is the relative value of the VotTot column, and is empty when the table
        // has no VotTot column.
        line.append(votTot_ ? numberText(server_.GetColumnRelativeValue(*votTot_, level_))
                            : QString());
        const TRSLVColumnasItem* winner = server_.GetColumnaGanadora(level_);
        // Ganador is left empty when the server names no winning column.
        line.append(winner ? winner->FieldName() : QString());
        write(line);
    }

    void write(const QStringList& fields) {
        QString line;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i) line += u',';
            // Each field passes through csvField before being joined with commas.
            line += csvField(fields[i]);
        }
        out_ << line << '\n';
    }

    TRSLVResultadosServer& server_;
    TRSLVColumnasItem* votTot_;
    int level_;
    QTextStream& out_;
    TRSLVColumnList columns_;
};

} // namespace

int runResults(const QStringList& args, QTextStream& out) {
    const std::set<QString> valued = {QStringLiteral("level"), QStringLiteral("config"),
                                      QStringLiteral("key"), QStringLiteral("xls"),
                                      QStringLiteral("pdf")};
    // The first parse only locates the election table. The arguments are then parsed again over
    // what WithElectionTable returns, expecting one positional.
    const Args a(WithElectionTable(args, Args(args, valued), 1), valued);
    a.expectPositional(1, QLatin1String(kUsage));
    const TSourceLevel level =
        TRSLVResultadosServer::StringToLevel(a.value(QStringLiteral("level")));
    // An unknown or missing --level gives slUndef, which is a usage error.
    if (level == slUndef) throw UsageError(QStringLiteral("usage: %1").arg(QLatin1String(kUsage)));

    // The catalogue is read only when asked for: it names the election whose
    // district names the labels show.
    TElectionInput input(a);
    TRSLVResultadosServer& server = input.Server();
    // RequireLevel turns the source level into the grouping depth that the writer and table
    // options use.
    const int grouping = input.RequireLevel(level);
    if (a.has(QStringLiteral("xls")) || a.has(QStringLiteral("pdf"))) {
#ifdef VELMARIN_CLI_TABLE_OUTPUT
        TResultsTableOptions options;
        options.level = grouping;
        options.xls = a.value(QStringLiteral("xls"));
        options.pdf = a.value(QStringLiteral("pdf"));
        options.titulo = input.FileName();
        // With a catalogue entry, its group, field order, header and description replace the
        // file-name title.
        if (TTarvDataMod* dataModule = input.DataModule(); dataModule && input.Key() != -1) {
            const int key = input.Key();
            server.SetResultadosGroup(dataModule->GetGrupo(key));
            options.fieldOrder = dataModule->GetOrden(key);
            options.titulo = dataModule->GetHeader(QString::fromUtf8(kHeaderMask), key);
            options.subtitulo = dataModule->GetDescripcion(key);
        }
        // The footer is set only when the catalogue yields a span of years.
        if (TTarvDataMod* dataModule = input.DataModule())
            if (const auto years = CatalogueYears(dataModule->Catalogue()))
                options.footer =
                    AtlasFooterText(TAtlas::Current().Name(), years->first, years->second);
        writeResultsTable(server, options);
        return 0;
#else
        throw Exception(QStringLiteral("This velmarin-cli was built without the table output"));
#endif
    }
    // A null VotTot column is allowed, and only leaves the turnout column empty.
    ResultsWriter writer(server,
                         input.Columns().GetRSLVColumnasByFieldName(QStringLiteral("VotTot")),
                         grouping, out);
    writer.header();
    writer.rows();
    return 0;
}

} // namespace vm::cli
