// The shape dataset: import against shapelib's own reading of the same
// files, the CDES container and its header, per-record user data, and the
// record operations that rewrite blobs.
#include "carto_test_util.h"

#include "carto/cdsesrishape.h"
#include "carto/shapecodec.h"
#include "carto/shapefile.h"
#include "data/smartfilter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <shapefil.h>

using namespace vm;
using namespace vm::test;

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(VELMARIN_FIXTURES "/shp/") + name;
}

// Loads a fixture's .shp together with its .dbf into a fresh dataset. With compress set, every
// shape blob is stored compressed.
std::unique_ptr<TCDSESRIShape> imported(const QString& name, bool compress = true) {
    auto ds = std::make_unique<TCDSESRIShape>();
    ds->LoadShapeFromESRIDBaseFile(fixture(name), compress);
    return ds;
}

// Saves the dataset in the CDES container into memory and hands back the bytes.
QByteArray saved(TCDSESRIShape& ds) {
    TMemoryStream memory;
    ds.SaveToStream(memory, 3);
    return memory.TakeData();
}

void load(TCDSESRIShape& ds, const QByteArray& bytes) {
    TMemoryStream memory(bytes);
    ds.LoadFromStream(memory);
}

// A null shape field becomes an empty array so that nulls still compare equal between lists.
// Afterwards the cursor is left at Eof.
QList<QByteArray> blobs(TCDSESRIShape& ds) {
    QList<QByteArray> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << (ds.ShapeField().IsNull() ? QByteArray() : ds.ShapeField().AsBytes());
    return out;
}

// shapelib's reading of one record, as the reference.
struct Reference {
    bool null = false;
    int parts = 0, points = 0;
    TShapeBoundingBox box;
};

// Returns an empty vector when shapelib can't open the file, and the caller asserts against that.
// A record counts as null when SHPReadObject gives nothing or when its type is SHPT_NULL.
std::vector<Reference> shapelibRead(const QString& name) {
    std::vector<Reference> out;
    SHPHandle h = SHPOpen(QFile::encodeName(fixture(name)).constData(), "rb");
    if (!h) return out;
    int count = 0, type = 0;
    SHPGetInfo(h, &count, &type, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        Reference r;
        r.null = !o || o->nSHPType == SHPT_NULL;
        if (!r.null) {
            r.parts = o->nParts;
            r.points = o->nVertices;
            r.box = {o->dfXMin, o->dfYMin, o->dfXMax, o->dfYMax};
        }
        if (o) SHPDestroyObject(o);
        out.push_back(r);
    }
    SHPClose(h);
    return out;
}

// Writes a shape header of version 256 (its version word only).
class OldHeaderShape : public TCDSESRIShape {
protected:
    // Writes the base user data and then only the version word. None of the shape properties
    // follow, so a reader sees a header with nothing in it but its version.
    void DoWriteUserData(TStream& stream) override {
        TSuperClientDataSet::DoWriteUserData(stream);
        const quint16 version = qToLittleEndian<quint16>(256);
        stream.WriteBuffer(&version, 2);
    }
};

} // namespace

TEST(ShapeStore, ImportAgreesWithShapelibAndSurvivesTheContainer) {
    const QStringList sets{"nc.shp",     "boston_tracts.shp", "trin_inca_pl03.shp",
                           "cities.shp", "fylk-val.shp",      "cities_multipoint.shp",
                           "point.shp"};
    for (const QString& name : sets) {
        SCOPED_TRACE(name.toStdString());
        const std::vector<Reference> ref = shapelibRead(name);
        // An empty reference means shapelib could not open the file, and then nothing below would
        // be compared.
        ASSERT_FALSE(ref.empty());
        auto ds = imported(name);
        ASSERT_EQ(ds->RecordCount(), int(ref.size()));
        EXPECT_EQ(ds->Fields(ds->FieldCount() - 1).FieldName(), QStringLiteral("Shapes"));
        int r = 0;
        // r runs alongside the cursor and gives the zero-based index into ref.
        for (ds->First(); !ds->Eof(); ds->Next(), ++r) {
            const Reference& want = ref[size_t(r)];
            // A null field is decoded from an empty array, and the null check that follows
            // compares it with shapelib's view.
            const TShapeBlob blob = DecodeShapeBlob(
                ds->ShapeField().IsNull() ? QByteArray() : ds->ShapeField().AsBytes());
            EXPECT_EQ(ds->ShapeField().IsNull(), want.null) << "record " << r;
            if (want.null) {
                EXPECT_EQ(ds->RecordShapeType(), TShapeType::shNull);
                EXPECT_TRUE(ds->RecordViewport().IsEmpty());
                continue;
            }
            ASSERT_TRUE(blob.Record) << "record " << r;
            // This holds because imported compresses by default.
            EXPECT_TRUE(blob.Header.Flags.Contains(TRecordFlag::rfCompressed));
            // shapelib reports one part for points and multipoints.
            if (blob.Record->IsPoly()) {
                EXPECT_EQ(blob.Record->NumParts(), want.parts);
            }
            EXPECT_EQ(blob.Record->NumPoints(), want.points);
            // Each record's viewport must match the extent shapelib reports for that object
            // exactly, with no tolerance.
            EXPECT_EQ(ds->RecordViewport(), want.box) << "record " << r;
        }
        // Every blob must come out of a save and reload byte for byte the same, along with the
        // dataset's type and viewport.
        const QList<QByteArray> before = blobs(*ds);
        TCDSESRIShape back;
        load(back, saved(*ds));
        EXPECT_EQ(blobs(back), before);
        EXPECT_EQ(back.ShapeType(), ds->ShapeType());
        EXPECT_EQ(back.Viewport().AsBoundingBox(), ds->Viewport().AsBoundingBox());
    }
}

TEST(ShapeStore, ImportRefusals) {
    TCDSESRIShape readOnly;
    readOnly.SetReadOnly(true);
    // The read-only state is checked before the file is read.
    expectError<EShapeException>(
        [&] { readOnly.LoadShapeFromESRIDBaseFile(fixture("point.shp"), false); },
        QStringLiteral("Can't load a read-only shape file"));

    // The same point file declared as PointZ (11) and as a bad version.
    QTemporaryDir dir;
    // The .dbf is copied under the same base name so that z.shp has its table beside it.
    QFile::copy(fixture("point.dbf"), dir.filePath("z.dbf"));
    QFile shp(fixture("point.shp"));
    ASSERT_TRUE(shp.open(QIODevice::ReadOnly));
    const QByteArray bytes = shp.readAll();
    struct Case {
        int offset;
        qint32 value;
        QString message;
    } cases[] = {{32, 11, QStringLiteral("Shape type not supported! (11)")},
                 {28, 999, QStringLiteral("Invalid shape file version!")}};
    for (const Case& c : cases) {
        QByteArray damaged = bytes;
        // Both fields are little-endian 32-bit values in the header, at offset 32 for the shape
        // type and 28 for the version.
        qToLittleEndian(c.value, damaged.data() + c.offset);
        QFile out(dir.filePath("z.shp"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();
        TCDSESRIShape ds;
        expectError<EShapeException>(
            [&] { ds.LoadShapeFromESRIDBaseFile(dir.filePath("z.shp"), true); }, c.message);
    }
}

TEST(ShapeStore, ContainerHeaderCarriesTheProperties) {
    auto ds = imported("fylk-val.shp", false);
    // These values differ from the defaults that info reports, so each one must truly be written
    // and read back.
    ds->SetFillColor(0x80102030);
    ds->SetFrameColor(0x30800000);
    ds->SetThickness(2.5);
    ds->SetGeoZone(33);
    ds->SetLegendName(QStringLiteral("Línea"));
    const QByteArray bytes = saved(*ds);
    EXPECT_EQ(bytes.left(4), QByteArray("CDES"));

    TCDSESRIShape back;
    load(back, bytes);
    EXPECT_EQ(back.ShapeType(), TShapeType::shPolyLine);
    EXPECT_EQ(back.FillColor(), 0x80102030u);
    EXPECT_EQ(back.FrameColor(), 0x30800000u);
    EXPECT_EQ(back.Thickness(), 2.5);
    EXPECT_EQ(back.GeoZone(), 33);
    EXPECT_EQ(back.LegendName(), QStringLiteral("Línea"));
    EXPECT_EQ(back.Viewport().AsBoundingBox(), ds->Viewport().AsBoundingBox());
    EXPECT_EQ(back.RecordCount(), 97);

    // A header of another version: only its version word is read.
    OldHeaderShape old;
    // Opened on ds's records, this dataset saves those same 97 records under the shortened header.
    old.OpenOn(ds->Records());
    TCDSESRIShape plain;
    // These values are set before loading. Since the old header carries only its version, they
    // must survive the load unchanged, while the shape type comes back as shNull.
    plain.SetThickness(7);
    plain.SetLegendName(QStringLiteral("kept"));
    load(plain, saved(old));
    EXPECT_EQ(plain.Thickness(), 7.0);
    EXPECT_EQ(plain.LegendName(), QStringLiteral("kept"));
    EXPECT_EQ(plain.ShapeType(), TShapeType::shNull);
    EXPECT_EQ(plain.RecordCount(), 97);
}

TEST(ShapeStore, PerRecordUserData) {
    auto ds = imported("trin_inca_pl03.shp");
    // DataSize can only change while the dataset is closed.
    expectError<Exception>([&] { ds->SetDataSize(24); },
                           QStringLiteral("DataSize can not be modified when active"));
    ds->SetActive(false);
    // A data size of 5 rounds up to 8-byte blocks, as the next checks show.
    ds->SetDataSize(5);
    EXPECT_EQ(ds->GetShapeData(1), nullptr) << "closed";
    ds->SetActive(true);
    EXPECT_EQ(ds->GetBlockDataSize(), 8u);
    // Indices 0 and 4 fall outside the three records, which are numbered from 1, so both give
    // null.
    EXPECT_EQ(ds->GetShapeData(0), nullptr);
    EXPECT_EQ(ds->GetShapeData(4), nullptr);
    uint8_t* first = ds->GetShapeData(1);
    ASSERT_NE(first, nullptr);
    // Record 3 begins (3 - 1) * 8 = 16 bytes after record 1.
    EXPECT_EQ(ds->GetShapeData(3), first + 16);
    ds->SetRecNo(2);
    // -1 stands for the current record. RecNo is 2, so the result is first + 8.
    EXPECT_EQ(ds->GetShapeData(-1), first + 8);
    first[0] = 7;
    // Byte 23 is the last byte of record 3's block (3 * 8 - 1). ClearData must zero the whole
    // area, up to and including that byte.
    first[23] = 9;
    ds->ClearData();
    EXPECT_EQ(first[0] + first[23], 0);
}

TEST(ShapeStore, NullShapesAndRecordTexts) {
    auto ds = imported("trin_inca_pl03.shp");
    ds->SetRecNo(3); // the null shape
    EXPECT_EQ(ds->RecordShapeType(), TShapeType::shNull);
    EXPECT_TRUE(ds->RecordViewport().IsEmpty());
    EXPECT_EQ(ds->RecordGeoCoords(), QString());
    EXPECT_EQ(ds->RecordXML({}, 1, false, 0), QString());
    // Reducing nodes and forcing the type on a null shape must leave its field null.
    ds->Edit();
    ds->RecordReduceNodes(0.9, 0);
    ds->SyncAndForceRecordType(true, false);
    ds->Post();
    EXPECT_TRUE(ds->ShapeField().IsNull());

    // Points: the XML element and geographic coordinates of a UTM point.
    auto cities = imported("point.shp");
    // point.shp stores x as 17.7386, and the XML rounds it to three decimals, giving 17.739.
    EXPECT_EQ(cities->RecordXML(QStringLiteral("id=\"1\""), 1, false, 0),
              QStringLiteral("<shape type=\"Point\" x=\"17.739\" y=\"49.612\" "
                             "color=\"#FF000000\" id=\"1\"/>"));
    EXPECT_FALSE(cities->RecordGeoCoords().isEmpty());
}

TEST(ShapeStore, AttributesOverrideTheXMLStyle) {
    TCDSESRIShape ds;
    TFieldDef shapes, attributes;
    shapes.name = QStringLiteral("Shapes");
    shapes.type = TFieldType::ftBlob;
    attributes.name = QStringLiteral("ShapesAttr");
    attributes.type = TFieldType::ftMemo;
    // The dataset is built by hand, with no import, so it has no shape type of its own.
    ds.FieldDefs() = {shapes, attributes};
    ds.CreateDataSet();
    TShapeRecordHeader h;
    h.Flags = {TRecordFlag::rfBoundBox};
    h.ShapeBoundBox = {0, 0, 1, 1};
    ds.Append();
    ds.ShapeField().SetAsBytes(
        EncodeShapeBlob(h, polyOf(TShapeType::shPolygon, {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}})));
    ds.Post();
    const QString plain = QStringLiteral(
        "<shape type=\"Polygon\" color=\"#FF000000\" fillcolor=\"#000000\" thickness=\"0\" "
        "xMin=\"0\" yMin=\"0\" xMax=\"1\" yMax=\"1\">0,0,RS,0,0,RS,-RS,-RS</shape>");
    EXPECT_EQ(ds.RecordXML({}, 1, false, 0), plain);
    EXPECT_EQ(ds.RecordShapeType(), TShapeType::shNull) << "the dataset's type, never imported";

    ds.Edit();
    // The valid fill color and thickness replace the defaults. The unparsable frame color is
    // ignored, so the frame stays #FF000000 in the expected text.
    ds.ShapeAttrField()->SetAsString(
        QStringLiteral("<fillcolor>$FF00FF</fillcolor><framecolor>junk</framecolor>"
                       "<thickness>3</thickness>"));
    ds.Post();
    EXPECT_EQ(ds.GetRecordAttribute(QStringLiteral("thickness")), QStringLiteral("3"));
    QString expected = plain;
    expected.replace(QStringLiteral("fillcolor=\"#000000\" thickness=\"0\""),
                     QStringLiteral("fillcolor=\"#FF00FF\" thickness=\"3\""));
    EXPECT_EQ(ds.RecordXML({}, 1, false, 0), expected);
}

TEST(ShapeStore, ForcingTheTypeAndCopyingShapes) {
    auto lines = imported("fylk-val.shp", false);
    lines->Edit();
    // Forcing the type stores rfShapeType in the blob even though the record's type matches the
    // dataset's.
    lines->SyncAndForceRecordType(true, true);
    lines->Post();
    TMemoryStream s(lines->ShapeField().AsBytes());
    const TShapeRecordHeader h = ReadRecordHeader(s);
    EXPECT_EQ(h.Flags.Word(), 0x0013); // compressed, box, type
    EXPECT_EQ(h.ShapeType, TShapeType::shPolyLine);
    const TShapeBlob before = DecodeShapeBlob(lines->ShapeField().AsBytes());

    // Into a polyline dataset the stored type is dropped again; into a
    // polygon dataset it stays.
    for (const char* target : {"fylk-val.shp", "nc.shp"}) {
        auto other = imported(target, false);
        other->Edit();
        // The copy must keep the geometry unchanged and give the target record the polyline type
        // in both cases.
        lines->CopyShapeTo(*other);
        other->Post();
        const TShapeBlob copy = DecodeShapeBlob(other->ShapeField().AsBytes());
        EXPECT_EQ(copy.Record, before.Record);
        EXPECT_EQ(copy.Header.Flags.Contains(TRecordFlag::rfShapeType),
                  other->ShapeType() != TShapeType::shPolyLine);
        EXPECT_EQ(other->RecordShapeType(), TShapeType::shPolyLine);
    }
}

TEST(ShapeStore, NodeReductionOfTheCounties) {
    auto nc = imported("nc.shp");
    int64_t removed = 0;
    for (nc->First(); !nc->Eof(); nc->Next()) {
        const TShapeBlob before = DecodeShapeBlob(nc->ShapeField().AsBytes());
        nc->Edit();
        // Reduction keeps the flags, the type and the part count, and it never adds points. The
        // first and last point of every part stay in place, and across the 100 counties at least
        // one point must go.
        nc->RecordReduceNodes(0.999, 1000);
        nc->Post();
        const TShapeBlob after = DecodeShapeBlob(nc->ShapeField().AsBytes());
        ASSERT_TRUE(after.Record);
        const TShapeRecord& a = *after.Record;
        const TShapeRecord& b = *before.Record;
        EXPECT_EQ(after.Header.Flags, before.Header.Flags);
        EXPECT_EQ(a.Type(), b.Type());
        ASSERT_EQ(a.NumParts(), b.NumParts());
        EXPECT_LE(a.NumPoints(), b.NumPoints());
        removed += b.NumPoints() - a.NumPoints();
        for (int32_t p = 0; p < a.NumParts(); ++p) {
            const auto ra = a.PartRange(p), rb = b.PartRange(p);
            EXPECT_EQ(a.Point(ra.First), b.Point(rb.First));
            EXPECT_EQ(a.Point(ra.End - 1), b.Point(rb.End - 1));
        }
    }
    EXPECT_GT(removed, 0);
}

TEST(ShapeStore, BoundingViewportMeasuresTheVisibleRecords) {
    auto nc = imported("nc.shp");
    // Without a filter, the bounding viewport is the same as the dataset's own viewport.
    EXPECT_EQ(nc->BoundingViewport(), nc->Viewport().AsBoundingBox());
    nc->SetRecNo(5);
    // A filtered dataset measures what it shows; the cursor stays put.
    nc->SetFilter(QStringLiteral("NAME = 'Ashe'"));
    nc->SetFiltered(true);
    // The viewport is recomputed explicitly after the filter is set, and with a single county
    // shown it must equal that record's viewport.
    nc->CalcBoundingViewport();
    ASSERT_EQ(nc->RecordCount(), 1);
    EXPECT_EQ(nc->BoundingViewport(), nc->RecordViewport());
}
