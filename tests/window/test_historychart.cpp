// The chart tab of the results window: always shown, built for the state on
// the first show, " Graficar " on a row (a municipality's part under one
// district charts that part), titles of the window's own election wherever
// the catalogue stands, the options menu, and marks that are readable.

#include "../results/electiontable.h"
#include "../table/guiapp.h"
#include "chart/chartlayout.h"
#include "data/clientdatasetfactory.h"
#include "latestelection.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"
#include "window/applicationidle.h"
#include "window/chartview.h"
#include "window/historychart.h"
#include "window/infotableform.h"

#include <QAction>
#include <QFrame>
#include <QLocale>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace vm;
using namespace vm::test;

namespace {

constexpr int kPresident = 7; // pres2012.cds in the test catalogue
constexpr int kCouncil = 11;  // ayu2011.cds

// Municipality 1 spans districts 1 and 2; PAN has no votes in municipality 2.
const QStringList kFields{"Distrito",      "Municipio", "Seccion", "CveCasilla", "ListaNominal",
                          "PAN",           "PRI",       "PRD",     "PT",         "PMC",
                          "CC_PRD_PT_PMC", "NoReg",     "Nulos"};
// Worked sums: PRI totals 3000+100+250+200 = 3550 over the state, district 2's only row gives PRI
// 200 and PAN 80, section 11 gives PRI 100, and PRD totals 50+50+40+60 = 200; the tests below
// check these figures.
const std::vector<std::vector<int>> kRows{
    {1, 1, 10, 0, 900, 100, 3000, 50, 20, 10, 5, 1, 4},
    {1, 1, 11, 0, 900, 120, 100, 50, 20, 10, 5, 1, 4},
    {1, 2, 20, 0, 800, 0, 250, 40, 30, 0, 3, 0, 2},
    {2, 1, 30, 0, 700, 80, 200, 60, 10, 5, 2, 0, 3},
};

// Each suite writes two tables once into a temporary folder that the shared dataset factory reads,
// and each test builds a fresh form on a fresh data module.
class HistoryChart : public ::testing::Test {
protected:
    // GuiApp() comes before any widget is made. The C locale fixes number texts such as "200
    // votos". Both files are saved before SetFolder, and Clear drops datasets cached by earlier
    // suites.
    static void SetUpTestSuite() {
        GuiApp();
        QLocale::setDefault(QLocale::c());
        folder = new QTemporaryDir;
        MakeElectionTable(kFields, kRows)->SaveToFile(folder->filePath("pres2012.cds"));
        MakeElectionTable({"Municipio", "Seccion", "CveCasilla", "Padron", "PAN", "PRI"},
                          {{1, 10, 0, 300, 100, 90}})
            ->SaveToFile(folder->filePath("ayu2011.cds"));
        ClientDatasetFactory().Clear();
        ClientDatasetFactory().SetFolder(folder->path());
    }
    // The factory is cleared before the folder is deleted so no cached dataset outlives its file,
    // then the default locale goes back to the system one.
    static void TearDownTestSuite() {
        ClientDatasetFactory().Clear();
        delete folder;
        QLocale::setDefault(QLocale::system());
    }
    // Any idle handler left by a previous test is removed. Delete-on-close is turned off because
    // the unique_ptr owns the form and would otherwise free it a second time. The loop runs idle
    // turns until RunTurn reports true, so the work queued by InitializeMe is done before the test
    // body starts.
    void SetUp() override {
        TApplicationIdle::Instance().SetOnIdle(nullptr);
        form = std::make_unique<TInfoTableForm>(dm);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->resize(1000, 640);
        form->InitializeMe("pres2012.cds", kPresident, "Presidente, 2012");
        while (!TApplicationIdle::Instance().RunTurn()) {
        }
    }

    TChart& Chart() const { return form->History().chartHistoric->Chart(); }
    // Returns the first series with that exact title, or nullptr when none has it.
    const TBarSeries* SeriesTitled(const QString& title) const {
        for (int s = 0; s < Chart().SeriesCount(); ++s)
            if (Chart().Series(s).Title == title) return &Chart().Series(s);
        return nullptr;
    }
    // A missing series yields -1, so it fails equality checks instead of passing as a zero.
    double ValueOf(const QString& title) const {
        const TBarSeries* series = SeriesTitled(title);
        return series ? series->Points[0].Value : -1;
    }
    // Mimics the user: focus the row, let UpdateActions refresh the button for that focus, then
    // press " Graficar ".
    void Graficar(const TResultsNode* node) {
        form->ResDataTree->SetFocusedNode(node);
        form->UpdateActions();
        form->btnHistorico->click();
    }

    // Shared by every test of the suite; created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static QTemporaryDir* folder;
    TTarvDataMod dm{QStringLiteral(VELMARIN_RESULTS_DATA "/config.xml")};
    std::unique_ptr<TInfoTableForm> form;
};

QTemporaryDir* HistoryChart::folder = nullptr;

const char* const kTitle = "Quenvaro, resultados de la elección de Presidente, 2012";

} // namespace

TEST_F(HistoryChart, TheTabIsAlwaysThereWithItsOptions) {
    EXPECT_TRUE(form->sPgCtlResultados->isTabVisible(tbGrafico));
    EXPECT_EQ(form->sPgCtlResultados->tabText(tbGrafico), "Gráfica");
    THistoryChart& history = form->History();
    EXPECT_EQ(history.pnlHistoric->parentWidget(), form->sTabShHistorico);
    EXPECT_EQ(history.chartHistoric->parentWidget(), history.pnlHistoric);
    EXPECT_EQ(history.btnFilter->parentWidget(), form->stbHistorico);
    EXPECT_EQ(history.btnFilter->text(), " Opciones ");
    // The Part's hint, and the key that opens the menu on its last line.
    EXPECT_EQ(history.btnFilter->toolTip(),
              "<b><font size=\"+1\">Opciones</font></b><br>\r\nPermite cambiar la forma en que "
              "la<br/>\r\ninformación es mostrada<br>\r\n<i>Atajo: Ctrl+O</i>");
    EXPECT_EQ(history.btnFilter->menu(), history.pmFilter);
    const QList<QAction*> entries = history.pmFilter->actions();
    // ASSERT rather than EXPECT, so the indexing below never runs on a shorter list.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), "Mostrar en 3D");
    EXPECT_EQ(entries[1]->text(), "Mostrar líneas de referencia");
    EXPECT_EQ(entries[2]->text(), "Mostrar escala");
    for (QAction* entry : entries)
        EXPECT_TRUE(entry->isCheckable() && entry->isChecked());
    // The texts are there before the first show.
    EXPECT_EQ(Chart().Title.Text, kTitle);
    EXPECT_EQ(Chart().SubTitle.Text, "Quenvaro");
    EXPECT_EQ(Chart().SeriesCount(), 0);
}

TEST_F(HistoryChart, TheFirstShowChartsTheState) {
    form->show();
    // PRI's 3550 is the sum of its four rows. The result tab stays on the numeric page, because
    // the first show builds the chart without switching to it.
    ASSERT_EQ(Chart().SeriesCount(), 3); // PAN, PRI and the common candidacy
    EXPECT_EQ(ValueOf("PRI"), 3550);
    EXPECT_EQ(Chart().SubTitle.Text, "Quenvaro");
    EXPECT_EQ(Chart().Title.Text, kTitle);
    EXPECT_EQ(Chart().Foot.Text, dm.GetComentarios(kPresident));
    EXPECT_EQ(form->ResultTabIndex(), tbNumerico);
    const TBarSeries* candidacy = SeriesTitled("CC.PRD, PT, PMC");
    ASSERT_NE(candidacy, nullptr);
    // Mark 1 of the candidacy names PRD with its 200 votes, two trailing spaces included, under
    // the C locale.
    EXPECT_EQ(candidacy->Count(), 4);
    EXPECT_EQ(candidacy->MarkText(1, QLocale::c()), "PRD (200 votos)  ");

    // Hiding and showing the page again keeps the chart that is shown.
    Graficar(form->ResDataTree->StateRootNode()->children[1].get());
    form->hide();
    form->show();
    EXPECT_EQ(ValueOf("PRI"), 200);
}

TEST_F(HistoryChart, GraficarChartsTheFocusedRowsOwnRecords) {
    TRSLVResultadosVirtualDrawTree& tree = *form->ResDataTree;
    TResultsNode* root = tree.StateRootNode();
    Graficar(root);
    EXPECT_EQ(form->ResultTabIndex(), tbGrafico);
    EXPECT_EQ(Chart().SubTitle.Text, "Quenvaro");
    EXPECT_EQ(ValueOf("PRI"), 3550);

    // District 2 holds one record, so its chart is exactly that row: PRI 200.
    const TResultsNode* district2 = root->children[1].get();
    Graficar(district2);
    EXPECT_TRUE(Chart().SubTitle.Text.startsWith("Distrito 2. "))
        << Chart().SubTitle.Text.toStdString();
    EXPECT_EQ(ValueOf("PRI"), 200);

    // Municipality 1 under district 2: that district's part, not the first
    // records of the municipality's key (district 1's).
    const TResultsNode* splitPart = district2->children[0].get();
    Graficar(splitPart);
    EXPECT_EQ(ValueOf("PAN"), 80);
    EXPECT_EQ(ValueOf("PRI"), 200);
    EXPECT_EQ(
        Chart().SubTitle.Text,
        dm.colListGlobalDefs().GetRSLVColumnasByFieldName("Municipio")->LookupList().value(1));
    // Path root → district 1 → municipality 1 → second section, which is section 11 with PRI 100.
    const TResultsNode* section = root->children[0]->children[0]->children[1].get();
    Graficar(section);
    EXPECT_EQ(ValueOf("PRI"), 100);
    EXPECT_EQ(Chart().SubTitle.Text, "Sección 11");

    // A party without votes has no mark.
    Graficar(root->children[0]->children[1].get()); // municipality 2
    ASSERT_NE(SeriesTitled("PAN"), nullptr);
    EXPECT_EQ(ValueOf("PAN"), 0);
    EXPECT_EQ(SeriesTitled("PAN")->MarkText(0, QLocale::c()), "");
}

TEST_F(HistoryChart, TitlesStayTheWindowsElectionWhereverTheCatalogueStands) {
    form->show();
    // Moving the catalogue cursor to the council table must not change the title or foot, which
    // still come from the window's own election.
    dm.LocateTableIndexRecord(kCouncil); // as opening another year's section does
    Graficar(form->ResDataTree->StateRootNode());
    EXPECT_EQ(Chart().Title.Text, kTitle);
    EXPECT_EQ(Chart().Foot.Text, dm.GetComentarios(kPresident));
}

TEST_F(HistoryChart, OptionsSwitchTheShownChartAndANewBuildKeepsThem) {
    form->show();
    THistoryChart& history = form->History();
    // Each entry starts checked, so one trigger unchecks it and turns its option off. The fourth
    // trigger below turns the scale back on.
    history.Mostraren3D1->trigger();
    history.mniMostrarlneasdereferencia1->trigger();
    history.mniMostrarejedeporcentaje1->trigger();
    EXPECT_FALSE(Chart().View3D);
    EXPECT_FALSE(Chart().LeftAxis.GridVisible);
    EXPECT_FALSE(Chart().LeftAxis.Visible);
    EXPECT_FALSE(history.Mostraren3D1->isChecked());
    history.mniMostrarejedeporcentaje1->trigger();
    EXPECT_TRUE(Chart().LeftAxis.Visible);

    // A new chart ("Graficar", or "Ampliar gráfica" on the map) follows the
    // menu's marks: the chart and its menu agree.
    Graficar(form->ResDataTree->StateRootNode());
    EXPECT_FALSE(history.Mostraren3D1->isChecked());
    EXPECT_FALSE(Chart().View3D);
    EXPECT_FALSE(Chart().LeftAxis.GridVisible);
    EXPECT_TRUE(Chart().LeftAxis.Visible);
    history.GoHistory(2, slDistrital);
    EXPECT_FALSE(Chart().View3D);
}

TEST_F(HistoryChart, TheMapsPlaceIsChartedWhole) {
    form->show();
    // GoHistory switches to the chart tab by itself and charts district 2 whole: PRI 200.
    form->History().GoHistory(2, slDistrital);
    EXPECT_EQ(form->ResultTabIndex(), tbGrafico);
    EXPECT_TRUE(Chart().SubTitle.Text.startsWith("Distrito 2. "));
    EXPECT_EQ(ValueOf("PRI"), 200);
}

TEST_F(HistoryChart, ThePaintedTabShowsTheBars) {
    form->show();
    // processEvents lets the tab change lay out and paint before the widget is grabbed.
    form->SetResultTabIndex(tbGrafico);
    QCoreApplication::processEvents();
    const QImage picture = form->History().chartHistoric->grab().toImage();
    // Counts pixels of exactly PRI's colour. More than 1000 of them means bars were actually
    // painted, not merely legend swatches.
    int green = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            green += picture.pixelColor(x, y) == QColor(65, 168, 2); // PRI
    EXPECT_GT(green, 1000);
}

#ifdef VELMARIN_SHIPPED_ATLAS
// The capital spans three districts of the federal deputies of 2012: its
// row under district 2 charts that row's votes.
TEST(ShippedHistoryChart, TheCapitalsRowUnderItsSecondDistrict) {
    // This test uses no fixture, so it sets up the application, locale and factory folder itself
    // and restores them at the end.
    GuiApp();
    QLocale::setDefault(QLocale::c());
    TTarvDataMod dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
    ClientDatasetFactory().Clear();
    ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
    const int key = LatestElectionKey(dm, teDiputadosFederal);
    // A key of -1 means the catalogue has no federal deputies election.
    ASSERT_NE(key, -1);
    TApplicationIdle::Instance().SetOnIdle(nullptr);
    TInfoTableForm form(dm);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.InitializeMe(dm.GetNombreTabla(key), key, dm.GetDescripcion(key));
    // The whole tree is loaded so every district's rows exist for the search below.
    form.ResDataTree->LoadFullTree();
    const TResultsNode* district2 = form.ResDataTree->StateRootNode()->children[1].get();
    // The capital: the municipality under district 2 that district 1 holds too.
    const TResultsNode* capital = nullptr;
    // For each row under district 2, JumpToSourceRecord moves the server to that row's record so
    // its Municipio can be read. The row is kept when district 1 lists the same municipality, and
    // the last such row wins.
    for (const auto& row : district2->children) {
        form.ResDataTree->JumpToSourceRecord(row.get());
        const int municipio = form.ResServer()->FieldByName("Municipio").AsInteger();
        for (const auto& other : form.ResDataTree->StateRootNode()->children[0]->children) {
            form.ResDataTree->JumpToSourceRecord(other.get());
            if (form.ResServer()->FieldByName("Municipio").AsInteger() == municipio)
                capital = row.get();
        }
    }
    ASSERT_NE(capital, nullptr);
    form.ResDataTree->SetFocusedNode(capital);
    form.UpdateActions();
    form.actHistorico->trigger();
    TChart& chart = form.History().chartHistoric->Chart();
    // Sums every point of every series. PAN stays -1 unless some point is labelled PAN.
    double votes = 0, pan = -1;
    for (int s = 0; s < chart.SeriesCount(); ++s)
        for (const TChartPoint& point : chart.Series(s).Points) {
            votes += point.Value;
            if (point.Label == "PAN") pan = point.Value;
        }
    EXPECT_EQ(pan, 551);
    // The row's 1,791 votes: the chart's pieces are every vote but the
    // non-registered candidates' and the void ones.
    TRSLVResultadosServer& server = *form.ResServer();
    form.ResDataTree->JumpToSourceRecord(capital);
    // VotTot is aggregated at the capital's depth. The chart total must equal that figure less
    // NoReg and Nulos, each counted as 0 when absent.
    EXPECT_EQ(server.GetGroupAggregateValue("VotTot", capital->depth).value_or(-1), 1791);
    const double others = server.GetAggregateValue("NoReg", capital->depth).value_or(0) +
                          server.GetAggregateValue("Nulos", capital->depth).value_or(0);
    EXPECT_EQ(votes, 1791 - others);
    int booths = 0;
    // The std::function lets the lambda call itself. Nodes at depth 4 are counted as booths.
    std::function<void(const TResultsNode*)> count = [&](const TResultsNode* node) {
        if (node->depth == 4) ++booths;
        for (const auto& child : node->children)
            count(child.get());
    };
    count(capital);
    EXPECT_EQ(booths, 6);
    ClientDatasetFactory().Clear();
    QLocale::setDefault(QLocale::system());
}
#endif
