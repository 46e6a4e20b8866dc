// The geography import on small layers written for each test: the
// coordinate system it keeps or chooses, the layers it derives and writes,
// and the hostile layers it refuses without touching the atlas.
#include "common/foldersnapshot.h"
#include "importgeo/geographyimport.h"
#include "importgeo/georings.h"

#include "carto/cdsesrishape.h"
#include "carto/shapegeometry.h"
#include "carto/simplifiedshapes.h"
#include "core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ogrsf_frmts.h>

#include <algorithm>
#include <map>
#include <set>

namespace vm::test {
namespace {

using TRingXY = std::vector<std::pair<double, double>>;

// Writes each point with 17 significant digits so doubles survive the text round trip: square(0,
// 0, 1) gives [[0,0],[1,0],[1,1],[0,1],[0,0]].
QString ringJson(const TRingXY& ring) {
    QStringList points;
    for (const auto& [x, y] : ring)
        points << QStringLiteral("[%1,%2]").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
    return u'[' + points.join(u',') + u']';
}

// Returns a closed ring of five points, the first repeated at the end, counter-clockwise with x to
// the right and y up.
TRingXY square(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

struct TFeature {
    QString properties; // JSON members
    std::vector<TRingXY> rings;
    QString type = QStringLiteral("Polygon");
};

// For a Point, the first ring's JSON loses its outer brackets, so [[-101.9,20.1]] becomes
// [-101.9,20.1]. A Polygon gets an array of its rings. With an empty crs, no crs member is
// written.
QByteArray geoJson(const std::vector<TFeature>& features, const QString& crs = {}) {
    QStringList list;
    for (const TFeature& f : features) {
        QStringList rings;
        for (const TRingXY& r : f.rings)
            rings << ringJson(r);
        const QString coordinates = f.type == QLatin1String("Point")
                                        ? ringJson(f.rings.front()).mid(1).chopped(1)
                                        : u'[' + rings.join(u',') + u']';
        list << QStringLiteral(R"({"type":"Feature","properties":{%1},)"
                               R"("geometry":{"type":"%2","coordinates":%3}})")
                    .arg(f.properties, f.type, coordinates);
    }
    const QString crsMember =
        crs.isEmpty()
            ? QString()
            : QStringLiteral(R"("crs":{"type":"name","properties":{"name":"%1"}},)").arg(crs);
    return QStringLiteral(R"({"type":"FeatureCollection",%1"features":[%2]})")
        .arg(crsMember, list.join(u','))
        .toUtf8();
}

// An ASSERT here returns only from this helper; the bytes reach disk when QFile closes on
// destruction.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A 3 x 3 grid of sections 101..109 with cells of `side`, municipality by
// column (1, 2, 3), from (x, y).
std::vector<TFeature> grid(double x, double y, double side) {
    std::vector<TFeature> features;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            features.push_back(
                {QStringLiteral(R"("SECCION":%1,"MUNICIPIO":%2)").arg(101 + r * 3 + c).arg(c + 1),
                 {square(x + c * side, y + r * side, side)}});
    return features;
}

// An unreadable or malformed atlas.json yields an empty object, so later key checks fail rather
// than crash.
QJsonObject atlasJson(const QString& folder) {
    QFile f(QDir(folder).filePath(QStringLiteral("atlas.json")));
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Areas add up per key, so a key with several records gets their total.
struct TLayer {
    std::map<int, double> area; // by key field
    uint8_t zone = 0;
    int records = 0;
};

// Every record must be a polygon; its area comes from ShapeAreaCentroid and is added to its key's
// total.
TLayer readLayer(const QString& file, const QString& keyField) {
    TCDSESRIShape ds;
    ds.LoadFromFile(file);
    TLayer layer;
    layer.zone = ds.GeoZone();
    layer.records = ds.RecordCount();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        EXPECT_EQ(ds.RecordShapeType(), TShapeType::shPolygon);
        const TShapeBlob blob = DecodeShapeBlob(ds.ShapeField().AsBytes());
        layer.area[ds.FieldByName(keyField).AsInteger()] += ShapeAreaCentroid(*blob.Record).Area;
    }
    return layer;
}

// The area of every record of a layer by its key, holes (counter-clockwise
// parts) taken away.
std::map<int, double> areasWithHoles(const QString& file, const QString& keyField) {
    TCDSESRIShape ds;
    ds.LoadFromFile(file);
    std::map<int, double> areas;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const TShapeBlob blob = DecodeShapeBlob(ds.ShapeField().AsBytes());
        TGeoRings rings;
        for (int32_t p = 0; p < blob.Record->NumParts(); ++p) {
            const auto range = blob.Record->PartRange(p);
            TGeoRing ring(size_t(range.Count()));
            blob.Record->ReadPoints(range.First, range.Count(), ring.data());
            rings.push_back(ring);
        }
        areas[ds.FieldByName(keyField).AsInteger()] += RingsArea(rings);
    }
    return areas;
}

TGeoImportReport run(const QString& atlas, const QString& sections, bool dryRun = false) {
    TGeoImportOptions options;
    options.Atlas = atlas;
    options.Sections = sections;
    options.DryRun = dryRun;
    return ImportGeography(options);
}

} // namespace

// Longitude and latitude layers must get a UTM system chosen from the longitude. For example,
// -101.95 lies in the standard UTM zone 14 and -116.9 in zone 11. Projected layers must keep their
// own system.
TEST(GeographyImport, KeepsAProjectedSystemAndProjectsLongitudeLatitudeToUtm) {
    struct TCase {
        const char* name;
        double x, y, side; // the grid's corner and cell, in the layer's units
        const char* crs;   // the GeoJSON's crs member; none: longitude, latitude on WGS 84
        int epsg;
        int zone;
        bool chosen;
    };
    // The stored zone is 0 for the southern UTM case and for the Lambert conic, and the UTM zone
    // number otherwise.
    const TCase cases[] = {
        {"longitude and latitude in the state", -101.95, 20.0, 0.01, nullptr, 32614, 14, true},
        {"longitude and latitude on the north-west coast", -116.9, 32.5, 0.01, nullptr, 32611, 11,
         true},
        {"south of the equator", 150.9, -33.9, 0.01, nullptr, 32756, 0, true},
        {"longitude and latitude on NAD83", -101.95, 20.0, 0.01, "urn:ogc:def:crs:EPSG::4269",
         26914, 14, true},
        {"the national Lambert conic", 2500000, 1000000, 1000, "urn:ogc:def:crs:EPSG::6372", 6372,
         0, false},
        {"UTM zone 13 north", 700000, 2300000, 1000, "urn:ogc:def:crs:EPSG::32613", 32613, 13,
         false},
    };
    // Each case gets a fresh atlas folder holding only the layer; atlas.json and the section
    // shapes come from the import.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir atlas;
        const QString layer = atlas.filePath(QStringLiteral("capa.geojson"));
        writeFile(layer,
                  geoJson(grid(c.x, c.y, c.side), c.crs ? QString::fromLatin1(c.crs) : QString()));
        const TGeoImportReport report = run(atlas.path(), layer);
        EXPECT_EQ(report.Crs.Epsg, c.epsg);
        EXPECT_EQ(report.Crs.Chosen, c.chosen);
        EXPECT_EQ(atlasJson(atlas.path())[QStringLiteral("crs")].toObject(),
                  (QJsonObject{{QStringLiteral("epsg"), c.epsg}}));
        const TLayer sections = readLayer(atlas.filePath(QStringLiteral("shapes/Secciones.cdes")),
                                          QStringLiteral("SECCION"));
        EXPECT_EQ(sections.zone, c.zone);
        EXPECT_EQ(sections.records, 9);
        // The cells keep one size in metres (about 1 km for 0.01 degrees).
        const double cell = sections.area.at(101);
        // 0.01 degree is about 1.1 km of latitude and somewhat less of longitude, so a chosen cell
        // lands near 1e6 m². A projected cell of side 1000 is exactly 1e6. The last cell must
        // match the first within 2%.
        EXPECT_GT(cell, c.chosen ? 0.9e6 : 0.99e6);
        EXPECT_NEAR(sections.area.at(109) / cell, 1.0, 0.02);
    }
}

// atlas.json already exists with other keys and another crs; the import must replace only crs and
// keep name and credits.
TEST(GeographyImport, DissolvesMunicipalitiesAndTheStateAndKeepsOtherAtlasKeys) {
    QTemporaryDir atlas;
    writeFile(atlas.filePath(QStringLiteral("atlas.json")),
              R"({"format": 1, "name": "Prueba", "credits": "nosotros", "crs": {"epsg": 4326}})");
    // The extra 500 m square of section 105 lies apart from the grid. It adds 0.25e6 to
    // municipality 2, giving 3.25e6, and to the state, giving 9.25e6. Sections stays 9 because
    // both features are one section.
    std::vector<TFeature> features = grid(500000, 2200000, 1000);
    // Section 105 comes in two features: one place of two rings.
    features.push_back(
        {QStringLiteral(R"("SECCION":105,"MUNICIPIO":2)"), {square(510000, 2210000, 500)}});
    const QString layer = atlas.filePath(QStringLiteral("capa.geojson"));
    writeFile(layer, geoJson(features, QStringLiteral("urn:ogc:def:crs:EPSG::32614")));
    const TGeoImportReport report = run(atlas.path(), layer);
    EXPECT_EQ(report.Sections, 9);
    EXPECT_EQ(report.Municipalities, 3);
    EXPECT_EQ(report.GeosUnions, 0);

    const TLayer municipal = readLayer(atlas.filePath(QStringLiteral("shapes/Municipios.cdes")),
                                       QStringLiteral("MUNICIPIO"));
    // Exact equality works here because every square has whole-metre corners and sides.
    EXPECT_EQ(municipal.area, (std::map<int, double>{{1, 3e6}, {2, 3.25e6}, {3, 3e6}}));
    const TLayer state =
        readLayer(atlas.filePath(QStringLiteral("shapes/Estatal.cdes")), QStringLiteral("ENTIDAD"));
    EXPECT_EQ(state.records, 1);
    EXPECT_DOUBLE_EQ(state.area.begin()->second, 9.25e6);

    const QJsonObject json = atlasJson(atlas.path());
    EXPECT_EQ(json[QStringLiteral("credits")].toString(), QStringLiteral("nosotros"));
    EXPECT_EQ(json[QStringLiteral("name")].toString(), QStringLiteral("Prueba"));
    EXPECT_EQ(json[QStringLiteral("crs")].toObject()[QStringLiteral("epsg")].toInt(), 32614);
    EXPECT_FALSE(json.contains(QStringLiteral("districtLayers"))) << "no elections, no districts";
    EXPECT_TRUE(report.Written.contains(QStringLiteral("shapes/Municipios.cdes")));
}

// The layer sits inside the atlas folder, so the snapshot also covers it; the report must still
// count 3 municipalities.
TEST(GeographyImport, ADryRunReportsAndWritesNothing) {
    QTemporaryDir atlas;
    const QString layer = atlas.filePath(QStringLiteral("capa.geojson"));
    writeFile(layer, geoJson(grid(-101.95, 20.0, 0.01)));
    const auto before = test::FolderSnapshot(atlas.path());
    const TGeoImportReport report = run(atlas.path(), layer, true);
    EXPECT_EQ(test::FolderSnapshot(atlas.path()), before);
    EXPECT_EQ(report.Municipalities, 3);
    EXPECT_TRUE(report.Text().contains(QStringLiteral("no se escribió nada")));
}

TEST(GeographyImport, HostileLayersAreNamedAndLeaveTheAtlasAsItWas) {
    const QString utm = QStringLiteral("urn:ogc:def:crs:EPSG::32614");
    // The bow tie's edges from (0,0) to (1000,1000) and from (1000,0) to (0,600) cross each other;
    // the flat ring's points all lie on y = x, so it has no area.
    const TRingXY bowTie = {{0, 0}, {1000, 1000}, {1000, 0}, {0, 600}, {0, 0}};
    const TRingXY flat = {{0, 0}, {500, 500}, {1000, 1000}, {0, 0}};
    struct TCase {
        const char* name;
        QByteArray layer;
        const char* extension;
        QString message;        // the error contains it
        QByteArray mapping{};   // a mapping file, when not empty
        QByteArray crosswalk{}; // a crosswalk file, when not empty
        int state = 0;          // the state chosen
    };
    // The same section 1 appears in states 5 and 9.
    const QByteArray twoStates =
        geoJson({{QStringLiteral(R"("SECCION":1,"ENTIDAD":5)"), {square(0, 0, 10)}},
                 {QStringLiteral(R"("SECCION":1,"ENTIDAD":9)"), {square(10, 0, 10)}}},
                utm);
    // Each message only has to appear inside the thrown one; a state of 0 means none chosen.
    const std::vector<TCase> cases = {
        {"no polygons",
         geoJson({{QStringLiteral(R"("SECCION":1)"), {{{-101.9, 20.1}}}, QStringLiteral("Point")}}),
         "geojson", QStringLiteral("no contiene una capa de polígonos")},
        {"no coordinate system", "WKT,SECCION\n\"POLYGON((0 0,0 1,1 1,1 0,0 0))\",1\n", "csv",
         QStringLiteral("no tiene un sistema de coordenadas conocido")},
        {"a self-crossing ring", geoJson({{QStringLiteral(R"("SECCION":1)"), {bowTie}}}, utm),
         "geojson", QStringLiteral("elemento 0: anillo no válido: se cruza consigo mismo")},
        {"a ring without area", geoJson({{QStringLiteral(R"("SECCION":1)"), {flat}}}, utm),
         "geojson", QStringLiteral("elemento 0: anillo no válido: menos de tres vértices")},
        {"a section repeated with another municipality",
         geoJson({{QStringLiteral(R"("SECCION":7,"MUNICIPIO":1)"), {square(0, 0, 10)}},
                  {QStringLiteral(R"("SECCION":8,"MUNICIPIO":1)"), {square(10, 0, 10)}},
                  {QStringLiteral(R"("SECCION":7,"MUNICIPIO":2)"), {square(20, 0, 10)}}},
                 utm),
         "geojson",
         QStringLiteral("elemento 2: la sección 7 aparece también en el elemento 0 con otro "
                        "municipio (1 y 2)")},
        {"no section attribute", geoJson({{QStringLiteral(R"("ID":1)"), {square(0, 0, 10)}}}, utm),
         "geojson",
         QStringLiteral("no tiene un atributo con el número de sección (SECCION, CVE_SECC")},
        {"a section that is no number",
         geoJson({{QStringLiteral(R"("SECCION":"12a")"), {square(0, 0, 10)}}}, utm), "geojson",
         QStringLiteral("elemento 0: la sección \"12a\" no es un número")},
        {"not a vector file", "esto no es una capa", "geojson", QStringLiteral("capa.geojson: ")},
        {"a mapping naming a missing attribute",
         geoJson({{QStringLiteral(R"("SECCION":1)"), {square(0, 0, 10)}}}, utm), "geojson",
         QStringLiteral("no tiene el atributo \"SECC_2020\" que la correspondencia da para la "
                        "sección"),
         R"({"section": "SECC_2020"})"},
        {"a crosswalk with a bad line",
         geoJson({{QStringLiteral(R"("SECCION":1)"), {square(0, 0, 10)}}}, utm),
         "geojson",
         QStringLiteral("equivalencias.csv, línea 2: \"z\" no es un número de sección"),
         {},
         "1,2\nz,3\n"},
        {"a layer of several states and none chosen", twoStates, "geojson",
         QStringLiteral("la capa capa tiene elementos de 2 entidades (5, 9): elija la entidad")},
        {"a chosen state the layer lacks",
         twoStates,
         "geojson",
         QStringLiteral("la capa capa no tiene elementos de la entidad 3 (tiene las entidades 5, "
                        "9)"),
         {},
         {},
         3},
        {"a chosen state and no state attribute",
         geoJson({{QStringLiteral(R"("SECCION":1)"), {square(0, 0, 10)}}}, utm),
         "geojson",
         QStringLiteral("no tiene un atributo con el número de entidad (ENTIDAD"),
         {},
         {},
         3},
    };
    // Each case starts from an atlas with atlas.json and a placeholder Secciones.cdes; the
    // snapshot taken before the import must equal the one after the failure.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const QString atlas = work.filePath(QStringLiteral("atlas"));
        QDir().mkpath(atlas + QStringLiteral("/shapes"));
        writeFile(atlas + QStringLiteral("/atlas.json"), R"({"format": 1, "name": "X"})");
        writeFile(atlas + QStringLiteral("/shapes/Secciones.cdes"), "antes");
        const auto before = test::FolderSnapshot(atlas);
        TGeoImportOptions options;
        options.Atlas = atlas;
        options.Sections = work.filePath(QStringLiteral("capa.") + QLatin1String(c.extension));
        options.State = c.state;
        writeFile(options.Sections, c.layer);
        if (!c.mapping.isEmpty()) {
            options.Mapping = work.filePath(QStringLiteral("m.json"));
            writeFile(options.Mapping, c.mapping);
        }
        if (!c.crosswalk.isEmpty()) {
            options.Crosswalk = work.filePath(QStringLiteral("equivalencias.csv"));
            writeFile(options.Crosswalk, c.crosswalk);
        }
        QString message;
        try {
            ImportGeography(options);
        } catch (const Exception& e) {
            message = e.message();
        }
        // If the import throws nothing, message stays empty, so the check fails and the case is
        // reported.
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        EXPECT_EQ(test::FolderSnapshot(atlas), before);
    }
}

// State 9's grid sits 10000 m east of state 5's with the same section numbers; only state 9 is
// chosen.
TEST(GeographyImport, AStateChosenFromANationalLayerKeepsThatStateOnly) {
    QTemporaryDir atlas;
    // Two states numbering their sections alike, in other municipalities.
    std::vector<TFeature> features;
    for (int state : {5, 9})
        for (TFeature f : grid(500000 + (state - 5) * 10000, 2200000, 1000)) {
            f.properties += QStringLiteral(R"(,"ENTIDAD":%1)").arg(state);
            // Replacing the prefix puts a 1 before the digit, so state 9's municipalities 1, 2 and
            // 3 become 11, 12 and 13.
            if (state == 9)
                f.properties.replace(QStringLiteral("\"MUNICIPIO\":"),
                                     QStringLiteral("\"MUNICIPIO\":1"));
            features.push_back(f);
        }
    const QString layer = atlas.filePath(QStringLiteral("nacional.geojson"));
    writeFile(layer, geoJson(features, QStringLiteral("urn:ogc:def:crs:EPSG::32614")));
    TGeoImportOptions options;
    options.Atlas = atlas.path();
    options.Sections = layer;
    options.State = 9;
    const TGeoImportReport report = ImportGeography(options);
    EXPECT_EQ(report.Sections, 9);
    // The 9 skipped features are state 5's, and the state layer's single record carries 9.
    EXPECT_EQ(report.OtherStates, 9);
    EXPECT_TRUE(
        report.Text().contains(QStringLiteral("Elementos de otras entidades (omitidos): 9")));
    const TLayer municipal = readLayer(atlas.filePath(QStringLiteral("shapes/Municipios.cdes")),
                                       QStringLiteral("MUNICIPIO"));
    EXPECT_EQ(municipal.area, (std::map<int, double>{{11, 3e6}, {12, 3e6}, {13, 3e6}}));
    TCDSESRIShape state;
    state.LoadFromFile(atlas.filePath(QStringLiteral("shapes/Estatal.cdes")));
    state.First();
    EXPECT_EQ(state.FieldByName(QStringLiteral("ENTIDAD")).AsInteger(), 9);
}

// A section drawn the shapefile's way with a hole: one ring that runs into
// the hole and out again through the same vertex.  The hole is another
// section, of the same municipality or of another.
TEST(GeographyImport, ARingTouchingItselfToFormAHoleIsAcceptedAndDissolved) {
    const double x = 500000, y = 2200000;
    // Shifts a ring by (x, y) so that all coordinates sit inside the projected system.
    auto at = [&](TRingXY ring) {
        for (auto& [px, py] : ring)
            px += x, py += y;
        return ring;
    };
    // An outer 3000 m square with a notch through (1500,0): the ring goes up, across, down to
    // (1500,0), around the triangle and back through (1500,0). That leaves 9e6 minus the
    // triangle's 0.5e6, which is base 1000 times height 1000 over 2, so section 1 is 8.5e6.
    const TRingXY pinched = at({{0, 0},
                                {0, 3000},
                                {3000, 3000},
                                {3000, 0},
                                {1500, 0},
                                {2000, 1000},
                                {1000, 1000},
                                {1500, 0},
                                {0, 0}});
    const TRingXY hole = at({{1500, 0}, {1000, 1000}, {2000, 1000}, {1500, 0}});
    struct TCase {
        const char* name;
        int holeMunicipality;
        std::map<int, double> municipal;
    };
    // With the triangle in municipality 1, the notch is filled and municipality 1 is the whole
    // 9e6. In municipality 3 it stays 8.5e6 and 0.5e6. Section 3 makes municipality 2 9e6 either
    // way.
    const TCase cases[] = {
        {"the hole in the same municipality", 1, {{1, 9e6}, {2, 9e6}}},
        {"the hole in another municipality", 3, {{1, 8.5e6}, {2, 9e6}, {3, 0.5e6}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir atlas;
        const QString layer = atlas.filePath(QStringLiteral("capa.geojson"));
        writeFile(
            layer,
            geoJson(
                {{QStringLiteral(R"("SECCION":1,"MUNICIPIO":1)"), {pinched}},
                 {QStringLiteral(R"("SECCION":2,"MUNICIPIO":%1)").arg(c.holeMunicipality), {hole}},
                 {QStringLiteral(R"("SECCION":3,"MUNICIPIO":2)"), {at(square(3000, 0, 3000))}}},
                QStringLiteral("urn:ogc:def:crs:EPSG::32614")));
        const TGeoImportReport report = run(atlas.path(), layer);
        EXPECT_EQ(report.Sections, 3);
        const QDir shapes(atlas.filePath(QStringLiteral("shapes")));
        const auto sections = areasWithHoles(shapes.filePath(QStringLiteral("Secciones.cdes")),
                                             QStringLiteral("SECCION"));
        EXPECT_EQ(sections, (std::map<int, double>{{1, 8.5e6}, {2, 0.5e6}, {3, 9e6}}));
        const auto municipal = areasWithHoles(shapes.filePath(QStringLiteral("Municipios.cdes")),
                                              QStringLiteral("MUNICIPIO"));
        // The comparison uses a tolerance because the dissolve rebuilds the rings, unlike the
        // sections' exact areas.
        ASSERT_EQ(municipal.size(), c.municipal.size());
        for (const auto& [number, area] : c.municipal)
            EXPECT_NEAR(municipal.at(number), area, 1e-3) << "municipality " << number;
        // The state has no gap: the three sections' whole area.
        const auto state = areasWithHoles(shapes.filePath(QStringLiteral("Estatal.cdes")),
                                          QStringLiteral("ENTIDAD"));
        // The state must cover 9e6 + 9e6 = 18e6 with no hole left where the notch was.
        EXPECT_NEAR(state.begin()->second, 18e6, 1e-3);
        // Every simplified copy draws the hole's border with the points of
        // the section around it.
        TCDSESRIShape ds;
        ds.LoadFromFile(shapes.filePath(QStringLiteral("Secciones.cdes")));
        TSimplifiedShapes simplified;
        std::map<int, std::pair<uint32_t, uint64_t>> ids;
        // Each section is added under its record number and blob hash, the same pair later used to
        // fetch its copies after Finish.
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const QByteArray bytes = ds.ShapeField().AsBytes();
            const uint32_t id = uint32_t(ds.RecNo());
            const uint64_t hash = TSimplifiedShapes::BlobHash(bytes);
            simplified.Add(id, hash, *DecodeShapeBlob(bytes).Record);
            ids[ds.FieldByName(QStringLiteral("SECCION")).AsInteger()] = {id, hash};
        }
        simplified.Finish();
        auto pointsOf = [&](int section, int level) {
            std::set<std::pair<double, double>> points;
            const TSimplifiedShapes::TCopy copy =
                simplified.Get(ids[section].first, ids[section].second, level);
            EXPECT_TRUE(copy.Known);
            if (copy.Record)
                for (int32_t i = 0; i < copy.Record->NumPoints(); ++i)
                    points.insert({copy.Record->Point(i).Fx, copy.Record->Point(i).Fy});
            return points;
        };
        // std::includes needs sorted ranges, which std::set gives. At each level, all of section
        // 2's points must appear in section 1's, so the shared border is simplified alike.
        for (int level = 0; level < TSimplifiedShapes::kLevels; ++level) {
            const auto outer = pointsOf(1, level), inner = pointsOf(2, level);
            EXPECT_TRUE(std::includes(outer.begin(), outer.end(), inner.begin(), inner.end()))
                << "level " << level;
        }
    }
}

// Writes a shapefile of sections with the municipality names in `bytes`
// as they are, with no .cpg and no code page byte, as older tools leave it.
void writeUndeclaredShapefile(const QString& path, const std::vector<QByteArray>& names) {
    // Registers the GDAL drivers before the shapefile driver is looked up.
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    ASSERT_NE(driver, nullptr);
    // Zero width, height and bands with GDT_Unknown make the dataset a vector one.
    GDALDataset* dataset = driver->Create(path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRSpatialReference utm;
    utm.importFromEPSG(32614);
    const char* options[] = {"ENCODING=", nullptr};
    OGRLayer* layer =
        dataset->CreateLayer("SECCION", &utm, wkbPolygon, const_cast<char**>(options));
    OGRFieldDefn section("SECCION", OFTInteger), municipality("MUNICIPIO", OFTInteger),
        name("NOMBRE", OFTString);
    layer->CreateField(&section);
    layer->CreateField(&municipality);
    layer->CreateField(&name);
    // Section i + 1 and municipality i + 1 get names[i] as raw bytes and a 1000 m square placed
    // 1000 m further east each time.
    for (size_t i = 0; i < names.size(); ++i) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("SECCION", int(i) + 1);
        feature.SetField("MUNICIPIO", int(i) + 1);
        feature.SetField("NOMBRE", names[i].constData());
        OGRPolygon polygon;
        OGRLinearRing ring;
        for (const auto& [px, py] : square(500000 + double(i) * 1000, 2200000, 1000))
            ring.addPoint(px, py);
        polygon.addRing(&ring);
        feature.SetGeometry(&polygon);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    // Closing writes the files; the .cpg is removed only afterwards, so the layer carries no
    // declared encoding.
    GDALClose(dataset);
    QFile::remove(QString(path).replace(QStringLiteral(".shp"), QStringLiteral(".cpg")));
}

TEST(GeographyImport, NamesOfAShapefileThatDoesNotSayItsEncodingDecodeEitherWay) {
    // Both names have letters outside ASCII. Latin-1 bytes for these letters are also their
    // Windows-1252 bytes.
    const QString names[] = {QStringLiteral("Peñón de los Baños"), QStringLiteral("Jerécuaro")};
    struct TCase {
        const char* name;
        QByteArray (*encode)(const QString&);
        const char* encoding;
    };
    const TCase cases[] = {
        {"UTF-8", [](const QString& t) { return t.toUtf8(); }, "UTF-8"},
        {"Windows-1252", [](const QString& t) { return t.toLatin1(); }, "CP1252"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir atlas;
        const QString layer = atlas.filePath(QStringLiteral("municipios.shp"));
        writeUndeclaredShapefile(layer, {c.encode(names[0]), c.encode(names[1])});
        ASSERT_FALSE(QFile::exists(atlas.filePath(QStringLiteral("municipios.cpg"))));
        TGeoImportOptions options;
        options.Atlas = atlas.path();
        options.Sections = layer;
        // The same shapefile serves as both the sections and the municipalities layer, which gives
        // the report two encoding entries.
        options.Municipalities = layer;
        const TGeoImportReport report = ImportGeography(options);
        ASSERT_EQ(report.Encodings.size(), 2u);
        // The second entry must name the encoding and be marked as assumed, and the report text
        // must say so.
        EXPECT_EQ(report.Encodings[1].Name, QLatin1String(c.encoding));
        EXPECT_TRUE(report.Encodings[1].Assumed);
        EXPECT_TRUE(report.Text().contains(
            QStringLiteral("Codificación de los textos de municipios.shp: %1 (supuesta")
                .arg(QLatin1String(c.encoding))))
            << report.Text().toStdString();
        TCDSESRIShape municipal;
        municipal.LoadFromFile(atlas.filePath(QStringLiteral("shapes/Municipios.cdes")));
        QStringList read;
        for (municipal.First(); !municipal.Eof(); municipal.Next())
            read << municipal.FieldByName(QStringLiteral("NOMBRE")).AsString();
        // Either encoding must read back as the original names, in record order.
        EXPECT_EQ(read, (QStringList{names[0], names[1]}));
    }
}

} // namespace vm::test
