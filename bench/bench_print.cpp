// Printing the largest shipped election, every row down to the booths,
// against Qt's own document printing of the same rows, in the same run.
//
//   lay_out: the results table laid out into pages (the rows read from the
//       server, the columns fitted, every page recorded).
//   write_pdf: those pages written to a PDF in memory.
//   The reference for both is QTextDocument printing the same texts as an
//       HTML table to a PDF in memory (layout and writing together), measured
//       once per run.
//   turn_page: the preview at fit zoom turns to the next page and paints it;
//       the reference is painting a picture of that page already rendered
//       (the least a page turn can cost).  The goal is one frame, 16 ms.
//
// Figures to read: "ratio" (time / reference time) and the times in ms.

#include "data/clientdatasetfactory.h"
#include "print/pages.h"
#include "print/preview/pagespreview.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"
#include "table/resultsmodel.h"
#include "table/resultstableoutput.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "shippedelection.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace vm;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Shipped {
    Shipped() : dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml")) {
        tables.SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
        if (const auto e = bench::LargestShippedElection(
                dm.Catalogue(), QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"))) {
            key = e->key;
            tableName = e->table;
            caption = e->Caption();
        }
        dm.LocateTableIndexRecord(key);
        dm.SetActiveResultsKey(key);
        server.SetColumnasList(&dm.colListGlobalDefs());
        server.SetSourceDataSet(&tables.GetClientDataSet(tableName));
        server.SetActive(true);
        server.SetResultadosGroup(dm.GetGrupo(key));
        model.SetResultadosDataSource(&server);
        model.SetRootDisplayLabel(QStringLiteral("Quenvaro"));
        model.SetActive(true);
        model.SetFieldOrder(dm.GetOrden(key));
        model.LoadAllChildren(model.StateRootNode());
    }
    TResultsTableOutput Output() {
        return TResultsTableOutput(model, [](const TResultsNode&) { return true; });
    }

    TTarvDataMod dm;
    TClientDatasetFactory tables;
    TRSLVResultadosServer server;
    TResultsTreeModel model;
    int key = -1;
    QString tableName, caption;
};

Shipped& Data() {
    static Shipped data;
    return data;
}

int RowCount() {
    int rows = 0;
    Data().Output().WalkRows([&](const TResultsNode&) { ++rows; });
    return rows;
}

// The same rows as an HTML table, printed by QTextDocument to a PDF.
double Reference() {
    static const double seconds = [] {
        Shipped& data = Data();
        const TResultsTableOutput output = data.Output();
        QString html = QStringLiteral("<table><tr>");
        for (int c = 0; c < data.model.ColumnCount(); ++c)
            html += QStringLiteral("<th>") + output.ColumnHeaderText(c).toHtmlEscaped() +
                    QStringLiteral("</th>");
        html += QStringLiteral("</tr>");
        output.WalkRows([&](const TResultsNode& node) {
            html += QStringLiteral("<tr><td>") + data.model.NodeText(node).toHtmlEscaped() +
                    QStringLiteral("</td>");
            data.model.JumpToSourceRecord(node);
            for (int c = 1; c < data.model.ColumnCount(); ++c)
                html += QStringLiteral("<td align=right>") +
                        QLocale().toString(data.server.GetColumnAbsoluteValue(
                                               *data.model.Column(c).tag, node.depth),
                                           'f', 0) +
                        QStringLiteral("</td>");
            html += QStringLiteral("</tr>");
        });
        html += QStringLiteral("</table>");
        const Clock::time_point start = Clock::now();
        QTextDocument document;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSize(6);
        document.setDefaultFont(font);
        document.setHtml(html);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageOrientation(QPageLayout::Landscape);
        document.print(&writer);
        return Seconds(Clock::now() - start);
    }();
    return seconds;
}

void Report(benchmark::State& state, double total, double reference) {
    const double n = double(state.iterations());
    state.counters["ms"] = 1000 * total / n;
    state.counters["reference_ms"] = 1000 * reference;
    state.counters["ratio"] = total / n / reference;
    state.counters["rows"] = RowCount();
    state.SetLabel(Data().caption.toStdString());
}

void BM_LayOut(benchmark::State& state) {
    const double reference = Reference();
    double total = 0;
    int pagesMade = 0;
    for (auto _ : state) {
        TPages pages;
        const Clock::time_point start = Clock::now();
        Data().Output().Print(pages, TPrintInfo());
        const double elapsed = Seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        pagesMade = pages.PageCount();
    }
    Report(state, total, reference);
    state.counters["pages"] = pagesMade;
}

void BM_WritePdf(benchmark::State& state) {
    const double reference = Reference();
    TPages pages;
    Data().Output().Print(pages, TPrintInfo());
    double total = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const Clock::time_point start = Clock::now();
        pages.WritePdf(buffer);
        const double elapsed = Seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        state.counters["pdf_kb"] = double(buffer.size()) / 1024;
    }
    Report(state, total, reference);
}

void BM_TurnPage(benchmark::State& state) {
    TPagesPreview preview;
    preview.resize(900, 700);
    preview.show();
    Data().Output().Print(preview.Pages(), TPrintInfo());
    preview.SetZoom(TPagesPreview::kZoomFit);
    TPages& pages = preview.Pages();
    QImage frame(preview.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double total = 0, reference = 0;
    for (auto _ : state) {
        const int next = pages.Page() % pages.PageCount() + 1;
        Clock::time_point start = Clock::now();
        pages.SetPage(next);
        QImage shown = preview.Grab();
        benchmark::DoNotOptimize(shown.bits());
        const double elapsed = Seconds(Clock::now() - start);
        state.SetIterationTime(elapsed);
        total += elapsed;
        // The floor: the same page already rendered, painted into a frame.
        start = Clock::now();
        QPainter painter(&frame);
        painter.drawImage(0, 0, shown);
        painter.end();
        reference += Seconds(Clock::now() - start);
    }
    const double n = double(state.iterations());
    state.counters["ms"] = 1000 * total / n;
    state.counters["reference_ms"] = 1000 * reference / n;
    state.counters["ratio"] = total / reference;
    state.counters["frame_budget_ratio"] = total / n / 0.016;
    state.SetLabel(Data().caption.toStdString());
}

} // namespace

BENCHMARK(BM_LayOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WritePdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TurnPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
