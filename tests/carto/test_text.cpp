// Shapes as text: UTM to longitude and latitude against a reference table,
// and the XML form of records of every kind.

#include "carto_test_util.h"

#include "carto/shapexml.h"
#include "carto/utm.h"

using namespace vm;
using namespace vm::test;

TEST(Utm, MatchesTheReferenceTable) {
    struct Case {
        double e, n, lon, lat;
    };
    // Zone 14 north, from an independent projection library.
    const Case cases[] = {
        {500000, 0, -99.000000000, 0.000000000},
        {386832.77, 2258009.78, -100.084686842, 20.417076232},
        {-314.78, 1983493.95, -103.718588836, 17.882245739},
    };
    for (const Case& c : cases) {
        const TGeoPoint g = UtmToGeographic(c.e, c.n, 14);
        EXPECT_NEAR(g.Longitude, c.lon, 1e-7) << c.e;
        EXPECT_NEAR(g.Latitude, c.lat, 1e-7) << c.n;
    }
    EXPECT_NEAR(UtmToGeographic(500000, 0, 13).Longitude, -105.0, 1e-12);
}

TEST(Utm, GeoCoordsOfARecord) {
    EXPECT_EQ(
        ShapeGeoCoords(TShapeRecord::MakePoint({500000, 0}), 14, TDatumType::dtNAD83_WGS84, u'.'),
        "-99,0");
    // Only the first part, one line per point.
    const TShapeRecord line =
        polyOf(TShapeType::shPolyLine, {{{500000, 0}, {386832.77, 2258009.78}}, {{1, 1}, {2, 2}}});
    EXPECT_EQ(ShapeGeoCoords(line, 14, TDatumType::dtNAD83_WGS84, u','),
              "-99,0\r\n-100,084686841784,20,417076232004\r\n");
    expectError<EShapeException>(
        [] {
            ShapeGeoCoords(multiPointOf({{1, 1}}), 14, TDatumType::dtNAD83_WGS84);
        },
        "Invalid shape type! (8)");
}

TEST(ShapeXML, EncodeXMLDelta) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "DW,"},   {-0.25, "-6Y,"},           {0, "0,"}, {-0.0004, "-0,"}, {1, "RS,"},
        {36.0, "RS0,"}, {1e300, "3W5E11264SGSF,"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(EncodeXMLDelta(v), QString::fromLatin1(text)) << v;
}

TEST(ShapeXML, PolygonsLinesAndPoints) {
    TShapeXMLOptions o;
    o.DecimalSeparator = u'.';
    const TShapeXMLStyle style; // frame opaque black, no fill, thickness 0
    TShapeRecordHeader h;
    h.Flags = {TRecordFlag::rfBoundBox};
    h.ShapeBoundBox = {0, 0, 1, 1};
    const TShapeRecord triangle = polyOf(TShapeType::shPolygon, {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}});
    EXPECT_EQ(ShapeRecordXML(h, triangle, style, o),
              "<shape type=\"Polygon\" color=\"#FF000000\" fillcolor=\"#000000\" thickness=\"0\" "
              "xMin=\"0\" "
              "yMin=\"0\" xMax=\"1\" yMax=\"1\">0,0,RS,0,0,RS,-RS,-RS</shape>");

    // Parts of two points or fewer are left out; the others are separated by
    // a blank, each starting from the origin again.  Extra attributes come last.
    o.ExtraAttributes = QStringLiteral("id=\"7\" ");
    const TShapeXMLStyle red{0x00FF0000, 0x80123456, 2.4};
    const TShapeRecord line =
        polyOf(TShapeType::shPolyLine,
               {{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 6}}, {{0.001, 0}, {0, 0.5}, {2, 2}}});
    EXPECT_EQ(ShapeRecordXML({}, line, red, o),
              "<shape type=\"Polyline\" color=\"#FF0000\" fillcolor=\"#80123456\" thickness=\"2\" "
              "xMin=\"0\" "
              "yMin=\"0\" xMax=\"0\" yMax=\"0\" id=\"7\">0,0,RS,0,0,RS 1,0,-1,DW,1JK,15O</shape>");
    EXPECT_EQ(
        ShapeRecordXML({}, polyOf(TShapeType::shPolygon, {{{0, 0}, {1, 1}}, {{2, 2}}}), style, o),
        "");

    o.ExtraAttributes.clear();
    o.DecimalSeparator = u',';
    EXPECT_EQ(ShapeRecordXML({}, TShapeRecord::MakePoint({512345.4567, 2000000.25}), style, o),
              "<shape type=\"Point\" x=\"512345,457\" y=\"2000000,250\" color=\"#FF000000\"/>");
    EXPECT_EQ(ShapeRecordXML({}, std::nullopt, style, o), "");
    EXPECT_EQ(ShapeRecordXML({}, multiPointOf({{1, 1}}), style, o), "");

    // Node reduction before writing: a long straight run shrinks to its ends.
    Ring dense;
    for (int i = 0; i <= 100; ++i)
        dense.push_back({double(i), 0.5 * i});
    for (int i = 1; i <= 100; ++i)
        dense.push_back({100.0 - i, 50.0 + 0.25 * i});
    const TShapeRecord long_ = polyOf(TShapeType::shPolyLine, {dense});
    const QString full = ShapeRecordXML({}, long_, style, o);
    o.ReduceNodes = true;
    o.Scale = 1;
    o.Error = 0.9;
    const QString reduced = ShapeRecordXML({}, long_, style, o);
    EXPECT_TRUE(reduced.startsWith("<shape type=\"Polyline\""));
    EXPECT_EQ(full.count(u','), 2 * 201 - 1);
    EXPECT_LT(reduced.count(u','), 20);
}
