// The commands of velmarin-cli.  Each prints plain text on standard output and
// answers the process exit code; failures travel as exceptions that main()
// prints on standard error.
#pragma once

#include <QStringList>
#include <QTextStream>

#include <memory>

class QCoreApplication;

namespace vm {
class TRSLVResultadosServer;
}

namespace vm::cli {

int runContainer(const QStringList& args, QTextStream& out);
int runTable(const QStringList& args, QTextStream& out);
int runCatalogue(const QStringList& args, QTextStream& out);
int runResults(const QStringList& args, QTextStream& out);
// "history": a place's results across the elections of one office.
int runHistory(const QStringList& args, QTextStream& out);
int runCheckData(const QStringList& args, QTextStream& out);
// "export-geo": an election level with its shapes, through GDAL.
int runExportGeo(const QStringList& args, QTextStream& out);
int runImportGeography(const QStringList& args, QTextStream& out);
int runShapes(const QStringList& args, QTextStream& out);
// "import-results": a published results file into an atlas folder.
int runImportResults(const QStringList& args, QTextStream& out);
// "shapes render" and "shapes hit": provided with the renderer; the shapes
// dispatcher forwards to it when VELMARIN_CLI_SHAPES_DRAWING is defined.
int runShapesDrawing(const QStringList& args, QTextStream& out);
// "map": the thematic map of an election table (with the renderer only).
int runMap(const QStringList& args, QTextStream& out);
// "web": an election as one self-contained web page (with the renderer only).
int runWeb(const QStringList& args, QTextStream& out);
// "chart": provided with the chart engine (VELMARIN_CLI_CHART).
int runChart(const QStringList& args, QTextStream& out);
// The results table written out by "results --xls/--pdf" (with Gui only):
// rows expanded down to grouping level `level`, the column order of the
// catalogue entry, the window's title texts.
struct TResultsTableOptions {
    int level = 0;
    QString fieldOrder;
    QString titulo, subtitulo;
    QString xls, pdf;
    QString footer; // the printed footer; the page number alone when empty
};
void writeResultsTable(TRSLVResultadosServer& server, const TResultsTableOptions& options);
// The application object: off screen with Gui for the drawing commands,
// which need fonts, a core one for everything else.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv);

} // namespace vm::cli
