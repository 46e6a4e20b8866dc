/*
 * Turns the rows a tree view shows into an Excel XML workbook or into printed pages. WalkRows
 * decides which rows are taken, descending only into made rows that the expanded test accepts.
 * Both outputs read each data cell by moving the server to the row's first record and asking for
 * its value at the row's depth. Print collects all row texts once, then tries orientations and
 * font sizes; each try measures the widest texts and tests a proportional column layout and then a
 * measured one, which may split the columns into bands printed one after another. The chosen plan
 * is set up through SetupPages, PlanHeaders and AddBandColumns before rows are drawn.
 */
#include "resultstableoutput.h"

#include "celldrawing.h"
#include "cellreading.h"
#include "core/errors.h"
#include "core/filemessages.h"
#include "core/filereplace.h"
#include "core/stream.h"
#include "print/pages.h"
#include "results/columnasitem.h"
#include "results/resultsserver.h"
#include "resultsmodel.h"
#include "rvtexcelproperties.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace vm {

namespace {

// Shown in the workbook's first title row, above the caller's title and subtitle.
const char* const kApplicationTitle = "Velmarin";
// Millimetres: added to each measured column's need and taken back from its right edge, so it
// stays as blank space between neighbours.
constexpr int kGapMm = 1; // the least room between two printed columns

// Shows the hourglass while the table is written, also when writing fails;
// nothing without a Gui application (the command line).
class TBusyCursor {
public:
    // qobject_cast gives null under a plain QCoreApplication, so no cursor is set there.
    TBusyCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (shown_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    // Restores the one cursor set, also when the writing throws; copying is deleted so it can't be
    // restored twice.
    ~TBusyCursor() {
        if (shown_) QGuiApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool shown_;
};

QString cellXml(const QString& style, const QString& type, const QString& text) {
    // Only the text is escaped; the style and type go in as given.
    return QStringLiteral("    <Cell ss:StyleID=\"") + style +
           QStringLiteral("\"><Data ss:Type=\"") + type + QStringLiteral("\">") + XmlEscape(text) +
           QStringLiteral("</Data></Cell>");
}

QString titleRow(const QString& style, int mergeAcross, const QString& text) {
    // MergeAcross counts the cells after the first, so columns-1 makes the title span the table: 5
    // columns merge 4 more cells.
    return QStringLiteral("   <Row>") + QStringLiteral("    <Cell ss:StyleID=\"") + style +
           QStringLiteral("\" ss:MergeAcross=\"") + QString::number(mergeAcross) +
           QStringLiteral("\"><Data ss:Type=\"String\">") + XmlEscape(text) +
           QStringLiteral("</Data></Cell>") + QStringLiteral("   </Row>");
}

int ceilMm(int px, int dpi) {
    // Rounded up so a text never gets less room than it needs: 300 pixels at 600 dpi is 12.7 mm,
    // giving 13.
    return int(std::ceil(px * 25.4 / dpi));
}

// The words of a header set in lines no wider than `width` pixels.
QStringList wrapWords(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // Words join the last line while it stays within width; a word wider than width gets a
        // line of its own and is never split.
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.back() + u' ' + word) <= width)
            lines.back() += u' ' + word;
        else
            lines << word;
    }
    return lines;
}

} // namespace

TResultsTableOutput::TResultsTableOutput(TResultsTreeModel& model, TExpandedTest expanded)
    : model_(model), expanded_(std::move(expanded)) {}

// --- the row walk --------------------------------------------------------------

void TResultsTableOutput::WalkRows(const std::function<void(const TResultsNode&)>& visit) const {
    // Pre-order: a row comes before its sub-rows. Rows without made children or without the test's
    // approval end the descent, and with no test only the state row is visited.
    std::function<void(const TResultsNode&)> walk = [&](const TResultsNode& node) {
        visit(node);
        if (!node.children.empty() && expanded_ && expanded_(node))
            for (const auto& child : node.children)
                walk(*child);
    };
    // A model with no state row gives no rows.
    if (const TResultsNode* root = model_.StateRootNode()) walk(*root);
}

QString TResultsTableOutput::ColumnHeaderText(int column) const {
    return ColumnTitle(model_, column);
}

QString TResultsTableOutput::RowLabel(const TResultsNode& node) const {
    if (node.depth == 0) return model_.RootDisplayLabel();
    // Three spaces per level indent the name: a depth-2 row gets six.
    return QString(3 * node.depth, u' ') + model_.NodeText(node);
}

// --- spreadsheet ---------------------------------------------------------------

void TResultsTableOutput::WriteXLS(TStream& stream, const QString& titulo,
                                   const QString& subtitulo) const {
    // The properties object writes the workbook header before the sheet.
    const TRVTExcelProperties properties;
    properties.OutputExcelXMLHeader(stream);
    const int columns = model_.ColumnCount();
    QString out = QStringLiteral(" <Worksheet ss:Name=\"Resultados\">") +
                  QStringLiteral("  <Table>") + QStringLiteral("    <Column ss:Width=\"200\"/>");
    // One title row always, then the title and subtitle only when given; each spans all columns.
    out += titleRow(QStringLiteral("sTitle"), columns - 1, QLatin1String(kApplicationTitle));
    if (!titulo.isEmpty()) out += titleRow(QStringLiteral("sTitle"), columns - 1, titulo);
    if (!subtitulo.isEmpty()) out += titleRow(QStringLiteral("sSubtit"), columns - 1, subtitulo);
    out += QStringLiteral("   <Row>");
    for (int c = 0; c < columns; ++c)
        out += cellXml(QStringLiteral("sHead"), QStringLiteral("String"), ColumnHeaderText(c));
    out += QStringLiteral("   </Row>");
    // The head is written at once and each row as it is made, so the rows are never held together
    // in memory.
    WriteUTF8Text(stream, out);

    TRSLVResultadosServer* server = model_.ResultadosDataSource();
    WalkRows([&](const TResultsNode& node) {
        QString row = QStringLiteral("   <Row>");
        // Values are read at the server's current record, so the row's first record must be made
        // current first.
        if (server) model_.JumpToSourceRecord(node);
        for (int c = 0; c < columns; ++c) {
            const TRSLVColumnasItem* tag = model_.Column(c).tag;
            if (!tag) {
                // The column without a definition is the level column, filled with the indented
                // name.
                row += cellXml(QStringLiteral("sFCol"), QStringLiteral("String"), RowLabel(node));
                continue;
            }
            // Rows deeper than the number of grouping keys get NaN, which is written as an empty
            // String cell below.
            const double value = server && node.depth <= server->GroupingColumnsCount()
                                     ? server->GetColumnAbsoluteValue(*tag, node.depth)
                                     : std::nan("");
            // A value with no decimal form cannot sit in a Number cell.
            if (std::isfinite(value))
                row += cellXml(QStringLiteral("sBody"), QStringLiteral("Number"),
                               QString::number(value, 'f', 2));
            else
                row += cellXml(QStringLiteral("sBody"), QStringLiteral("String"), QString());
        }
        WriteUTF8Text(stream, row + QStringLiteral("   </Row>"));
    });
    WriteUTF8Text(
        stream, QStringLiteral("  </Table>") +
                    QStringLiteral(
                        "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"/>") +
                    QStringLiteral(" </Worksheet>") + QStringLiteral("</Workbook>"));
}

// The workbook is made in memory and then put in the file's place whole, so
// a failure leaves the old file as it was.
void TResultsTableOutput::ExportToXLS(const QString& fileName, const QString& titulo,
                                      const QString& subtitulo) const {
    // The file name is checked before the busy cursor is shown or anything is written.
    CheckReplaceable(fileName);
    TBusyCursor busy;
    TMemoryStream memory;
    WriteXLS(memory, titulo, subtitulo);
    QSaveFile file(fileName);
    // Opening, writing every byte and committing must each succeed; otherwise nothing is
    // committed, and the message is built from the file's state.
    if (!file.open(QIODevice::WriteOnly) || file.write(memory.Data()) != memory.Data().size() ||
        !file.commit())
        throw EFCreateError(FileCreateMessage(fileName, file));
}

// --- pages ---------------------------------------------------------------------

QStringList TResultsTableOutput::PrintTexts(const TResultsNode& node) const {
    QStringList texts;
    TRSLVResultadosServer* server = model_.ResultadosDataSource();
    // Reads as WriteXLS does, but each value becomes text through ValueText and is trimmed for
    // measuring and drawing.
    if (server) model_.JumpToSourceRecord(node);
    for (int c = 0; c < model_.ColumnCount(); ++c) {
        const TRSLVColumnasItem* tag = model_.Column(c).tag;
        if (!tag) {
            texts << RowLabel(node);
            continue;
        }
        const double value = server && node.depth <= server->GroupingColumnsCount()
                                 ? server->GetColumnAbsoluteValue(*tag, node.depth)
                                 : std::nan("");
        texts << ValueText(value).trimmed();
    }
    return texts;
}

std::vector<TResultsTableOutput::TRowTexts> TResultsTableOutput::CollectRows() const {
    std::vector<TRowTexts> rows;
    WalkRows([&](const TResultsNode& node) {
        // The bold flag uses the same test as WalkRows' descent, so exactly the rows whose
        // sub-rows follow print bold.
        rows.push_back(
            {node.depth, !node.children.empty() && expanded_ && expanded_(node), PrintTexts(node)});
    });
    return rows;
}

int TResultsTableOutput::RowFontSize(const TPrintInfo&, int bodySize, int depth) const {
    // One point smaller per level, never below kSmallestRowFont: a body size of 10 gives 7 at
    // depth 3 unless the floor is higher.
    return std::max(kSmallestRowFont, bodySize - depth);
}

QFont TResultsTableOutput::HeaderFont(const TPrintInfo& info, int bodySize) const {
    QFont font = info.PrintHeadFont();
    // Headers are one point larger than the body.
    font.setPointSize(bodySize + 1);
    return font;
}

// The widest text of every column in printer pixels: its values at the row
// fonts and the longest word of its header at the header font.
std::vector<int> TResultsTableOutput::WidestTexts(TPages& pages, const TPrintInfo& info,
                                                  int bodySize,
                                                  const std::vector<TRowTexts>& rows) const {
    const int columns = model_.ColumnCount();
    std::vector<int> widest(static_cast<size_t>(columns), 0);
    pages.SetFont(HeaderFont(info, bodySize));
    const QFontMetrics header = pages.CurrentFontMetrics();
    // Headers wrap at spaces, so only their longest word bounds the column.
    for (int c = 0; c < columns; ++c)
        for (const QString& word : ColumnHeaderText(c).split(u' ', Qt::SkipEmptyParts))
            widest[size_t(c)] = std::max(widest[size_t(c)], header.horizontalAdvance(word));
    // Fonts are cached by size and boldness, so each distinct font is set on the pages once.
    std::map<std::pair<int, bool>, QFontMetrics> fonts;
    for (const TRowTexts& row : rows) {
        const std::pair<int, bool> key(RowFontSize(info, bodySize, row.depth), row.expanded);
        auto it = fonts.find(key);
        if (it == fonts.end()) {
            QFont font = info.PrintBodyFont();
            font.setPointSize(key.first);
            font.setBold(key.second);
            // The metrics come from the pages' current font, so the font is set before they are
            // read.
            pages.SetFont(font);
            it = fonts.emplace(key, pages.CurrentFontMetrics()).first;
        }
        // Rows with fewer cells than columns leave the rest unmeasured.
        for (int c = 0; c < columns && c < row.cells.size(); ++c)
            widest[size_t(c)] =
                std::max(widest[size_t(c)], it->second.horizontalAdvance(row.cells[c]));
    }
    return widest;
}

// The columns in proportion to their screen widths, with gaps that stand for
// five screen pixels; kept when every text fits its column.
bool TResultsTableOutput::ProportionalFits(TPages& pages, const std::vector<int>& widest,
                                           TColumnPlan& plan) const {
    const int paper = pages.PaperSize().width();
    // Sums the screen widths plus five pixels between each pair: widths 240, 64 and 64 give 378.
    int total = -5;
    for (int c = 0; c < model_.ColumnCount(); ++c)
        total += model_.Column(c).width + 5;
    // Positions are millimetres, as MmToPrinterPxX reads them, with 10 mm kept on each side.
    const int room = paper - 20;
    // No columns, or only zero widths, give no proportional plan.
    if (total <= 0) return false;
    TBand band;
    int x = 10;
    bool fits = true;
    for (int c = 0; c < model_.ColumnCount(); ++c) {
        // Scaled with integer division: with room 190 and total 378, the 240-wide column gets 120
        // mm, each 64-wide one 32 mm and each gap 2 mm, so the columns start at 10, 132 and 166.
        const int w = model_.Column(c).width * room / total;
        band.columns.push_back(c);
        band.left.push_back(x);
        band.right.push_back(x + w);
        // Tested in printer pixels with one pixel to spare, the same units and margin the widest
        // texts were measured with.
        fits =
            fits && widest[size_t(c)] + 1 <= pages.MmToPrinterPxX(x + w) - pages.MmToPrinterPxX(x);
        x += 5 * room / total + w;
    }
    // The space after the last column is left for the closing column AddBandColumns adds.
    band.closingLeft = x;
    // The plan is replaced even when the columns don't fit.
    plan = {};
    plan.bands.push_back(band);
    return fits;
}

// The columns as wide as their widest text plus a gap, the room left shared
// among them; the place column and as many others as fit make one band of
// pages, the columns left over the next band.
bool TResultsTableOutput::MeasuredFits(TPages& pages, const std::vector<int>& widest,
                                       TColumnPlan& plan) const {
    const int room = pages.PaperSize().width() - 20;
    const int columns = model_.ColumnCount();
    std::vector<int> need(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        need[size_t(c)] = ceilMm(widest[size_t(c)] + 1, pages.DpiX()) + kGapMm;
    plan = {};
    std::vector<int> members;
    int used = 0;
    auto closeBand = [&] {
        if (members.empty()) return;
        // The room left is shared equally among the band's columns, any remainder of the division
        // unused: 30 mm over three columns adds 10 to each.
        const int extra = std::max(0, room - used) / int(members.size());
        TBand band;
        int x = 10;
        for (int c : members) {
            band.columns.push_back(c);
            band.left.push_back(x);
            // The right edge stops a gap short of the next column's left edge.
            band.right.push_back(x + need[size_t(c)] + extra - kGapMm);
            x += need[size_t(c)] + extra;
        }
        band.closingLeft = x;
        plan.bands.push_back(band);
        members.clear();
        used = 0;
    };
    // Column 0 repeats on every later band only when it is the level column, so each band's rows
    // stay named.
    const bool placeColumn = columns > 0 && !model_.Column(0).tag;
    for (int c = 0; c < columns; ++c) {
        // A column that would overflow a non-empty band closes it. With room 190 and needs 60, 50,
        // 50 and 50, columns 0 to 2 fill 160 and column 3 starts a second band after column 0,
        // using 110.
        if (!members.empty() && used + need[size_t(c)] > room) {
            closeBand();
            if (placeColumn && c > 0) {
                members.push_back(0);
                used = need[0];
            }
        }
        members.push_back(c);
        used += need[size_t(c)];
    }
    closeBand();
    // Success means one band; the plan is built either way.
    return plan.bands.size() == 1;
}

// Each header is set on as many lines as its narrowest printed column needs,
// the lines sitting at the bottom, over the values.
void TResultsTableOutput::PlanHeaders(TPages& pages, const TPrintInfo& info, int bodySize,
                                      TColumnPlan& plan) const {
    pages.SetFont(HeaderFont(info, bodySize));
    const QFontMetrics metrics = pages.CurrentFontMetrics();
    const int columns = model_.ColumnCount();
    // Column 0 can sit in several bands, so its header wraps to its narrowest printed width, one
    // pixel short of the edges.
    std::vector<int> width(static_cast<size_t>(columns), INT_MAX);
    for (const TBand& band : plan.bands)
        for (size_t i = 0; i < band.columns.size(); ++i)
            width[size_t(band.columns[i])] = std::min(width[size_t(band.columns[i])],
                                                      pages.MmToPrinterPxX(band.right[i]) -
                                                          pages.MmToPrinterPxX(band.left[i]) - 1);
    std::vector<QStringList> wrapped;
    // At least one header line, even with no columns.
    size_t lines = 1;
    for (int c = 0; c < columns; ++c) {
        wrapped.push_back(wrapWords(ColumnHeaderText(c), metrics, width[size_t(c)]));
        lines = std::max(lines, size_t(wrapped.back().size()));
    }
    plan.headerLines.assign(lines, QStringList());
    for (const QStringList& words : wrapped)
        for (size_t k = 0; k < lines; ++k) {
            // Shorter headers are pushed down: with three lines, a one-line header gets two empty
            // lines above its text. headerLines[k] holds line k of every column, indexed by column
            // number.
            const qsizetype index = qsizetype(k) - qsizetype(lines - size_t(words.size()));
            plan.headerLines[k] << (index >= 0 ? words[index] : QString());
        }
}

void TResultsTableOutput::SetupPages(TPages& pages, const TPrintInfo& info) const {
    // A fresh document after the trial runs, which also began documents in order to measure.
    pages.BeginDoc();
    pages.SetPageMargins(QMargins(10, 10, 10, 10));
    pages.SetTabStops({2, 4, 6, 8});
    pages.SetTextAlign(taCenter);
    pages.SetFont(info.PrintHeadFont());
    // Each \r starts another centred line of the page header.
    for (const QString& line : info.PrintHeader().split(u'\r'))
        pages.AddTextToHeader(line);
    // The footer text is set at 8 points.
    pages.SetFontSize(8);
    pages.AddLineToFooter(false);
    pages.AddTextToFooter(info.PrintFooter());
}

void TResultsTableOutput::AddBandColumns(TPages& pages, const TPrintInfo& info, int bodySize,
                                         const TColumnPlan& plan, const TBand& band) const {
    pages.ClearColumns();
    for (size_t i = 0; i < band.columns.size(); ++i)
        pages.AddColumn(band.left[i], band.right[i],
                        model_.Column(band.columns[i]).tag ? caRight : caLeft);
    // A last column runs from the band's end to the paper edge; max keeps its right edge from
    // falling left of its start.
    pages.AddColumn(band.closingLeft, std::max(band.closingLeft, pages.PaperSize().width()),
                    caLeft);
    pages.SetFont(HeaderFont(info, bodySize));
    for (const QStringList& line : plan.headerLines) {
        QStringList cells;
        // Each header line is cut down to the band's columns, by column number.
        for (int c : band.columns)
            cells << line[c];
        pages.AddColumnHeaders(cells);
    }
}

void TResultsTableOutput::PrintRow(TPages& pages, const TPrintInfo& info, int bodySize,
                                   const TRowTexts& row, const TBand& band) const {
    QFont font = info.PrintBodyFont();
    // The same size and weight WidestTexts measured with, so the planned widths hold.
    font.setPointSize(RowFontSize(info, bodySize, row.depth));
    font.setBold(row.expanded);
    pages.SetFont(font);
    QStringList cells;
    for (int c : band.columns)
        cells << (c < row.cells.size() ? row.cells[c] : QString());
    pages.DrawTextAcrossCols(cells);
}

void TResultsTableOutput::Print(TPages& pages, const TPrintInfo& info) const {
    TBusyCursor busy;
    // The hook stays set on the pages after Print returns and refers to info.
    pages.OnNewPage = [&info](TPages& sender, int page) { info.DrawLogo(sender, page); };
    // Rows are read once, before any try, so the server is walked only once whatever the number of
    // tries.
    const std::vector<TRowTexts> rows = CollectRows();
    const QPageLayout::Orientation requested = pages.RequestedOrientation();
    // pointSize is -1 for a pixel-sized font, so the body size is at least 1.
    const int body = std::max(1, info.PrintBodyFont().pointSize());

    // Proportional columns first, then measured ones; portrait before
    // landscape; the requested font before smaller ones.
    struct TTry {
        QPageLayout::Orientation orientation;
        int bodySize;
    };
    // A portrait request at size 10, with kSmallestBodyFont at 8, tries portrait 10, landscape 10,
    // landscape 9 and landscape 8.
    std::vector<TTry> tries{{requested, body}};
    if (requested == QPageLayout::Portrait) tries.push_back({QPageLayout::Landscape, body});
    for (int size = body - 1; size >= kSmallestBodyFont; --size)
        tries.push_back({QPageLayout::Landscape, size});
    TColumnPlan plan;
    // Without a fit, the last and smallest try is used.
    TTry chosen = tries.back();
    bool found = false;
    for (const TTry& attempt : tries) {
        pages.SetOrientation(attempt.orientation);
        // BeginDoc makes PaperSize follow the new orientation before measuring.
        pages.BeginDoc(); // takes the paper of that orientation
        const std::vector<int> widest = WidestTexts(pages, info, attempt.bodySize, rows);
        // The measured plan is tried only when the proportional one fails, and it overwrites the
        // plan that one left.
        if (ProportionalFits(pages, widest, plan) || MeasuredFits(pages, widest, plan)) {
            chosen = attempt;
            found = true;
            break;
        }
    }
    if (!found) { // the columns continue on further pages
        pages.SetOrientation(chosen.orientation);
        pages.BeginDoc();
        // The measured plan is rebuilt at the last try, this time accepting several bands.
        MeasuredFits(pages, WidestTexts(pages, info, chosen.bodySize, rows), plan);
    }
    pages.SetOrientation(chosen.orientation);
    SetupPages(pages, info);
    PlanHeaders(pages, info, chosen.bodySize, plan);
    for (size_t b = 0; b < plan.bands.size(); ++b) {
        // Each band starts on a new page and prints every row again with its own columns.
        if (b > 0) pages.NewPage();
        AddBandColumns(pages, info, chosen.bodySize, plan, plan.bands[b]);
        for (const TRowTexts& row : rows)
            PrintRow(pages, info, chosen.bodySize, row, plan.bands[b]);
    }
    pages.EndDoc();
    // The requested orientation is put back for the next job.
    pages.SetOrientation(requested);
}

} // namespace vm
