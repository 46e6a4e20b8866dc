// The margin and classed participation maps, weighting by votes and the
// section layer, on a small election of four sections in two
// municipalities: the margin classes in integers (45 / 40 / 15 is 5 to 10,
// not the 4.999999999999999 of floating shares), ties hatched, places
// without valid votes apart, the legend's counts, special booths left out of
// the weights and classed apart, and locating a section.
#include "carto/render/thematicmap.h"

#include "carto/render/colourvision.h"
#include "carto/render/shapelayer.h"

#include "../results/electiontable.h"
#include "render_test_util.h"

#include "results/definitionsloader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace vm::test {
namespace {

const QStringList kFields = {"Distrito",     "Municipio", "Seccion", "CveCasilla",
                             "ListaNominal", "PAN",       "PRI",     "PRD"};
constexpr int kSpecialBooth = 0x0100;

// Section 10: 450 / 400 / 150 of 1000, the heaviest of ordinary votes.
// Section 11: PAN and PRI tied.  Section 20: no votes.  Section 21: 120
// ordinary votes and a special booth of 2000, which makes it the heaviest
// place and its participation 1060 %.
const std::vector<std::vector<int>> kRows = {
    {1, 1, 10, 1, 2000, 450, 400, 150},
    {1, 1, 11, 1, 100, 30, 30, 10},
    {1, 2, 20, 1, 100, 0, 0, 0},
    {1, 2, 21, 1, 200, 20, 100, 0},
    {1, 2, 21, kSpecialBooth, 0, 0, 0, 2000},
};

// Sections 10, 11, 20, 21 are the map boxes 0-100, 100-200, 200-300 and
// 300-400 along x; municipalities 1 and 2 the halves.
struct Election {
    explicit Election(const std::vector<std::vector<int>>& rows = kRows)
        : defs(CreateGlobalColumnDefinitions()), table(MakeElectionTable(kFields, rows)),
          image(QSize(400, 100)) {
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
        layers["ESTADO"] = mapLayerOf("ENTIDAD", {{1, rect(0, 0, 400, 100)}});
        layers["MUNICIPIO"] =
            mapLayerOf("MUNICIPIO", {{1, rect(0, 0, 200, 100)}, {2, rect(200, 0, 400, 100)}});
        layers["SECCION"] = mapLayerOf("SECCION", {{10, rect(0, 0, 100, 100)},
                                                   {11, rect(100, 0, 200, 100)},
                                                   {20, rect(200, 0, 300, 100)},
                                                   {21, rect(300, 0, 400, 100)}});
        map.SetupCartography([this](const QString& name, int) -> TCDSESRIShape* {
            auto it = layers.find(name);
            if (it == layers.end()) return nullptr;
            it->second->ClearData();
            return it->second.get();
        });
        for (auto& [name, ds] : layers)
            if (TCDSESRIShapeLayer* layer = ShapeLayer(*ds)) layer->SetAntialias(false);
        map.SetShapeVisible(slSeccional, true);
    }
    TRSLVColumnasItem* column(const char* name) const {
        return defs->GetRSLVColumnasByFieldName(QLatin1String(name));
    }
    std::map<int, TThematicMap::TPlaceInfo> places(TSourceLevel level = slSeccional) {
        std::map<int, TThematicMap::TPlaceInfo> byKey;
        for (const auto& p : map.DescribePlaces())
            if (p.Level == level) byKey[p.Key] = p;
        return byKey;
    }

    std::unique_ptr<TRSLVColumnasList> defs;
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
    std::map<QString, std::unique_ptr<TCDSESRIShape>> layers;
    TLayeredImage image;
    TThematicMap map{image, server};
};

TEST(MarginMap, ClassesAreComputedInIntegers) {
    struct Case {
        int64_t first, second, valid;
        TMarginClass expected;
    } cases[] = {
        {45, 40, 100, TMarginClass::mc5a10}, // 0.45 - 0.40 is 4.999999999999999 points
        {45, 40, 101, TMarginClass::mcMenos5}, {50, 40, 100, TMarginClass::mc10a20},
        {60, 40, 100, TMarginClass::mc20oMas}, {59, 40, 100, TMarginClass::mc10a20},
        {7, 0, 7, TMarginClass::mc20oMas},     {30, 30, 70, TMarginClass::mcEmpate},
        {0, 0, 0, TMarginClass::mcSinVotos},   {0, 0, 5, TMarginClass::mcSinVotos},
        {3, 1, 0, TMarginClass::mcSinVotos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyMargin(c.first, c.second, c.valid), c.expected)
            << c.first << " " << c.second << " " << c.valid;
    EXPECT_LT(100 * (0.45 - 0.40), 5.0) << "the trap the integer rule avoids";
}

// The four shades run from lighter to darker; a tie is striped with the
// second's darkest shade.
TEST(MarginMap, SectionsAreShadedByMarginTiesHatchedAndNoVotesApart) {
    Election e;
    e.map.SetMapMargen();
    auto sec = e.places();
    ASSERT_EQ(sec.size(), 4u);
    const auto pan = MarginShades(e.column("PAN")->Color(), 254);
    EXPECT_EQ(sec[10].Margin, TMarginClass::mc5a10);
    EXPECT_DOUBLE_EQ(sec[10].MarginPts, 5.0);
    EXPECT_EQ(sec[10].ClassName, QStringLiteral("5-10"));
    EXPECT_EQ(sec[10].Fill, pan[1]);
    EXPECT_EQ(sec[10].Hatch, 0u);
    EXPECT_EQ(sec[11].Margin, TMarginClass::mcEmpate);
    EXPECT_EQ(sec[11].Fill, pan[0]);
    EXPECT_EQ(sec[11].Hatch, MarginShades(e.column("PRI")->Color(), 254)[3]);
    EXPECT_EQ(sec[20].Margin, TMarginClass::mcSinVotos);
    EXPECT_TRUE(std::isnan(sec[20].MarginPts));
    EXPECT_EQ(sec[20].Fill, (kMarginSinVotos & 0x00FFFFFF) | 0xFE000000);
    EXPECT_EQ(sec[21].Margin, TMarginClass::mc20oMas);
    EXPECT_EQ(sec[21].Lugares[0], e.column("PRD"));
    for (size_t i = 1; i < pan.size(); ++i)
        EXPECT_LT(ColourToLab(pan[i]).L, ColourToLab(pan[i - 1]).L);

    // The picture: the tie's inside holds both its fill and its stripes.
    e.map.Legend()->SetVisible(false);
    e.map.SetShowLabels(slMunicipal, false);
    const QImage img = e.image.Render();
    std::set<QRgb> tie;
    for (int x = 120; x < 180; ++x)
        tie.insert(img.pixel(x, 50));
    EXPECT_GE(tie.size(), 2u);
    EXPECT_EQ(std::set<QRgb>({img.pixel(30, 50), img.pixel(60, 50)}).size(), 1u);
}

// One row per first party with its places per class; the tie and the place
// without votes counted apart; the counts sum to the places painted.
TEST(MarginMap, LegendCountsThePlacesOfEachClass) {
    Election e;
    e.map.SetMapMargen();
    e.image.Render();
    const TMarginLegend& legend = e.map.MarginLegend();
    EXPECT_EQ(e.map.Legend()->Body(), &e.map.MarginLegend());
    const auto rows = legend.SortedRows();
    ASSERT_EQ(rows.size(), 2u);
    std::map<TRSLVColumnasItem*, std::array<int, 4>> counts;
    for (const auto& row : rows)
        counts[row.Column] = row.Counts;
    EXPECT_EQ(counts[e.column("PAN")], (std::array<int, 4>{0, 1, 0, 0}));
    EXPECT_EQ(counts[e.column("PRD")], (std::array<int, 4>{0, 0, 0, 1}));
    EXPECT_EQ(legend.Ties(), 1);
    EXPECT_EQ(legend.NoVotes(), 1);
    // PAN's share of the state's 3190 valid votes.
    for (const auto& row : rows)
        if (row.Column == e.column("PAN")) {
            EXPECT_DOUBLE_EQ(row.Share, 500.0 / 3190);
        }
    // Painting again counts afresh; a place map gets its party list back.
    e.image.Render();
    EXPECT_EQ(e.map.MarginLegend().Ties(), 1);
    // Zoomed in on section 10 alone, the legend still counts the whole layer.
    e.map.ZoomAt(QPointF(50, 50), 8);
    e.image.Render();
    EXPECT_EQ(e.map.MarginLegend().Ties(), 1);
    EXPECT_EQ(e.map.MarginLegend().NoVotes(), 1);
    EXPECT_EQ(e.map.MarginLegend().SortedRows().size(), 2u);
    e.map.SetMapLugar(1);
    EXPECT_EQ(e.map.Legend()->Body(), nullptr);
}

// The heaviest place of ordinary votes is opaque (the filled layer's alpha),
// the special booth's 2000 votes are left out, and opacities order as the
// square roots of the votes; the legend says so.
TEST(MarginMap, WeightingFollowsTheSquareRootOfOrdinaryVotes) {
    Election e;
    e.map.SetMapMargen();
    e.map.SetWeighted(true);
    ASSERT_TRUE(e.map.CanWeight());
    auto sec = e.places();
    const auto alpha = [&](int key) { return int(sec[key].Fill >> 24); };
    EXPECT_EQ(alpha(10), 254);
    EXPECT_EQ(alpha(21), TVoteWeights::AlphaOf(120, 1000, 254));
    EXPECT_EQ(alpha(11), TVoteWeights::AlphaOf(70, 1000, 254));
    EXPECT_GT(alpha(10), alpha(21));
    EXPECT_GT(alpha(21), alpha(11));
    EXPECT_GT(alpha(11), alpha(20));
    EXPECT_EQ(alpha(20), int(std::lround(254 * TVoteWeights::kFloor)));
    EXPECT_EQ(e.map.Weights().Most(), 1000);

    // Place maps weigh the same way and their party list carries the note.
    e.map.SetMapLugar(1);
    sec = e.places();
    EXPECT_EQ(alpha(10), 254);
    EXPECT_EQ(alpha(21), TVoteWeights::AlphaOf(120, 1000, 254));
    EXPECT_FALSE(e.map.Legend()->Note().isEmpty());
    // Participation maps are never weighted.
    e.map.SetMapParticipacionClases();
    EXPECT_FALSE(e.map.CanWeight());
    e.map.SetWeighted(false);
    e.map.SetMapLugar(1);
    EXPECT_TRUE(e.map.Legend()->Note().isEmpty());
}

TEST(MarginMap, OrderOfWeightsFollowsSquareRoots) {
    int last = -1;
    for (double votes : {0.0, 1.0, 4.0, 100.0, 2500.0, 10000.0}) {
        const int a = TVoteWeights::AlphaOf(votes, 10000, 254);
        EXPECT_GT(a, last);
        last = a;
    }
    EXPECT_EQ(last, 254);
    EXPECT_EQ(TVoteWeights::AlphaOf(5, 0, 254), 254) << "nothing measured: unweighted";
}

// Special booths decide the special class by their type; the breaks are
// whole per cents that cover the other places' range.
TEST(ParticipationClasses, SpecialBoothsApartAndWholeBreaks) {
    Election e;
    e.map.SetMapParticipacionClases();
    auto sec = e.places();
    EXPECT_EQ(sec[21].ClassName, QStringLiteral("con casilla especial"));
    EXPECT_EQ(sec[21].Fill, (TParticipationClasses::kSpecial & 0x00FFFFFF) | 0xFE000000);
    const TParticipationClasses& classes = e.map.ParticipationClasses();
    ASSERT_GE(classes.ClassCount(), 2);
    EXPECT_EQ(classes.Bounds().front(), 0);
    EXPECT_EQ(classes.Bounds().back(), 70);
    EXPECT_EQ(sec[20].ClassName, classes.Label(0));
    EXPECT_EQ(sec[11].ClassName, classes.Label(classes.ClassCount() - 1));
    e.image.Render();
    EXPECT_EQ(e.map.ParticipationLegend().Special(), 1);
    EXPECT_EQ(e.map.ParticipationLegend().Count(0), 1);
    // At municipal level the municipality holding the special booth is apart.
    e.map.SetShapeVisible(slSeccional, false);
    e.map.SetShapeVisible(slMunicipal, true);
    auto mun = e.places(slMunicipal);
    EXPECT_EQ(mun[2].ClassName, QStringLiteral("con casilla especial"));
    EXPECT_NE(mun[1].ClassName, QStringLiteral("con casilla especial"));
}

TEST(ParticipationClasses, QuantileBreaksRoundedAndNarrowRangesFewer) {
    TParticipationClasses c;
    // Wide and thin: most places in a narrow middle, a few far out.
    std::vector<double> wide;
    for (int i = 0; i < 200; ++i)
        wide.push_back(0.42 + 0.16 * i / 199.0);
    wide.push_back(0.165);
    wide.push_back(0.978);
    c.Compute(wide);
    EXPECT_EQ(c.ClassCount(), TParticipationClasses::kMaxClasses);
    EXPECT_EQ(c.Bounds().front(), 16);
    EXPECT_EQ(c.Bounds().back(), 98);
    for (size_t i = 1; i + 1 < c.Bounds().size(); ++i)
        EXPECT_TRUE(c.Bounds()[i] > 42 && c.Bounds()[i] < 58) << c.Bounds()[i];
    EXPECT_EQ(c.ClassOf(0.165), 0);
    EXPECT_EQ(c.ClassOf(0.978), c.ClassCount() - 1);
    EXPECT_EQ(c.ClassOf(std::nan("")), -1);

    c.Compute({0.508, 0.52, 0.525, 0.53, 0.547});
    EXPECT_EQ(c.Bounds().front(), 50);
    EXPECT_EQ(c.Bounds().back(), 55);
    EXPECT_LT(c.ClassCount(), TParticipationClasses::kMaxClasses);
    for (int k = 0; k < c.ClassCount(); ++k)
        EXPECT_LT(c.Bounds()[size_t(k)], c.Bounds()[size_t(k) + 1]);

    c.Compute({0.5});
    EXPECT_EQ(c.ClassCount(), 1);
    EXPECT_EQ(c.ClassOf(0.5), 0);
    c.Compute({});
    EXPECT_EQ(c.ClassCount(), 0);
    EXPECT_EQ(c.ClassOf(0.5), -1);
}

// With the section layer shown, a section is located itself and
// highlighted; without it the municipality is shown as before.
TEST(SectionLayer, HiddenAtFirstAndLocatedItselfWhenShown) {
    Election e;
    e.map.SetShapeVisible(slSeccional, false);
    ASSERT_TRUE(e.map.HasLevel(slSeccional));
    ASSERT_TRUE(e.map.Locate(slSeccional, 21, 2));
    EXPECT_TRUE(e.map.GetShapeVisible(slMunicipal));
    EXPECT_FALSE(e.map.GetShapeVisible(slSeccional));
    e.map.SetShapeVisible(slSeccional, true);
    ASSERT_TRUE(e.map.Locate(slSeccional, 21, 2));
    EXPECT_EQ(e.map.HighSec(), 21);
    EXPECT_EQ(e.map.MapLevel(), slSeccional);
    EXPECT_TRUE(e.map.ShowLabels(slSeccional));
    EXPECT_FALSE(e.map.Locate(slSeccional, 99, 2));
    const auto hit = e.map.HitTest(QPoint(200, 50));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Level, slSeccional);
    EXPECT_EQ(hit->Key, 21);
    // At state level section numbers are left out.
    e.map.FitToImage();
    EXPECT_FALSE(e.map.ShowLabels(slSeccional));
    e.map.ZoomAt(QPointF(200, 50), 5.0);
    EXPECT_TRUE(e.map.ShowLabels(slSeccional));
}

} // namespace
} // namespace vm::test
