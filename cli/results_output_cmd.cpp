// velmarin-cli results ... --xls OUT | --pdf OUT: the results table written
// out as the window would, with every row down to the chosen level
// expanded: a spreadsheet through the table's export, or the table laid out
// on pages and saved as a PDF.  Both files appear only when complete.

#include "commands.h"

#include "data/atlas.h"
#include "print/pages.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"
#include "table/printinfo.h"
#include "table/resultsmodel.h"
#include "table/resultstableoutput.h"

namespace vm::cli {

namespace {

// Rows are made down to the level; those above it are expanded.
void loadDownTo(TResultsTreeModel& model, TResultsNode& node, int level) {
    if (node.depth >= level || !model.InitDataNode(&node)) return;
    for (const auto& child : node.children)
        loadDownTo(model, *child, level);
}

} // namespace

void writeResultsTable(TRSLVResultadosServer& server, const TResultsTableOptions& options) {
    TResultsTreeModel model;
    model.SetResultadosDataSource(&server);
    model.SetRootDisplayLabel(TAtlas::Current().Name());
    model.SetActive(true);
    if (!options.fieldOrder.isEmpty()) model.SetFieldOrder(options.fieldOrder);
    if (TResultsNode* root = model.StateRootNode()) loadDownTo(model, *root, options.level);
    const int level = options.level;
    const TResultsTableOutput output(
        model, [level](const TResultsNode& node) { return node.depth < level; });
    if (!options.xls.isEmpty()) output.ExportToXLS(options.xls, options.titulo, options.subtitulo);
    if (!options.pdf.isEmpty()) {
        TPages pages;
        TPrintInfo info;
        info.SetPrintHeader(options.titulo);
        if (!options.footer.isEmpty()) info.SetPrintFooter(options.footer);
        output.Print(pages, info);
        pages.SavePdf(options.pdf);
    }
}

} // namespace vm::cli
