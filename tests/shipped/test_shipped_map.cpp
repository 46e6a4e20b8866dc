// The shipped map: the five shape containers the build imports from the
// generated shapefiles.  Levels must tile the state exactly, share their
// boundaries point for point, and carry the fields and counts the program
// expects.

#include "shipped.h"

#include "carto/shippedshapes.h"
#include "data/atlas.h"
#include "results/placenames.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include <cmath>
#include <random>
#include <set>

namespace vm::test {
namespace {

// A size of 0 means the size is not checked.
struct TExpectedField {
    const char* name;
    TFieldType type;
    int size;
};

// Fields are the leading fields of the container, in order.
struct TExpectedSet {
    const char* name;
    int records;
    std::vector<TExpectedField> fields;
};

// Built once on first use and shared by the first two tests.
const std::vector<TExpectedSet>& ExpectedSets() {
    static const std::vector<TExpectedSet> sets = {
        {"Estatal",
         1,
         {{"ENTIDAD", TFieldType::ftSmallint, 0}, {"NOMBRE", TFieldType::ftString, 20}}},
        {"DtosLoc", 24, {{"DISTRITO", TFieldType::ftSmallint, 0}}},
        {"Municipios",
         113,
         {{"MUNICIPIO", TFieldType::ftFloat, 0}, {"NOMBRE", TFieldType::ftString, 45}}},
        {"Secciones",
         2677,
         {{"SECCION", TFieldType::ftFloat, 0},
          {"MUNICIPIO", TFieldType::ftFloat, 0},
          {"DISTRITO", TFieldType::ftSmallint, 0}}},
        {"Cabecera",
         113,
         {{"MUNICIPIO", TFieldType::ftFloat, 0},
          {"NOMBRE", TFieldType::ftString, 43},
          {"DISTRITAL", TFieldType::ftSmallint, 0}}},
    };
    return sets;
}

TEST(ShippedMap, EverySetHasItsFieldsAndRecords) {
    for (const TExpectedSet& expected : ExpectedSets()) {
        SCOPED_TRACE(expected.name);
        // Shapes caches by name, so every test sees the same cursor and its position from earlier
        // walks.
        TCDSESRIShape& ds = *Shapes(QLatin1String(expected.name)).dataset;
        EXPECT_EQ(ds.RecordCount(), expected.records);
        for (size_t i = 0; i < expected.fields.size(); ++i) {
            const TField& f = ds.Fields(int(i));
            EXPECT_EQ(f.FieldName(), QLatin1String(expected.fields[i].name));
            EXPECT_EQ(f.Def().type, expected.fields[i].type) << expected.fields[i].name;
            if (expected.fields[i].size) {
                EXPECT_EQ(f.Def().size, expected.fields[i].size);
            }
        }
        // The geometry field must follow the expected fields directly.
        EXPECT_EQ(ds.Fields(int(expected.fields.size())).FieldName(), QStringLiteral("Shapes"));
    }
}

// The shipped atlas is the current one by default, and its shapes folder
// holds the five containers the build imported.
TEST(ShippedMap, TheShippedAtlasHoldsTheContainers) {
    // canonicalPath resolves relative parts and links, so two spellings of one folder compare
    // equal.
    EXPECT_EQ(QDir(TAtlas::Current().ShapesFolder()).canonicalPath(),
              QDir(ShippedShapes()).canonicalPath());
    TShippedShapes shipped;
    for (const TExpectedSet& expected : ExpectedSets())
        EXPECT_EQ(Shapes(QLatin1String(expected.name)).dataset->RecordCount(), expected.records)
            << expected.name;
    EXPECT_EQ(shipped.esrishpMunicipios().RecordCount(), 113);
}

TEST(ShippedMap, MunicipalitiesCarryTheirNamesFromThePlaceNames) {
    TCDSESRIShape& ds = *Shapes(QStringLiteral("Municipios")).dataset;
    for (ds.First(); !ds.Eof(); ds.Next())
        EXPECT_EQ(ds.FieldByName(QStringLiteral("NOMBRE")).AsString(),
                  TPlaceNames::Current().Municipality(
                      ds.FieldByName(QStringLiteral("MUNICIPIO")).AsInteger()));
    TCDSESRIShape& state = *Shapes(QStringLiteral("Estatal")).dataset;
    state.First();
    EXPECT_EQ(state.FieldByName(QStringLiteral("NOMBRE")).AsString(), QStringLiteral("Quenvaro"));
}

TEST(ShippedMap, KeysAreNumberedOneToCount) {
    // A set with count distinct values whose least is 1 and greatest is count must hold exactly
    // 1..count. Duplicates collapse, which keeps the size check from passing with repeats.
    for (const auto& [set, field, count] : {std::tuple{"DtosLoc", "DISTRITO", 24},
                                            {"Municipios", "MUNICIPIO", 113},
                                            {"Secciones", "SECCION", 2677},
                                            {"Cabecera", "MUNICIPIO", 113}}) {
        std::set<int> keys;
        for (const auto& numbers : Shapes(QLatin1String(set)).numbers)
            keys.insert(int(numbers.at(QLatin1String(field))));
        EXPECT_EQ(int(keys.size()), count) << set;
        EXPECT_EQ(*keys.begin(), 1) << set;
        EXPECT_EQ(*keys.rbegin(), count) << set;
    }
}

// Records without parts go to points, so the polygon lists hold only the area records.
TEST(ShippedMap, SixteenSectionsHaveTwoRingsAndEverythingElseOne) {
    int twoRings = 0;
    for (const TPolygon& p : Shapes(QStringLiteral("Secciones")).polygons) {
        EXPECT_LE(p.size(), 2u);
        twoRings += p.size() == 2;
    }
    EXPECT_EQ(twoRings, 16);
    for (const char* set : {"Estatal", "DtosLoc", "Municipios"})
        for (const TPolygon& p : Shapes(QLatin1String(set)).polygons)
            EXPECT_EQ(p.size(), 1u) << set;
}

TEST(ShippedMap, AreasOfEveryLevelAddUpToTheState) {
    // PolygonArea negates the clockwise shoelace sum. The closed square
    // (0,0),(0,1),(1,1),(1,0),(0,0) gives -2/2 = -1 per ring and area 1. RingArea does not wrap
    // around, so rings must repeat their first point.
    const double state = PolygonArea(Shapes(QStringLiteral("Estatal")).polygons[0]);
    EXPECT_GT(state, 3.0e10); // tens of thousands of square kilometres
    for (const char* set : {"DtosLoc", "Municipios", "Secciones"}) {
        double sum = 0;
        for (const TPolygon& p : Shapes(QLatin1String(set)).polygons) {
            // Each polygon, holes subtracted, must have positive area, meaning its outer ring runs
            // clockwise.
            EXPECT_GT(PolygonArea(p), 0) << set;
            sum += PolygonArea(p);
        }
        // A relative tolerance of 0.1% on the share of the state.
        EXPECT_NEAR(sum / state, 1.0, 0.001) << set;
    }
}

TEST(ShippedMap, StaysInsideViewportB) {
    const TPolygon& outline = Shapes(QStringLiteral("Estatal")).polygons[0];
    for (const QPointF& p : outline[0]) {
        // Checks the outer ring only; the same box is the sampling range of the tiling test.
        ASSERT_GT(p.x(), 7884.94347901031);
        ASSERT_LT(p.x(), 378129.621844445);
        ASSERT_GT(p.y(), 1988527.87092968);
        ASSERT_LT(p.y(), 2252591.55492394);
    }
}

// Neighbours share boundaries point for point: every point of a coarser
// level's ring is a point of the sections' rings.
TEST(ShippedMap, CoarserBoundariesAreMadeOfSectionPoints) {
    // Points are matched by exact double values, so shared vertices must be identical bit for bit.
    QSet<QPair<double, double>> points;
    for (const TPolygon& p : Shapes(QStringLiteral("Secciones")).polygons)
        for (const auto& ring : p)
            for (const QPointF& q : ring)
                points.insert({q.x(), q.y()});
    for (const char* set : {"Estatal", "DtosLoc", "Municipios"}) {
        int missing = 0;
        for (const TPolygon& p : Shapes(QLatin1String(set)).polygons)
            for (const auto& ring : p)
                for (const QPointF& q : ring)
                    missing += !points.contains({q.x(), q.y()});
        EXPECT_EQ(missing, 0) << set;
    }
}

// Random points of each municipality lie in exactly one of its sections;
// random points of the state in exactly one municipality and one district.
TEST(ShippedMap, SectionsTileTheirMunicipalitiesAndLevelsTileTheState) {
    const TShapeSet& sections = Shapes(QStringLiteral("Secciones"));
    const TShapeSet& municipalities = Shapes(QStringLiteral("Municipios"));
    const TShapeSet& districts = Shapes(QStringLiteral("DtosLoc"));
    // A fixed seed keeps the sampled points, and any failure, reproducible.
    std::mt19937 rng(2012);
    for (size_t m = 0; m < municipalities.polygons.size(); ++m) {
        const int number = int(municipalities.numbers[m].at(QStringLiteral("MUNICIPIO")));
        std::vector<size_t> own;
        for (size_t s = 0; s < sections.polygons.size(); ++s)
            if (int(sections.numbers[s].at(QStringLiteral("MUNICIPIO"))) == number)
                own.push_back(s);
        // Only the first ring bounds the box; the ring test found one ring per municipality.
        const auto& ring = municipalities.polygons[m][0];
        double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
        for (const QPointF& q : ring)
            x0 = std::min(x0, q.x()), y0 = std::min(y0, q.y()), x1 = std::max(x1, q.x()),
            y1 = std::max(y1, q.y());
        std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
        for (int i = 0; i < 40; ++i) {
            const QPointF p(ux(rng), uy(rng));
            // Samples in the box but outside the municipality are skipped, so fewer than 40 points
            // may be checked.
            if (!Contains(municipalities.polygons[m], p)) continue;
            int hits = 0;
            for (size_t s : own)
                hits += Contains(sections.polygons[s], p);
            ASSERT_EQ(hits, 1) << "municipality " << number << " at " << p.x() << "," << p.y();
        }
    }
    const TPolygon& state = Shapes(QStringLiteral("Estatal")).polygons[0];
    std::uniform_real_distribution<double> ux(7884.94, 378129.62), uy(1988527.87, 2252591.55);
    for (int i = 0; i < 600; ++i) {
        const QPointF p(ux(rng), uy(rng));
        // A point outside the state must lie in no municipality or district, and a point inside it
        // in exactly one of each.
        const int expected = Contains(state, p) ? 1 : 0;
        int inMunicipalities = 0, inDistricts = 0;
        for (const TPolygon& q : municipalities.polygons)
            inMunicipalities += Contains(q, p);
        for (const TPolygon& q : districts.polygons)
            inDistricts += Contains(q, p);
        ASSERT_EQ(inMunicipalities, expected) << p.x() << "," << p.y();
        ASSERT_EQ(inDistricts, expected) << p.x() << "," << p.y();
    }
}

TEST(ShippedMap, HeadTownsLieInTheirMunicipalitiesAndMarkTheDistrictHeads) {
    const TShapeSet& heads = Shapes(QStringLiteral("Cabecera"));
    const TShapeSet& municipalities = Shapes(QStringLiteral("Municipios"));
    ASSERT_EQ(heads.points.size(), 113u);
    const TDistricting* loc2001 = TPlaceNames::Current().Districting(QStringLiteral("LOC2001"));
    ASSERT_TRUE(loc2001);
    const std::set<int> districtHeads(loc2001->headTowns.begin(), loc2001->headTowns.end());
    for (size_t i = 0; i < heads.points.size(); ++i) {
        const int number = int(heads.numbers[i].at(QStringLiteral("MUNICIPIO")));
        // Municipality records are expected in key order, number n at index n - 1; the next line
        // checks that before indexing further.
        const size_t m = size_t(number - 1);
        ASSERT_EQ(int(municipalities.numbers[m].at(QStringLiteral("MUNICIPIO"))), number);
        EXPECT_TRUE(Contains(municipalities.polygons[m], heads.points[i])) << number;
        const int distrital = int(heads.numbers[i].at(QStringLiteral("DISTRITAL")));
        // DISTRITAL is nonzero exactly when the town heads a district of LOC2001.
        EXPECT_EQ(distrital != 0, districtHeads.count(number) == 1) << number;
        if (distrital) {
            // DISTRITAL is a one-based position: a value of 3 means headTowns[2] must be this
            // municipality.
            EXPECT_EQ(loc2001->headTowns[distrital - 1], number);
        }
    }
}

} // namespace
} // namespace vm::test
