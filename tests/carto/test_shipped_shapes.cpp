// The five shape datasets the program carries, read from its resources the
// way the data module opens them: their tables, shape kinds, headers and
// geometry, and the layers the shape cache hands out over them.
#include "carto/shapecodec.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Returns the field names in dataset order, so the comparison also checks that the field order
// matches.
QStringList fieldNames(TCDSESRIShape& ds) {
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i)
        names << ds.Fields(i).FieldName();
    return names;
}

} // namespace

TEST(ShippedData, TablesShapesAndHeaders) {
    TShippedShapes shipped;
    struct Case {
        TShippedShape which;
        QStringList fields;
        int records;
        TShapeType type;
        uint16_t flags;
    } cases[] = {
        {TShippedShape::ssEstatal,
         {"ENTIDAD", "NOMBRE", "Shapes"},
         1,
         TShapeType::shPolygon,
         0x000F},
        {TShippedShape::ssDtosLoc, {"DISTRITO", "Shapes"}, 24, TShapeType::shPolygon, 0x000F},
        {TShippedShape::ssMunicipios,
         {"MUNICIPIO", "NOMBRE", "Shapes"},
         113,
         TShapeType::shPolygon,
         0x000F},
        {TShippedShape::ssSecciones,
         {"SECCION", "MUNICIPIO", "DISTRITO", "Shapes"},
         2677,
         TShapeType::shPolygon,
         0x000F},
        {TShippedShape::ssCabecera,
         {"MUNICIPIO", "NOMBRE", "DISTRITAL", "Shapes"},
         113,
         TShapeType::shPoint,
         0x0001},
    };
    for (const Case& c : cases) {
        // Get hands out a reference to a dataset owned by shipped, so each case reads the dataset
        // in place.
        TCDSESRIShape& ds = shipped.Get(c.which);
        SCOPED_TRACE(TShippedShapes::ComponentName(c.which).toStdString());
        EXPECT_EQ(fieldNames(ds), c.fields);
        EXPECT_EQ(ds.RecordCount(), c.records);
        EXPECT_EQ(ds.ShapeType(), c.type);
        // Counts two-part records. Only ssSecciones checks this count, which must be 16.
        int twoRings = 0;
        // The generator draws the state inside this box.
        const TShapeBoundingBox b{7884.94347901031, 1988527.87092968, 378129.621844445,
                                  2252591.55492394};
        for (ds.First(); !ds.Eof(); ds.Next()) {
            // Each shape blob must decode to a record of the dataset's type, and its header flags
            // must match the case's flags.
            const TShapeBlob blob = DecodeShapeBlob(ds.ShapeField().AsBytes());
            ASSERT_TRUE(blob.Record) << "record " << ds.RecNo();
            EXPECT_EQ(blob.Header.Flags.Word(), c.flags);
            EXPECT_EQ(blob.Record->Type(), c.type);
            if (blob.Record->NumParts() == 2) ++twoRings;
            const TShapeBoundingBox box = ds.RecordViewport();
            // Each record's own viewport must fit inside b on all four sides, with equality
            // allowed.
            EXPECT_TRUE(box.FBoundXmin >= b.FBoundXmin && box.FBoundXmax <= b.FBoundXmax &&
                        box.FBoundYmin >= b.FBoundYmin && box.FBoundYmax <= b.FBoundYmax)
                << "record " << ds.RecNo() << " lies inside viewport B";
        }
        if (c.which == TShippedShape::ssSecciones) {
            EXPECT_EQ(twoRings, 16);
        }
    }
}

TEST(ShippedData, OneElectionsLayersShareTheShippedRecords) {
    auto shipped = std::make_shared<TShippedShapes>();
    TElectionCatalogue catalogue; // closed: every election takes the default layers
    TShapeFactory factory(catalogue, shipped);
    // The arguments 5, "MUNICIPIO" and 24 are passed exactly as the data module passes them.
    TCDSESRIShape* municipios = factory.GetShape(5, QStringLiteral("MUNICIPIO"), 24);
    ASSERT_NE(municipios, nullptr);
    // The layer must use the shipped dataset's own records, not a copy of them.
    EXPECT_EQ(municipios->Records(), shipped->esrishpMunicipios().Records());
    EXPECT_EQ(municipios->RecordCount(), 113);
    // Records are numbered from 1, so 113 is the last municipality, and it must already have user
    // data allocated.
    EXPECT_NE(municipios->GetShapeData(113), nullptr);
    EXPECT_EQ(municipios->BoundingViewport(), shipped->esrishpMunicipios().BoundingViewport());
}
