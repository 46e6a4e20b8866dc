// The geography import on the data the build generates.  The shipped
// section layer goes out through export-geo (longitude and latitude) and
// comes back into a fresh atlas holding the shipped elections: the derived
// municipalities, state and local districts must be the shipped ones, the
// maps must describe the same places, and no derived border may leave a
// gap.  A copy of the layer with two sections merged and one split must be
// reported, and drawn whole with a crosswalk.
#include "../common/clirun.h"

#include "carto/cdsesrishape.h"
#include "carto/shapecodec.h"
#include "carto/shapegeometry.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace vm::test {
namespace {

// Helpers drive the command-line tool through cli() and check what it prints and writes, and each
// test builds its own atlas inside a QTemporaryDir. A test usually copies the shipped tables into
// a fresh atlas, exports the shipped sections, feeds them to import-geography, and then compares
// the report text, atlas.json, the derived shape files and map descriptions against the shipped
// ones. places() reads a shape file into per-key totals, which expectSamePlaces and the raster
// check in fill and gapsAndSpills both use. Order matters within a test: the atlas must exist
// before the import, and the import and the head-town copy must come before any map is described.
const QString kBin = QStringLiteral(VELMARIN_SHIPPED_ATLAS);
// Shipped shape folder, used both as export-geo's source and as the reference the derived layers
// are compared with.
const QString kShapes = QStringLiteral(VELMARIN_SHIPPED_SHAPES);
// The local deputies of 2010: every section has booths, LOC2001 districts.
const char* const kTable = "dipl2010.cds";
// Passed as --key next to kTable in every export and map call built here, so the exported sections
// and the described maps come from the same election.
const char* const kKey = "50";

// QFile::copy does not overwrite an existing file, so the target is removed first; a failing
// ASSERT here ends only this helper, and the calling test goes on.
void copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
}

// An atlas folder with the shipped elections and place names, no shapes.
QString freshAtlas(const QTemporaryDir& work) {
    // mkpath creates both the atlas folder and its db subfolder; no shapes folder is made, because
    // import-geography writes that one.
    const QDir atlas(work.filePath(QStringLiteral("atlas")));
    atlas.mkpath(QStringLiteral("db"));
    // The atlas gets the shipped config, every file of the shipped db folder and the place names;
    // it lives under work and is gone once the QTemporaryDir is destroyed.
    copyFile(kBin + QStringLiteral("/config.xml"), atlas.filePath(QStringLiteral("config.xml")));
    for (const QString& table : QDir(kBin + QStringLiteral("/db")).entryList(QDir::Files))
        copyFile(kBin + QStringLiteral("/db/") + table,
                 atlas.filePath(QStringLiteral("db/") + table));
    copyFile(QStringLiteral(VELMARIN_PLACES_JSON), atlas.filePath(QStringLiteral("places.json")));
    return atlas.path();
}

// The shipped sections of the 2010 election in longitude and latitude.
QString exportedSections(const QTemporaryDir& work) {
    const QString file = work.filePath(QStringLiteral("secciones.geojson"));
    const CliRun run =
        cli({QStringLiteral("export-geo"), kBin + QStringLiteral("/db/") + kTable,
             QStringLiteral("--level"), QStringLiteral("seccional"), QStringLiteral("--config"),
             kBin + QStringLiteral("/config.xml"), QStringLiteral("--key"), QLatin1String(kKey),
             QStringLiteral("--shapes"), kShapes, file});
    // EXPECT rather than ASSERT, so the path is returned even when the export failed, and the
    // import that reads it then fails visibly.
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    return file;
}

// The same layer as a GeoPackage, through GDAL's own translation.
QString asGeoPackage(const QString& geojson) {
    // Drivers must be registered before GDALOpenEx can open the GeoJSON; mergedAndSplit registers
    // them too, so either helper may run first.
    GDALAllRegister();
    const QString gpkg =
        QString(geojson).replace(QStringLiteral(".geojson"), QStringLiteral(".gpkg"));
    GDALDatasetH source =
        GDALOpenEx(geojson.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    EXPECT_NE(source, nullptr);
    // A nullptr-terminated option list in ogr2ogr style: -f picks the GeoPackage driver and -nln
    // names the output layer secciones.
    char* argv[] = {const_cast<char*>("-f"), const_cast<char*>("GPKG"), const_cast<char*>("-nln"),
                    const_cast<char*>("secciones"), nullptr};
    GDALVectorTranslateOptions* options = GDALVectorTranslateOptionsNew(argv, nullptr);
    int failed = 0;
    // One source dataset is translated into a new file at the gpkg path; failed is set when the
    // options are unusable.
    GDALDatasetH out =
        GDALVectorTranslate(gpkg.toUtf8().constData(), nullptr, 1, &source, options, &failed);
    GDALVectorTranslateOptionsFree(options);
    EXPECT_EQ(failed, 0);
    // The output is closed before the path is returned so the GeoPackage is fully written when
    // import-geography opens it.
    GDALClose(out);
    GDALClose(source);
    return gpkg;
}

// Prepends the subcommand and --atlas; `more` carries the layer paths and any options such as
// --districts or --crosswalk.
CliRun importGeography(const QString& atlas, const QStringList& more) {
    return cli(QStringList{QStringLiteral("import-geography"), QStringLiteral("--atlas"), atlas} +
               more);
}

// Everything read for one key: the summed area of its records, a name, and the records themselves
// for drawing.
struct TPlace {
    double area = 0;
    QString name;
    std::vector<TShapeRecord> records;
};

// Every record is grouped under the integer value of keyField. Because operator[] creates the
// entry before the blob is checked, a key whose records hold no shape still counts toward the
// map's size but adds no area. The name comes from the last record read, and it stays empty on
// both sides when the file has no NOMBRE field.
std::map<int, TPlace> places(const QString& file, const char* keyField) {
    TCDSESRIShape ds;
    ds.LoadFromFile(file);
    TField* name = ds.FindField(QStringLiteral("NOMBRE"));
    std::map<int, TPlace> result;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        TPlace& place = result[ds.FieldByName(QLatin1String(keyField)).AsInteger()];
        const TShapeBlob blob = DecodeShapeBlob(ds.ShapeField().AsBytes());
        if (!blob.Record) continue;
        // Areas are summed so a place split over several records is compared by its total.
        place.area += ShapeAreaCentroid(*blob.Record).Area;
        if (name) place.name = name->AsString();
        place.records.push_back(*blob.Record);
    }
    return result;
}

// Both layers must have the same key count, and each shipped key must exist in the derived layer
// with the same name and an area ratio within 0.001; e.g. 1000.5 against 1000 gives 1.0005 and
// passes, while 1002 gives 1.002 and fails.
void expectSamePlaces(const QString& derived, const QString& shipped, const char* keyField) {
    const auto ours = places(derived, keyField);
    const auto theirs = places(shipped, keyField);
    ASSERT_EQ(ours.size(), theirs.size()) << keyField;
    for (const auto& [key, place] : theirs) {
        ASSERT_TRUE(ours.count(key)) << keyField << ' ' << key;
        EXPECT_NEAR(ours.at(key).area / place.area, 1.0, 0.001) << keyField << ' ' << key;
        EXPECT_EQ(ours.at(key).name, place.name) << keyField << ' ' << key;
    }
}

// Runs map --describe on the shipped election and returns its standard output; only the shapes
// folder, config and extra options vary, so two calls that differ only in shapes describe the same
// election drawn from different layers.
QString describe(const QString& shapes, const QString& config, const char* kind,
                 const QStringList& more = {}) {
    const CliRun run =
        cli(QStringList{QStringLiteral("map"), kBin + QStringLiteral("/db/") + kTable,
                        QStringLiteral("--config"), config, QStringLiteral("--key"),
                        QLatin1String(kKey), QStringLiteral("--kind"), QLatin1String(kind),
                        QStringLiteral("--shapes"), shapes, QStringLiteral("--describe")} +
            more);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    return run.out;
}

// Fills every record of a layer without antialiasing, black on white, in a
// window of the map `box` drawn into size pixels.
QImage fill(const std::map<int, TPlace>& layer, const QRectF& box, QSize size) {
    // Black on white in RGB32, so gapsAndSpills can test each pixel for exact black.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Without antialiasing, edge pixels are never grey, so a pixel counts as covered or not with
    // no in-between.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The smaller ratio keeps the whole window inside the image; e.g. a 100 by 100 window into
    // 1000 by 700 pixels gives scale 7, and the unused right part stays white in both images.
    const double scale = std::min(size.width() / box.width(), size.height() / box.height());
    // Maps x to scale*(x - left) and y to scale*(bottom - y), so the window's largest y lands on
    // row 0 and north is drawn up.
    painter.setTransform(
        QTransform(scale, 0, 0, -scale, -box.left() * scale, box.bottom() * scale));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const auto& [key, place] : layer)
        for (const TShapeRecord& record : place.records) {
            QPainterPath path;
            // Odd-even filling cuts inner rings out as holes whatever their winding.
            path.setFillRule(Qt::OddEvenFill);
            // A record that reports no parts is still read once, through PartRange(0).
            for (int32_t part = 0; part < std::max(record.NumParts(), 1); ++part) {
                const TShapeRecord::TPartRange range = record.PartRange(part);
                QPolygonF ring;
                for (int32_t i = range.First; i < range.End; ++i)
                    ring << QPointF(record.Point(i).Fx, record.Point(i).Fy);
                path.addPolygon(ring);
            }
            // Each record is filled as one path so that its rings combine under the fill rule.
            painter.drawPath(path);
        }
    return image;
}

// Pixels the state covers and the layer does not, and the reverse.
std::pair<int, int> gapsAndSpills(const QImage& layer, const QImage& state) {
    // Both images must have the same size, which holds when both come from fill with the same
    // window and size; a gap is a pixel black in state and white in layer, a spill the reverse.
    int gaps = 0, spills = 0;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x) {
            const bool inLayer = layer.pixel(x, y) == qRgb(0, 0, 0);
            const bool inState = state.pixel(x, y) == qRgb(0, 0, 0);
            gaps += inState && !inLayer;
            spills += inLayer && !inState;
        }
    return {gaps, spills};
}

// Section keys chosen by mergedAndSplit; zero means no suitable section was found, which the tests
// check for.
struct TFixture {
    int a = 0, b = 0; // merged into 90001
    int c = 0;        // split into 90002 and 90003
};

// The exported layer again with two neighbouring sections of one
// municipality merged and one section cut in two along a chord between two
// of its own vertices.
TFixture mergedAndSplit(const QString& geojson, const QString& out) {
    GDALAllRegister();
    std::unique_ptr<GDALDataset> in(
        GDALDataset::Open(geojson.toUtf8().constData(), GDAL_OF_VECTOR));
    // Only the first layer of the exported file is read.
    OGRLayer* layer = in->GetLayer(0);
    struct TFeature {
        int key, municipality;
        std::unique_ptr<OGRGeometry> geometry;
    };
    std::vector<TFeature> features;
    // StealGeometry takes ownership away from each feature, so the geometries outlive the
    // iteration and are freed through the unique_ptr.
    for (auto& f : *layer)
        features.push_back({f->GetFieldAsInteger("Clave"), f->GetFieldAsInteger("Municipio"),
                            std::unique_ptr<OGRGeometry>(f->StealGeometry())});
    TFixture fixture;
    // Only neighbours in file order are tried: the first pair of consecutive features in one
    // municipality whose geometries touch becomes a and b, and the loop stops as soon as a is set.
    for (size_t i = 1; i < features.size() && !fixture.a; ++i)
        if (features[i].municipality == features[i - 1].municipality &&
            features[i].geometry->Touches(features[i - 1].geometry.get())) {
            fixture.a = features[i - 1].key;
            fixture.b = features[i].key;
        }
    std::unique_ptr<OGRGeometry> halves[2];
    for (const TFeature& f : features) {
        if (f.key == fixture.a || f.key == fixture.b) continue;
        // Candidates for the split are single-polygon sections without holes and with at least 8
        // distinct vertices, never a or b.
        const OGRMultiPolygon* multi = f.geometry->toMultiPolygon();
        if (multi->getNumGeometries() != 1) continue;
        const OGRPolygon* polygon = multi->getGeometryRef(0);
        const OGRLinearRing* ring = polygon->getExteriorRing();
        // The ring is closed and repeats its first point, so n counts the distinct vertices.
        const int n = ring->getNumPoints() - 1;
        if (polygon->getNumInteriorRings() != 0 || n < 8) continue;
        // Builds a closed ring from vertex `from` to vertex `to`, wrapping with i % n; e.g. with n
        // = 10, part(0, 5) takes vertices 0 to 5 and back to 0, and part(5, 10) takes 5 to 9 and 0
        // and back to 5, so the two halves share the chord between vertices 0 and 5.
        auto part = [&](int from, int to) {
            auto* r = new OGRLinearRing;
            for (int i = from; i <= to; ++i)
                r->addPoint(ring->getX(i % n), ring->getY(i % n));
            r->addPoint(ring->getX(from % n), ring->getY(from % n));
            auto polygonPart = std::make_unique<OGRPolygon>();
            // addRingDirectly hands ownership of r to the polygon.
            polygonPart->addRingDirectly(r);
            return polygonPart;
        };
        auto first = part(0, n / 2);
        auto second = part(n / 2, n);
        // A chord that runs outside a concave section gives an invalid half or halves whose areas
        // do not add up to the whole within a relative 1e-9, and the section is passed over.
        if (!first->IsValid() || !second->IsValid() ||
            std::abs(first->get_Area() + second->get_Area() - polygon->get_Area()) >
                1e-9 * polygon->get_Area())
            continue;
        fixture.c = f.key;
        halves[0] = std::move(first);
        halves[1] = std::move(second);
        break;
    }
    // Only recorded here; the file is still written, and the test asserts on the keys afterwards.
    EXPECT_TRUE(fixture.a && fixture.c);

    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GeoJSON");
    std::unique_ptr<GDALDataset> target(
        driver->Create(out.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    // The new file keeps the input's spatial reference and only the Clave and Municipio fields.
    OGRLayer* written = target->CreateLayer("secciones", layer->GetSpatialRef(), wkbMultiPolygon);
    OGRFieldDefn clave("Clave", OFTInteger), municipio("Municipio", OFTInteger);
    written->CreateField(&clave);
    written->CreateField(&municipio);
    // Writes one feature per call; OGR's SetGeometry stores a copy, so the caller keeps its
    // geometry.
    auto add = [&](int key, int municipality, const OGRGeometry& geometry) {
        OGRFeature feature(written->GetLayerDefn());
        feature.SetField("Clave", key);
        feature.SetField("Municipio", municipality);
        feature.SetGeometry(&geometry);
        EXPECT_EQ(written->CreateFeature(&feature), OGRERR_NONE);
    };
    // a always comes right before b in file order, because b was chosen as the feature following
    // a, so a is already set when b's union is built.
    const OGRGeometry* a = nullptr;
    for (const TFeature& f : features) {
        if (f.key == fixture.a) a = f.geometry.get();
        if (f.key == fixture.b) {
            const std::unique_ptr<OGRGeometry> merged(a->Union(f.geometry.get()));
            // The merged section takes b's municipality, which equals a's by the way the pair was
            // chosen.
            add(90001, f.municipality, *merged);
        } else if (f.key == fixture.c) {
            add(90002, f.municipality, *halves[0]);
            add(90003, f.municipality, *halves[1]);
        } else if (f.key != fixture.a) {
            add(f.key, f.municipality, *f.geometry);
        }
    }
    return fixture;
}

// Booths of a section in the election's table.
int boothsOf(int section) {
    // Each call dumps the whole table as JSON again.
    const CliRun dump = cli(
        {QStringLiteral("table"), QStringLiteral("dump"), kBin + QStringLiteral("/db/") + kTable});
    const QJsonObject doc = QJsonDocument::fromJson(dump.bytes).object();
    const QJsonArray fields = doc[QStringLiteral("fields")].toArray();
    // The last field named Seccion gives the column.
    int column = -1;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].toObject()[QStringLiteral("name")].toString() == QLatin1String("Seccion"))
            column = i;
    int booths = 0;
    for (const QJsonValue& row : doc[QStringLiteral("rows")].toArray())
        booths += row[column].toInt() == section;
    return booths;
}

// The sections a map describes.
std::set<int> describedSections(const QString& description) {
    // The three spellings of the section key are accepted, and the set counts a section described
    // on several lines only once; e.g. "Seccion\t1234\t..." adds 1234.
    std::set<int> keys;
    for (const QString& line : description.split(u'\n'))
        if (line.startsWith(QStringLiteral("Seccion\t")) ||
            line.startsWith(QStringLiteral("SECCION\t")) ||
            line.startsWith(QStringLiteral("Seccional\t")))
            keys.insert(line.section(u'\t', 1, 1).toInt());
    return keys;
}

} // namespace

TEST(GeographyImportShipped, RoundTripGivesTheShippedLayersAndMaps) {
    QTemporaryDir work;
    const QString atlas = freshAtlas(work);
    // The GeoPackage route makes the import read a GDAL-translated layer rather than the GeoJSON
    // export itself.
    const QString gpkg = asGeoPackage(exportedSections(work));
    const CliRun run = importGeography(atlas, {gpkg});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("EPSG:32614"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Secciones: 2677; municipios: 113")));
    // No mention of GEOS in the report is taken to mean every union was built from shared edges.
    EXPECT_FALSE(run.out.contains(QStringLiteral("GEOS"))) << "every union from shared edges";

    const QString shapes = atlas + QStringLiteral("/shapes");
    // Municipalities, local districts and the state are each compared key by key with the shipped
    // layers.
    expectSamePlaces(shapes + QStringLiteral("/Municipios.cdes"),
                     kShapes + QStringLiteral("/Municipios.cdes"), "MUNICIPIO");
    expectSamePlaces(shapes + QStringLiteral("/DtosLoc.cdes"),
                     kShapes + QStringLiteral("/DtosLoc.cdes"), "DISTRITO");
    expectSamePlaces(shapes + QStringLiteral("/Estatal.cdes"),
                     kShapes + QStringLiteral("/Estatal.cdes"), "ENTIDAD");

    QFile json(atlas + QStringLiteral("/atlas.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(root[QStringLiteral("crs")].toObject()[QStringLiteral("epsg")].toInt(), 32614);
    const QJsonObject layers = root[QStringLiteral("districtLayers")].toObject();
    EXPECT_EQ(layers[QStringLiteral("LOC2001")].toString(), QStringLiteral("DtosLoc.cdes"));
    // Every districting filed in atlas.json must point to a shape file the import actually wrote.
    for (const QString& districting : layers.keys())
        EXPECT_TRUE(QFile::exists(shapes + u'/' + layers[districting].toString()));

    // Head towns are points no section layer holds: the map takes the shipped ones.
    copyFile(kShapes + QStringLiteral("/Cabecera.cdes"), shapes + QStringLiteral("/Cabecera.cdes"));
    const QString config = atlas + QStringLiteral("/config.xml");
    // Both map kinds are compared as whole descriptions, first with the default layers and then
    // with only the section layer.
    for (const char* kind : {"primero", "margen"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(describe(shapes, config, kind), describe(kShapes, config, kind));
        const QStringList sections = {QStringLiteral("--layers"), QStringLiteral("seccional")};
        EXPECT_EQ(describe(shapes, config, kind, sections),
                  describe(kShapes, config, kind, sections));
    }

    // No gap and nothing outside the state, whole and zoomed in twice.
    const auto state = places(shapes + QStringLiteral("/Estatal.cdes"), "ENTIDAD");
    // The window is the box of the first record of the first state entry, which spans the whole
    // state when the state is one record.
    TShapeBoundingBox all = PointsBox(state.begin()->second.records.front());
    const QRectF whole(QPointF(all.FBoundXmin, all.FBoundYmin),
                       QPointF(all.FBoundXmax, all.FBoundYmax));
    for (const auto& [layer, key] :
         {std::pair{"Municipios.cdes", "MUNICIPIO"}, std::pair{"DtosLoc.cdes", "DISTRITO"}}) {
        const auto derived = places(shapes + u'/' + QLatin1String(layer), key);
        // Each zoom divides the window's width and height around the state's centre; e.g. zoom 8
        // shows an eighth of the width, so slivers between derived borders too thin for the whole
        // view become whole pixels.
        for (double zoom : {1.0, 8.0, 64.0}) {
            SCOPED_TRACE(std::string(layer) + " zoom " + std::to_string(zoom));
            QRectF window(0, 0, whole.width() / zoom, whole.height() / zoom);
            window.moveCenter(whole.center());
            const QSize size(1000, 700);
            const auto [gaps, spills] =
                gapsAndSpills(fill(derived, window, size), fill(state, window, size));
            EXPECT_EQ(gaps, 0);
            EXPECT_EQ(spills, 0);
        }
    }
}

TEST(GeographyImportShipped, MergedAndSplitSectionsAreReportedCountedAndDrawnWithACrosswalk) {
    QTemporaryDir work;
    const QString atlas = freshAtlas(work);
    const QString layer = work.filePath(QStringLiteral("cambiadas.geojson"));
    const TFixture f = mergedAndSplit(exportedSections(work), layer);
    ASSERT_TRUE(f.a && f.b && f.c);
    const QString config = atlas + QStringLiteral("/config.xml");
    const QString shapes = atlas + QStringLiteral("/shapes");
    const QStringList sectionLayer = {QStringLiteral("--layers"), QStringLiteral("seccional")};

    // Without a crosswalk, the report lists each vanished section with the number of booths the
    // election's table gives it.
    const CliRun plain = importGeography(atlas, {layer});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    for (int section : {f.a, f.b, f.c})
        EXPECT_TRUE(plain.out.contains(
            QStringLiteral("    sección %1: %2 casillas, ").arg(section).arg(boothsOf(section))))
            << section << plain.out.toStdString();
    // The three new keys have no booths in any election and are reported as such.
    EXPECT_TRUE(plain.out.contains(
        QStringLiteral("Polígonos sin casillas en ninguna elección: 90001, 90002, 90003\n")))
        << plain.out.toStdString();
    // Head towns come from the shipped atlas, as in the first test, before any map is described.
    copyFile(kShapes + QStringLiteral("/Cabecera.cdes"), shapes + QStringLiteral("/Cabecera.cdes"));
    const QString without = describe(shapes, config, "primero", sectionLayer);
    EXPECT_TRUE(without.contains(QStringLiteral("leyenda\t3 secciones sin polígono (")))
        << without.toStdString();
    const std::set<int> drawn = describedSections(without);
    // The import reported 2677 sections for the shipped layer; the three replaced ones are no
    // longer drawn.
    EXPECT_EQ(drawn.size(), 2677u - 3u);
    for (int section : {f.a, f.b, f.c})
        EXPECT_FALSE(drawn.count(section)) << section;

    const QString crosswalk = work.filePath(QStringLiteral("equivalencias.csv"));
    {
        QFile file(crosswalk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Header anterior,nueva, then one old key per row followed by its new keys: a and b both
        // go to 90001, and c goes to 90002 and 90003.
        file.write(QStringLiteral("anterior,nueva\n%1,90001\n%2,90001\n%3,90002,90003\n")
                       .arg(f.a)
                       .arg(f.b)
                       .arg(f.c)
                       .toUtf8());
    }
    // The same atlas is imported again, now with the crosswalk, so the maps that follow read the
    // new shapes.
    const CliRun walked = importGeography(atlas, {layer, QStringLiteral("--crosswalk"), crosswalk});
    ASSERT_EQ(walked.code, 0) << walked.err.toStdString();
    EXPECT_TRUE(walked.out.contains(QStringLiteral("sección %1: ").arg(f.c)) &&
                walked.out.contains(QStringLiteral("dibujada en 90002, 90003")))
        << walked.out.toStdString();
    const QString with = describe(shapes, config, "primero", sectionLayer);
    // No legend means no section was left without a polygon.
    EXPECT_FALSE(with.contains(QStringLiteral("leyenda"))) << "every booth drawn";
    EXPECT_EQ(describedSections(with).size(), 2677u);
}

// A district layer given with --districts and no districting named in a
// mapping is the latest districting's: it becomes the layer the maps draw,
// and the older districtings keep the layers derived from their booths.
TEST(GeographyImportShipped, AGivenDistrictLayerIsFiledUnderTheLatestDistricting) {
    QTemporaryDir work;
    const QString atlas = freshAtlas(work);
    const QString exported = work.filePath(QStringLiteral("distritos.geojson"));
    // Exported at district level instead of section level.
    const CliRun run =
        cli({QStringLiteral("export-geo"), kBin + QStringLiteral("/db/") + kTable,
             QStringLiteral("--level"), QStringLiteral("distrital"), QStringLiteral("--config"),
             kBin + QStringLiteral("/config.xml"), QStringLiteral("--key"), QLatin1String(kKey),
             QStringLiteral("--shapes"), kShapes, exported});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // One district only, so that the report tells the given layer from a derived one.
    QFile in(exported);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
    // Only the first feature is kept, with its properties replaced by DISTRITO 7, so a count of 1
    // in the report can only come from the given layer.
    QJsonObject first = doc[QStringLiteral("features")].toArray().first().toObject();
    first[QStringLiteral("properties")] = QJsonObject{{QStringLiteral("DISTRITO"), 7}};
    doc[QStringLiteral("features")] = QJsonArray{first};
    const QString given = work.filePath(QStringLiteral("un-distrito.geojson"));
    QFile out(given);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(doc).toJson());
    out.close();

    // The sections are exported again and the single-district file is passed with --districts.
    const CliRun imported =
        importGeography(atlas, {exportedSections(work), QStringLiteral("--districts"), given});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("Distritos LOC2001: 1\n")))
        << imported.out.toStdString();
    // The older districting's 18 districts are still derived from the booths.
    EXPECT_TRUE(imported.out.contains(QStringLiteral("Distritos LOC1980: 18\n")))
        << imported.out.toStdString();
    // The drawn local-district layer holds only the given district.
    const auto drawn = places(atlas + QStringLiteral("/shapes/DtosLoc.cdes"), "DISTRITO");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn.begin()->first, 7);
}

// The maps draw each election's districts from the layer atlas.json files
// under its districting: a federal election gets the federal districts the
// import derived, where the shipped atlas has none to draw.
TEST(GeographyImportShipped, MapsDrawTheDistrictLayerOfTheElectionsDistricting) {
    QTemporaryDir work;
    const QString atlas = freshAtlas(work);
    // These two files are copied from the shipped atlas in addition to what freshAtlas copies.
    for (const char* file : {"columns.json", "coalitions.json"})
        copyFile(kBin + u'/' + QLatin1String(file), atlas + u'/' + QLatin1String(file));
    const CliRun imported = importGeography(atlas, {exportedSections(work)});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    ASSERT_TRUE(imported.out.contains(QStringLiteral("Distritos FED2005: 12\n")))
        << imported.out.toStdString();
    // The list ends with --shapes so that each run below appends its own shapes folder.
    const QStringList federal = {
        QStringLiteral("map"),        atlas + QStringLiteral("/db/dipf2009.cds"),
        QStringLiteral("--config"),   atlas + QStringLiteral("/config.xml"),
        QStringLiteral("--key"),      QStringLiteral("49"),
        QStringLiteral("--kind"),     QStringLiteral("primero"),
        QStringLiteral("--layers"),   QStringLiteral("distrital"),
        QStringLiteral("--describe"), QStringLiteral("--shapes")};
    // VELMARIN_ATLAS points at the fresh atlas only for this run, and its earlier value is put
    // back afterwards.
    const QByteArray before = qgetenv("VELMARIN_ATLAS");
    qputenv("VELMARIN_ATLAS", QFile::encodeName(atlas));
    const CliRun drawn = cli(federal + QStringList{atlas + QStringLiteral("/shapes")});
    qputenv("VELMARIN_ATLAS", before);
    ASSERT_EQ(drawn.code, 0) << drawn.err.toStdString();
    // One Distrital line is expected for each of the 12 federal districts the import derived.
    EXPECT_EQ(drawn.out.count(QStringLiteral("Distrital\t")), 12) << drawn.out.toStdString();

    // The same map drawn from the shipped shapes, with the variable restored, must fail.
    const CliRun shipped = cli(federal + QStringList{kShapes});
    EXPECT_NE(shipped.code, 0) << "the shipped atlas files no federal districts";
}

// An atlas made by importing results has no place names: its districtings
// are named after its elections' kind and year, elections whose booths
// place every section alike share one layer, and the maps of that atlas
// find each election's layer by that name.
TEST(GeographyImportShipped, AnAtlasOfImportedResultsNamesItsDistrictingsAfterItsElections) {
    QTemporaryDir work;
    // Only a path is named here; the atlas is built by the import-results calls that follow.
    const QString atlas = work.filePath(QStringLiteral("atlas"));
    const QString national = QStringLiteral(VELMARIN_SHIPPED_NATIONAL "/");
    // Imports one results file for state 22 with the given year and office; `more` adds options
    // such as --name or --mapping.
    auto importResults = [&](const char* file, const char* year, const char* office,
                             QStringList more = {}) {
        const CliRun run =
            cli(QStringList{QStringLiteral("import-results"), QStringLiteral("--atlas"), atlas,
                            national + QLatin1String(file), QStringLiteral("--year"),
                            QLatin1String(year), QStringLiteral("--office"), QLatin1String(office),
                            QStringLiteral("--state"), QStringLiteral("22")} +
                more);
        EXPECT_EQ(run.code, 0) << file << run.err.toStdString();
    };
    importResults("dipl2010.xlsx", "2010", "DL", {QStringLiteral("--name"), QStringLiteral("P")});
    const QString sections = exportedSections(work);
    // The section layer is imported between the local and the federal files, because the federal
    // files take their municipalities from the atlas's sections.
    ASSERT_EQ(importGeography(atlas, {sections}).code, 0);
    // Federal files take their municipalities from the atlas's sections.
    importResults("dipf2009.txt", "2009", "DF");
    importResults(
        "dipf2012.txt", "2012", "DF",
        {QStringLiteral("--mapping"), national + QStringLiteral("dipf2012.mapping.json")});
    // A second geography import after all three elections derives the districts of every
    // districting.
    const CliRun imported = importGeography(atlas, {sections});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    for (const char* line : {"Distritos LOC2010: 24\n", "Distritos FED2009: 12\n",
                             "Distritos FED2012: los de FED2009\n"})
        EXPECT_TRUE(imported.out.contains(QLatin1String(line)))
            << line << imported.out.toStdString();
    EXPECT_FALSE(imported.out.contains(QStringLiteral("LOC2001"))) << "the shipped atlas's name";

    QFile json(atlas + QStringLiteral("/atlas.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject layers = QJsonDocument::fromJson(json.readAll())
                                   .object()[QStringLiteral("districtLayers")]
                                   .toObject();
    // FED2012 is filed under the same shape file as FED2009, since its booths place the sections
    // alike.
    EXPECT_EQ(layers,
              (QJsonObject{{QStringLiteral("LOC2010"), QStringLiteral("DtosLoc.cdes")},
                           {QStringLiteral("FED2009"), QStringLiteral("DtosFED2009.cdes")},
                           {QStringLiteral("FED2012"), QStringLiteral("DtosFED2009.cdes")}}));

    // Keys 1 to 3 in the order imported; each draws its own districts.
    const struct {
        const char* table;
        const char* key;
        int districts;
    } maps[] = {{"dipl2010.cds", "1", 24}, {"dipf2009.cds", "2", 12}, {"dipf2012.cds", "3", 12}};
    // Each map reads its layers through --atlas alone, with no --config or --shapes, and must
    // count exactly its districting's districts.
    for (const auto& m : maps) {
        SCOPED_TRACE(m.table);
        const CliRun drawn =
            cli({QStringLiteral("map"), QStringLiteral("--atlas"), atlas,
                 atlas + QStringLiteral("/db/") + QLatin1String(m.table), QStringLiteral("--key"),
                 QLatin1String(m.key), QStringLiteral("--kind"), QStringLiteral("primero"),
                 QStringLiteral("--layers"), QStringLiteral("distrital"),
                 QStringLiteral("--describe")});
        ASSERT_EQ(drawn.code, 0) << drawn.err.toStdString();
        EXPECT_EQ(drawn.out.count(QStringLiteral("Distrital\t")), m.districts);
    }
}

} // namespace vm::test
