// The thematic map engine on a small election of three municipalities in two
// districts, the first municipality split between them: ranking and colour
// rules, relative bounds and filter mode, layer alphas and visibility,
// locating and zooming out, and the painted picture itself.
#include "carto/render/thematicmap.h"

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

// Municipality 1 lies in districts 1 and 2: by its district 1 part PRI leads,
// as a whole PAN does.  Municipality 2 has PAN and PRI tied behind PRD;
// municipality 3 has only two parties with votes.
const std::vector<std::vector<int>> kRows = {
    {1, 1, 10, 0, 100, 10, 20, 5},
    {2, 1, 11, 0, 100, 40, 5, 5},
    {2, 2, 20, 0, 100, 5, 5, 30},
    {2, 3, 30, 0, 100, 7, 3, 0},
};

// The shipped-like datasets the layers share their records with.

// The election with its layers on a 300 x 100 image: municipalities 1, 2 and
// 3 are the map boxes 0-150, 150-250 and 250-300 along x, districts 1 and 2
// the halves 0-150 and 150-300.
struct Election {
    explicit Election(const std::vector<std::vector<int>>& rows = kRows)
        : defs(CreateGlobalColumnDefinitions()), table(MakeElectionTable(kFields, rows)),
          image(QSize(300, 100)) {
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
        layers["ESTADO"] = mapLayerOf("ENTIDAD", {{1, rect(0, 0, 300, 100)}});
        layers["DISTRITO"] =
            mapLayerOf("DISTRITO", {{1, rect(0, 0, 150, 100)}, {2, rect(150, 0, 300, 100)}});
        layers["MUNICIPIO"] = mapLayerOf(
            "MUNICIPIO",
            {{1, rect(0, 0, 150, 100)}, {2, rect(150, 0, 250, 100)}, {3, rect(250, 0, 300, 100)}},
            true);
        map.SetupCartography([this](const QString& name, int) -> TCDSESRIShape* {
            auto it = layers.find(name);
            if (it == layers.end()) return nullptr;
            it->second->ClearData();
            return it->second.get();
        });
        for (auto& [name, ds] : layers)
            if (TCDSESRIShapeLayer* layer = ShapeLayer(*ds)) layer->SetAntialias(false);
    }
    TRSLVColumnasItem* column(const char* name) const {
        return defs->GetRSLVColumnasByFieldName(QLatin1String(name));
    }
    TColor32 colour(const char* name, uint8_t alpha = 254) const {
        return ColorRefToColor32(column(name)->Color(), alpha);
    }
    std::map<int, TThematicMap::TPlaceInfo> places(TSourceLevel level) {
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

TEST(ThematicMap, SetUpHooksTheLayersInPaintingOrderAndStartsOnDistricts) {
    Election e;
    ASSERT_EQ(e.image.Count(), 4); // no head towns here
    EXPECT_EQ(e.image.Layer(0), ShapeLayer(*e.layers["MUNICIPIO"]));
    EXPECT_EQ(e.image.Layer(1), ShapeLayer(*e.layers["DISTRITO"]));
    EXPECT_EQ(e.image.Layer(2), ShapeLayer(*e.layers["ESTADO"]));
    EXPECT_EQ(e.image.Layer(3), e.map.Legend());
    EXPECT_TRUE(e.map.GetShapeVisible(slDistrital));
    EXPECT_FALSE(e.map.GetShapeVisible(slMunicipal));
    EXPECT_EQ(e.map.MapType(), TMapInfoType::miLugar);
    EXPECT_EQ(e.map.MapPlace(), 1);
    EXPECT_FALSE(e.map.Relative());
}

// Places 1 to 3 of every municipality, read from the whole municipality;
// ties keep the earlier column ahead; missing places paint the no-votes grey.
TEST(ThematicMap, PlaceMapsRankWholeMunicipalities) {
    Election e;
    e.map.SetShapeVisible(slMunicipal, true);
    e.map.SetShapeVisible(slDistrital, false);
    auto mun = e.places(slMunicipal);
    ASSERT_EQ(mun.size(), 3u);
    using L = std::array<TRSLVColumnasItem*, 3>;
    EXPECT_EQ(mun[1].Lugares, (L{e.column("PAN"), e.column("PRI"), e.column("PRD")}));
    EXPECT_EQ(mun[1].Votos[0], 50);
    EXPECT_DOUBLE_EQ(mun[1].Participacion, 0.425);
    EXPECT_EQ(mun[2].Lugares, (L{e.column("PRD"), e.column("PAN"), e.column("PRI")}));
    EXPECT_EQ(mun[3].Lugares, (L{e.column("PAN"), e.column("PRI"), nullptr}));
    EXPECT_EQ(mun[1].Fill, e.colour("PAN"));
    EXPECT_EQ(mun[2].Name, QStringLiteral("M2"));

    e.map.SetMapLugar(3);
    mun = e.places(slMunicipal);
    EXPECT_EQ(mun[3].Fill, TThematicMap::kNoPlace);
    EXPECT_EQ(mun[2].Fill, e.colour("PRI"));

    // The municipality's first district part alone would have PRI first.
    e.map.SetMapLugar(1);
    const auto whole = e.map.PlaceInfo(slMunicipal, 1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Lugares[0], e.column("PAN"));
}

TEST(ThematicMap, OnlyTheFinestVisibleLayerIsFilled) {
    Election e;
    e.map.SetShapeVisible(slMunicipal, true);
    e.map.CalcAlphaValues();
    EXPECT_EQ(e.map.AlphaValue(slDistrital), 0);
    EXPECT_EQ(e.map.AlphaValue(slMunicipal), 254);
    const auto dto = e.places(slDistrital);
    EXPECT_EQ(dto.at(1).Fill >> 24, 0u);
    // The district and municipal layers never go off together.
    e.map.SetShapeVisible(slMunicipal, false);
    EXPECT_FALSE(e.map.SetShapeVisible(slDistrital, false));
    EXPECT_TRUE(e.map.GetShapeVisible(slDistrital));
    e.map.SetShapeVisible(slMunicipal, true);
    EXPECT_TRUE(e.map.SetShapeVisible(slDistrital, false));
    EXPECT_FALSE(e.map.SetShapeVisible(slMunicipal, false));
}

// Participation: above 0.9 opaque red whatever the bounds, below on the
// scale, with the alpha rounded halves to even.
TEST(ThematicMap, ParticipationColours) {
    // Municipality 1: 95 of 100; 2: 85 of 100; 3: 0.5 of ... (50 of 100).
    Election e(
        {{1, 1, 10, 0, 100, 95, 0, 0}, {2, 2, 20, 0, 100, 85, 0, 0}, {2, 3, 30, 0, 100, 50, 0, 0}});
    e.map.SetShapeVisible(slMunicipal, true);
    e.map.SetShapeVisible(slDistrital, false);
    e.map.SetMapParticipacion();
    TRSLVColumnasItem* votTot = e.server.ColumnByName(QStringLiteral("VotosTotales"));
    ASSERT_TRUE(votTot);
    const TColorRef c = votTot->Color();
    auto mun = e.places(slMunicipal);
    EXPECT_EQ(mun[1].Fill, TThematicMap::kHighParticipation);
    EXPECT_EQ(mun[2].Fill, ColorRefToColor32(c, 216)); // 254 x 0.85 + 1 = 216.9
    EXPECT_EQ(mun[3].Fill, ColorRefToColor32(c, 127)); // 254 x 0.5 + 1 = 128

    e.map.SetRelative(true); // measured over 0.5 .. 0.95
    mun = e.places(slMunicipal);
    EXPECT_DOUBLE_EQ(e.map.MaxMapValue(), 0.95);
    EXPECT_DOUBLE_EQ(e.map.MinMapValue(), 0.5);
    EXPECT_EQ(mun[1].Fill, TThematicMap::kHighParticipation);
    EXPECT_EQ(mun[3].Fill, ColorRefToColor32(c, 0));
    // 254 x 0.35 / 0.45 + 1 = 198.56
    EXPECT_EQ(mun[2].Fill, ColorRefToColor32(c, 198));
    EXPECT_EQ(e.map.Legend()->MinValue(), 0.5);
}

// The relative scan takes exactly the places painting draws: a municipality
// whose rows are all unticked is neither painted nor measured, and one place
// alone paints in the opaque column colour; with nothing left the absolute
// bounds stand in.  Out-of-bounds places never wrap.
TEST(ThematicMap, RelativeBoundsFollowThePlacesDrawn) {
    Election e;
    e.map.SetShapeVisible(slMunicipal, true);
    e.map.SetShapeVisible(slDistrital, false);
    e.map.SetMapParticipacion();
    e.map.SetRelative(true);
    const TColorRef c = e.server.ColumnByName(QStringLiteral("VotosTotales"))->Color();
    std::set<int> ticked = {2};
    e.map.SetFilter([&](TSourceLevel, int key) { return ticked.count(key) > 0; });
    auto mun = e.places(slMunicipal);
    ASSERT_EQ(mun.size(), 1u);
    EXPECT_EQ(mun[2].Fill, ColorRefToColor32(c, 255));

    ticked = {2, 3}; // 0.4 and 0.1: municipality 1 (0.425) lies above them
    mun = e.places(slMunicipal);
    EXPECT_EQ(mun[2].Fill, ColorRefToColor32(c, 254));
    EXPECT_EQ(mun[3].Fill, ColorRefToColor32(c, 0));
    TShapeInfoRecord outside{};
    ASSERT_TRUE(e.map.PositionOn(slMunicipal, outside, 1));
    double value = 0;
    TColor32 colour = 0;
    e.map.CalcParticipacionValue(value, colour, slMunicipal, outside);
    EXPECT_EQ(colour, ColorRefToColor32(c, 254));

    ticked.clear();
    e.map.CalcRelativeBounds(slMunicipal);
    EXPECT_EQ(e.map.MinMapValue(), 0.0);
    EXPECT_EQ(e.map.MaxMapValue(), 1.0);
}

// A ticked "Porcentajes" writes the map's own figure on every kind of map.
TEST(ThematicMap, PercentLabelsOnEveryKindOfMap) {
    Election e;
    e.map.SetShowPercent(slMunicipal, true);
    EXPECT_TRUE(e.map.ShowPercent(slMunicipal));
    EXPECT_FALSE(e.map.ShowPercent(slDistrital));
    e.map.SetMapParticipacion();
    EXPECT_TRUE(e.map.ShowPercent(slMunicipal));
    e.map.SetMapMargen();
    EXPECT_TRUE(e.map.ShowPercent(slMunicipal));
    struct Case {
        TMapInfoType kind;
        double value;
        const char* text;
    };
    const Case cases[] = {{TMapInfoType::miLugar, 0.2788, " (27.9%)"},
                          {TMapInfoType::miParticipacion, 1.1236, " (112.4%)"},
                          {TMapInfoType::miMargen, 12.34, " (12.3 pts)"},
                          {TMapInfoType::miLugar, std::nan(""), ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TThematicMap::PercentSuffix(c.kind, c.value), QLatin1String(c.text)) << c.text;
}

TEST(ThematicMap, LegendKeepsTheTextsItWasGiven) {
    Election e;
    e.map.SetLegendTexts(QStringLiteral("Elección A"), QStringLiteral("Fuente A"));
    e.map.SetMapLugar(2);
    e.map.SetMapParticipacion();
    EXPECT_EQ(e.map.Legend()->Title(), QStringLiteral("Elección A"));
    EXPECT_EQ(e.map.Legend()->Fuente(), QStringLiteral("Fuente A"));
    EXPECT_EQ(e.map.Legend()->Subtitle(), QStringLiteral("Participación electoral"));
    EXPECT_EQ(e.map.Legend()->Position().Right, 80);
    e.map.SetMapLugar(2);
    EXPECT_EQ(e.map.Legend()->Subtitle(), QStringLiteral("Segundo lugar"));
    EXPECT_EQ(e.map.Legend()->Position().Right, 180);
}

TEST(ThematicMap, LocateZoomsAndEncajarUndoesInTwoSteps) {
    Election e;
    const double whole = e.map.MapScale();
    EXPECT_FALSE(e.map.CanZoomOut());
    EXPECT_FALSE(e.map.Locate(slMunicipal, 99)); // no such place: nothing changes
    EXPECT_EQ(e.map.MapLevel(), slEstatal);
    EXPECT_FALSE(e.map.GetShapeVisible(slMunicipal));

    // A section shows its municipality and highlights nothing drawn.
    ASSERT_TRUE(e.map.Locate(slSeccional, 20, 2));
    EXPECT_EQ(e.map.HighMun(), 0);
    EXPECT_EQ(e.map.HighDto(), 0);
    EXPECT_TRUE(e.map.GetShapeVisible(slMunicipal));
    // Municipality 2 (150 to 250) centred in the 300 pixels at scale 1.
    EXPECT_DOUBLE_EQ(e.layers["ESTADO"]->Viewport().AsBoundingBox().FBoundXmin, 50);

    ASSERT_TRUE(e.map.Locate(slMunicipal, 2));
    EXPECT_EQ(e.map.HighMun(), 2);
    e.map.ZoomOut();
    EXPECT_EQ(e.map.MapLevel(), slEstatal);
    EXPECT_DOUBLE_EQ(e.layers["ESTADO"]->Viewport().AsBoundingBox().FBoundXmin, 0);
    EXPECT_EQ(e.map.HighMun(), 2);
    EXPECT_TRUE(e.map.CanZoomOut());
    e.map.ZoomOut();
    EXPECT_EQ(e.map.HighMun(), 0);
    EXPECT_FALSE(e.map.CanZoomOut());

    e.map.ZoomAt(QPointF(10, 10), 2.0);
    EXPECT_TRUE(e.map.CanZoomOut());
    e.map.ZoomOut();
    EXPECT_DOUBLE_EQ(e.map.MapScale(), whole);

    // Ten wheel notches out leave the state at half its size, not a dot;
    // zooming in stops at 500 times the whole state.
    for (int notch = 0; notch < 10; ++notch)
        e.map.ZoomAt(QPointF(150, 50), 1 / 1.25);
    EXPECT_DOUBLE_EQ(e.map.MapScale(), whole / 2);
    for (int notch = 0; notch < 60; ++notch)
        e.map.ZoomAt(QPointF(150, 50), 1.25);
    EXPECT_DOUBLE_EQ(e.map.MapScale(), whole * 500);
}

TEST(ThematicMap, NoLocateWithoutTheLevelsLayer) {
    Election e;
    TLayeredImage image(QSize(300, 100));
    TThematicMap map(image, e.server);
    map.SetupCartography([&](const QString& name, int) -> TCDSESRIShape* {
        auto it = e.layers.find(name);
        if (it == e.layers.end() || name == QLatin1String("DISTRITO")) return nullptr;
        return it->second.get();
    });
    EXPECT_FALSE(map.CanLocate(slDistrital));
    EXPECT_FALSE(map.Locate(slDistrital, 1));
    EXPECT_EQ(map.MapLevel(), slEstatal);
    EXPECT_FALSE(map.CanZoomOut());
    EXPECT_TRUE(map.GetShapeVisible(slMunicipal));
}

// The picture: each municipality's inside holds its first party's colour at
// alpha 254 over white; a click there finds the whole municipality.
TEST(ThematicMap, PaintsFirstPlacesAndHitsPlaces) {
    Election e;
    e.map.SetShapeVisible(slMunicipal, true);
    e.map.SetShapeVisible(slDistrital, false);
    e.map.SetShowLabels(slMunicipal, false);
    const QImage img = e.image.Render();
    auto over = [](TColor32 c) {
        const int a = int(c >> 24);
        auto ch = [&](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
        return qRgb(ch(int(c >> 16) & 255), ch(int(c >> 8) & 255), ch(int(c) & 255));
    };
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1;
    };
    // Below the legend's party list.
    EXPECT_PRED2(near, img.pixel(100, 80), over(e.colour("PAN")));
    EXPECT_PRED2(near, img.pixel(200, 80), over(e.colour("PRD")));
    const auto hit = e.map.HitTest(QPoint(100, 80));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Level, slMunicipal);
    EXPECT_EQ(hit->Key, 1);
    EXPECT_EQ(hit->Votos[0], 50);
    ASSERT_EQ(e.map.Legend()->PartidoCount(), 2); // PAN holds two, PRD one
}

// Places filter mode hides are striped grey on white, not left white like
// the palest class of a palette, and the legend names the look.
TEST(ThematicMap, HiddenPlacesHaveALookOfTheirOwn) {
    Election e;
    e.map.SetShapeVisible(slMunicipal, true);
    e.map.SetShapeVisible(slDistrital, false);
    e.map.SetShowLabels(slMunicipal, false);
    e.map.SetFilter([](TSourceLevel, int key) { return key == 2; });
    const QImage img = e.image.Render();
    std::set<QRgb> hidden;
    for (int y = 70; y < 90; ++y)
        for (int x = 90; x < 110; ++x)
            hidden.insert(img.pixel(x, y));
    EXPECT_TRUE(hidden.count(QColor::fromRgba(TThematicMap::kFilteredHatch).rgb()))
        << "the stripes";
    EXPECT_TRUE(hidden.count(qRgb(255, 255, 255))) << "between the stripes";
    EXPECT_EQ(e.map.Legend()->HiddenLine(), QStringLiteral("Oculto por el filtro"));
    EXPECT_FALSE(e.map.HitTest(QPoint(100, 80)).has_value()) << "nothing there to click";
    e.map.SetFilter(nullptr);
    EXPECT_TRUE(e.map.Legend()->HiddenLine().isEmpty());
}

TEST(ThematicMap, LabelColourFollowsTheFill) {
    EXPECT_EQ(TThematicMap::LabelFontColor(0xFF000080), RGBRef(255, 255, 255));
    EXPECT_EQ(TThematicMap::LabelFontColor(0xE0000080), TThematicMap::kLabelBrown);
    EXPECT_EQ(TThematicMap::LabelFontColor(0xFFFFFF00), TThematicMap::kLabelBrown);
}

} // namespace
} // namespace vm::test
