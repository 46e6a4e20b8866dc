// Shape records as blobs: sizes from type and counts, every type, flag set
// and compression round-tripping, the header layout the flags choose, and
// damaged blobs refused with their own messages.

#include "carto_test_util.h"

#include "carto/shapecodec.h"
#include "data/zcompressfilter.h"

#include <QtEndian>

#include <cstring>

using namespace vm;
using namespace vm::test;

namespace {

TShapeRecord samplePolygon() {
    return polyOf(TShapeType::shPolygon,
                  {square(500000, 2000000, 100), square(500020, 2000020, 10, true)});
}

std::vector<TShapeRecord> sampleRecords() {
    return {TShapeRecord::MakePoint({512345.5, 2100000.25}),
            multiPointOf({{1, 2}, {3, 4}, {-1, 0}}),
            polyOf(TShapeType::shPolyLine, {{{0, 0}, {5, 5}, {10, 0}}, {{1, 1}, {2, 2}}}),
            samplePolygon()};
}

void putInt(QByteArray& b, int64_t at, int32_t v) {
    qToLittleEndian<int32_t>(v, b.data() + at);
}

QByteArray zlibOf(const QByteArray& bytes) {
    TMemoryStream out;
    {
        TZCompressFilter z(&out, TFilterMode::fmWrite, TCompressionLevel::clMax, false);
        z.WriteBuffer(bytes.constData(), bytes.size());
        z.Flush();
    }
    return out.TakeData();
}

} // namespace

TEST(ShapeRecord, SizesFollowTypeAndCounts) {
    EXPECT_EQ(TShapeRecord::MakePoint({1, 2}).Size(), 20);
    EXPECT_EQ(TShapeRecord::MakeMultiPoint(3).Size(), 40 + 48);
    EXPECT_EQ(samplePolygon().Size(), 44 + 8 + 16 * 10);
    EXPECT_EQ(TShapeRecord::SizeFor(esriPolygon, 1, int64_t(INT32_MAX)), -1);
    EXPECT_EQ(TShapeRecord::SizeFor(13, 1, 4), -1);
    const TShapeRecord p = samplePolygon();
    EXPECT_EQ(p.PartRange(1).First, 5);
    EXPECT_EQ(p.PartRange(1).Count(), 5);
    expectError<EShapeException>([&] { p.Point(10); }, "Shape record index out of range! (10)");
    expectError<EShapeException>([&] { p.PartRange(2); }, "Shape record index out of range! (2)");
}

TEST(ShapeBlob, RoundTripsEveryTypeFlagSetAndCompression) {
    using F = TRecordFlag;
    const std::vector<TRecordFlags> flagSets = {
        {},
        {F::rfBoundBox},
        {F::rfBoundBox, F::rfArea, F::rfCenter},
        {F::rfShapeType},
        {F::rfArea},
        {F::rfShapeType, F::rfBoundBox, F::rfArea, F::rfCenter}};
    for (const TShapeRecord& rec : sampleRecords()) {
        for (TRecordFlags flags : flagSets) {
            for (bool compress : {false, true}) {
                TShapeRecordHeader h;
                h.Flags = flags;
                h.Flags.Set(F::rfCompressed, compress);
                h.ShapeType = rec.Type();
                h.ShapeBoundBox = {1.5, 2.5, 3.5, 4.5};
                h.ShapeArea = 99.25;
                h.ShapeCenter = {7, 8};
                const QByteArray blob = EncodeShapeBlob(h, rec);
                const TShapeBlob back = DecodeShapeBlob(blob);
                SCOPED_TRACE(testing::Message()
                             << "type " << rec.EsriType() << " flags " << h.Flags.Word());
                EXPECT_EQ(back.Header.Flags, h.Flags);
                // A field whose flag is clear reads as zero.
                EXPECT_EQ(back.Header.ShapeType,
                          flags.Contains(F::rfShapeType) ? rec.Type() : TShapeType::shNull);
                EXPECT_EQ(back.Header.ShapeBoundBox.IsEmpty(), !flags.Contains(F::rfBoundBox));
                EXPECT_EQ(back.Header.ShapeArea, flags.Contains(F::rfArea) ? 99.25 : 0.0);
                EXPECT_EQ(back.Header.ShapeCenter.Fx, flags.Contains(F::rfCenter) ? 7.0 : 0.0);
                ASSERT_TRUE(back.Record.has_value());
                EXPECT_EQ(*back.Record, rec);
                if (!compress) {
                    EXPECT_EQ(blob.right(rec.Size()), rec.Bytes());
                }
            }
        }
    }
}

TEST(ShapeBlob, HeaderLayoutFollowsTheFlags) {
    const TShapeRecord rec = samplePolygon();
    TShapeRecordHeader h = BuildRecordHeader(rec, TShapeType::shPolygon);
    h.Flags.Include(TRecordFlag::rfCompressed);
    ASSERT_EQ(h.Flags.Word(), 0x000F);
    QByteArray blob = EncodeShapeBlob(h, rec);
    EXPECT_EQ(blob.left(2), QByteArray("\x0F\x00", 2));
    double xmin, area;
    std::memcpy(&xmin, blob.constData() + 2, 8);
    std::memcpy(&area, blob.constData() + 34, 8);
    EXPECT_EQ(xmin, 500000.0);
    EXPECT_EQ(area, h.ShapeArea);
    EXPECT_EQ(uint8_t(blob[58]), 0x78) << "zlib stream after 2 + 32 + 8 + 16 header bytes";
    EXPECT_EQ(uint8_t(blob[59]), 0xDA) << "highest compression level";

    TShapeRecordHeader typed;
    typed.Flags = {TRecordFlag::rfShapeType};
    typed.ShapeType = TShapeType::shPolygon;
    blob = EncodeShapeBlob(typed, rec);
    EXPECT_EQ(blob.left(3), QByteArray("\x10\x00\x04", 3));
    EXPECT_EQ(blob.mid(3), rec.Bytes());

    // Reserved flags are never written.
    TShapeRecordHeader reserved;
    reserved.Flags = TRecordFlags::FromWord(0xFFE0);
    EXPECT_EQ(EncodeShapeBlob(reserved, rec).left(2), QByteArray("\x00\x00", 2));
}

TEST(ShapeBlob, NothingToDecode) {
    const TShapeBlob empty = DecodeShapeBlob({});
    EXPECT_FALSE(empty.Record.has_value());
    EXPECT_EQ(empty.Header.Flags.Word(), 0);
    // The null shape and the Z and M variants decode to no record.
    for (int32_t type : {0, 11, 13, 15, 18, 21, 23, 25, 28, 31}) {
        QByteArray record(4 + 40, '\0');
        putInt(record, 0, type);
        TMemoryStream plain(record);
        EXPECT_FALSE(ReadShapeRecord(plain, false).has_value()) << type;
        TMemoryStream packed(zlibOf(record));
        EXPECT_FALSE(ReadShapeRecord(packed, true).has_value()) << type;
    }
}

// Damaged records: counts that promise more than the bytes hold, counts that
// are negative or absurd, part starts out of order, a header cut short.
TEST(ShapeBlob, CountsThatDoNotFitTheBytesAreAnError) {
    const QByteArray good = samplePolygon().Bytes();
    struct Case {
        const char* what;
        std::function<QByteArray()> bytes;
    };
    const std::vector<Case> cases = {
        {"one point more than the bytes",
         [&] {
             QByteArray b = good;
             putInt(b, 40, 11);
             return b;
         }},
        {"one part more than the bytes",
         [&] {
             QByteArray b = good;
             putInt(b, 36, 3);
             return b;
         }},
        {"a huge point count",
         [&] {
             QByteArray b = good;
             putInt(b, 40, INT32_MAX);
             return b;
         }},
        {"a negative point count",
         [&] {
             QByteArray b = good;
             putInt(b, 40, -1);
             return b;
         }},
        {"a negative part count",
         [&] {
             QByteArray b = good;
             putInt(b, 36, -5);
             return b;
         }},
        {"a part start past the points",
         [&] {
             QByteArray b = good;
             putInt(b, 48, 11);
             return b;
         }},
        {"part starts stepping back",
         [&] {
             QByteArray b = good;
             putInt(b, 48, 0);
             putInt(b, 44, 3);
             return b;
         }},
        {"the record cut short", [&] { return good.left(good.size() - 1); }},
        {"only the type", [&] { return good.left(6); }},
        {"a multipoint that lies",
         [&] {
             QByteArray b = multiPointOf({{1, 2}}).Bytes();
             putInt(b, 36, 1 << 28);
             return b;
         }},
        {"a point cut short",
         [&] {
             return TShapeRecord::MakePoint({1, 2}).Bytes().left(12);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = c.bytes();
        expectError<EShapeException>(
            [&] {
                TMemoryStream s(bytes);
                ReadShapeRecord(s, false);
            },
            "Invalid shape record!");
        expectError<EShapeException>(
            [&] {
                TMemoryStream s(zlibOf(bytes));
                ReadShapeRecord(s, true);
            },
            "Invalid shape record!");
        expectError<EShapeException>([&] { TShapeRecord::FromBytes(bytes); },
                                     "Invalid shape record!");
    }
    // A header that announces more fields than the blob holds.
    expectError<EShapeException>([] { DecodeShapeBlob(QByteArray("\x0F\x00\x01\x02", 4)); },
                                 "Invalid shape record!");
    // A type byte outside the store's types.
    expectError<EShapeException>([] { DecodeShapeBlob(QByteArray("\x10\x00\x07", 3)); },
                                 "Invalid shape record!");
}

TEST(ShapeBlob, DamagedCompressionIsTheZlibError) {
    TShapeRecordHeader h;
    h.Flags = {TRecordFlag::rfCompressed};
    QByteArray blob = EncodeShapeBlob(h, samplePolygon());
    blob[blob.size() - 1] = char(blob[blob.size() - 1] ^ 0x55); // the Adler-32 trailer
    EXPECT_THROW(DecodeShapeBlob(blob), EZLibError);
}

// A blob is inflated whole unless the record would be far larger than its
// compressed form; then it is streamed and stops at the record's own size.
// Either way the record is the same, bytes after the stream are ignored and
// a stream cut short is an error.
TEST(ShapeBlob, WholeAndStreamedInflateGiveTheSameRecord) {
    Ring flat(3000, TShapePoint{500000, 2000000}); // compresses a hundredfold: streamed
    flat.push_back(flat.front());
    const TShapeRecord records[] = {samplePolygon(), polyOf(TShapeType::shPolygon, {flat})};
    for (const TShapeRecord& rec : records) {
        SCOPED_TRACE(rec.NumPoints());
        TShapeRecordHeader h;
        h.Flags = {TRecordFlag::rfCompressed};
        const QByteArray blob = EncodeShapeBlob(h, rec);
        EXPECT_EQ(DecodeShapeBlob(blob).Record, rec);
        EXPECT_EQ(DecodeShapeBlob(blob + QByteArray(64, '\x5a')).Record, rec);
        EXPECT_THROW(DecodeShapeBlob(blob.left(blob.size() - 8)), Exception);
    }
}

TEST(BuildRecordHeader, FlagsFollowTheTypeAndTheDatasetType) {
    const TShapeRecord polygon = samplePolygon();
    TShapeRecordHeader h = BuildRecordHeader(polygon, TShapeType::shPolygon);
    EXPECT_EQ(h.Flags.Word(), 0x000E);
    EXPECT_EQ(h.ShapeBoundBox, (TShapeBoundingBox{500000, 2000000, 500100, 2000100}));
    EXPECT_DOUBLE_EQ(h.ShapeArea, 10000 + 100); // every ring counts with its positive area
    EXPECT_EQ(h.ShapeType, TShapeType::shNull);

    h = BuildRecordHeader(polygon, TShapeType::shPolyLine);
    EXPECT_EQ(h.Flags.Word(), 0x001E);
    EXPECT_EQ(h.ShapeType, TShapeType::shPolygon);

    h = BuildRecordHeader(TShapeRecord::MakePoint({3, 4}), TShapeType::shPoint);
    EXPECT_EQ(h.Flags.Word(), 0);

    h = BuildRecordHeader(polyOf(TShapeType::shPolyLine, {{{0, 0}, {4, -2}}}),
                          TShapeType::shPolyLine);
    EXPECT_EQ(h.Flags.Word(), 0x0002);
    EXPECT_EQ(h.ShapeBoundBox, (TShapeBoundingBox{0, -2, 4, 0}));

    // Multipoints get the box of their points, not the stored one.
    h = BuildRecordHeader(multiPointOf({{1, 2}, {3, -4}}), TShapeType::shMultiPoint);
    EXPECT_EQ(h.Flags.Word(), 0x0002);
    EXPECT_EQ(h.ShapeBoundBox, (TShapeBoundingBox{1, -4, 3, 2}));
}
