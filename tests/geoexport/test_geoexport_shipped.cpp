// velmarin-cli export-geo on the elections and map the build generates,
// every file read back by GDAL's own tools (ogrinfo, ogr2ogr): one feature
// per place, votes equal to the booths' sums, coordinates inside the state,
// the GeoPackage's type, coordinate system and style, the shapefile's names.
#include "../common/clirun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace vm::test {
namespace {

// Joins the shipped atlas directory, which the build must define as a string literal, with its db
// folder and the table's file name.
QString db(const char* table) {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db/") + QLatin1String(table);
}

// Exit code and UTF-8 decoded output of one external tool run, with standard error kept apart so
// tests can require it to be empty.
struct TToolRun {
    int code;
    QString out, err;
};

// Runs the program with the given arguments and waits up to 120000 ms for it before collecting its
// exit code and both streams.
TToolRun tool(const char* program, const QStringList& args) {
    QProcess p;
    p.start(QString::fromLatin1(program), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Exports and answers the file's path, failing the test on an error.
QString exported(const QTemporaryDir& dir, const char* table, const char* level,
                 const QString& name) {
    // The output sits inside the temporary directory, so it is removed when the test's directory
    // goes out of scope.
    const QString file = dir.filePath(name);
    const CliRun run = cli({QStringLiteral("export-geo"), db(table), QStringLiteral("--level"),
                            QLatin1String(level), file});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; the path is still returned, so later checks on a missing file fail on their own.
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    return file;
}

// Reads the count from ogrinfo's summary (-so) of one layer and answers -1 when no "Feature
// Count:" line appears, as when the file or layer cannot be opened, so that case never equals an
// expected count.
int featureCount(const QString& file, const QString& layer) {
    const TToolRun info = tool(VELMARIN_OGRINFO, {QStringLiteral("-so"), file, layer});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Feature Count: (\\d+)")).match(info.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The booth sums of a field by municipality, from the table's own rows.
std::map<int, qint64> boothSums(const char* table, const QString& field) {
    // The CLI dumps the table as JSON with a "fields" array of named columns and a "rows" array
    // whose cells follow that order.
    const CliRun dump = cli({QStringLiteral("table"), QStringLiteral("dump"), db(table)});
    const QJsonObject doc = QJsonDocument::fromJson(dump.bytes).object();
    const QJsonArray fields = doc[QStringLiteral("fields")].toArray();
    // Column indices of the municipality key and the wanted field, found by name; each stays -1 if
    // no field has that name.
    int mun = -1, col = -1;
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = fields[i].toObject()[QStringLiteral("name")].toString();
        if (name == QLatin1String("Municipio")) mun = i;
        if (name == field) col = i;
    }
    // Each row adds its value to its municipality's total, read as a double and truncated to
    // qint64; rows (27, 100) and (27, 50) give sums[27] = 150.
    std::map<int, qint64> sums;
    for (const QJsonValue& row : doc[QStringLiteral("rows")].toArray())
        sums[row[mun].toInt()] += qint64(row[col].toDouble());
    return sums;
}

} // namespace

TEST(GeoExportShipped, OneFeaturePerPlaceOfTheLevel) {
    QTemporaryDir dir;
    // A table, a level and the number of places the exported layer must hold at that level.
    struct TCase {
        const char* table;
        const char* level;
        int places;
    };
    for (const TCase& c :
         {TCase{"gob2011.cds", "municipal", 113}, TCase{"dipl2010.cds", "seccional", 2677},
          TCase{"dipl2010.cds", "distrital", 24}, TCase{"ayunext2008.cds", "municipal", 3},
          TCase{"ayunext2008.cds", "seccional", 39}}) {
        // Tags every failure inside the loop with its table and level, since the same checks run
        // for all five cases.
        SCOPED_TRACE(std::string(c.table) + " " + c.level);
        // Takes the table's first seven characters and the level: "gob2011.cds" with "municipal"
        // gives "gob2011_municipal.gpkg".
        const QString name = QStringLiteral("%1_%2.gpkg")
                                 .arg(QLatin1String(c.table).left(7), QLatin1String(c.level));
        const QString file = exported(dir, c.table, c.level, name);
        // The layer is looked up under the file's complete base name, "gob2011_municipal" in the
        // example above, so this also checks that the export names its layer after the file.
        EXPECT_EQ(featureCount(file, QFileInfo(name).completeBaseName()), c.places);
    }
}

TEST(GeoExportShipped, GeoJsonVotesAreTheBoothSumsInsideTheState) {
    QTemporaryDir dir;
    // Only the file's suffix differs from the GeoPackage exports in the other tests.
    const QString file = exported(dir, "gob2011.cds", "municipal", QStringLiteral("g.geojson"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray features =
        QJsonDocument::fromJson(f.readAll()).object()[QStringLiteral("features")].toArray();
    // 113 features, the same count as the municipal case of the first test.
    ASSERT_EQ(features.size(), 113);
    const std::map<int, qint64> pan = boothSums("gob2011.cds", QStringLiteral("PAN"));
    const std::map<int, qint64> pri = boothSums("gob2011.cds", QStringLiteral("PRI"));
    // Longitudes here are negative and latitudes positive, so every bound is replaced by the first
    // point: west falls from 0, east rises from -180, south falls from 90, north rises from 0.
    double west = 0, east = -180, south = 90, north = 0;
    int checked = 0;
    for (const QJsonValue& feature : features) {
        const QJsonObject p = feature[QStringLiteral("properties")].toObject();
        const int key = p[QStringLiteral("Clave")].toInt();
        if (key == 1 || key == 27 || key == 64) { // the capital, split among districts, and two
            // Vote properties are truncated from double just as boothSums does, so both sides
            // compare as whole numbers; at() throws if the key had no rows in the table.
            EXPECT_EQ(qint64(p[QStringLiteral("PAN")].toDouble()), pan.at(key)) << key;
            EXPECT_EQ(qint64(p[QStringLiteral("PRI")].toDouble()), pri.at(key)) << key;
            ++checked;
        }
        const QJsonObject geometry = feature[QStringLiteral("geometry")].toObject();
        // Coordinates nest polygon, ring, point, with longitude at index 0 and latitude at 1,
        // which the three loops below walk.
        EXPECT_EQ(geometry[QStringLiteral("type")].toString(), QStringLiteral("MultiPolygon"));
        for (const QJsonValue& polygon : geometry[QStringLiteral("coordinates")].toArray())
            for (const QJsonValue& ring : polygon.toArray())
                for (const QJsonValue& point : ring.toArray()) {
                    west = std::min(west, point[0].toDouble());
                    east = std::max(east, point[0].toDouble());
                    south = std::min(south, point[1].toDouble());
                    north = std::max(north, point[1].toDouble());
                }
    }
    // A key absent from the file would only skip its comparisons, so the count proves all three
    // were found.
    EXPECT_EQ(checked, 3);
    // The box holds only in geographic degrees; coordinates left in projected metres would fall
    // outside it.
    EXPECT_GE(west, -103.5);
    EXPECT_LE(east, -100.3);
    EXPECT_GE(south, 18.1);
    EXPECT_LE(north, 20.2);
    // UTM zone 14 spans longitudes -102 to -96, so a west bound below -102 shows that parts of the
    // state outside that zone are still exported.
    EXPECT_LT(west, -102.0); // the west lies beyond zone 14's edge
}

TEST(GeoExportShipped, GeoPackageIsAStyledMultiPolygonLayerInUtm14) {
    QTemporaryDir dir;
    const QString file = exported(dir, "dipl2010.cds", "municipal", QStringLiteral("m.gpkg"));
    // The layer is "m", the file's base name.
    const TToolRun info = tool(VELMARIN_OGRINFO, {QStringLiteral("-so"), file, "m"});
    EXPECT_TRUE(info.out.contains(QLatin1String("Geometry: Multi Polygon")));
    EXPECT_TRUE(info.out.contains(QLatin1String("ID[\"EPSG\",26914]")));
    // Reads the layer_styles table through ogrinfo's SQL; only the table name and the default flag
    // are checked below.
    const TToolRun style =
        tool(VELMARIN_OGRINFO,
             {QStringLiteral("-q"), file, QStringLiteral("-sql"),
              QStringLiteral("SELECT f_table_name, useAsDefault, length(styleQML) > 0 AS qml "
                             "FROM layer_styles")});
    // Both substrings follow ogrinfo's feature listing, "name (type) = value".
    EXPECT_TRUE(style.out.contains(QLatin1String("f_table_name (String) = m")));
    EXPECT_TRUE(style.out.contains(QLatin1String("useAsDefault (Integer(Boolean)) = 1")));
    // Converted by ogr2ogr without a word on standard error.
    for (const QStringList& args :
         {QStringList{QStringLiteral("-f"), QStringLiteral("GeoJSON"), dir.filePath("c.geojson"),
                      file, QStringLiteral("m")},
          QStringList{QStringLiteral("-f"), QStringLiteral("GPKG"), dir.filePath("c.gpkg"),
                      file}}) {
        // One conversion copies the layer to GeoJSON, the other copies the whole package; each
        // must exit 0 with standard error exactly empty, so any GDAL warning fails the test.
        const TToolRun convert = tool(VELMARIN_OGR2OGR, args);
        EXPECT_EQ(convert.code, 0);
        EXPECT_EQ(convert.err, QString());
    }
}

TEST(GeoExportShipped, ShapefileKeepsEveryFieldNameItAskedFor) {
    QTemporaryDir dir;
    const QString file = exported(dir, "gob2011.cds", "seccional", QStringLiteral("s.shp"));
    // The export writes a dictionary s_campos.csv next to s.shp.
    QFile dictionary(dir.filePath(QStringLiteral("s_campos.csv")));
    ASSERT_TRUE(dictionary.open(QIODevice::ReadOnly));
    QStringList asked;
    // mid(1) drops the header line; the first comma-separated cell of each non-blank line is a
    // field name the export asked for.
    for (const QByteArray& line : dictionary.readAll().split('\n').mid(1))
        if (!line.trimmed().isEmpty()) asked << QString::fromUtf8(line.split(',').first());
    // Shapefile field names are limited to ten characters, so long names reach the file shortened
    // and the dictionary lists the names used.
    EXPECT_TRUE(asked.contains(QStringLiteral("S_DTM"))); // SUMA_CC_PRD_PT_PMC
    const TToolRun info = tool(VELMARIN_OGRINFO, {QStringLiteral("-so"), file, "s"});
    QStringList written;
    for (const QString& line : info.out.split(u'\n')) {
        // Field lines in ogrinfo's summary read "NAME: Type (width.precision)"; the anchor keeps
        // other lines out, and only Integer, Real and String fields are collected.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^(\\w+): (Integer|Real|String)")).match(line);
        if (m.hasMatch()) written << m.captured(1);
    }
    // The lists must match in order: every asked name was written unchanged, and no other field
    // was added.
    EXPECT_EQ(written, asked);
    EXPECT_EQ(info.err, QString());
    QFile cpg(dir.filePath(QStringLiteral("s.cpg")));
    ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
    // The .cpg tells readers that the .dbf text is UTF-8.
    EXPECT_EQ(cpg.readAll().trimmed(), QByteArray("UTF-8"));
    // 2677, the same count as the seccional case of the first test.
    EXPECT_EQ(featureCount(file, QStringLiteral("s")), 2677);
}

TEST(GeoExportShipped, KmlNamesAndFillsEveryPlaceWithItsColour) {
    QTemporaryDir dir;
    const QString kml = exported(dir, "gob2011.cds", "seccional", QStringLiteral("k.kml"));
    EXPECT_EQ(featureCount(kml, QStringLiteral("k")), 2677);
    const QString json = exported(dir, "gob2011.cds", "seccional", QStringLiteral("k.geojson"));
    QFile jsonFile(json), kmlFile(kml);
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(kmlFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(kmlFile.readAll());
    // Each placemark: its name, then its fill as KML's aabbggrr.
    const QRegularExpression placemark(
        QStringLiteral("<Placemark[^>]*>\\s*<name>([^<]*)</"
                       "name>.*?<PolyStyle>\\s*<color>([0-9a-f]{8})</color>"),
        QRegularExpression::DotMatchesEverythingOption);
    std::map<QString, QString> fills;
    // The lazy .*? ties each name to the nearest PolyStyle colour after it; keys are names, so
    // duplicate names would collapse and fail the size check below.
    for (auto it = placemark.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        fills[m.captured(1)] = m.captured(2);
    }
    EXPECT_EQ(fills.size(), 2677u);
    int compared = 0;
    for (const QJsonValue& feature : QJsonDocument::fromJson(jsonFile.readAll())
                                         .object()[QStringLiteral("features")]
                                         .toArray()) {
        const QJsonObject p = feature[QStringLiteral("properties")].toObject();
        // Places without a colour are skipped.
        const QString colour = p[QStringLiteral("Color")].toString(); // #RRGGBB
        if (colour.isEmpty()) continue;
        // An unknown name inserts and returns an empty string, which the size assertion then
        // rejects.
        const QString kmlColour = fills[p[QStringLiteral("Nombre")].toString()];
        ASSERT_EQ(kmlColour.size(), 8);
        // KML's aabbggrr is reversed into #RRGGBB and alpha is dropped: "ff3366cc" gives "cc",
        // "66", "33", then "#CC6633"; upper-casing means the GeoJSON colour must be upper case.
        EXPECT_EQ(QStringLiteral("#%1%2%3")
                      .arg(kmlColour.mid(6, 2), kmlColour.mid(4, 2), kmlColour.mid(2, 2))
                      .toUpper(),
                  colour);
        ++compared;
    }
    // Requires most of the 2677 places to carry a colour, so the comparison cannot pass with
    // nearly nothing compared.
    EXPECT_GT(compared, 2600);
}

TEST(GeoExportShipped, ALevelWithoutShapesIsRefusedAndWritesNothing) {
    QTemporaryDir dir;
    struct TCase {
        const char* table;
        const char* level;
        const char* message;
    };
    for (const TCase& c : {TCase{"dipf2012.cds", "distrital", "no tiene capa de distritos"},
                           TCase{"dipl1989.cds", "seccional", "no seccional level"}}) {
        const CliRun run =
            cli({QStringLiteral("export-geo"), db(c.table), QStringLiteral("--level"),
                 QLatin1String(c.level), dir.filePath(QStringLiteral("x.gpkg"))});
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
    }
    // Checked after both cases: neither refused export left any entry, hidden or not, in the
    // directory.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(GeoExportShipped, ATableOutsideTheCatalogueNeedsItsKeyForDistricts) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copia.cds"));
    // The shipped table copied to a new path: the distrital export that succeeds for the shipped
    // file in the first test is refused for the copy until --key is given.
    ASSERT_TRUE(QFile::copy(db("dipl2010.cds"), copy));
    const QString out = dir.filePath(QStringLiteral("d.gpkg"));
    const QStringList args = {QStringLiteral("export-geo"), copy, QStringLiteral("--level"),
                              QStringLiteral("distrital"), out};
    const CliRun refused = cli(args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QLatin1String("give --key"))) << refused.err.toStdString();
    const CliRun keyed = cli(args + QStringList{QStringLiteral("--key"), QStringLiteral("50")});
    EXPECT_EQ(keyed.code, 0) << keyed.err.toStdString();
    // The keyed copy yields the same 24 districts as the shipped file's distrital case.
    EXPECT_EQ(featureCount(out, QStringLiteral("d")), 24);
}

} // namespace vm::test
