// The results table written out: the spreadsheet pieces, the print layout
// (column geometry, fitting, headers, logo) on small tables, and every value
// of the largest shipped elections printed whole.

#include "drawcollector.h"
#include "print/pages.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"
#include "table/resultsmodel.h"
#include "table/resultstableoutput.h"

#include "../results/electiontable.h"
#include "../table/tabletables.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace vm::test {
namespace {

// Binds an election table built from the given fields and rows to a server and a tree model, the
// state row labelled Quenvaro.
struct TBound {
    TBound(const QStringList& fields, const std::vector<std::vector<int>>& rows)
        : defs(CreateGlobalColumnDefinitions()), table(MakeElectionTable(fields, rows)) {
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
        model.SetResultadosDataSource(&server);
        model.SetRootDisplayLabel(QStringLiteral("Quenvaro"));
        model.SetActive(true);
    }
    // Every row made; rows above `level` expanded.
    TResultsTableOutput Output(int level) {
        Load(*model.StateRootNode(), level);
        return TResultsTableOutput(model,
                                   [level](const TResultsNode& n) { return n.depth < level; });
    }
    // Depth-first; a node at depth level or deeper is neither initialised nor walked, and a node
    // whose InitDataNode returns false stops the walk below it.
    void Load(TResultsNode& node, int level) {
        if (node.depth >= level || !model.InitDataNode(&node)) return;
        for (const auto& child : node.children)
            Load(*child, level);
    }
    // Returns -1 when no tagged column has the field.
    int ColumnOf(const QString& field) const {
        for (int c = 0; c < model.ColumnCount(); ++c)
            if (model.Column(c).tag && model.Column(c).tag->FieldName() == field) return c;
        return -1;
    }

    std::unique_ptr<TRSLVColumnasList> defs;
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
    TResultsTreeModel model;
};

QString Xls(const TResultsTableOutput& output, const QString& titulo, const QString& subtitulo) {
    // Writes into memory so the test reads the XML as text, with no file.
    TMemoryStream stream;
    output.WriteXLS(stream, titulo, subtitulo);
    return QString::fromUtf8(stream.Data());
}

std::vector<TDrawing> AllPages(const TPages& pages) {
    std::vector<TDrawing> drawn;
    for (int p = 0; p < pages.PageCount(); ++p)
        drawn.push_back(TDrawCollector::Play(*pages.PageRecording(p)));
    return drawn;
}

TEST(TableOutput, SpreadsheetPieces) {
    std::vector<std::vector<int>> rows = kFourKeyRows;
    // kNull in column 8 marks the value as missing.
    rows[0][8] = kNull; // PRD of the first booth is missing
    TBound b(kFourKeyFields, rows);
    // Level 0 expands nothing, and an empty subtitle writes no subtitle row.
    const QString collapsed = Xls(b.Output(0), QString(), QString());
    EXPECT_EQ(collapsed.count(QStringLiteral("<Row>")), 3) << "title, header and the state row";
    EXPECT_EQ(collapsed.count(QStringLiteral("sTitle\" ss:MergeAcross")), 1);
    EXPECT_FALSE(collapsed.contains(QStringLiteral("sSubtit\" ss:MergeAcross")));
    // The title row merges across every column, so MergeAcross is one less than the column count.
    EXPECT_TRUE(collapsed.contains(
        QStringLiteral(
            "<Worksheet ss:Name=\"Resultados\">  <Table>    <Column ss:Width=\"200\"/>   <Row>"
            "    <Cell ss:StyleID=\"sTitle\" ss:MergeAcross=\"%1\"><Data "
            "ss:Type=\"String\">Velmarin"
            "</Data></Cell>   </Row>")
            .arg(b.model.ColumnCount() - 1)));
    for (const char* style : {"sTitle", "sSubtit", "sHead", "sFCol", "sBody"})
        EXPECT_TRUE(collapsed.contains(QStringLiteral("<Style ss:ID=\"%1\">").arg(style)));
    // The hidden booth-installed column is there, as the installed booths.
    ASSERT_GE(b.ColumnOf(QStringLiteral("Instalada")), 0);
    // Numbers export with two decimals, as here and as 4580.00 below.
    EXPECT_TRUE(collapsed.contains(QStringLiteral("<Data ss:Type=\"Number\">6.00</Data>")));

    // The title and subtitle hold XML special characters, which must come out escaped as &amp; and
    // &lt;...&gt;.
    const QString expanded = Xls(b.Output(4), QStringLiteral("A & B"), QStringLiteral("<sub>"));
    EXPECT_EQ(expanded.count(QStringLiteral("<Row>")), 4 + 1 + 2 + 3 + 4 + 7);
    EXPECT_TRUE(expanded.contains(QStringLiteral("A &amp; B")));
    EXPECT_TRUE(expanded.contains(QStringLiteral("sSubtit\" ss:MergeAcross=")));
    EXPECT_TRUE(expanded.contains(QStringLiteral("&lt;sub&gt;")));
    EXPECT_TRUE(expanded.contains(QStringLiteral("<Data ss:Type=\"Number\">4580.00</Data>")))
        << "the state's registered voters in plain decimal";
    // A missing value exports as an empty string cell, not as zero.
    EXPECT_TRUE(expanded.contains(
        QStringLiteral("<Cell ss:StyleID=\"sBody\"><Data ss:Type=\"String\"></Data></Cell>")))
        << "the missing value of the first booth";
}

TEST(TableOutput, ExportReplacesTheFileOnlyWhenComplete) {
    TBound b(kFourKeyFields, kFourKeyRows);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xls"));
    // A successful export writes the file; failing to create the file throws EFCreateError.
    b.Output(1).ExportToXLS(file, QStringLiteral("t"), QString());
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_THROW(b.Output(1).ExportToXLS(dir.filePath(QStringLiteral("no/such/t.xls")), {}, {}),
                 EFCreateError);
    // After the failure the folder holds only the first file, so the failed export left nothing
    // half-written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.xls")});
}

TEST(TableOutput, HeaderTextsAreTheScreens) {
    TBound b(kFourKeyFields, kFourKeyRows);
    const TResultsTableOutput output = b.Output(0);
    // The first column's header is the aggregation-level title, and a party column shows the party
    // name.
    EXPECT_EQ(output.ColumnHeaderText(0), QStringLiteral("Niveles de agregación"));
    EXPECT_EQ(output.ColumnHeaderText(b.ColumnOf(QStringLiteral("PAN"))), QStringLiteral("PAN"));
}

TEST(TableOutput, ProportionalGeometryWhenEveryTextFits) {
    // The model has three columns whose screen widths are set below; the printed layout has four.
    TBound b({"Distrito", "PAN"}, {{1, 10}, {2, 30}});
    ASSERT_EQ(b.model.ColumnCount(), 3);
    b.model.SetColumnWidth(0, 240);
    b.model.SetColumnWidth(1, 80);
    b.model.SetColumnWidth(2, 80);
    TPages pages;
    TPrintInfo info;
    info.SetPrintFooter(AtlasFooterText(QStringLiteral("Quenvaro"), 1977, 2012));
    b.Output(1).Print(pages, info);
    ASSERT_EQ(pages.ColumnCount(), 4);
    // The exact left and right edges the layout must give each printed column from these screen
    // widths when every text fits.
    const int expected[4][2] = {{10, 121}, {123, 160}, {162, 199}, {201, 210}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(pages.GetColumnInfo(c).ColLeft, expected[c][0]) << c;
        EXPECT_EQ(pages.GetColumnInfo(c).ColRight, expected[c][1]) << c;
    }
    EXPECT_EQ(pages.GetColumnInfo(1).ColAlign, caRight);
    EXPECT_EQ(pages.Orientation(), QPageLayout::Portrait);
    const TDrawing page = TDrawCollector::Play(*pages.PageRecording(0));
    // The footer joins the atlas text and the page number.
    EXPECT_TRUE(page.Find(QStringLiteral("Atlas Electoral de Quenvaro, 1977-2012  ~  Página 1")));
    int districtRows = 0;
    // Counts texts that start with exactly three blanks; a text with four or more is not counted.
    for (const TDrawnText& t : page.texts)
        districtRows += t.text.startsWith(QStringLiteral("   ")) && !t.text.startsWith("    ");
    EXPECT_EQ(districtRows, 2) << "the district rows, three blanks in";
}

TEST(TableOutput, MissingValuePrintsDashAndLogoIsTenMillimetresHigh) {
    std::vector<std::vector<int>> rows = kFourKeyRows;
    for (auto& row : rows)
        row[8] = kNull; // no PRD anywhere
    TBound b(kFourKeyFields, rows);
    TPrintInfo info;
    // A 200 by 50 logo is four times as wide as high, so at 10 mm high it spans 40 mm: from 10 to
    // 50 mm across and from 10 to 20 mm down.
    QImage logo(200, 50, QImage::Format_RGB32);
    logo.fill(Qt::red);
    info.SetPrintLogo(logo);
    // The carriage return splits the header into the lines Uno and Dos.
    info.SetPrintHeader(QStringLiteral("Uno\rDos"));
    TPages pages;
    b.Output(0).Print(pages, info);
    const TDrawing page = TDrawCollector::Play(*pages.PageRecording(0));
    EXPECT_TRUE(page.Find(QStringLiteral("-")));
    ASSERT_EQ(page.images.size(), 1u);
    const QRectF rect = page.images[0];
    // Each size is the difference of two converted positions, with one pixel of tolerance.
    EXPECT_NEAR(rect.left(), pages.MmToPrinterPxX(10), 1);
    EXPECT_NEAR(rect.width(), pages.MmToPrinterPxX(50) - pages.MmToPrinterPxX(10), 1);
    EXPECT_NEAR(rect.height(), pages.MmToPrinterPxY(20) - pages.MmToPrinterPxY(10), 1);
    ASSERT_TRUE(page.Find(QStringLiteral("Uno")) && page.Find(QStringLiteral("Dos")))
        << "the header lines come out with the logo";
    EXPECT_LT(page.Find(QStringLiteral("Uno"))->pos.y(), page.Find(QStringLiteral("Dos"))->pos.y());
}

// No text is clipped and none runs into its neighbour on the same line.
void ExpectEveryTextWhole(const TPages& pages) {
    for (const TDrawing& page : AllPages(pages)) {
        // Text spans per baseline, keyed by the rounded y.
        std::map<int, std::vector<std::pair<double, double>>> lines;
        for (const TDrawnText& t : page.texts) {
            EXPECT_FALSE(t.clipped) << t.text.toStdString();
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPixelSize(int(t.pixelSize));
            font.setHintingPreference(QFont::PreferNoHinting);
            font.setKerning(false);
            const QString visible = t.text.trimmed();
            // Leading blanks are measured and skipped so the span covers only the visible text.
            const double left = t.pos.x() + QFontMetricsF(font).horizontalAdvance(
                                                t.text.left(t.text.indexOf(visible)));
            lines[int(std::lround(t.pos.y()))].push_back(
                {left, left + QFontMetricsF(font).horizontalAdvance(visible)});
        }
        for (auto& [y, spans] : lines) {
            std::sort(spans.begin(), spans.end());
            // Neighbouring spans may touch, or overlap by at most half a pixel.
            for (size_t i = 1; i < spans.size(); ++i)
                EXPECT_LE(spans[i - 1].second, spans[i].first + 0.5) << "line at " << y;
        }
    }
}

// The size in points of the smallest text printed on any page.
double SmallestPoints(TPages& pages) {
    // Stays 1e9 when nothing visible is printed.
    double smallest = 1e9;
    // Converts pixels to points as pixel size times 72 over the vertical dots per inch; for
    // example, 25 px at 300 dpi is 6 points.
    for (const TDrawing& page : AllPages(pages))
        for (const TDrawnText& t : page.texts)
            if (!t.text.trimmed().isEmpty())
                smallest = std::min(smallest, t.pixelSize * 72.0 / pages.DpiY());
    return smallest;
}

// Booth rows four levels down print at 6 points like every other text, and
// a page without a footer text of its own still numbers itself.
TEST(TableOutput, NoTextSmallerThanSixPoints) {
    TBound b(kFourKeyFields, kFourKeyRows);
    TPages pages;
    b.Output(4).Print(pages, TPrintInfo());
    // 5.9 leaves room for a type size rounded to whole pixels.
    EXPECT_GE(SmallestPoints(pages), 5.9);
    // No footer text is set, yet the first page still carries its number.
    EXPECT_TRUE(AllPages(pages)[0].Find(QStringLiteral("Página 1")));
}

TEST(TableOutput, NarrowScreenColumnsAreWidenedNotCut) {
    std::vector<std::vector<int>> rows = kFourKeyRows;
    // 2700180 goes in the first booth row, column 6.
    rows[0][6] = 2700180; // a number far wider than its share of the page
    TBound b(kFourKeyFields, rows);
    // Every column except the first is set to 20 screen pixels.
    for (int c = 1; c < b.model.ColumnCount(); ++c)
        b.model.SetColumnWidth(c, 20);
    TPages pages;
    b.Output(4).Print(pages, TPrintInfo());
    ExpectEveryTextWhole(pages);
    bool found = false;
    // The wide number must appear with thousands separators on some page.
    for (const TDrawing& page : AllPages(pages))
        found = found || page.Find(QStringLiteral("2,700,180"));
    EXPECT_TRUE(found);
}

TEST(TableOutput, TooManyColumnsContinueOnFurtherPagesWithThePlaceColumn) {
    // Two dozen parties with ten-digit totals: wider than a landscape page
    // even at the smallest type.
    const auto defs = CreateGlobalColumnDefinitions();
    QStringList fields{QStringLiteral("Distrito")};
    // Takes party columns of the global definitions, in order, until 24 follow Distrito.
    for (int i = 0; i < defs->ColumnCount() && fields.size() < 25; ++i)
        if (defs->GetRSLVColumnasByIndex(i).Tipo() == tcPartido)
            fields << defs->GetRSLVColumnasByIndex(i).FieldName();
    ASSERT_EQ(fields.size(), 25);
    // Every value is 2,000,000,000, then the first field of each row becomes the district number,
    // 1 and 2.
    std::vector<std::vector<int>> rows(2, std::vector<int>(size_t(fields.size()), 2000000000));
    rows[0][0] = 1;
    rows[1][0] = 2;
    TBound b(fields, rows);
    TPages pages;
    b.Output(1).Print(pages, TPrintInfo());
    EXPECT_EQ(pages.Orientation(), QPageLayout::Landscape);
    ExpectEveryTextWhole(pages);
    int stateLabels = 0, totals = 0;
    for (const TDrawing& page : AllPages(pages))
        for (const TDrawnText& t : page.texts) {
            stateLabels += t.text == QStringLiteral("Quenvaro");
            // Each party's state total adds its two districts: 2 × 2,000,000,000 is printed as
            // 4,000,000,000.
            totals += t.text == QStringLiteral("4,000,000,000");
        }
    // The place column repeats on each further run of pages, so the state label appears at least
    // twice.
    EXPECT_GE(stateLabels, 2) << "the place column on every run of pages";
    EXPECT_EQ(totals, 24) << "every party's state total once";
    // The rows shrank to the smallest type before the columns continued,
    // and no further.
    const double smallest = SmallestPoints(pages);
    // The smallest type must lie between 5.9 and 6.1 points: shrunk to 6 points and no further.
    EXPECT_GE(smallest, 5.9);
    EXPECT_LE(smallest, 6.1);
}

} // namespace
} // namespace vm::test
