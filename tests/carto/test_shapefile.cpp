// Importing ESRI shapefiles: the fixtures' shapes against their reference
// values, points, multipoints and lines, blobs that round-trip, and damaged
// files refused.

#include "carto_test_util.h"

#include "carto/shapecodec.h"
#include "carto/shapefile.h"
#include "carto/shapegeometry.h"

#include <QtEndian>

using namespace vm;
using namespace vm::test;

namespace {

// Builds the path of a shapefile fixture from the fixtures directory the build defines, so each
// test names only the file.
QString fixture(const char* name) {
    return QStringLiteral(VELMARIN_FIXTURES "/shp/") + QLatin1String(name);
}

// Reads a fixture's raw bytes into memory so the damaged-file cases can patch copies of them
// without touching the file on disk.
QByteArray fileBytes(const char* name) {
    TMemoryStream s;
    s.LoadFromFile(fixture(name));
    return s.Data();
}

// Totals over one fixture that the tests compare with reference counts and the file header's box.
struct Summary {
    int records = 0, nulls = 0, multiPart = 0;
    int64_t vertices = 0;
    TShapeBoundingBox box;
};

// Null records count towards records and nulls only: they add no vertices and leave the box alone.
// The first non-null record seeds the box and later ones extend it, so a file whose records are
// all null keeps a default box.
Summary summarise(const std::vector<std::optional<TShapeRecord>>& records) {
    Summary s;
    bool first = true;
    for (const auto& r : records) {
        ++s.records;
        if (!r) {
            ++s.nulls;
            continue;
        }
        s.vertices += r->NumPoints();
        if (r->NumParts() > 1) ++s.multiPart;
        // Records that are IsPoly or esriPoint take ShapePartBox with part index -1, and all other
        // kinds take PointsBox.
        const TShapeBoundingBox b =
            r->IsPoly() || r->EsriType() == esriPoint ? ShapePartBox(*r, -1) : PointsBox(*r);
        if (first)
            s.box = b;
        else
            s.box.Extend(b);
        first = false;
    }
    return s;
}

// Each of the four edges must lie within 1e-6 of its reference value, which is tighter than the
// six decimals the references are written with.
void expectBox(const TShapeBoundingBox& b, double xmin, double ymin, double xmax, double ymax) {
    EXPECT_NEAR(b.FBoundXmin, xmin, 1e-6);
    EXPECT_NEAR(b.FBoundYmin, ymin, 1e-6);
    EXPECT_NEAR(b.FBoundXmax, xmax, 1e-6);
    EXPECT_NEAR(b.FBoundYmax, ymax, 1e-6);
}

} // namespace

TEST(ShapeFile, PolygonFixturesMatchTheirReferenceValues) {
    TESRIShapeFile nc(fixture("nc.dbf")); // any extension: the .shp beside it is read
    EXPECT_EQ(nc.ShapeType(), TShapeType::shPolygon);
    expectBox(nc.Box(), -84.323853, 33.881992, -75.456978, 36.589649);
    const Summary s = summarise(nc.ReadAll());
    // The box summed over the records must equal the header's box, so no record reaches past what
    // the file declares.
    EXPECT_EQ(s.records, 100);
    EXPECT_EQ(s.vertices, 2529);
    EXPECT_EQ(s.multiPart, 6);
    expectBox(s.box, -84.323853, 33.881992, -75.456978, 36.589649);

    TESRIShapeFile boston(fixture("boston_tracts.shp"));
    const auto tracts = boston.ReadAll();
    const Summary b = summarise(tracts);
    EXPECT_EQ(b.records, 506);
    EXPECT_EQ(b.vertices, 7999);
    expectBox(b.box, -71.523109, 42.003048, -70.638229, 42.673073);
    // Record 136 is a tract with a hole: a second ring inside the first.
    const TShapeRecord& holed = *tracts.at(136);
    // ASSERT stops the test here, because the part boxes below would read past a record with fewer
    // than two rings.
    ASSERT_EQ(holed.NumParts(), 2);
    const TShapeBoundingBox outer = ShapePartBox(holed, 0), inner = ShapePartBox(holed, 1);
    // Every comparison is strict, so a hole that touches its outer ring on any side fails the
    // check.
    EXPECT_TRUE(inner.FBoundXmin > outer.FBoundXmin && inner.FBoundXmax < outer.FBoundXmax &&
                inner.FBoundYmin > outer.FBoundYmin && inner.FBoundYmax < outer.FBoundYmax);
    // Its area counts both rings, and its centre lies inside its box.
    const TShapeAreaAndCentroidRecord ac = ShapeAreaCentroid(holed);
    EXPECT_DOUBLE_EQ(ac.Area,
                     ShapePartAreaCentroid(holed, 0).Area + ShapePartAreaCentroid(holed, 1).Area);
    EXPECT_GT(ac.Centroid.Fx, outer.FBoundXmin);
    EXPECT_LT(ac.Centroid.Fx, outer.FBoundXmax);
    EXPECT_LT(ac.Centroid.Fx, 0) << "western longitudes keep their sign";

    TESRIShapeFile trin(fixture("trin_inca_pl03.shp"));
    const auto inca = trin.ReadAll();
    ASSERT_EQ(inca.size(), 3u);
    // A null shape stays in the result as an empty optional, which is why the size is still 3.
    EXPECT_FALSE(inca[2].has_value()) << "a null shape is no record";
    EXPECT_EQ(inca[0]->NumParts(), 58);
}

TEST(ShapeFile, PointMultipointAndPolylineFixtures) {
    struct Case {
        const char* file;
        TShapeType type;
        int records;
        int64_t vertices;
    };
    // The multipoint file packs the same 606 cities into 165 records, so it has the same vertex
    // total as the point file.
    const Case cases[] = {
        {"cities.shp", TShapeType::shPoint, 606, 606},
        {"cities_multipoint.shp", TShapeType::shMultiPoint, 165, 606},
        {"fylk-val.shp", TShapeType::shPolyLine, 97, 1191},
        {"point.shp", TShapeType::shPoint, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TESRIShapeFile file(fixture(c.file));
        EXPECT_EQ(file.ShapeType(), c.type);
        const auto records = file.ReadAll();
        const Summary s = summarise(records);
        EXPECT_EQ(s.records, c.records);
        EXPECT_EQ(s.nulls, 0);
        EXPECT_EQ(s.vertices, c.vertices);
        // The header's box covers every record.
        EXPECT_LE(file.Box().FBoundXmin, s.box.FBoundXmin);
        EXPECT_GE(file.Box().FBoundXmax, s.box.FBoundXmax);
        // ReadIndexed takes a zero-based index, so the last record is c.records - 1. The
        // comparison is between optionals, so a null record would also have to match.
        EXPECT_EQ(file.IndexedCount(), c.records);
        EXPECT_EQ(file.ReadIndexed(c.records - 1), records.back());
    }
    TESRIShapeFile point(fixture("point.shp"));
    // The comparison is exact, so the coordinate must come back as the same double that was
    // stored, with no rounding on the way.
    EXPECT_EQ(point.ReadAll().at(0)->Point(0), (TShapePoint{17.7386, 49.612}));
}

// Every record of a fixture goes through the stored form the way the import
// stores it (its header, compressed at the highest level) and comes back the same.
TEST(ShapeFile, ImportedBlobsRoundTrip) {
    for (const char* name : {"nc.shp", "fylk-val.shp", "cities.shp", "cities_multipoint.shp"}) {
        SCOPED_TRACE(name);
        TESRIShapeFile file(fixture(name));
        for (const auto& rec : file.ReadAll()) {
            // For a record that has the file's own type, the header leaves out rfShapeType. Adding
            // rfCompressed makes the blob use the stored form the import produces.
            TShapeRecordHeader h = BuildRecordHeader(*rec, file.ShapeType());
            EXPECT_FALSE(h.Flags.Contains(TRecordFlag::rfShapeType));
            h.Flags.Include(TRecordFlag::rfCompressed);
            const TShapeBlob back = DecodeShapeBlob(EncodeShapeBlob(h, *rec));
            EXPECT_EQ(back.Record, rec);
            // Both the geometry and the header's bounding box must survive the round trip.
            EXPECT_EQ(back.Header.ShapeBoundBox, h.ShapeBoundBox);
        }
    }
}

TEST(ShapeFile, DamagedFilesAreRefused) {
    const QByteArray nc = fileBytes("nc.shp");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
    };
    // Returns a copy of nc with one 32-bit value overwritten at byte offset at. The byte order is
    // chosen per field, because the header mixes big-endian and little-endian fields.
    auto patched = [&](int64_t at, int32_t value, bool bigEndian) {
        QByteArray b = nc;
        if (bigEndian)
            qToBigEndian<int32_t>(value, b.data() + at);
        else
            qToLittleEndian<int32_t>(value, b.data() + at);
        return b;
    };
    // This is the first record's content length, counted in 16-bit words. The file header is 100
    // bytes and each record header is 8, so the first record ends at 100 + 8 + 2 * firstLength.
    const int32_t firstLength = qFromBigEndian<int32_t>(nc.constData() + 104);
    // "record cut short" ends one byte before the first record is complete. "record header cut
    // short" keeps that whole record plus only 5 of the next header's 8 bytes. Offsets 144 and 148
    // lie inside the first record, on the fields its case label names.
    const Case cases[] = {
        {"file code", patched(0, 9995, true), "Invalid shape file!"},
        {"header cut short", nc.left(60), "Invalid shape file!"},
        {"version", patched(28, 1001, false), "Invalid shape file version!"},
        {"polygon Z", patched(32, 15, false), "Shape type not supported! (15)"},
        {"polyline M", patched(32, 23, false), "Shape type not supported! (23)"},
        {"multipatch", patched(32, 31, false), "Shape type not supported! (31)"},
        {"record cut short", nc.left(100 + 8 + 2 * firstLength - 1), "Invalid shape record!"},
        {"record header cut short", nc.left(100 + 8 + 2 * firstLength + 5),
         "Invalid shape record!"},
        {"content length past the end", patched(104, 1 << 30, true), "Invalid shape record!"},
        {"content length too small", patched(104, 1, true), "Invalid shape record!"},
        {"point count larger than the record", patched(148, 1000, false), "Invalid shape record!"},
        {"part count larger than the record", patched(144, 1000, false), "Invalid shape record!"},
    };
    // Each damaged copy is read from memory, and the exception's message must match exactly. The
    // error may come from construction or from ReadAll.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectError<EShapeException>(
            [&] {
                TMemoryStream s(c.bytes);
                TESRIShapeFile file(s);
                file.ReadAll();
            },
            c.message);
    }
    // A record of a type the store does not decode, inside a polygon file,
    // is no record; the next record is found by its length all the same.
    TMemoryStream s(patched(108, 15, false));
    TESRIShapeFile file(s);
    const auto records = file.ReadAll();
    // The record patched to type 15 still counts, so the total stays at 100.
    ASSERT_EQ(records.size(), 100u);
    EXPECT_FALSE(records[0].has_value());
    EXPECT_TRUE(records[1].has_value());

    // A missing file fails with EFOpenError from opening it, not with a shape error.
    EXPECT_THROW(TESRIShapeFile(fixture("no-such-file.shp")), EFOpenError);
}
