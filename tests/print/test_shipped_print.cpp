// The largest shipped elections printed fully expanded, and a PDF of one
// written by velmarin-cli read back with an independent reader (poppler's
// pdftotext): every value whole, every page numbered, no word over another.

#include "../common/clirun.h"
#include "../window/latestelection.h"
#include "data/clientdatasetfactory.h"
#include "drawcollector.h"
#include "print/pages.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"
#include "table/resultsmodel.h"
#include "table/resultstableoutput.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace vm::test {
namespace {

// Folder of the shipped data, fixed at build time by the VELMARIN_SHIPPED_ATLAS macro; it holds
// config.xml and the db folder.
QString ShippedBin() {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS);
}

// One shipped election bound as the results window binds it.
struct TShippedElection {
    // Picks the latest election of the type and makes it the active results key, then binds its
    // table through the server to the model and loads every child of the state row.
    explicit TShippedElection(TTipoEleccion type)
        : dm(QDir(ShippedBin()).filePath(QStringLiteral("config.xml"))) {
        key = LatestElectionKey(dm, type);
        dm.LocateTableIndexRecord(key);
        dm.SetActiveResultsKey(key);
        tables.SetFolder(QDir(ShippedBin()).filePath(QStringLiteral("db")));
        // The table is found by the name the configuration gives for the key.
        TSuperClientDataSet& table = tables.GetClientDataSet(dm.GetNombreTabla(key));
        server.SetColumnasList(&dm.colListGlobalDefs());
        server.SetSourceDataSet(&table);
        server.SetActive(true);
        server.SetResultadosGroup(dm.GetGrupo(key));
        model.SetResultadosDataSource(&server);
        model.SetRootDisplayLabel(QStringLiteral("Quenvaro"));
        model.SetActive(true);
        model.SetFieldOrder(dm.GetOrden(key));
        // Loading all children makes the whole tree available, and Output treats every row as
        // expanded.
        model.LoadAllChildren(model.StateRootNode());
    }
    TResultsTableOutput Output() {
        return TResultsTableOutput(model, [](const TResultsNode&) { return true; });
    }

    TTarvDataMod dm;
    // Stays -1 when no election is found; the first test asserts it is not negative before
    // printing.
    int key = -1;
    TClientDatasetFactory tables;
    TRSLVResultadosServer server;
    TResultsTreeModel model;
};

// Each test runs once for each of the two election types listed below.
class ShippedPrint : public ::testing::TestWithParam<TTipoEleccion> {};

TEST_P(ShippedPrint, EveryValueOfTheExpandedTableFitsItsColumn) {
    TShippedElection election(GetParam());
    ASSERT_GE(election.key, 0);
    TPages pages;
    // Default print info: no header, footer or logo is set.
    election.Output().Print(pages, TPrintInfo());
    // More than ten pages, so the check covers a full-size table rather than a sample.
    ASSERT_GT(pages.PageCount(), 10);
    int texts = 0, clipped = 0, overlaps = 0;
    for (int p = 0; p < pages.PageCount(); ++p) {
        const TDrawing page = TDrawCollector::Play(*pages.PageRecording(p));
        // Text spans per baseline, keyed by y rounded to a whole pixel.
        std::map<long, std::vector<std::pair<double, double>>> lines;
        for (const TDrawnText& t : page.texts) {
            ++texts;
            clipped += t.clipped;
            // Measured with Liberation Sans, without hinting or kerning, at each text's recorded
            // pixel size.
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPixelSize(int(t.pixelSize));
            font.setHintingPreference(QFont::PreferNoHinting);
            font.setKerning(false);
            const QFontMetricsF m(font);
            // Leading blanks, the row indentation, are measured and skipped so each span starts at
            // the first visible character.
            const QString visible = t.text.trimmed();
            const double left =
                t.pos.x() + m.horizontalAdvance(t.text.left(t.text.indexOf(visible)));
            lines[std::lround(t.pos.y())].push_back({left, left + m.horizontalAdvance(visible)});
        }
        for (auto& [y, spans] : lines) {
            // Sorted by left edge, so only neighbours need comparing; an overlap is a right edge
            // more than half a pixel past the next left edge.
            std::sort(spans.begin(), spans.end());
            for (size_t i = 1; i < spans.size(); ++i)
                overlaps += spans[i - 1].second > spans[i].first + 0.5;
        }
    }
    EXPECT_GT(texts, 1000);
    EXPECT_EQ(clipped, 0);
    EXPECT_EQ(overlaps, 0);
}

// Two columns show the same common candidacy, the second as its member sum:
// their printed headers differ.
TEST_P(ShippedPrint, MemberSumHeaderIsTheScreens) {
    TShippedElection election(GetParam());
    const TResultsTableOutput output = election.Output();
    // Counts how often each printed header text occurs; any count above one fails.
    std::map<QString, int> headers;
    for (int c = 0; c < election.model.ColumnCount(); ++c)
        ++headers[output.ColumnHeaderText(c)];
    for (const auto& [text, count] : headers)
        EXPECT_EQ(count, 1) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(LargestElections, ShippedPrint,
                         ::testing::Values(teGobernador, tePresidente));

// The words of a PDF page by page, with their boxes, as pdftotext reads them.
struct TPdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;
};

std::vector<std::vector<TPdfWord>> PdfWords(const QString& pdftotext, const QString& file) {
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    // Waits up to two minutes; the XML is read from standard output because the output file is
    // given as "-".
    p.waitForFinished(120000);
    QXmlStreamReader xml(p.readAllStandardOutput());
    std::vector<std::vector<TPdfWord>> pages;
    while (!xml.atEnd()) {
        // Only start tags matter: each page element opens a new list, and each word after the
        // first page is stored with its box; words before any page are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("page")) pages.emplace_back();
        if (xml.name() != QLatin1String("word") || pages.empty()) continue;
        const auto a = xml.attributes();
        TPdfWord w{QString(), a.value(QLatin1String("xMin")).toDouble(),
                   a.value(QLatin1String("yMin")).toDouble(),
                   a.value(QLatin1String("xMax")).toDouble(),
                   a.value(QLatin1String("yMax")).toDouble()};
        // readElementText takes the word's text and moves past its end tag.
        w.text = xml.readElementText();
        pages.back().push_back(w);
    }
    return pages;
}

// The cell texts of the spreadsheet the same command writes.
std::vector<QString> XlsCells(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    // Collects each Data element in document order, title and header cells included.
    QXmlStreamReader xml(&f);
    std::vector<QString> cells;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Data"))
            cells.push_back(xml.readElementText());
    return cells;
}

TEST(ShippedPdf, CliPdfHoldsEveryLabelAndValueWholeAndNumbered) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Skips rather than fails on machines without poppler's pdftotext.
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TShippedElection election(teGobernador);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("gob.pdf"));
    const QString xls = dir.filePath(QStringLiteral("gob.xls"));
    const QString table =
        QDir(ShippedBin())
            .filePath(QStringLiteral("db/") + election.dm.GetNombreTabla(election.key));
    // Runs the command-line tool on the same table and key at level seccional, writing both a PDF
    // and a spreadsheet.
    const CliRun run = cli({QStringLiteral("results"), table, QStringLiteral("--level"),
                            QStringLiteral("seccional"), QStringLiteral("--config"),
                            QDir(ShippedBin()).filePath(QStringLiteral("config.xml")),
                            QStringLiteral("--key"), QString::number(election.key),
                            QStringLiteral("--pdf"), pdf, QStringLiteral("--xls"), xls});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();

    const std::vector<std::vector<TPdfWord>> pages = PdfWords(pdftotext, pdf);
    ASSERT_GT(pages.size(), 5u);
    std::map<QString, int> words;
    int overlaps = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        bool numbered = false;
        for (size_t i = 0; i < pages[p].size(); ++i) {
            const TPdfWord& w = pages[p][i];
            ++words[w.text];
            // A page is numbered when the word "Página" is followed directly by its one-based page
            // number.
            if (w.text == QString::number(p + 1) && i > 0 &&
                pages[p][i - 1].text == QStringLiteral("Página"))
                numbered = true;
            // Compares every pair of words on a page: on the same line when top and bottom agree
            // within half a point, overlapping when their boxes share more than 0.2 horizontally.
            for (size_t j = i + 1; j < pages[p].size(); ++j) {
                const TPdfWord& v = pages[p][j];
                const bool sameLine =
                    std::abs(v.yMin - w.yMin) < 0.5 && std::abs(v.yMax - w.yMax) < 0.5;
                if (sameLine && v.xMin < w.xMax - 0.2 && w.xMin < v.xMax - 0.2) ++overlaps;
            }
        }
        EXPECT_TRUE(numbered) << "page " << p + 1;
    }
    EXPECT_EQ(overlaps, 0);

    // Every label word and every value of the spreadsheet, as many times as
    // it stands there, is among the PDF's words.
    const QLocale locale;
    std::map<QString, int> expected;
    const std::vector<QString> cells = XlsCells(xls);
    const int columns = election.model.ColumnCount();
    // Title rows hold one merged cell each and every later row one cell per column, so the
    // remainder is the number of title cells while title rows are fewer than columns; for example,
    // 2 title cells and 20 columns leave 2.
    const size_t firstRow = cells.size() % size_t(columns); // title rows before the header row
    for (size_t i = firstRow + size_t(columns); i < cells.size(); ++i) {
        const QString& cell = cells[i];
        // The first cell of each row is the place label, expected word by word; other cells are
        // expected as printed, rounded to whole numbers in the current locale, or "-" when empty.
        if ((i - firstRow) % size_t(columns) == 0) {
            for (const QString& word : cell.split(u' ', Qt::SkipEmptyParts))
                ++expected[word];
        } else {
            ++expected[cell.isEmpty() ? QStringLiteral("-")
                                      : locale.toString(cell.toDouble(), 'f', 0)];
        }
    }
    int missing = 0;
    // The PDF may hold a text more often than the spreadsheet, but never less often.
    for (const auto& [text, count] : expected)
        if (words[text] < count) {
            // Details at most nine missing texts; the final count covers the rest.
            if (++missing < 10) ADD_FAILURE() << text.toStdString() << " x" << count;
        }
    EXPECT_EQ(missing, 0);
}

} // namespace
} // namespace vm::test
