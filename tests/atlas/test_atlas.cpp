// Atlas folders: what atlas.json says, the refusal of bad atlases (each
// message names the folder and the file, and the atlas open before stays
// open), and a second atlas made from the shipped one, which every command
// reads as it reads the shipped one.

#include "atlascopy.h"
#include "common/clirun.h"

#include "atlas/atlasloader.h"
#include "atlas/atlaspage.h"
#include "data/atlas.h"
#include "data/catalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef VELMARIN_ATLAS_PICTURES
#include <QImage>
#endif
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <map>

using namespace vm;
using namespace vm::test;

namespace {

// Opens a folder that holds only atlas.json and checks what it says: the name comes back trimmed
// of its spaces, a crs given as wkt leaves epsg at 0 and hands the wkt back as UserInput, and the
// unknown key "otro" does not stop the open. The catalogue, tables and shapes paths are built from
// the folder even though none of those files exists, and HasDocs is false.
TEST(Atlas, ReadsItsDescriptionAndNamesItsFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(WriteFile(dir.filePath("atlas.json"),
                          R"({"format": 1, "name": " Tlalquen ", "crs": {"wkt": "LOCAL_CS[\"x\"]"},
                              "credits": "Créditos", "sources": "Fuentes",
                              "districtLayers": {"FED2005": "Distritos2005.cdes"}, "otro": 1})"));
    const TAtlas atlas = TAtlas::Open(dir.path());
    EXPECT_EQ(atlas.Name(), "Tlalquen");
    EXPECT_EQ(atlas.Crs().epsg, 0);
    EXPECT_EQ(atlas.Crs().UserInput(), "LOCAL_CS[\"x\"]");
    EXPECT_EQ(atlas.Credits(), "Créditos");
    EXPECT_EQ(atlas.DistrictLayers().value("FED2005"), "Distritos2005.cdes");
    EXPECT_EQ(atlas.CatalogueFile(), QDir(dir.path()).filePath("config.xml"));
    EXPECT_EQ(atlas.TablesFolder(), QDir(dir.path()).filePath("db"));
    EXPECT_EQ(atlas.ShapesFolder(), QDir(dir.path()).filePath("shapes"));
    EXPECT_FALSE(atlas.HasDocs());
    // A crs built from a code with no wkt gives "EPSG:" followed by the code, so 26914 gives
    // "EPSG:26914".
    EXPECT_EQ((TAtlasCrs{26914, {}}.UserInput()), "EPSG:26914");
}

// Faults of atlas.json itself, found before anything else is read.
TEST(Atlas, ABadDescriptionIsRefusedNamingFolderAndFile) {
    // Each case holds a name for the trace, the exact bytes written as atlas.json, and a fragment
    // the error message must contain.
    const struct {
        const char* name;
        QByteArray json;
        const char* says;
    } cases[] = {
        {"not JSON", "{\"format\": 1,", "no es JSON válido"},
        {"no format", R"({"name": "X"})", "format"},
        {"newer format", R"({"format": 2, "name": "X"})", "más nueva"},
        {"no name", R"({"format": 1, "name": "  "})", "name"},
        {"crs of the wrong kind", R"({"format": 1, "name": "X", "crs": "EPSG:4326"})", "crs"},
        {"a layer outside shapes/",
         R"({"format": 1, "name": "X", "districtLayers": {"LOC": "../x.cdes"}})", "districtLayers"},
    };
    // Each case gets its own temporary folder, so one case's atlas.json cannot be read by the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(WriteFile(dir.filePath("atlas.json"), c.json));
        // Open must throw EAtlasError; reaching ADD_FAILURE means the bad description was
        // accepted.
        try {
            TAtlas::Open(dir.path());
            ADD_FAILURE() << "opened";
        } catch (const EAtlasError& e) {
            // The folder is matched in native separators, so the message must show the path in the
            // platform's own form, as well as the file name and the case's fragment.
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(dir.path())));
            EXPECT_TRUE(e.message().contains("atlas.json"));
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.what();
        }
    }
}

#if defined(VELMARIN_SHIPPED_ATLAS) && defined(VELMARIN_SHIPPED_SHAPEFILES)

// The shipped atlas folder comes from a build definition; this part is compiled only when both the
// shipped atlas and its shapefiles are defined.
QString shipped() {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS);
}

// No OpenAtlas is called before this test in this file, so the shipped atlas should be current.
// The folders are compared by canonical path, so links and trailing separators do not matter.
// LoadAtlas must also accept the folder without throwing.
TEST(Atlas, TheShippedAtlasIsCurrentByDefault) {
    const TAtlas& atlas = TAtlas::Current();
    EXPECT_EQ(QDir(atlas.Folder()).canonicalPath(), QDir(shipped()).canonicalPath());
    EXPECT_EQ(atlas.Name(), "Quenvaro");
    EXPECT_EQ(atlas.Crs().epsg, 26914);
    EXPECT_TRUE(atlas.HasDocs());
    EXPECT_NO_THROW(LoadAtlas(shipped()));
}

// A copy of the shipped atlas's files with one of them spoiled; the tables
// stay where they are (db is a link).
class BadAtlas : public ::testing::Test {
protected:
    // Copies the five description and catalogue files, links db, then lets `spoil` damage the
    // copy. EXPECT rather than ASSERT means a failed copy is recorded but the spoiler still runs.
    QString Make(const std::function<void(const QDir&)>& spoil) {
        const QDir dir(folder_.path());
        for (const char* file :
             {"atlas.json", "config.xml", "columns.json", "places.json", "coalitions.json"})
            EXPECT_TRUE(QFile::copy(QDir(shipped()).filePath(file), dir.filePath(file)));
        // The tables are reached through a link to the shipped db folder, so no table is copied
        // and no spoiler changes them.
        EXPECT_TRUE(QFile::link(QDir(shipped()).filePath("db"), dir.filePath("db")));
        spoil(dir);
        return dir.path();
    }
    // Rebuilt in place for every case in the loop below.
    QTemporaryDir folder_;
};

TEST_F(BadAtlas, EachFaultNamesItsFileAndTheAtlasOpenBeforeStaysOpen) {
    // Builds a spoiler that deletes `file` and writes `bytes` in its place. It captures both by
    // value because the spoiler is called after replace has returned.
    const auto replace = [](const char* file, const QByteArray& bytes) {
        return [=](const QDir& dir) {
            QFile::remove(dir.filePath(file));
            WriteFile(dir.filePath(file), bytes);
        };
    };
    // Each case holds a name for the trace, the spoiler, and the file name that both the error and
    // the command line must mention.
    const struct {
        const char* name;
        std::function<void(const QDir&)> spoil;
        const char* file;
    } cases[] = {
        {"no atlas.json", [](const QDir& dir) { QFile::remove(dir.filePath("atlas.json")); },
         "atlas.json"},
        {"atlas.json unreadable",
         [](const QDir& dir) {
             // A folder named atlas.json makes the name exist while the file cannot be read as
             // one.
             QFile::remove(dir.filePath("atlas.json"));
             dir.mkdir("atlas.json");
         },
         "atlas.json"},
        {"unknown EPSG code",
         replace("atlas.json", R"({"format": 1, "name": "X", "crs": {"epsg": 999999}})"),
         "atlas.json"},
        {"newer format", replace("atlas.json", R"({"format": 9, "name": "X"})"), "atlas.json"},
        {"no catalogue", [](const QDir& dir) { QFile::remove(dir.filePath("config.xml")); },
         "config.xml"},
        {"a catalogue naming a missing table",
         [](const QDir& dir) {
             // The catalogue is rewritten to name a table that is not in the linked db, so the
             // fault is a missing table rather than bad XML.
             QByteArray xml = ReadFile(dir.filePath("config.xml"));
             xml.replace("gob2011.cds", "gob2099.cds");
             QFile::remove(dir.filePath("config.xml"));
             WriteFile(dir.filePath("config.xml"), xml);
         },
         "config.xml"},
        {"columns that do not parse", replace("columns.json", "{\"columns\": [1"), "columns.json"},
        {"a column of the wrong shape", replace("columns.json", R"({"columns": [{"tipo": 3}]})"),
         "columns.json"},
        {"places that do not parse", replace("places.json", "{"), "places.json"},
        {"coalitions that do not parse", replace("coalitions.json", "[}"), "coalitions.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroys the previous case's temporary folder and its files, then builds a fresh one in
        // the same member. The object placed here is the one the fixture destroys at the end.
        folder_.~QTemporaryDir();
        new (&folder_) QTemporaryDir;
        const QString dir = Make(c.spoil);
        // The generation and the folder are taken before the failed open. After it both must be
        // unchanged: a refused atlas neither replaces the current one nor moves its generation on.
        const int generation = TAtlas::Generation();
        const QString before = TAtlas::Current().Folder();
        try {
            // OpenAtlas, unlike TAtlas::Open, is the call that would make the folder current.
            OpenAtlas(dir);
            ADD_FAILURE() << "opened";
        } catch (const EAtlasError& e) {
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(dir))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.file))) << e.what();
        }
        EXPECT_EQ(TAtlas::Generation(), generation);
        EXPECT_EQ(TAtlas::Current().Folder(), before);
        // The command line refuses it the same way, without crashing.
        const CliRun run = cli({"catalogue", "--atlas", dir});
        // Exit code 1, the file named on standard error and nothing on standard output: the
        // refusal prints no partial catalogue.
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.file))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// The shipped atlas as another entity: another name, its maps in UTM zone
// 13 north, one election less.  Made once for the suite.
class SecondAtlas : public ::testing::Test {
protected:
    // Builds the second atlas once for every SecondAtlas test. made_ keeps the result, and each
    // SetUp asserts it, so every test fails at once instead of running on a half-made atlas.
    static void SetUpTestSuite() {
        // Kept on the heap so the folder lives across all the tests; it is removed in
        // TearDownTestSuite.
        dir_ = new QTemporaryDir;
        TElectionCatalogue catalogue;
        catalogue.Open(QDir(shipped()).filePath("config.xml"));
        // Walks the elections in forward index order. governor_ becomes the key whose table is
        // gob2011.cds, and dropped_ the first key seen.
        for (const TElection& e : catalogue.Elections(TElectionCatalogue::kForwardIndex)) {
            if (e.table == "gob2011.cds") governor_ = e.key;
            if (dropped_ == -1) dropped_ = e.key;
        }
        // Copies the shipped folder, writes a new atlas.json, reprojects the five shapefile sets
        // from EPSG:26914 to EPSG:32613 with ogr2ogr, imports them through the command line, then
        // removes election dropped_.
        made_ = MakeSecondAtlas(atlas(), "Nueva Tlalquen", dropped_);
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override { ASSERT_TRUE(made_); }

    // The atlas sits in the "nueva" subfolder of dir_.
    static QString atlas() { return dir_->filePath("nueva"); }
    // Puts "--atlas folder" after the command word, so {"results", "--key", "5"} becomes
    // {"results", "--atlas", folder, "--key", "5"}. args must not be empty, since first() is
    // called.
    static CliRun run(const QString& folder, const QStringList& args) {
        return cli(QStringList{args.first(), "--atlas", folder} + args.mid(1));
    }

    // -1 in the key fields means no election was found.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline bool made_ = false;
    static inline int governor_ = -1;
    static inline int dropped_ = -1;
};

// The new name and EPSG code are read back. The catalogue output has exactly one line fewer than
// the shipped one, the governor's state results name the new entity, and the dropped key is
// refused with exit code 1.
TEST_F(SecondAtlas, OpensWithItsNameAndOneElectionLess) {
    const TAtlas atlas = LoadAtlas(SecondAtlas::atlas());
    EXPECT_EQ(atlas.Name(), "Nueva Tlalquen");
    EXPECT_EQ(atlas.Crs().epsg, 32613);
    const QStringList own = run(SecondAtlas::atlas(), {"catalogue"}).out.split('\n');
    const QStringList original = run(shipped(), {"catalogue"}).out.split('\n');
    EXPECT_EQ(own.size(), original.size() - 1);
    const CliRun state = run(SecondAtlas::atlas(), {"results", "--key", QString::number(governor_),
                                                    "--level", "estatal"});
    ASSERT_EQ(state.code, 0) << state.err.toStdString();
    EXPECT_TRUE(state.out.contains("Nueva Tlalquen"));
    const CliRun dropped = run(SecondAtlas::atlas(), {"results", "--key", QString::number(dropped_),
                                                      "--level", "estatal"});
    EXPECT_EQ(dropped.code, 1);
}

// Every place's results are those of the shipped atlas, under the new name.
TEST_F(SecondAtlas, ResultsAndMapColoursAreTheShippedOnes) {
    // Each level's results must equal the shipped text once the new name is put back as
    // "Quenvaro".
    const QString key = QString::number(governor_);
    for (const char* level : {"estatal", "municipal", "seccional"}) {
        QString own = run(atlas(), {"results", "--key", key, "--level", level}).out;
        const QString original = run(shipped(), {"results", "--key", key, "--level", level}).out;
        own.replace("Nueva Tlalquen", "Quenvaro");
        EXPECT_EQ(own, original) << level;
    }
    // The map description must match exactly, with no name swap, since the colours do not depend
    // on the grid.
    const QStringList describe = {"map", "--key", key, "--kind", "primero", "--describe"};
    const CliRun own = run(atlas(), describe);
    ASSERT_EQ(own.code, 0) << own.err.toStdString();
    EXPECT_EQ(own.out, run(shipped(), describe).out);
}

#ifdef VELMARIN_ATLAS_PICTURES
// The picture shows the same places in the same colours: the maps differ
// only by the small turn between the two zones' grids.
TEST_F(SecondAtlas, TheMapDrawsTheSamePicture) {
    // Renders both maps at 800x500 without labels and counts the pixels of each colour.
    const QString key = QString::number(governor_);
    QTemporaryDir out;
    std::map<QRgb, int> counts[2];
    const QString folders[2] = {shipped(), atlas()};
    for (int i = 0; i < 2; ++i) {
        const QString png = out.filePath(QString::number(i) + ".png");
        const CliRun r = run(folders[i], {"map", "--key", key, "--kind", "primero", "--no-labels",
                                          "--size", "800x500", png});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[i][image.pixel(x, y)];
    }
    // The places' fills cover the same area, within 2 % (outlines and the
    // legend, whose title holds the longer name, differ more).
    int compared = 0;
    // Only colours covering at least 10000 pixels are compared. counts[1][colour] inserts 0 for a
    // colour the second picture lacks, so that colour fails by its whole count. A 50000-pixel fill
    // may differ by 1000.
    for (const auto& [colour, count] : counts[0]) {
        if (count < 10000) continue;
        ++compared;
        EXPECT_NEAR(counts[1][colour], count, count * 0.02) << std::hex << colour;
    }
    // At least three large fills must be compared, so the check cannot pass with nothing compared.
    EXPECT_GE(compared, 3);
}
#endif

// Longitudes and latitudes of the first point of every place's first ring.
std::map<int, std::pair<double, double>> firstPoints(const QString& geojson) {
    // Follows coordinates[0][0][0], which is the first polygon, its first ring and that ring's
    // first point, in MultiPolygon nesting.
    std::map<int, std::pair<double, double>> points;
    const QJsonArray features =
        QJsonDocument::fromJson(ReadFile(geojson)).object().value("features").toArray();
    for (const QJsonValue& feature : features) {
        const QJsonObject object = feature.toObject();
        const QJsonArray point = object.value("geometry")
                                     .toObject()
                                     .value("coordinates")
                                     .toArray()[0]
                                     .toArray()[0]
                                     .toArray()[0]
                                     .toArray();
        // Keyed by the "Clave" property; a later feature with the same key overwrites the earlier
        // one.
        points[object.value("properties").toObject().value("Clave").toInt()] = {
            point[0].toDouble(), point[1].toDouble()};
    }
    return points;
}

TEST_F(SecondAtlas, TheGeoJsonExportLiesWhereTheShippedOneLies) {
    QTemporaryDir out;
    const QString key = QString::number(governor_);
    const QString files[2] = {out.filePath("quenvaro.geojson"), out.filePath("nueva.geojson")};
    for (int i = 0; i < 2; ++i) {
        const CliRun r = run(i == 0 ? shipped() : atlas(),
                             {"export-geo", "--key", key, "--level", "municipal", files[i]});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // Both exports are of the municipal level for the same election, so they should hold the same
    // 113 places.
    const auto original = firstPoints(files[0]);
    const auto own = firstPoints(files[1]);
    ASSERT_EQ(original.size(), 113u);
    ASSERT_EQ(own.size(), original.size());
    double worst = 0;
    for (const auto& [place, point] : original) {
        // at() throws if a place of the shipped export is missing from the second one.
        const auto& [lon, lat] = own.at(place);
        // Converts degree differences to metres at 111320 m per degree, with longitude scaled by
        // the cosine of the latitude. At 20° latitude, 1e-5° of longitude is about 1.05 m, so
        // every first point must lie within a metre.
        const double dy = (lat - point.second) * 111320.0;
        const double dx = (lon - point.first) * 111320.0 * std::cos(point.second * M_PI / 180);
        worst = std::max(worst, std::hypot(dx, dy));
    }
    EXPECT_LT(worst, 1.0) << "metres";
}

TEST_F(SecondAtlas, AtlasCheckReportsItAndAGeneratedPageDescribesIt) {
    // atlas check must pass on the folder; on failure both of its outputs are printed.
    const CliRun check = cli({"atlas", "check", atlas()});
    EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
    TAtlas second = LoadAtlas(atlas());
    TElectionCatalogue catalogue;
    catalogue.Open(second.CatalogueFile());
    // The presentation page is built from the atlas and its catalogue. It must contain the title
    // with the new name and the 1977-2012 span, the sources text written into atlas.json, and the
    // sources marker.
    const QString page = AtlasPresentationPage(second, catalogue);
    EXPECT_TRUE(page.contains("Atlas de la historia electoral de Nueva Tlalquen, 1977-2012"));
    EXPECT_TRUE(page.contains("Copia del atlas de Quenvaro"));
    EXPECT_TRUE(page.contains("<!--#FUENTES-->"));
}

#endif

} // namespace
