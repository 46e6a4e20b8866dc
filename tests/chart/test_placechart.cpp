// The chart of one place filled from a results server: one bar per
// competing column, a common candidacy stacked from its member columns,
// mark texts and their debugger lines, the chart's texts and look; on the
// shipped data, the coalitions' bars and marks that never collide.

#include "charttestutil.h"

#include "../results/electiontable.h"
#include "chart/place/placechart.h"
#include "docs/debugcapture.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"

#ifdef VELMARIN_SHIPPED_ATLAS
#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "results/tipoeleccion.h"
#endif

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cmath>

using namespace vm;
using namespace vm::test;

namespace {

// Municipality 1 spans districts 1 and 2; PAN has no votes in municipality 2.
const QStringList kFields{"Distrito",      "Municipio", "Seccion", "CveCasilla", "ListaNominal",
                          "PAN",           "PRI",       "PRD",     "PT",         "PMC",
                          "CC_PRD_PT_PMC", "NoReg",     "Nulos"};
// Three rows over two districts and two municipalities. For the state, the member columns add up
// as follows: CC_PRD_PT_PMC is 5+3+2 = 10, PRD is 50+40+60 = 150, PT is 20+30+10 = 60 and PMC is
// 10+0+5 = 15. The first row's large nominal list and PRI count make PRI's state total
// 300000+250+200 = 300450, which is big enough to need a group separator.
const std::vector<std::vector<int>> kRows{
    {1, 1, 10, 0, 900000, 100, 300000, 50, 20, 10, 5, 1, 4},
    {1, 2, 20, 0, 800, 0, 250, 40, 30, 0, 3, 0, 2},
    {2, 1, 30, 0, 700, 80, 200, 60, 10, 5, 2, 0, 3},
};

// Each test gets a fresh election table and a server over it. The definitions and the table are
// declared before the server, so they are destroyed after it and outlive the raw pointers handed
// to it in SetUp.
class PlaceChart : public ::testing::Test {
protected:
    void SetUp() override {
        // The C locale gives number texts a fixed format such as "300,450". TearDown puts back the
        // system locale so later tests are not affected.
        QLocale::setDefault(QLocale::c());
        table = MakeElectionTable(kFields, kRows);
        // The columns and the source data are given before SetActive, so the server opens with
        // both in place.
        server.SetColumnasList(definitions.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    std::unique_ptr<TRSLVColumnasList> definitions = CreateGlobalColumnDefinitions();
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
    // These are, in order, the chart's title, subtitle and foot, as the look test checks.
    const THistoryChartTexts texts{QStringLiteral("Título"), QStringLiteral("Quenvaro"),
                                   QStringLiteral("Fuente")};
};

// Gives the labels of a series' points in point order, which for a stacked candidacy is the order
// of its pieces.
QStringList Acronyms(const TBarSeries& series) {
    QStringList list;
    for (const TChartPoint& point : series.Points)
        list << point.Label;
    return list;
}

// Adds up the values of every point of a series, which is the height of a self-stacked bar.
double Sum(const TBarSeries& series) {
    double sum = 0;
    for (const TChartPoint& point : series.Points)
        sum += point.Value;
    return sum;
}

} // namespace

TEST_F(PlaceChart, OneBarPerCompetingColumnAndTheCandidacyStackedFromItsMembers) {
    TChart chart;
    // Key 0 at state level stands for the whole state, so the values are totals over all three
    // rows.
    ASSERT_TRUE(LocatePlace(server, 0, slEstatal));
    FillHistoryChart(chart, server, slEstatal, texts);
    // PRD, PT and PMC get no bars of their own because they are folded into the candidacy's bar,
    // so there are three series and not six.
    ASSERT_EQ(chart.SeriesCount(), 3);
    EXPECT_EQ(chart.Series(0).Title, "PAN");
    EXPECT_EQ(chart.Series(1).Title, "PRI");
    const TBarSeries& candidacy = chart.Series(2);
    EXPECT_EQ(candidacy.Title, "CC.PRD, PT, PMC");
    // The candidacy's own votes, then each member party's: four pieces for
    // three parties, adding up to the member sum the table shows.
    EXPECT_EQ(Acronyms(candidacy), QStringList({"CC.PRD, PT, PMC", "PRD", "PT", "PMC"}));
    // This is the candidacy's own 10 plus PRD 150, PT 60 and PMC 15, which gives 235.
    EXPECT_EQ(Sum(candidacy), 10 + 150 + 60 + 15);
    const TRSLVColumnasItem* sum = server.ColumnByName(QStringLiteral("SUMA_CC_PRD_PT_PMC"));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(Sum(candidacy), server.GetColumnAbsoluteValue(*sum, slEstatal));
    // The pipe-separated names, one per piece with a trailing pipe, are what MarkText reads labels
    // from.
    EXPECT_EQ(candidacy.UserText, "CC.PRD, PT, PMC|PRD|PT|PMC|");
    EXPECT_EQ(candidacy.Points[1].Color, QColor(248, 205, 7));   // PRD
    EXPECT_EQ(candidacy.Points[0].Color, QColor(254, 202, 163)); // the candidacy
    EXPECT_EQ(candidacy.Points[3].XLabel, "PMC");
    for (int s = 0; s < chart.SeriesCount(); ++s)
        EXPECT_TRUE(chart.Series(s).SelfStacked);
    // PRI's state total is 300000 from the first row plus 250 plus 200.
    EXPECT_EQ(chart.Series(1).Points[0].Value, 300450);
}

// The chart starts out 2D, with its axis hidden and an extra series. The checks show that filling
// rebuilds it from defaults, so none of these settings survive.
TEST_F(PlaceChart, TheChartsTextsAndLook) {
    TChart chart;
    chart.View3D = false;
    chart.LeftAxis.Visible = false;
    chart.AddSeries();
    LocatePlace(server, 0, slEstatal);
    FillHistoryChart(chart, server, slEstatal, texts);
    EXPECT_TRUE(chart.View3D); // a new build starts from the defaults
    EXPECT_TRUE(chart.LeftAxis.Visible);
    EXPECT_TRUE(chart.LeftAxis.GridVisible);
    EXPECT_EQ(chart.SeriesCount(), 3);
    EXPECT_FALSE(chart.Legend.Visible);
    EXPECT_EQ(chart.Legend.Alignment, TLegendAlignment::laBottom);
    EXPECT_EQ(chart.Title.Text, "Título");
    EXPECT_EQ(chart.Title.Font.Size, 14);
    EXPECT_EQ(chart.Title.Font.Color, QColor(Qt::black));
    EXPECT_EQ(chart.SubTitle.Text, "Quenvaro");
    EXPECT_EQ(chart.SubTitle.Font.Size, 10);
    EXPECT_EQ(chart.SubTitle.Font.Color, QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(chart.Foot.Text, "Fuente");
    EXPECT_TRUE(chart.BottomAxis.LabelsVisible) << "every bar named under the axis";
    const TSeriesMarks& marks = chart.Series(0).Marks;
    EXPECT_TRUE(marks.Visible);
    EXPECT_EQ(marks.Style, TMarksStyle::smsLabel);
    EXPECT_EQ(marks.Font.Face, "Small Fonts");
    EXPECT_EQ(marks.Font.Size, 7);
    EXPECT_EQ(marks.CalloutLength, 0);
    EXPECT_EQ(marks.CalloutDistance, -6);
    EXPECT_TRUE(marks.ColorSymbol);
    EXPECT_EQ(marks.ShadowSize, 1);
    EXPECT_EQ(marks.ShadowColor, QColor(Qt::black));
    EXPECT_FALSE(marks.Arrow);
    // The mark face "Small Fonts" is turned into an installed family by ChartQFont's face map.
    EXPECT_EQ(ChartQFont(marks.Font).family(), "Liberation Sans"); // through the face map
}

TEST_F(PlaceChart, MarksShowAcronymAndVotesAndNothingWithoutVotes) {
    TChart chart;
    chart.Locale = QLocale::c();
    TDebugCapture debug;
    // Municipality 2 is only the second row: PAN 0, PRI 250, PT 30 and PMC 0.
    LocatePlace(server, 2, slMunicipal); // municipality 2: PAN without votes
    FillHistoryChart(chart, server, slMunicipal, texts);
    ASSERT_EQ(chart.SeriesCount(), 3);
    EXPECT_EQ(chart.Series(0).Points[0].Value, 0);
    // A point with zero votes has an empty mark text.
    EXPECT_EQ(chart.Series(0).MarkText(0, chart.Locale), "");
    EXPECT_EQ(chart.Series(1).MarkText(0, chart.Locale), "PRI (250 votos)  ");
    EXPECT_EQ(chart.Series(2).MarkText(2, chart.Locale), "PT (30 votos)  ");
    EXPECT_EQ(chart.Series(2).MarkText(3, chart.Locale), ""); // PMC: 0
    // The debug capture must hold exactly these two lines, in this order.
    EXPECT_EQ(debug.Lines(), QStringList({"0:(0.00,250.00) => \"PRI\",\"PRI\"",
                                          "2:(2.00,30.00) => \"PT\",\"PT\""}));

    LocatePlace(server, 0, slEstatal);
    FillHistoryChart(chart, server, slEstatal, texts);
    // Refilling the same chart at state level replaces its series. In the C locale the total
    // 300450 is written with a comma as the group separator.
    EXPECT_EQ(chart.Series(1).MarkText(0, chart.Locale), "PRI (300,450 votos)  ");

    // The threshold: more than half a vote.
    TBarSeries& series = NewPartySeries(chart);
    // A value of 0.5 gets no mark while 0.51 does, shown rounded as 1. NaN also gets none, so the
    // mark threshold is strictly above half a vote.
    series.Add(0.5, QStringLiteral("X"));
    series.Add(0.51, QStringLiteral("Y"));
    series.Add(std::nan(""), QStringLiteral("Z"));
    series.UserText = QStringLiteral("X|Y|Z|");
    EXPECT_EQ(series.MarkText(0, chart.Locale), "");
    EXPECT_EQ(series.MarkText(1, chart.Locale), "Y (1 votos)  ");
    EXPECT_EQ(series.MarkText(2, chart.Locale), "");
}

TEST_F(PlaceChart, PlacesAreFoundByTheirKeyAndNamed) {
    // After locating district 2, the current record has Distrito 2, and the label starts with the
    // district number.
    EXPECT_TRUE(LocatePlace(server, 2, slDistrital));
    EXPECT_EQ(server.FieldByName(QStringLiteral("Distrito")).AsInteger(), 2);
    EXPECT_TRUE(PlaceLabel(server, slDistrital, {}).startsWith("Distrito 2. "));
    // Municipality 1 appears in two rows. The cursor stops on the first in the server's order,
    // which is the district 1 row.
    EXPECT_TRUE(LocatePlace(server, 1, slMunicipal));
    // The first record of the key, in the server's order: district 1's part.
    EXPECT_EQ(server.FieldByName(QStringLiteral("Distrito")).AsInteger(), 1);
    EXPECT_EQ(PlaceLabel(server, slMunicipal, {}),
              definitions->GetRSLVColumnasByFieldName("Municipio")->LookupList().value(1));
    // At state level the label is just the name passed in.
    EXPECT_EQ(PlaceLabel(server, slEstatal, QStringLiteral("Quenvaro")), "Quenvaro");
    // The cursor is put on the last row (Seccion 30). A section that does not exist must fail and
    // leave the cursor there.
    server.Last();
    EXPECT_FALSE(LocatePlace(server, 99, slSeccional));
    EXPECT_EQ(server.FieldByName(QStringLiteral("Seccion")).AsInteger(), 30); // not moved
}

// Every bar is named under the axis, and the mark of a piece under another
// of its stack stays off the border between the two.
TEST_F(PlaceChart, EveryBarIsNamedAndNoMarkSitsOnAStackBorder) {
    // Both the 2D and 3D layouts are checked. Every mark that belongs to a piece which is not the
    // top of its stack must not cross the top edge of that piece's front face.
    TChart chart;
    LocatePlace(server, 0, slEstatal);
    FillHistoryChart(chart, server, slEstatal, texts);
    UseTestFont(chart);
    for (bool view3D : {false, true}) {
        chart.View3D = view3D;
        const TChartLayout l = LayoutChart(chart, QRect(0, 0, 700, 420), &TestDevice());
        // There is one label under the axis per series, since each series is one bar.
        ASSERT_EQ(l.BarLabels.size(), size_t(chart.SeriesCount()));
        int lower = 0;
        for (const TPlacedMark& mark : l.Marks)
            for (const TBarSegment& segment : l.Segments)
                if (segment.Series == mark.Series && segment.Point == mark.Point &&
                    !segment.Topmost) {
                    ++lower;
                    const int border = segment.Front.top();
                    EXPECT_FALSE(mark.Box.top() <= border && mark.Box.bottom() >= border)
                        << mark.Text.toStdString();
                }
        // Counting the lower-piece marks makes sure the border check actually ran. With zero it
        // would pass without testing anything.
        EXPECT_GT(lower, 0) << "a stacked bar with marks on its lower pieces";
    }
}

// The table has only key columns and no party columns, so filling yields no series. The titles are
// still set and laid out, and no bar segments are made.
TEST_F(PlaceChart, ALevelWithoutCompetingColumnsGivesAnEmptyChartWithItsTitles) {
    auto keysOnly = MakeElectionTable({"Distrito", "Municipio", "ListaNominal"}, {{1, 1, 10}});
    TRSLVResultadosServer bare;
    bare.SetColumnasList(definitions.get());
    bare.SetSourceDataSet(keysOnly.get());
    bare.SetActive(true);
    TChart chart;
    LocatePlace(bare, 0, slEstatal);
    FillHistoryChart(chart, bare, slEstatal, texts);
    EXPECT_EQ(chart.SeriesCount(), 0);
    EXPECT_EQ(chart.Title.Text, "Título");
    UseTestFont(chart);
    const TChartLayout l = LayoutChart(chart, QRect(0, 0, 400, 300), &TestDevice());
    EXPECT_TRUE(l.Segments.empty());
    EXPECT_FALSE(l.TitleBox.isEmpty());
}

#ifdef VELMARIN_SHIPPED_ATLAS

namespace {

class ShippedCharts : public ::testing::Test {
protected:
    // This runs once for the whole suite. Turning off the velmarin.debug debug category keeps the
    // many layouts from flooding the output with mark texts. The dataset factory is cleared before
    // it is pointed at the shipped db folder, and cleared again in teardown.
    static void SetUpTestSuite() {
        QLocale::setDefault(QLocale::c());
        // Every layout writes its mark texts to the debugger channel.
        QLoggingCategory::setFilterRules(QStringLiteral("velmarin.debug.debug=false"));
        dm = new TTarvDataMod(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
        ClientDatasetFactory().Clear();
        ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
    }
    static void TearDownTestSuite() {
        ClientDatasetFactory().Clear();
        delete dm;
        QLocale::setDefault(QLocale::system());
        QLoggingCategory::setFilterRules({});
    }
    // The election whose table is `table` (without its extension).
    static int KeyOf(const QString& table) {
        // Walks the catalogue one record at a time and compares each table name, cut at the first
        // dot, without regard to case. It returns -1 when no record matches.
        TClientDataSet& catalogue = dm->cdsTablesIndex();
        for (catalogue.First(); !catalogue.Eof(); catalogue.Next())
            if (dm->GetNombreTabla(-1).section(u'.', 0, 0).compare(table, Qt::CaseInsensitive) == 0)
                return dm->Catalogue().GetKey(-1);
        return -1;
    }
    // Builds a server over the global column definitions and the factory's dataset for the
    // election's table. The caller owns the server.
    static std::unique_ptr<TRSLVResultadosServer> ServerOf(int key) {
        auto server = std::make_unique<TRSLVResultadosServer>();
        server->SetColumnasList(&dm->colListGlobalDefs());
        server->SetSourceDataSet(&ClientDatasetFactory().GetClientDataSet(dm->GetNombreTabla(key)));
        server->SetActive(true);
        return server;
    }
    static TTarvDataMod* dm;
};

TTarvDataMod* ShippedCharts::dm = nullptr;

// An election counts as having coalitions when an active column name starts with C_ or CC_, or is
// exactly CPRI.
bool HasCoalitions(const TRSLVResultadosServer& server) {
    for (int i = 0; i < server.ActiveColumnsCount(); ++i) {
        const QString name = server.GetActiveColumns(i).FieldName();
        if (name.startsWith(QLatin1String("C_")) || name.startsWith(QLatin1String("CC_")) ||
            name == QLatin1String("CPRI"))
            return true;
    }
    return false;
}

} // namespace

// The checked numbers come from the shipped data. For example, the candidacy's own 4217 votes show
// in the C locale as "4,217".
TEST_F(ShippedCharts, GovernorElectionOf2011StacksItsCommonCandidacies) {
    const int key = KeyOf(QStringLiteral("gob2011"));
    ASSERT_NE(key, -1);
    auto server = ServerOf(key);
    TChart chart;
    LocatePlace(*server, 0, slEstatal);
    FillHistoryChart(chart, *server, slEstatal, {});
    const TBarSeries* left = nullptr;
    const TBarSeries* pri = nullptr;
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        if (chart.Series(s).Title == "CC.PRD, PT, PMC") left = &chart.Series(s);
        if (chart.Series(s).Title == "CC.PRI, PVEM") pri = &chart.Series(s);
    }
    ASSERT_NE(left, nullptr);
    ASSERT_NE(pri, nullptr);
    // Three parties, four pieces: the candidacy's own votes first.
    EXPECT_EQ(Acronyms(*left), QStringList({"CC.PRD, PT, PMC", "PRD", "PT", "PMC"}));
    EXPECT_EQ(left->Points[0].Value, 4217);
    EXPECT_EQ(Sum(*left), 291069);
    const TRSLVColumnasItem* sum = server->ColumnByName(QStringLiteral("SUMA_CC_PRD_PT_PMC"));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(Sum(*left), server->GetColumnAbsoluteValue(*sum, slEstatal));
    // The mark is the acronym, then the votes in parentheses, then two trailing spaces.
    EXPECT_EQ(left->MarkText(0, QLocale::c()), "CC.PRD, PT, PMC (4,217 votos)  ");
    EXPECT_EQ(Acronyms(*pri), QStringList({"CC.PRI, PVEM", "PRI", "PVEM"}));
    EXPECT_EQ(pri->MarkText(1, QLocale::c()), "PRI (572,457 votos)  ");
}

// Every shipped election with coalitions or common candidacies: the state's
// chart, and each district's, at the size of the chart tab and at a small
// size, keeps every mark, none over another and all inside the chart.
TEST_F(ShippedCharts, MarksOfTheCoalitionsChartsNeverCollide) {
    // The keys are gathered in one pass over the catalogue before any server is built.
    int elections = 0, charts = 0;
    TClientDataSet& catalogue = dm->cdsTablesIndex();
    std::vector<int> keys;
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next())
        keys.push_back(dm->Catalogue().GetKey(-1));
    for (int key : keys) {
        auto server = ServerOf(key);
        if (!HasCoalitions(*server)) continue;
        ++elections;
        std::vector<std::pair<int, TSourceLevel>> places{{0, slEstatal}};
        // Districts 1 to 24 are tried only when the election has a district level. Any district
        // that cannot be located is skipped.
        if (server->SourceLevelToInteger(slDistrital) > 0)
            for (int d = 1; d <= 24; ++d)
                places.push_back({d, slDistrital});
        for (const auto& [place, level] : places) {
            if (!LocatePlace(*server, place, level)) continue;
            TChart chart;
            FillHistoryChart(chart, *server, level,
                             {dm->GetHeader(QLatin1String(kHistoryHeaderMask), key),
                              QStringLiteral("Quenvaro"), dm->GetComentarios(key)});
            // Each place is laid out four times: 3D and 2D, each at two sizes.
            for (bool view3D : {true, false}) {
                chart.View3D = view3D;
                for (const QSize size : {QSize(1060, 560), QSize(700, 420)}) {
                    const QRect rect(QPoint(0, 0), size);
                    const TChartLayout l = LayoutChart(chart, rect, &TestDevice());
                    ++charts;
                    // The trace names the table, place, view and size of a failing layout.
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4x%5")
                                     .arg(dm->GetNombreTabla(key))
                                     .arg(place)
                                     .arg(view3D)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .toStdString());
                    // No mark may be dropped from the layout, overlap another mark or leave the
                    // chart rectangle.
                    EXPECT_EQ(l.MarksLeftOut, 0);
                    ExpectMarksApartAndInside(l, rect);
                }
            }
        }
    }
    // These lower bounds show that the loops really ran over several elections and many layouts.
    EXPECT_GE(elections, 5);
    EXPECT_GT(charts, 100);
}

#endif
