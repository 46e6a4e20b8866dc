// Change maps on the shipped elections: the colour inside municipalities is
// the class of the change computed from the two elections' records, a party
// that ran in a coalition in one of them is hatched as without comparison,
// and the extraordinary election of 2008 is compared where it was held.

#include "carto/render/thematicmap.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/clientdatasetfactory.h"
#include "history/changemap.h"
#include "results/datamodule.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace vm::test {
namespace {

// Returns the shipped atlas folder, taken from a build-time macro; config.xml and the db folder of
// election tables are both read from under it.
QString bin() {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS);
}

// One data module, one table factory and one history engine are shared by every test of the suite;
// they are built once and reached through static members, so TMap and the free helpers can use
// them too.
class ChangeMapShipped : public ::testing::Test {
protected:
    // Order matters: the engine takes its elections and column definitions from dm and its tables
    // from the factory, so both exist, and the factory knows its folder, before the engine is
    // built.
    static void SetUpTestSuite() {
        dm = new TTarvDataMod(QDir(bin()).filePath(QStringLiteral("config.xml")));
        tables = new TClientDatasetFactory;
        tables->SetFolder(QDir(bin()).filePath(QStringLiteral("db")));
        engine = new THistoryEngine(dm->Catalogue().Elections(TElectionCatalogue::kForwardIndex),
                                    dm->colListGlobalDefs(), *tables);
    }
    // Deletes in the reverse order of creation, so the engine goes while the tables and data
    // module it was given still exist.
    static void TearDownTestSuite() {
        delete engine;
        delete tables;
        delete dm;
    }
    // Scans the forward catalogue for the first election of that year and type; when none matches,
    // the test is marked failed but goes on with a default election.
    static TElection Election(int year, const char* tipo) {
        for (const TElection& e : dm->Catalogue().Elections(TElectionCatalogue::kForwardIndex))
            if (e.year == year && e.type == QLatin1String(tipo)) return e;
        ADD_FAILURE() << year << tipo;
        return {};
    }
    // A party's share of the valid votes of a municipality, from the
    // table's records: every vote column but the void ones.
    static double boothShare(const TElection& e, const QString& party, int municipality) {
        // Sums in double, so the share can be compared with the change map's points at 1e-9.
        TClientDataSet& t = tables->GetClientDataSet(e.table);
        std::vector<int> voteFields;
        int partyField = -1;
        // First pass over the fields: every field whose column definition has the grouping
        // "VotTot,VotVal" adds to the valid votes, and the field named as the party gives its
        // votes; with no such field partyField stays -1 and only the valid votes are summed.
        for (int f = 0; f < t.FieldCount(); ++f) {
            const QString name = t.Fields(f).FieldName();
            const TRSLVColumnasItem* c = dm->colListGlobalDefs().GetRSLVColumnasByFieldName(name);
            if (c && c->Grouping() == QLatin1String("VotTot,VotVal")) voteFields.push_back(f);
            if (name == party) partyField = f;
        }
        TField& municipio = t.FieldByName(QStringLiteral("Municipio"));
        double votes = 0, valid = 0;
        // Second pass: only the municipality's records add, so a municipality spread over several
        // records is summed; e.g. records with 30 and 20 party votes out of 100 and 60 valid give
        // 50 / 160 = 0.3125.
        for (t.First(); !t.Eof(); t.Next()) {
            if (municipio.AsInteger() != municipality) continue;
            for (int f : voteFields)
                valid += t.Fields(f).AsFloat();
            if (partyField >= 0) votes += t.Fields(partyField).AsFloat();
        }
        // A fraction, not a percentage: the tests multiply a difference of shares by 100 to get
        // points.
        return votes / valid;
    }

public:
    // Public so that TMap, outside the fixture, can reach the column definitions and the tables.
    static TTarvDataMod* dm;
    static TClientDatasetFactory* tables;
    static THistoryEngine* engine;
};
TTarvDataMod* ChangeMapShipped::dm = nullptr;
TClientDatasetFactory* ChangeMapShipped::tables = nullptr;
THistoryEngine* ChangeMapShipped::engine = nullptr;

// Pixels well inside each municipality: the hit test finds it there and at
// every point 4 pixels around.  One pass over a grid, then the check.
std::map<int, std::vector<QPoint>> interiorPixels(TThematicMap& map, QSize size) {
    // The key of the municipal place under a pixel, or -1 where the hit test finds nothing or a
    // place of another level.
    auto keyAt = [&](QPoint p) {
        const auto place = map.HitTest(p);
        return place && place->Level == slMunicipal ? place->Key : -1;
    };
    std::map<int, std::vector<QPoint>> pixels;
    // Samples every sixth pixel, 6 pixels in from each edge so the 4-pixel probes stay inside the
    // image; at 900 x 600 x runs from 6 to 888 and y from 6 to 588.
    for (int y = 6; y < size.height() - 6; y += 6)
        for (int x = 6; x < size.width() - 6; x += 6) {
            const QPoint p(x, y);
            const int key = keyAt(p);
            // At most 12 points are kept per municipality; a sample outside every municipality, or
            // in one already full, is skipped before the four extra hit tests.
            if (key < 0 || pixels[key].size() >= 12) continue;
            // A point is kept only where the same municipality is found 4 pixels away in all four
            // directions, so pixels on or near a border are left out.
            if (keyAt(p + QPoint(4, 0)) == key && keyAt(p + QPoint(-4, 0)) == key &&
                keyAt(p + QPoint(0, 4)) == key && keyAt(p + QPoint(0, -4)) == key)
                pixels[key].push_back(p);
        }
    return pixels;
}

// A thematic map of one election drawn into an image of the given size, its results read from the
// election's table through the server and its cartography cloned from the shipped shapes.
struct TMap {
    // The map member is declared after the image and the server it is built on, and members are
    // built in declaration order, so both exist when it is made.
    TMap(int key, QSize size) : shipped(QStringLiteral(VELMARIN_SHIPPED_SHAPES)), image(size) {
        server.SetColumnasList(&ChangeMapShipped::dm->colListGlobalDefs());
        server.SetSourceDataSet(&ChangeMapShipped::tables->GetClientDataSet(
            ChangeMapShipped::dm->Election(key)->table));
        server.SetActive(true);
        // The cartography callback answers the names ESTADO and MUNICIPIO with a clone of the
        // matching shipped shape, sized with the data size asked for, and any other name with
        // null; the clones vector owns every clone, so each lives as long as the TMap.
        map.SetupCartography([&](const QString& name, int dataSize) -> TCDSESRIShape* {
            const std::map<QString, TShippedShape> names = {
                {"ESTADO", TShippedShape::ssEstatal}, {"MUNICIPIO", TShippedShape::ssMunicipios}};
            auto it = names.find(name);
            if (it == names.end()) return nullptr;
            clones.push_back(CloneShape(shipped.Get(it->second), uint32_t(dataSize)));
            return clones.back().get();
        });
        // Municipal labels and the legend are turned off, so no text or legend falls on the pixels
        // the tests read.
        map.SetShowLabels(slMunicipal, false);
        map.Legend()->SetVisible(false);
    }
    TShippedShapes shipped;
    TRSLVResultadosServer server;
    std::vector<std::unique_ptr<TCDSESRIShape>> clones;
    TLayeredImage image;
    TThematicMap map{image, server};
};

TEST_F(ChangeMapShipped, ColoursInsideMunicipalitiesAreTheClassOfTheBoothChange) {
    const TElection now = Election(2010, "LOA"), before = Election(2007, "LOA");
    // PRI against the previous election the engine picks; the check below requires that to be the
    // 2007 election of type LOA.
    auto change = std::make_shared<const TChangeMap>(*engine, now, QStringLiteral("PRI"), false);
    EXPECT_EQ(change->Previous().key, before.key);
    const QSize size(900, 600);
    TMap m(now.key, size);
    m.map.SetMapCambio(change);
    const QImage img = m.image.Render();
    // Computed from the map's hit test before any pixel is read, so the colours are checked only
    // where a single municipality is certain.
    const std::map<int, std::vector<QPoint>> inside = interiorPixels(m.map, size);
    std::map<int, int> classesSeen;
    for (int key : {1, 2, 14, 40, 77, 113}) {
        SCOPED_TRACE(key);
        // The expected change in points from the raw records; e.g. a share of 0.42 now against
        // 0.38 before gives 4 points.
        const double points = (boothShare(now, "PRI", key) - boothShare(before, "PRI", key)) * 100;
        const TPlaceChange place = change->Place(slMunicipal, key);
        ASSERT_EQ(place.status, TChangeStatus::csChange);
        EXPECT_NEAR(place.points, points, 1e-9);
        // The class of those points picks the palette colour the municipality must be filled with.
        const TColor32 expected = kChangePalette[size_t(change->ClassOf(points))];
        ++classesSeen[change->ClassOf(points)];
        ASSERT_TRUE(inside.count(key));
        const std::vector<QPoint>& pixels = inside.at(key);
        ASSERT_FALSE(pixels.empty());
        for (const QPoint& p : pixels) {
            const QRgb got = img.pixel(p);
            // The expected channel is the palette value blended at alpha 254/255 over white, in
            // integer arithmetic: (v * 254 + 255) / 255, so 0 becomes 1 and 200 stays 200.
            auto over = [](int v) { return (v * 254 + 255) / 255; };
            // A tolerance of 1 per channel absorbs the rounding of the blend.
            ASSERT_NEAR(qRed(got), over(qRed(expected)), 1)
                << p.x() << "," << p.y() << " " << std::hex << got;
            ASSERT_NEAR(qGreen(got), over(qGreen(expected)), 1)
                << p.x() << "," << p.y() << " " << std::hex << got;
            ASSERT_NEAR(qBlue(got), over(qBlue(expected)), 1);
        }
    }
    // The classes are symmetric around zero.
    EXPECT_EQ(change->Bounds()[0], -change->Bounds()[3]);
    EXPECT_EQ(change->Bounds()[1], -change->Bounds()[2]);
}

// PAN ran inside the coalition C_PAN_NA in 2010: no comparison, never a
// loss of its 2007 share; the folded view compares it.
TEST_F(ChangeMapShipped, APartyInACoalitionIsHatchedAsWithoutComparison) {
    const TElection now = Election(2010, "LOD");
    // Unfolded, PAN's own column is compared, so each municipality checked has no comparison and
    // NaN points rather than a loss.
    auto own = std::make_shared<const TChangeMap>(*engine, now, QStringLiteral("PAN"), false);
    for (int key : {1, 27, 113}) {
        EXPECT_EQ(own->Place(slMunicipal, key).status, TChangeStatus::csNoComparison);
        EXPECT_TRUE(std::isnan(own->Place(slMunicipal, key).points));
    }
    EXPECT_TRUE(own->DistrictsCompared()); // 2007 and 2010 share the districting
    // Even where districts are compared, district 3 has no comparison for the party on its own.
    EXPECT_EQ(own->Place(slDistrital, 3).status, TChangeStatus::csNoComparison);
    const QSize size(900, 600);
    TMap m(now.key, size);
    m.map.SetMapCambio(own);
    const QImage img = m.image.Render();
    // hatch counts the sampled pixels with a dark red channel, the hatch lines; light counts the
    // near-white ones, the ground between the lines.
    int hatch = 0, light = 0;
    // The places' pixels are kept: a loop over a part of a temporary would
    // read freed memory.
    const auto pixels = interiorPixels(m.map, size);
    ASSERT_TRUE(pixels.count(14));
    for (const QPoint& p : pixels.at(14)) {
        const QRgb c = img.pixel(p);
        if (qRed(c) < 128) ++hatch;
        if (qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240) ++light;
        EXPECT_NE(c & 0xFFFFFF, kChangePalette[0] & 0xFFFFFF); // never painted as a loss
    }
    // The pattern must show both: some hatch lines, and more light ground than lines.
    EXPECT_GT(hatch, 0);
    EXPECT_GT(light, hatch);

    // The same election and party folded: PAN's share is measured through the coalition's column.
    const TChangeMap folded(*engine, now, QStringLiteral("PAN"), true);
    const TPlaceChange place = folded.Place(slMunicipal, 14);
    ASSERT_EQ(place.status, TChangeStatus::csChange);
    // Folded: PAN's own 2007 votes and its common candidacy's against the
    // coalition's 2010 votes.
    EXPECT_GT(place.previous, boothShare(Election(2007, "LOD"), "PAN", 14));
    // The current share is the coalition's column to within 1e-12.
    EXPECT_NEAR(place.current, boothShare(now, "C_PAN_NA", 14), 1e-12);
}

TEST_F(ChangeMapShipped, TheExtraordinaryElectionIsComparedWhereItWasHeld) {
    // The 2008 extraordinary election is compared with 2007, and only in municipalities 27, 64 and
    // 101; municipality 1, where it was not held, has no data.
    const TElection ext = Election(2008, "LEA");
    const TChangeMap special(*engine, ext, QStringLiteral("PRI"), false);
    EXPECT_EQ(special.Previous().year, 2007);
    for (int key : {27, 64, 101})
        EXPECT_EQ(special.Place(slMunicipal, key).status, TChangeStatus::csChange);
    EXPECT_EQ(special.Place(slMunicipal, 1).status, TChangeStatus::csNoData);

    // The 2010 councils reach back to 2008 for those three municipalities and to the 2007 election
    // elsewhere, and the first note names the three keys and the year.
    const TChangeMap councils(*engine, Election(2010, "LOA"), QStringLiteral("PRI"), false);
    EXPECT_EQ(councils.Previous().year, 2007);
    for (int key : {27, 64, 101})
        EXPECT_EQ(councils.Place(slMunicipal, key).previousKey, ext.key) << key;
    EXPECT_EQ(councils.Place(slMunicipal, 1).previousKey, councils.Previous().key);
    // Asserted before Notes().first() is read, since first() of an empty list may not be called.
    ASSERT_FALSE(councils.Notes().isEmpty());
    EXPECT_TRUE(councils.Notes().first().contains(QStringLiteral("27, 64, 101")));
    EXPECT_TRUE(councils.Notes().first().contains(QStringLiteral("2008")));
}

TEST_F(ChangeMapShipped, FirstElectionsAndOtherDistrictingsHaveNoComparison) {
    const TElection first = Election(1977, "LOD");
    // 1977 is the first LOD election: it has a first-election reason and building its change map
    // throws, while 1980 has none.
    EXPECT_TRUE(TChangeMap::FirstElectionReason(*engine, first));
    EXPECT_THROW(TChangeMap(*engine, first, QStringLiteral("PRI"), false), EHistoryError);
    EXPECT_FALSE(TChangeMap::FirstElectionReason(*engine, Election(1980, "LOD")));
    // 2001 has a new local districting: districts are not compared.
    const TChangeMap redistricted(*engine, Election(2001, "LOD"), QStringLiteral("PRI"), false);
    // With a new districting, places at the district level get no comparison, while municipalities
    // can still be compared.
    EXPECT_FALSE(redistricted.DistrictsCompared());
    EXPECT_EQ(redistricted.Place(slDistrital, 1).status, TChangeStatus::csNoComparison);
    // A party on neither ballot did not run there.
    const TChangeMap absent(*engine, Election(2010, "LOD"), QStringLiteral("PST"), false);
    // The not-run status maps to the kChangeNotRun fill.
    EXPECT_EQ(absent.Place(slMunicipal, 1).status, TChangeStatus::csNotRun);
    EXPECT_EQ(absent.Fill(absent.Place(slMunicipal, 1)), kChangeNotRun);
    // A name that is no column at all throws instead of giving not-run.
    EXPECT_THROW(TChangeMap(*engine, Election(2010, "LOD"), QStringLiteral("XYZ"), false),
                 EHistoryError);
}

} // namespace
} // namespace vm::test
