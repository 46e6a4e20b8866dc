// The queries on a shape record's blob: one attribute at a time, the drawing
// attributes, the size of the attribute block, and the type and box read
// without decoding the points.

#include "carto_test_util.h"

#include "carto/shapeattributes.h"
#include "carto/shapecodec.h"

using namespace vm;
using namespace vm::test;

TEST(ShapeAttributes, ExtractAttribute) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"<fillcolor>#FF0000</fillcolor><thickness>2</thickness>", "thickness", "2"},
        {"<a>&amp;lt;</a>", "a", "&lt;"},
        {"<a>x &gt; y &lt; z &amp; w</a>", "a", "x > y < z & w"},
        {"<a>1</a><a>2</a>", "a", "1"},
        {"<a>no close", "a", ""},
        {"</a>closed first<a>", "a", ""},
        {"<A>case</A>", "a", ""},
        {"", "a", ""},
        {"<a></a>", "a", ""},
    };
    for (const auto& [text, name, value] : cases)
        EXPECT_EQ(ExtractAttribute(QString::fromUtf8(text), QString::fromUtf8(name)),
                  QString::fromUtf8(value))
            << text;
}

// Colours are read the platform's way (decimal, "$" or "0x" hexadecimal, a
// sign); anything unreadable leaves the dataset's own setting.
TEST(ShapeAttributes, DrawingAttributes) {
    const std::pair<const char*, std::optional<TColor32>> colours[] = {
        {"255", 255u},
        {"$FF00FF", 0xFF00FFu},
        {"0x80ff0000", 0x80FF0000u},
        {"$FFFFFFFF", ~0u},
        {"-1", ~0u},
        {" 12 ", 12u},
        {"", std::nullopt},
        {"junk", std::nullopt},
        {"4294967295", std::nullopt},
        {"$", std::nullopt},
        {"$1FFFFFFFF", std::nullopt},
        {"12px", std::nullopt},
    };
    for (const auto& [text, colour] : colours) {
        const QString attrs = QStringLiteral("<fillcolor>%1</fillcolor>").arg(QLatin1String(text));
        EXPECT_EQ(ReadDrawingAttributes(attrs, u'.').FillColor, colour) << text;
    }
    const TShapeDrawingAttributes a = ReadDrawingAttributes(
        QStringLiteral("<framecolor>$10</framecolor><thickness>2,5</thickness>"
                       "<fontface>Arial</fontface>"),
        u',');
    EXPECT_EQ(a.FrameColor, 16u);
    EXPECT_EQ(a.Thickness, 2.5);
    EXPECT_EQ(a.FontFace, QStringLiteral("Arial"));
    EXPECT_FALSE(a.FillColor);
    EXPECT_FALSE(
        ReadDrawingAttributes(QStringLiteral("<thickness>2.5</thickness>"), u',').Thickness)
        << "the other separator is not a number";
}

TEST(ShapeAttributes, BlockDataSize) {
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 4}, {4, 4}, {5, 8}, {24, 24}, {0, 0}};
    for (const auto& [size, block] : cases)
        EXPECT_EQ(BlockDataSize(size), block) << size;
}

TEST(ShapeBlobQueries, TypeAndViewport) {
    const TShapeRecord polygon = polyOf(TShapeType::shPolygon, {square(10, 20, 5)});
    EXPECT_EQ(BlobShapeType({}, TShapeType::shPolygon), TShapeType::shNull);
    EXPECT_TRUE(BlobViewport({}).IsEmpty());

    // Without a stored box the box comes from the points.
    const QByteArray plain = EncodeShapeBlob({}, polygon);
    EXPECT_EQ(BlobShapeType(plain, TShapeType::shPolyLine), TShapeType::shPolyLine);
    EXPECT_EQ(BlobViewport(plain), (TShapeBoundingBox{10, 20, 15, 25}));

    // With one, the record is not even inflated: a damaged stream after the
    // header does not matter.
    TShapeRecordHeader h;
    h.Flags = {TRecordFlag::rfCompressed, TRecordFlag::rfBoundBox, TRecordFlag::rfShapeType};
    h.ShapeType = TShapeType::shPolygon;
    h.ShapeBoundBox = {1, 2, 3, 4};
    QByteArray stored = EncodeShapeBlob(h, polygon);
    stored.truncate(stored.size() - 10);
    EXPECT_EQ(BlobShapeType(stored, TShapeType::shPoint), TShapeType::shPolygon);
    EXPECT_EQ(BlobViewport(stored), (TShapeBoundingBox{1, 2, 3, 4}));

    // A null shape inside a blob has no box.
    EXPECT_TRUE(BlobViewport(QByteArray("\x00\x00\x00\x00\x00\x00", 6)).IsEmpty());
    // A multipoint without a stored box is refused like every box of one.
    expectError<EShapeException>(
        [] {
            BlobViewport(EncodeShapeBlob({}, multiPointOf({{1, 1}})));
        },
        "Invalid shape type! (8)");
}
