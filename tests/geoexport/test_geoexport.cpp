// The geographic export on a small election of three municipalities in two
// districts, the first split between them and the third without valid
// votes: the values of each place, every format read back through OGR, the
// shapefile's short names, and the refusals that leave an earlier file be.
#include "geoexport/geoexport.h"
#include "geoexport/geofields.h"
#include "geoexport/geoplaces.h"

#include "../carto/carto_test_util.h"
#include "../results/electiontable.h"

#include "carto/shapecodec.h"
#include "carto/shapegeometry.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <map>

namespace vm::test {
namespace {

const QStringList kFields = {"Distrito", "Municipio", "Seccion", "CveCasilla", "ListaNominal",
                             "PAN",      "PRI",       "NA",      "CC_PAN_NA",  "Nulos"};

// Municipality 1 lies in districts 1 and 2; by its first part PRI leads, as
// a whole the common candidacy of PAN and NA does.  Municipality 3 has only
// void votes.
const std::vector<std::vector<int>> kRows = {
    {1, 1, 10, 0, 100, 10, 40, 5, 1, 2},
    {2, 1, 11, 0, 100, 50, 5, 5, 4, 3},
    {2, 2, 20, 0, 200, 5, 60, 30, 0, 1},
    {2, 3, 30, 0, 50, 0, 0, 0, 0, 7},
};

// UTM zone 14 metres near the state's centre.
constexpr double kX = 200000, kY = 2100000;

Ring square(double x0, double y0, double size) {
    const double x1 = kX + x0 + size, y1 = kY + y0 + size;
    x0 += kX;
    y0 += kY;
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}; // clockwise, as shapefiles
}

QByteArray blobOf(const std::vector<Ring>& rings) {
    TShapeRecord rec = polyOf(TShapeType::shPolygon, rings);
    rec.SetStoredBox(PointsBox(rec));
    TShapeRecordHeader head = BuildRecordHeader(rec, TShapeType::shPolygon);
    head.Flags.Set(TRecordFlag::rfCompressed, true);
    return EncodeShapeBlob(head, rec);
}

std::unique_ptr<TCDSESRIShape>
layerOf(const QString& keyField, const std::vector<std::pair<int, std::vector<Ring>>>& places) {
    auto ds = std::make_unique<TCDSESRIShape>();
    TFieldDef key, shapes;
    key.name = keyField;
    key.type = TFieldType::ftInteger;
    shapes.name = QStringLiteral("Shapes");
    shapes.type = TFieldType::ftBlob;
    ds->FieldDefs() = {key, shapes};
    ds->CreateDataSet();
    ds->SetGeoZone(14);
    for (const auto& [k, rings] : places) {
        ds->Append();
        ds->FieldByName(keyField).SetAsInteger(k);
        ds->FieldByName(QStringLiteral("Shapes")).SetAsBytes(blobOf(rings));
        ds->Post();
    }
    ds->First();
    return ds;
}

struct Election {
    Election() : defs(CreateGlobalColumnDefinitions()), table(MakeElectionTable(kFields, kRows)) {
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
        // Municipality 2 is an island with a lake; municipality 1 has two pieces.
        layers["MUNICIPIO"] =
            layerOf("MUNICIPIO", {{1, {square(0, 0, 1000)}},
                                  {1, {square(3000, 0, 500)}},
                                  {2, {square(1000, 0, 1000), square(1200, 200, 300)}},
                                  {3, {square(0, 1000, 1000)}}});
    }
    TGeoLayerSource source() {
        return [this](const QString& name) -> TCDSESRIShape* {
            auto it = layers.find(name);
            return it == layers.end() ? nullptr : it->second.get();
        };
    }
    std::unique_ptr<TRSLVColumnasList> defs;
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
    std::map<QString, std::unique_ptr<TCDSESRIShape>> layers;
};

QVariant valueOf(const TGeoPlaces& places, size_t place, const char* field) {
    const int i = places.FieldIndex(QString::fromLatin1(field));
    EXPECT_GE(i, 0) << field;
    return i < 0 ? QVariant() : places.Places().at(place).Values.at(i);
}

GDALDataset* openVector(const QString& file) {
    GDALAllRegister();
    return GDALDataset::Open(QFile::encodeName(file).constData(), GDAL_OF_VECTOR);
}

} // namespace

TEST(GeoExport, MunicipalitiesAreWholeAndSharesAreOfValidVotes) {
    Election e;
    e.server.First();
    const TGeoPlaces places(e.server, slMunicipal);
    ASSERT_EQ(places.Places().size(), 3u);
    // Municipality 1: PAN 60, PRI 45, NA 10, CC 5; the member sum 75.
    EXPECT_EQ(valueOf(places, 0, "PAN").toInt(), 60);
    EXPECT_EQ(valueOf(places, 0, "SUMA_CC_PAN_NA").toInt(), 75);
    EXPECT_EQ(valueOf(places, 0, "VotosValidos").toInt(), 120);
    EXPECT_EQ(valueOf(places, 0, "VotosTotales").toInt(), 125);
    EXPECT_EQ(valueOf(places, 0, "ListaNominal").toInt(), 200);
    EXPECT_DOUBLE_EQ(valueOf(places, 0, "PAN_PCT").toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(valueOf(places, 0, "SUMA_CC_PAN_NA_PCT").toDouble(), 62.5);
    EXPECT_DOUBLE_EQ(valueOf(places, 0, "Participacion").toDouble(), 62.5);
    TRSLVColumnasItem* sum = e.defs->GetRSLVColumnasByFieldName(QStringLiteral("SUMA_CC_PAN_NA"));
    EXPECT_EQ(valueOf(places, 0, "Primero").toString(), sum->Acronimo());
    EXPECT_EQ(valueOf(places, 0, "Segundo").toString(), QStringLiteral("PRI"));
    EXPECT_TRUE(valueOf(places, 0, "Tercero").isNull());
    EXPECT_EQ(valueOf(places, 0, "Color").toString(), GeoColourText(sum->Color()));
    // Municipality 3 has no valid votes: no shares, places or colour.
    EXPECT_EQ(valueOf(places, 2, "VotosValidos").toInt(), 0);
    EXPECT_EQ(valueOf(places, 2, "Nulos").toInt(), 7);
    for (const char* field : {"PAN_PCT", "Primero", "Color"})
        EXPECT_TRUE(valueOf(places, 2, field).isNull()) << field;
    EXPECT_FALSE(places.Places()[2].FillColor);
    // The election's server stays on its record.
    EXPECT_EQ(e.server.RecNo(), 1);
    // Sections carry the number of their municipality.
    const TGeoPlaces sections(e.server, slSeccional);
    ASSERT_EQ(sections.Places().size(), 4u);
    EXPECT_EQ(valueOf(sections, 1, "Clave").toInt(), 11);
    EXPECT_EQ(valueOf(sections, 1, "Municipio").toInt(), 1);
    EXPECT_EQ(valueOf(sections, 3, "Municipio").toInt(), 3);
}

TEST(GeoExport, EveryFormatReadsBackThroughOgr) {
    Election e;
    QTemporaryDir dir;
    for (const TGeoExportFormat& format : GeoExportFormats()) {
        SCOPED_TRACE(format.Extension.toStdString());
        const QString file = dir.filePath(QStringLiteral("mun.") + format.Extension);
        EXPECT_EQ(ExportElectionLevel(e.server, slMunicipal, e.source(), file, "Prueba"), 3);
        GDALDataset* ds = openVector(file);
        ASSERT_TRUE(ds);
        OGRLayer* layer = ds->GetLayerByName("mun");
        ASSERT_TRUE(layer);
        const bool shortNames = format.Format == TGeoFormat::gfShapefile;
        // A shapefile has one polygon type, which OGR reads as Polygon; a KML
        // file declares none.
        // KML has no MultiPolygon either: a place of one polygon reads as one.
        const bool multiTyped =
            format.Format == TGeoFormat::gfGeoPackage || format.Format == TGeoFormat::gfGeoJSON;
        if (format.Format != TGeoFormat::gfKML) {
            EXPECT_EQ(wkbFlatten(layer->GetGeomType()), multiTyped ? wkbMultiPolygon : wkbPolygon);
        }
        EXPECT_EQ(layer->GetFeatureCount(), 3);
        std::map<int, OGRFeature*> byKey;
        for (OGRFeature* f = layer->GetNextFeature(); f; f = layer->GetNextFeature())
            byKey[f->GetFieldAsInteger(shortNames ? "CLAVE" : "Clave")] = f;
        ASSERT_EQ(byKey.size(), 3u);
        EXPECT_EQ(byKey[1]->GetFieldAsInteger(shortNames ? "S_AN" : "SUMA_CC_PAN_NA"), 75);
        EXPECT_FALSE(byKey[3]->IsFieldSetAndNotNull(
            byKey[3]->GetFieldIndex(shortNames ? "P_PAN" : "PAN_PCT")));
        for (auto& [key, f] : byKey) {
            if (multiTyped) {
                EXPECT_EQ(wkbFlatten(f->GetGeometryRef()->getGeometryType()), wkbMultiPolygon);
            }
            f->SetGeometryDirectly(OGRGeometryFactory::forceToMultiPolygon(f->StealGeometry()));
        }
        const auto* one = byKey[1]->GetGeometryRef()->toMultiPolygon();
        EXPECT_EQ(one->getNumGeometries(), 2);
        const auto* two = byKey[2]->GetGeometryRef()->toMultiPolygon();
        ASSERT_EQ(two->getNumGeometries(), 1);
        EXPECT_EQ(two->getGeometryRef(0)->getNumInteriorRings(), 1);
        OGREnvelope box;
        one->getEnvelope(&box);
        if (format.Format == TGeoFormat::gfGeoPackage || shortNames) {
            EXPECT_NEAR(box.MinX, kX, 1e-6);
            EXPECT_EQ(QString::fromLatin1(layer->GetSpatialRef()->GetAuthorityCode(nullptr)),
                      QStringLiteral("26914"));
        } else { // longitude and latitude, about 101.9 W and 19 N
            EXPECT_NEAR(box.MinX, -101.85, 0.1);
            EXPECT_NEAR(box.MinY, 18.98, 0.1);
        }
        if (format.Format == TGeoFormat::gfGeoJSON) {
            // Exterior rings counter-clockwise, holes clockwise.
            EXPECT_FALSE(two->getGeometryRef(0)->getExteriorRing()->isClockwise());
            EXPECT_TRUE(two->getGeometryRef(0)->getInteriorRing(0)->isClockwise());
        }
        if (format.Format == TGeoFormat::gfGeoPackage) {
            OGRLayer* styles = ds->GetLayerByName("layer_styles");
            ASSERT_TRUE(styles);
            OGRFeature* row = styles->GetNextFeature();
            ASSERT_TRUE(row);
            EXPECT_STREQ(row->GetFieldAsString("f_table_name"), "mun");
            EXPECT_EQ(row->GetFieldAsInteger("useAsDefault"), 1);
            const QString winner = GeoColourText(
                e.defs->GetRSLVColumnasByFieldName(QStringLiteral("SUMA_CC_PAN_NA"))->Color());
            EXPECT_TRUE(QString::fromUtf8(row->GetFieldAsString("styleQML")).contains(winner));
            // The SLD: a rule for each winning colour (municipalities 1 and
            // 2 here) and one for the place without valid votes.
            QXmlStreamReader sld(QString::fromUtf8(row->GetFieldAsString("styleSLD")));
            QStringList literals;
            int rules = 0, nullRules = 0;
            while (!sld.atEnd()) {
                if (sld.readNext() != QXmlStreamReader::StartElement) continue;
                rules += sld.qualifiedName() == QLatin1String("se:Rule");
                nullRules += sld.qualifiedName() == QLatin1String("ogc:PropertyIsNull");
                if (sld.qualifiedName() == QLatin1String("ogc:Literal"))
                    literals << sld.readElementText();
            }
            EXPECT_FALSE(sld.hasError()) << sld.errorString().toStdString();
            EXPECT_EQ(rules, literals.size()) << "the no-votes rule matches null or blank";
            EXPECT_TRUE(literals.contains(QString()));
            EXPECT_EQ(nullRules, 1);
            EXPECT_TRUE(literals.contains(winner));
            OGRFeature::DestroyFeature(row);
        }
        for (auto& [key, f] : byKey)
            OGRFeature::DestroyFeature(f);
        GDALClose(ds);
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("mun.cpg"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("mun_campos.csv"))));
}

// A shapefile and a GeoJSON file open styled: a QGIS style and an SLD beside
// them, on the colour field as each format names it, from the builder the
// GeoPackage's style row uses.
TEST(GeoExport, ShapefileAndGeoJsonCarryTheirStyleBesideThem) {
    Election e;
    const QString winner = GeoColourText(
        e.defs->GetRSLVColumnasByFieldName(QStringLiteral("SUMA_CC_PAN_NA"))->Color());
    for (const auto& [extension, field] :
         {std::pair{"shp", "COLOR"}, std::pair{"geojson", "Color"}}) {
        SCOPED_TRACE(extension);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("mun.") + QLatin1String(extension));
        ASSERT_EQ(ExportElectionLevel(e.server, slMunicipal, e.source(), file, "Prueba"), 3);
        QFile qml(dir.filePath(QStringLiteral("mun.qml")));
        ASSERT_TRUE(qml.open(QIODevice::ReadOnly));
        const QString style = QString::fromUtf8(qml.readAll());
        EXPECT_TRUE(style.contains(QStringLiteral("attr=\"%1\"").arg(QLatin1String(field))));
        EXPECT_TRUE(style.contains(winner));
        QFile sldFile(dir.filePath(QStringLiteral("mun.sld")));
        ASSERT_TRUE(sldFile.open(QIODevice::ReadOnly));
        QXmlStreamReader sld(&sldFile);
        QStringList properties;
        while (!sld.atEnd())
            if (sld.readNext() == QXmlStreamReader::StartElement &&
                sld.qualifiedName() == QLatin1String("ogc:PropertyName"))
                properties << sld.readElementText();
        EXPECT_FALSE(sld.hasError());
        ASSERT_FALSE(properties.isEmpty());
        EXPECT_EQ(properties.count(QLatin1String(field)), properties.size());
    }
}

TEST(GeoExport, ShortNamesFitADbaseTableAndNeverRepeat) {
    const std::unique_ptr<TRSLVColumnasList> defs = CreateGlobalColumnDefinitions();
    QSet<QString> names = {"CLAVE",    "NOMBRE",  "MUNICIPIO", "VOT_VAL", "VOT_TOT",
                           "PARTICIP", "PRIMERO", "SEGUNDO",   "TERCERO", "COLOR"};
    qsizetype written = names.size();
    for (int i = 0; i < defs->ColumnCount(); ++i) {
        const TRSLVColumnasItem& c = defs->GetRSLVColumnasByIndex(i);
        if (c.EsLlave() || c.EsSumatoria()) continue;
        ++written;
        const QString votes = GeoShortVotesName(c.FieldName());
        EXPECT_LE(votes.size(), 10) << votes.toStdString();
        names << votes.toUpper();                             // dBase names ignore case
        if (c.EsPadron() || c.Tipo() == tcNumerico) continue; // no share
        ++written;
        const QString share = GeoShortShareName(c.FieldName());
        EXPECT_LE(share.size(), 10) << share.toStdString();
        names << share.toUpper();
    }
    EXPECT_EQ(names.size(), written);
    EXPECT_EQ(GeoShortVotesName(QStringLiteral("SUMA_CC_PRD_PT_PMC")), QStringLiteral("S_DTM"));
    EXPECT_EQ(GeoShortVotesName(QStringLiteral("ListaNominal")), QStringLiteral("LISTA_NOM"));
    EXPECT_THROW(GeoShortVotesName(QStringLiteral("UNA_COLUMNA_NUEVA")), Exception);
}

TEST(GeoExport, RefusalsNameTheReasonAndKeepAnEarlierFile) {
    Election e;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dto.gpkg"));
    {
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    auto message = [&](TSourceLevel level, const QString& name) {
        try {
            ExportElectionLevel(e.server, level, e.source(), name);
        } catch (const Exception& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_TRUE(message(slDistrital, file).contains(QLatin1String("no tiene capa de distritos")));
    EXPECT_TRUE(message(slSeccional, file).contains(QLatin1String("no tiene capa de secciones")));
    EXPECT_TRUE(message(slMunicipal, dir.filePath(QStringLiteral("mun.xlsx")))
                    .contains(QLatin1String(".gpkg .geojson .shp .kml")));
    EXPECT_TRUE(message(slMunicipal, dir.filePath(QStringLiteral("no/mun.gpkg")))
                    .contains(QLatin1String("la carpeta no existe")));
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    // Nothing temporary is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("dto.gpkg")});
    EXPECT_EQ(GeoFormatOfFile(QStringLiteral("A.GeoJSON")), TGeoFormat::gfGeoJSON);
    // Only municipalities: the table has districts and sections, no shapes for them.
    EXPECT_EQ(GeoExportLevels(e.server, e.source()), std::vector<TSourceLevel>{slMunicipal});
}

// The places are read, the shapes inflated and the file written at once:
// a shape that cannot be read fails the export in every format and leaves
// no file behind.
TEST(GeoExport, ADamagedShapeFailsTheExportAndWritesNothing) {
    Election e;
    TCDSESRIShape& layer = *e.layers["MUNICIPIO"];
    layer.Last(); // municipality 3
    QByteArray blob = layer.ShapeField().AsBytes();
    blob[blob.size() - 1] = char(blob[blob.size() - 1] ^ 0x55);
    layer.Edit();
    layer.ShapeField().SetAsBytes(blob);
    layer.Post();
    QTemporaryDir dir;
    for (const TGeoExportFormat& format : GeoExportFormats()) {
        SCOPED_TRACE(format.Extension.toStdString());
        EXPECT_THROW(ExportElectionLevel(e.server, slMunicipal, e.source(),
                                         dir.filePath(QStringLiteral("mun.") + format.Extension)),
                     EZLibError);
        EXPECT_TRUE(QDir(dir.path())
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

} // namespace vm::test
