// The history page over the shipped elections: its chart and table, the
// switch between own and folded votes, the change of office and the
// refusal of an office without the place.

#include "chart/chartlayout.h"
#include "data/clientdatasetfactory.h"
#include "history/historyengine.h"
#include "results/datamodule.h"
#include "window/chartview.h"
#include "window/historypage.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

#ifdef VELMARIN_SHIPPED_ATLAS

namespace vm {
namespace {

// The suite builds one data module, its own dataset factory (not the shared one) and an engine
// over the forward-indexed elections. They are deleted in reverse order, since the engine is
// handed the defs and tables.
class HistoryPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = new TTarvDataMod(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
        tables = new TClientDatasetFactory;
        tables->SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
        engine =
            new THistoryEngine(module->Catalogue().Elections(TElectionCatalogue::kForwardIndex),
                               module->colListGlobalDefs(), *tables);
    }
    static void TearDownTestSuite() {
        delete engine;
        delete tables;
        delete module;
    }
    // Builds a municipal-level request for the given office and key; every other field keeps its
    // default.
    static THistoryRequest Municipality(TTipoEleccion office, int key) {
        THistoryRequest r;
        r.office = office;
        r.level = slMunicipal;
        r.key = key;
        return r;
    }
    static TTarvDataMod* module;
    static TClientDatasetFactory* tables;
    static THistoryEngine* engine;
};
TTarvDataMod* HistoryPage::module = nullptr;
TClientDatasetFactory* HistoryPage::tables = nullptr;
THistoryEngine* HistoryPage::engine = nullptr;

// Returns the first column whose header text matches, or -1, so tests can assert both presence and
// absence.
int columnOf(const QStandardItemModel& model, const QString& header) {
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.horizontalHeaderItem(c)->text() == header) return c;
    return -1;
}

TEST_F(HistoryPage, ChartAndTableShowEveryElectionOfTheOffice) {
    THistoryPage page(*engine, Municipality(teGobernador, 1));
    page.resize(900, 700);
    page.show();
    EXPECT_EQ(page.model->rowCount(), 6); // 1981 to 2011
    EXPECT_EQ(page.model->item(0, 0)->text(), QStringLiteral("1981"));
    // The municipality is no governor contest: the party with most votes.
    EXPECT_GE(columnOf(*page.model, QStringLiteral("Más votos")), 0);
    EXPECT_EQ(columnOf(*page.model, QStringLiteral("Ganador")), -1);
    // Participation measured on the roll before 1991 is marked.
    const int participation = columnOf(*page.model, QStringLiteral("Participación"));
    ASSERT_GE(participation, 0);
    EXPECT_TRUE(page.model->item(0, participation)->text().endsWith(QStringLiteral("¹")));
    EXPECT_FALSE(page.model->item(5, participation)->text().endsWith(QStringLiteral("¹")));
    EXPECT_TRUE(page.lblNote->text().contains(QStringLiteral("padrón")));
    // A line per party that matters, participation dashed in two unjoined
    // lines (roll, then nominal list), and the break.
    const TChart& chart = page.chartView->Chart();
    // The last two lines are participation on the roll and on the nominal list. Each is NaN where
    // the other has a value (indexes 1 and 2), so the two lines never join, and one break sits
    // before index 2.
    ASSERT_GE(chart.Lines.size(), 5u);
    const TLineSeries& roll = chart.Lines[chart.Lines.size() - 2];
    const TLineSeries& list = chart.Lines.back();
    EXPECT_EQ(roll.Title, QStringLiteral("Participación (padrón)"));
    EXPECT_EQ(list.Title, QStringLiteral("Participación (lista nominal)"));
    EXPECT_EQ(list.Style, Qt::DashLine);
    EXPECT_FALSE(std::isnan(roll.Values[1]));
    EXPECT_TRUE(std::isnan(roll.Values[2]));
    EXPECT_TRUE(std::isnan(list.Values[1]));
    EXPECT_FALSE(std::isnan(list.Values[2]));
    ASSERT_EQ(chart.Breaks.size(), 1u);
    EXPECT_EQ(chart.Breaks[0].Before, 2); // between 1987 and 1993
    // The hint of a point names its votes and share.
    const TChartLayout layout = LayoutChart(chart, page.chartView->rect(), page.chartView);
    const QPoint point = *layout.Lines[0].Points[0];
    EXPECT_TRUE(page.ChartHint(point).contains(QStringLiteral("votos")))
        << page.ChartHint(point).toStdString();
    EXPECT_EQ(page.Caption(),
              QStringLiteral("Historia: %1 (Gobernador)").arg(page.History().placeName));
}

TEST_F(HistoryPage, FoldedVotesAndAnotherOfficeOnThePage) {
    THistoryPage page(*engine, Municipality(teDiputadosFederal, 1));
    EXPECT_GE(columnOf(*page.model, QStringLiteral("AC")), 0);
    // Clicking "folded" removes the AC column, and the note names where AC's votes went.
    page.btnFolded->click();
    EXPECT_TRUE(page.Request().folded);
    EXPECT_EQ(columnOf(*page.model, QStringLiteral("AC")), -1);
    EXPECT_TRUE(page.lblNote->text().contains(QStringLiteral("AC → PAN")));
    // In 2000 PVEM's votes went to PAN: the table says so, and a line breaks
    // there rather than fall to zero.
    const TChart& chart = page.chartView->Chart();
    int year2000 = -1;
    for (int r = 0; r < page.model->rowCount(); ++r)
        if (page.model->item(r, 0)->text() == QStringLiteral("2000")) year2000 = r;
    ASSERT_GE(year2000, 0);
    const int pvem = columnOf(*page.model, QStringLiteral("PVEM"));
    ASSERT_GE(pvem, 0);
    // PVEM's 2000 cell reads "en coalición" and its line is NaN there, breaking instead of
    // dropping to zero.
    EXPECT_EQ(page.model->item(year2000, pvem)->text(), QStringLiteral("en coalición"));
    for (const TLineSeries& line : chart.Lines)
        if (line.Title == QStringLiteral("PVEM")) {
            EXPECT_TRUE(std::isnan(line.Values[size_t(year2000)]));
        }
    // Same-coloured parties keep apart in dash or marker.
    for (size_t i = 0; i < chart.Lines.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (chart.Lines[i].Color == chart.Lines[j].Color) {
                EXPECT_TRUE(chart.Lines[i].Style != chart.Lines[j].Style ||
                            chart.Lines[i].Marker != chart.Lines[j].Marker);
            }
    bool captionTold = false;
    page.OnCaptionChanged = [&] { captionTold = true; };
    const int councils = page.cbOffice->findData(int(teAyuntamiento));
    ASSERT_GE(councils, 0);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's choice
    // would. The folded switch must survive the change of office, and the caption callback must
    // fire.
    page.cbOffice->setCurrentIndex(councils);
    page.cbOffice->activated(councils);
    EXPECT_EQ(page.Request().office, teAyuntamiento);
    EXPECT_TRUE(page.Request().folded);
    EXPECT_TRUE(captionTold);
    EXPECT_GE(columnOf(*page.model, QStringLiteral("Ganador")), 0);
}

TEST_F(HistoryPage, ExportsTheTableAsCsvAndTheChartAsAPicture) {
    THistoryPage page(*engine, Municipality(teDiputadosLocal, 1));
    page.resize(900, 700);
    QTemporaryDir dir;
    page.ExportCsv(dir.filePath("h.csv"));
    QFile csv(dir.filePath("h.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Thirteen non-empty lines: the header plus 12 elections.
    EXPECT_EQ(lines.size(), 13); // the header and 12 elections
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Anio,Clave,PAN,PAN/VotVal")));
    page.ExportChart(dir.filePath("h.png"));
    // The exported picture has the chart view's size. Writing into a missing directory throws
    // EFOpenError.
    EXPECT_EQ(QImage(dir.filePath("h.png")).size(), page.chartView->size());
    EXPECT_THROW(page.ExportCsv(dir.filePath("missing/h.csv")), EFOpenError);
}

TEST_F(HistoryPage, AnOfficeWithoutThePlaceLeavesThePageAsItWas) {
    THistoryPage page(*engine, Municipality(teAyuntamiento, 27));
    const int rows = page.model->rowCount();
    THistoryRequest missing = page.Request();
    // The test expects no municipality with key 500 in the councils' history. SetRequest then
    // returns false, shows the error label and keeps the old request and rows, while the
    // constructor throws instead.
    missing.key = 500;
    EXPECT_FALSE(page.SetRequest(missing));
    EXPECT_FALSE(page.lblError->isHidden());
    EXPECT_EQ(page.Request().key, 27);
    EXPECT_EQ(page.model->rowCount(), rows);
    EXPECT_THROW(THistoryPage(*engine, missing), EHistoryError);
}

} // namespace
} // namespace vm

#endif
