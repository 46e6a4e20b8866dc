// The shipped shape datasets and the per-election shape cache, over small
// datasets imported from the sample shapefiles and a catalogue of our own.
#include "carto_test_util.h"

#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"

#include <QFile>
#include <QTemporaryDir>

using namespace vm;
using namespace vm::test;

namespace {

QString fixture(const char* name) {
    return QStringLiteral(VELMARIN_FIXTURES "/shp/") + QLatin1String(name);
}

// The sample files standing in for the state, districts, municipalities,
// sections and head towns.
std::array<std::unique_ptr<TCDSESRIShape>, TShippedShapes::kCount> sampleDataSets() {
    const char* files[] = {"trin_inca_pl03.shp", "nc.shp", "nc.shp", "boston_tracts.shp",
                           "cities.shp"};
    std::array<std::unique_ptr<TCDSESRIShape>, TShippedShapes::kCount> out;
    for (int i = 0; i < TShippedShapes::kCount; ++i) {
        out[size_t(i)] = std::make_unique<TCDSESRIShape>();
        out[size_t(i)]->LoadShapeFromESRIDBaseFile(fixture(files[i]), true);
    }
    return out;
}

const char* const kCatalogueHead = R"(<?xml version="1.0" standalone="yes"?>
<DATAPACKET Version="2.0"><METADATA><FIELDS>
<FIELD attrname="Key" fieldtype="i4"/><FIELD attrname="Anio" fieldtype="i4"/>
<FIELD attrname="Tipo" fieldtype="string" WIDTH="8"/><FIELD attrname="Precedencia" fieldtype="i2"/>
<FIELD attrname="Grupo" fieldtype="string" WIDTH="2"/>
<FIELD attrname="NombreTabla" fieldtype="string" WIDTH="32"/>
<FIELD attrname="IndexFields" fieldtype="string" WIDTH="40"/>
<FIELD attrname="Descripcion" fieldtype="string" WIDTH="40"/>
<FIELD attrname="Comentarios" fieldtype="bin.hex" SUBTYPE="Text"/>
<FIELD attrname="Plano" fieldtype="string" WIDTH="10"/>
<FIELD attrname="Orden" fieldtype="string" WIDTH="60"/>
</FIELDS><PARAMS/></METADATA><ROWDATA>
)";

struct Election {
    int key;
    int anio;
    const char* tipo;
    const char* plano;
};

const Election kElections[] = {
    {1, 2004, "LOA", "MUNI,SECC"}, {2, 2000, "FOD", ""},          {3, 2007, "LOD", ""},
    {4, 1998, "LOD", ""},          {7, 1990, "X", "dl01"},        {8, 2012, "FOS", "DF05,ZZZ"},
    {9, 2006, "FOP", ""},          {10, 2001, "LOG", "\"CAMU\""},
};

class ShapeCache : public ::testing::Test {
protected:
    void SetUp() override {
        QByteArray xml = kCatalogueHead;
        int precedence = 0;
        for (const Election& e : kElections)
            xml += QStringLiteral("<ROW Key=\"%1\" Anio=\"%2\" Tipo=\"%3\" Precedencia=\"%4\" "
                                  "Grupo=\"A\" NombreTabla=\"t.cds\" IndexFields=\"\" "
                                  "Descripcion=\"d\" Plano=\"%5\" Orden=\"\"/>\n")
                       .arg(e.key)
                       .arg(e.anio)
                       .arg(QLatin1String(e.tipo))
                       .arg(++precedence)
                       .arg(QString::fromLatin1(e.plano).toHtmlEscaped())
                       .toUtf8();
        xml += "</ROWDATA></DATAPACKET>\n";
        QFile file(dir.filePath("config.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();
        catalogue.Open(dir.filePath("config.xml"));
        shipped = std::make_shared<TShippedShapes>(sampleDataSets());
        factory = MakeShapeFactory(catalogue, shipped);
    }

    QTemporaryDir dir;
    TElectionCatalogue catalogue;
    std::shared_ptr<TShippedShapes> shipped;
    std::unique_ptr<TShapeFactory> factory;
};

} // namespace

TEST_F(ShapeCache, LayersFollowPlanoOrTypeAndYear) {
    const QString all[] = {"ESTADO", "MUNICIPIO", "DISTRITO", "SECCION", "CABECERA_MUNICIPAL"};
    struct Case {
        int key;
        QStringList layers;
    } cases[] = {
        {1, {"ESTADO", "MUNICIPIO", "SECCION"}},
        {2, {"ESTADO", "MUNICIPIO", "SECCION"}}, // federal 2000: no district shapes
        {3, {"ESTADO", "MUNICIPIO", "DISTRITO", "SECCION", "CABECERA_MUNICIPAL"}},
        {4, {"ESTADO", "MUNICIPIO"}},
        {7, {"ESTADO", "DISTRITO"}}, // codes without regard to case
        {8, {"ESTADO"}},
        {9, {"ESTADO", "MUNICIPIO", "SECCION"}},
        {10, {"ESTADO", "CABECERA_MUNICIPAL"}}, // quoted comma text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        for (const QString& name : all)
            EXPECT_EQ(factory->GetShape(c.key, name, 4) != nullptr, c.layers.contains(name))
                << name.toStdString();
        EXPECT_EQ(factory->LayerNames(TShapeFactory::CacheKey(c.key)), c.layers);
    }
    EXPECT_NE(factory->GetShape(1, QStringLiteral("municipio"), 4), nullptr);
    EXPECT_EQ(factory->CacheKeys().at(4), QStringLiteral("0007"));
}

TEST_F(ShapeCache, SameClonesForTheSameElection) {
    TCDSESRIShape* first = factory->GetShape(3, QStringLiteral("SECCION"), 24);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetBlockDataSize(), 24u);
    first->GetShapeData(2)[5] = 1;
    TCDSESRIShape* again = factory->GetShape(3, QStringLiteral("SECCION"), 8);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetBlockDataSize(), 24u) << "the second data size is ignored";
    EXPECT_EQ(again->GetShapeData(2)[5], 0) << "user data cleared on every hand-out";
    EXPECT_NE(factory->GetShape(4, QStringLiteral("MUNICIPIO"), 4),
              factory->GetShape(3, QStringLiteral("MUNICIPIO"), 4));
    EXPECT_EQ(factory->CacheKeys(), (QStringList{"0003", "0004"}));
    // An unknown election keeps the catalogue's last record (4), cached under its own key.
    EXPECT_EQ(factory->GetShape(99, QStringLiteral("SECCION"), 4), nullptr);
    EXPECT_EQ(factory->LayerNames(QStringLiteral("0099")), (QStringList{"ESTADO", "MUNICIPIO"}));
}

TEST_F(ShapeCache, ClonesShareRecordsAndCopyTheDrawingProperties) {
    TCDSESRIShape& source = shipped->esrishpSecciones();
    TCDSESRIShape* clone = factory->GetShape(1, QStringLiteral("SECCION"), 4);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Records(), source.Records());
    EXPECT_EQ(clone->LegendName(), QStringLiteral("Seccional"));
    EXPECT_EQ(clone->FrameColor(), 0x80004080u);
    EXPECT_EQ(clone->Scale(), 0.003);
    EXPECT_EQ(clone->Font(), source.Font());
    EXPECT_EQ(clone->Font().Name, QStringLiteral("Arial"));
    // The kind of shapes is the source's; viewport and fill colour stay the
    // clone's own defaults.
    EXPECT_EQ(clone->ShapeType(), source.ShapeType());
    EXPECT_TRUE(clone->Viewport().AsBoundingBox().IsEmpty());
    // Its own cursor and filter.
    source.SetRecNo(3);
    clone->SetRecNo(10);
    clone->SetFilter(QStringLiteral("TRACT > 999999"));
    clone->SetFiltered(true);
    EXPECT_EQ(clone->RecordCount(), 0);
    EXPECT_EQ(source.RecNo(), 3);
    EXPECT_EQ(source.RecordCount(), 506);
}

TEST(ShippedShapes, LoadedFromAFolderWithTheirProperties) {
    QTemporaryDir dir;
    auto sets = sampleDataSets();
    for (int i = 0; i < TShippedShapes::kCount; ++i)
        sets[size_t(i)]->SaveToFile(dir.filePath(TShippedShapes::FileName(TShippedShape(i))), 3);
    TShippedShapes shipped(dir.path());

    TCDSESRIShape& estatal = shipped.esrishpEstatal();
    EXPECT_EQ(estatal.LegendName(), QStringLiteral("Estatal"));
    EXPECT_EQ(estatal.Font().Name, QStringLiteral("Wingdings"));
    EXPECT_EQ(estatal.Font().Height, -27);
    EXPECT_TRUE(estatal.Font().Has(TShapeFontStyle::fsBold));
    EXPECT_EQ(estatal.Font().Color, TShapeFont::kMaroon);
    EXPECT_EQ(estatal.Font().Charset, TShapeFont::kDefaultCharset);
    EXPECT_EQ(estatal.Symbol(), 171);
    EXPECT_EQ(estatal.FrameColor(), 0x7F000000u);
    // The map box is the container's own, not a property of the layer kind.
    EXPECT_EQ(estatal.Viewport().AsBoundingBox(),
              sets[size_t(TShippedShape::ssEstatal)]->Viewport().AsBoundingBox());
    EXPECT_EQ(estatal.CompressionLevel(), TCompressionLevel::clNone);

    TCDSESRIShape& dtos = shipped.esrishpDtosLoc();
    EXPECT_EQ(dtos.LegendName(), QStringLiteral("Distrital"));
    EXPECT_TRUE(dtos.Font().Has(TShapeFontStyle::fsItalic));
    EXPECT_EQ(dtos.Font().Charset, TShapeFont::kAnsiCharset);
    EXPECT_EQ(dtos.Thickness(), 10.0);
    EXPECT_EQ(dtos.Symbol(), ' ');
    EXPECT_EQ(dtos.Viewport().AsBoundingBox(),
              sets[size_t(TShippedShape::ssDtosLoc)]->Viewport().AsBoundingBox());
    EXPECT_EQ(dtos.CompressionLevel(), TCompressionLevel::clMax);

    EXPECT_EQ(shipped.esrishpCabecera().LegendName(), QStringLiteral("Cabecera Municipal"));
    EXPECT_EQ(shipped.esrishpCabecera().FrameColor(), 0u);
    for (int i = 0; i < TShippedShapes::kCount; ++i) {
        TCDSESRIShape& ds = shipped.Get(TShippedShape(i));
        EXPECT_TRUE(ds.Active());
        EXPECT_EQ(ds.Scale(), 0.003);
        EXPECT_EQ(ds.LayerIndex(), -1);
        EXPECT_FALSE(ds.Visible());
    }
    EXPECT_THROW(TShippedShapes(dir.filePath("missing")), Exception);
}
