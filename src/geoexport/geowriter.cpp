#include "geowriter.h"

#include "gdalerrors.h"
#include "geoplaces.h"
#include "geoshapes.h"
#include "geostyle.h"

#include "core/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <mutex>

namespace vm {
namespace {

constexpr int kWgs84 = 4326;
// Fill opacity of a place in Google Earth: the terrain shows through.
const char* const kKmlFillAlpha = "B4";

const char* driverName(TGeoFormat format) {
    switch (format) {
    case TGeoFormat::gfGeoPackage:
        return "GPKG";
    case TGeoFormat::gfGeoJSON:
        return "GeoJSON";
    case TGeoFormat::gfShapefile:
        return "ESRI Shapefile";
    case TGeoFormat::gfKML:
        return "LIBKML"; // the plain KML driver leaves polygons unfilled
    }
    return "";
}

bool keepsLayerCoordinates(TGeoFormat format) {
    return format == TGeoFormat::gfGeoPackage || format == TGeoFormat::gfShapefile;
}

// A GDAL setting for this thread while a block runs; null leaves it alone.
class TThreadConfig {
public:
    TThreadConfig(const char* key, const char* value) : key_(value ? key : nullptr) {
        if (key_) CPLSetThreadLocalConfigOption(key_, value);
    }
    ~TThreadConfig() {
        if (key_) CPLSetThreadLocalConfigOption(key_, nullptr);
    }
    TThreadConfig(const TThreadConfig&) = delete;
    TThreadConfig& operator=(const TThreadConfig&) = delete;

private:
    const char* key_;
};

// How LIBKML writes the places: Google Earth lists a placemark by its
// <name>, the place's name; the values go as <Data> elements, which LIBKML
// writes in linear time (its <SchemaData> form slows quadratically with the
// places times their values: minutes for the sections).
class TKmlSettings {
public:
    explicit TKmlSettings(bool kml)
        : name_("LIBKML_NAME_FIELD", kml ? "Nombre" : nullptr),
          data_("LIBKML_USE_SIMPLEFIELD", kml ? "NO" : nullptr) {}

private:
    TThreadConfig name_;
    TThreadConfig data_;
};

void registerDrivers() {
    RegisterGdalDrivers();
}

OGRSpatialReference spatialReference(const TAtlasCrs& crs) {
    OGRSpatialReference srs;
    if (crs.epsg != 0)
        srs.importFromEPSG(crs.epsg);
    else
        srs.SetFromUserInput(crs.wkt.toUtf8().constData());
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

OGRFieldType ogrType(TGeoFieldType type) {
    switch (type) {
    case TGeoFieldType::gfInteger:
        return OFTInteger; // 64-bit integers become reals in KML and older readers
    case TGeoFieldType::gfReal:
        return OFTReal;
    case TGeoFieldType::gfString:
        return OFTString;
    }
    return OFTString;
}

// Exterior rings counter-clockwise, holes clockwise (RFC 7946, 3.1.6).
void orientRightHand(OGRMultiPolygon& shape) {
    for (OGRPolygon* polygon : shape) {
        for (int i = 0; i <= polygon->getNumInteriorRings(); ++i) {
            OGRLinearRing* ring =
                i == 0 ? polygon->getExteriorRing() : polygon->getInteriorRing(i - 1);
            if (ring && bool(ring->isClockwise()) == (i == 0)) ring->reverseWindingOrder();
        }
    }
}

QString csvField(QString text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n')) return text;
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + text + u'"';
}

} // namespace

TGeoWriter::TGeoWriter(TGeoFormat format, const QString& fileName, const TAtlasCrs& sourceCrs)
    : format_(format), fileName_(QFileInfo(fileName).absoluteFilePath()), sourceCrs_(sourceCrs) {
    registerDrivers();
    const QFileInfo target(fileName_);
    layerName_ = target.completeBaseName();
    if (!target.dir().exists()) Fail(QStringLiteral("la carpeta no existe"));
    // A target that may not be replaced is refused before the work; Commit
    // checks every file of the set again.
    CheckReplaceable(fileName_);
    folder_ = std::make_unique<TStagedFiles>(target.absolutePath());
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName(format));
    if (!driver) Fail(QStringLiteral("GDAL no tiene el controlador %1").arg(driverName(format)));
    TGdalErrors errors;
    // The file is new and replaces the target only once complete, so
    // SQLite's journal and syncs (GeoPackage) would guard nothing.
    const TThreadConfig journal("OGR_SQLITE_JOURNAL", "OFF");
    const TThreadConfig sync("OGR_SQLITE_SYNCHRONOUS", "OFF");
    // Room for the whole layer in SQLite's page cache (megabytes): a row
    // holds some forty values, and a small cache spills while writing.
    const TThreadConfig cache("OGR_SQLITE_CACHE", "64");
    // A row holds some forty values and a shape of a few kilobytes: larger
    // pages than SQLite's 4 KB hold whole rows, which makes writing them
    // (and the spatial index) about a tenth faster; every SQLite reads them.
    const TThreadConfig pages("OGR_SQLITE_PRAGMA", "page_size=16384");
    const QByteArray path = QFile::encodeName(folder_->Path(target.fileName()));
    dataset_ = driver->Create(path.constData(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!dataset_) Fail(errors.First());
}

TGeoWriter::~TGeoWriter() {
    if (transform_) OGRCoordinateTransformation::DestroyCT(transform_);
    if (dataset_) {
        TGdalErrors quiet;
        GDALClose(dataset_);
    }
}

void TGeoWriter::Fail(const QString& reason) const {
    throw Exception(QStringLiteral("No se pudo escribir %1: %2")
                        .arg(QDir::toNativeSeparators(fileName_),
                             reason.isEmpty() ? QStringLiteral("falló GDAL") : reason));
}

void TGeoWriter::Write(const TGeoPlaces& places, TGeoShapes& shapes, const QString& title) {
    CreateLayer(places.Fields(), title);
    WritePlaces(places, shapes);
    if (format_ == TGeoFormat::gfGeoPackage) WriteStyle(places);
    if (format_ == TGeoFormat::gfShapefile || format_ == TGeoFormat::gfGeoJSON)
        WriteStyleFiles(places);
    if (format_ == TGeoFormat::gfShapefile) WriteDictionary(places.Fields());
}

void TGeoWriter::CreateLayer(const TGeoFields& fields, const QString& title) {
    TGdalErrors errors;
    const TKmlSettings kml(format_ == TGeoFormat::gfKML);
    const bool own = keepsLayerCoordinates(format_);
    OGRSpatialReference target = spatialReference(own ? sourceCrs_ : TAtlasCrs{kWgs84, {}});
    if (!own) {
        OGRSpatialReference source = spatialReference(sourceCrs_);
        transform_ = OGRCreateCoordinateTransformation(&source, &target);
        if (!transform_) Fail(errors.First());
    }
    CPLStringList options;
    const QByteArray description = title.toUtf8();
    switch (format_) {
    case TGeoFormat::gfGeoPackage:
        if (!title.isEmpty()) options.SetNameValue("DESCRIPTION", description.constData());
        break;
    case TGeoFormat::gfGeoJSON:
        // RFC 7946 by hand (longitude and latitude on WGS 84, 7 decimals,
        // exterior rings counter-clockwise): GDAL's RFC7946 mode writes a
        // MultiPolygon of one polygon as a Polygon.
        options.SetNameValue("COORDINATE_PRECISION", "7");
        if (!title.isEmpty()) options.SetNameValue("DESCRIPTION", description.constData());
        break;
    case TGeoFormat::gfShapefile:
        options.SetNameValue("ENCODING", "UTF-8");
        break;
    case TGeoFormat::gfKML:
        break;
    }
    // GeoJSON is always WGS 84 longitude and latitude and has no "crs" member.
    const bool named = format_ != TGeoFormat::gfGeoJSON;
    layer_ = dataset_->CreateLayer(layerName_.toUtf8().constData(), named ? &target : nullptr,
                                   wkbMultiPolygon, options.List());
    if (!layer_) Fail(errors.First());
    for (const TGeoField& field : fields) {
        const QByteArray name = (ShortNames() ? field.ShortName : field.Name).toUtf8();
        OGRFieldDefn defn(name.constData(), ogrType(field.Type));
        if (field.Width > 0) defn.SetWidth(field.Width);
        if (layer_->CreateField(&defn) != OGRERR_NONE) Fail(errors.First());
        // A driver may add fields of its own, so each one is found by name.
        const OGRFeatureDefn* made = layer_->GetLayerDefn();
        const int index = made->GetFieldIndex(name.constData());
        if (index < 0) {
            const char* written = made->GetFieldDefn(made->GetFieldCount() - 1)->GetNameRef();
            Fail(QStringLiteral("el formato cambió el nombre del campo %1 a %2")
                     .arg(QString::fromUtf8(name), QString::fromUtf8(written)));
        }
        fieldIndex_.push_back(index);
    }
}

void TGeoWriter::WritePlaces(const TGeoPlaces& places, TGeoShapes& shapes) {
    TGdalErrors errors;
    const TKmlSettings kml(format_ == TGeoFormat::gfKML);
    const bool transaction = dataset_->StartTransaction() == OGRERR_NONE;
    OGRFeatureDefn* defn = layer_->GetLayerDefn();
    // One feature for every place: each sets all the fields and the shape.
    OGRFeature feature(defn);
    for (size_t index = 0; index < places.Count(); ++index) {
        const TGeoPlace* read = places.Wait(index);
        if (!read) Fail(QStringLiteral("no se pudieron leer los valores de los lugares"));
        const TGeoPlace& place = *read;
        feature.SetFID(OGRNullFID); // the last place's, set by CreateFeature
        for (qsizetype i = 0; i < place.Values.size(); ++i) {
            const QVariant& value = place.Values[i];
            const int field = fieldIndex_[size_t(i)];
            if (value.isNull())
                feature.SetFieldNull(field);
            else if (value.typeId() == QMetaType::QString)
                feature.SetField(field, value.toString().toUtf8().constData());
            else if (value.typeId() == QMetaType::Double)
                feature.SetField(field, value.toDouble());
            else
                feature.SetField(field, GIntBig(value.toLongLong()));
        }
        if (std::unique_ptr<OGRMultiPolygon> shape = shapes.Take(place.Key)) {
            if (transform_ && shape->transform(transform_) != OGRERR_NONE)
                Fail(QStringLiteral("la forma del lugar %1 no se pudo reproyectar: %2")
                         .arg(place.Key)
                         .arg(errors.First()));
            if (format_ == TGeoFormat::gfGeoJSON) orientRightHand(*shape);
            feature.SetGeometryDirectly(shape.release());
        } else {
            feature.SetGeometryDirectly(nullptr);
        }
        if (format_ == TGeoFormat::gfKML) {
            const QString fill = place.FillColor ? GeoColourText(*place.FillColor)
                                                 : GeoColourText(kGeoNoVotesColour);
            const QByteArray style = QStringLiteral("BRUSH(fc:%1%2);PEN(c:#FFFFFFFF,w:1px)")
                                         .arg(fill, QLatin1String(kKmlFillAlpha))
                                         .toLatin1();
            feature.SetStyleString(style.constData());
        }
        if (layer_->CreateFeature(&feature) != OGRERR_NONE) Fail(errors.First());
    }
    if (transaction && dataset_->CommitTransaction() != OGRERR_NONE) Fail(errors.First());
}

// QGIS takes the row marked as default of "layer_styles" when it opens the
// layer; the table follows the layout QGIS itself writes.
void TGeoWriter::WriteStyle(const TGeoPlaces& places) {
    TGdalErrors errors;
    CPLStringList options;
    options.SetNameValue("FID", "id");
    OGRLayer* styles = dataset_->CreateLayer("layer_styles", nullptr, wkbNone, options.List());
    if (!styles) Fail(errors.First());
    struct TColumn {
        const char* name;
        OGRFieldType type;
        int width;
    };
    static constexpr TColumn kColumns[] = {{"f_table_catalog", OFTString, 256},
                                           {"f_table_schema", OFTString, 256},
                                           {"f_table_name", OFTString, 256},
                                           {"f_geometry_column", OFTString, 256},
                                           {"styleName", OFTString, 30},
                                           {"styleQML", OFTString, 0},
                                           {"styleSLD", OFTString, 0},
                                           {"useAsDefault", OFTInteger, 0},
                                           {"description", OFTString, 0},
                                           {"owner", OFTString, 30},
                                           {"ui", OFTString, 30},
                                           {"update_time", OFTDateTime, 0}};
    for (const TColumn& column : kColumns) {
        OGRFieldDefn defn(column.name, column.type);
        if (column.width) defn.SetWidth(column.width);
        if (column.type == OFTInteger) defn.SetSubType(OFSTBoolean);
        if (styles->CreateField(&defn) != OGRERR_NONE) Fail(errors.First());
    }
    OGRFeature row(styles->GetLayerDefn());
    const QByteArray table = layerName_.toUtf8();
    const QByteArray qml = QgisLayerStyle(places).toUtf8();
    const QByteArray sld = SldLayerStyle(places, layerName_).toUtf8();
    row.SetField("f_table_catalog", "");
    row.SetField("f_table_schema", "");
    row.SetField("f_table_name", table.constData());
    row.SetField("f_geometry_column", layer_->GetGeometryColumn());
    row.SetField("styleName", table.left(30).constData());
    row.SetField("styleQML", qml.constData());
    row.SetField("styleSLD", sld.constData());
    row.SetField("useAsDefault", 1);
    row.SetField("description", "Primer lugar con los colores del atlas");
    row.SetField("owner", "");
    row.SetField("ui", "");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    row.SetField("update_time", now.date().year(), now.date().month(), now.date().day(),
                 now.time().hour(), now.time().minute(), float(now.time().second()), 100);
    if (styles->CreateFeature(&row) != OGRERR_NONE) Fail(errors.First());
}

void TGeoWriter::WriteDictionary(const TGeoFields& fields) {
    QSaveFile file(folder_->Path(layerName_ + QStringLiteral("_campos.csv")));
    if (!file.open(QIODevice::WriteOnly)) Fail(file.errorString());
    QByteArray text = "campo,nombre_completo,significado\r\n";
    for (const TGeoField& field : fields)
        text +=
            (QStringList{csvField(field.ShortName), csvField(field.Name), csvField(field.Meaning)}
                 .join(u',') +
             QStringLiteral("\r\n"))
                .toUtf8();
    if (file.write(text) != text.size() || !file.commit()) Fail(file.errorString());
}

// QGIS loads the .qml of a file's name as the layer's style when it opens a
// shapefile or a GeoJSON file; the .sld serves the tools that read SLD.
void TGeoWriter::WriteStyleFiles(const TGeoPlaces& places) {
    const QString field =
        ShortNames() ? QStringLiteral("COLOR") : QString::fromUtf8(kGeoColourField);
    const std::pair<const char*, QString> files[] = {
        {".qml", QgisLayerStyle(places, field)},
        {".sld", SldLayerStyle(places, layerName_, field)}};
    for (const auto& [extension, text] : files) {
        QSaveFile file(folder_->Path(layerName_ + QLatin1String(extension)));
        const QByteArray bytes = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            Fail(file.errorString());
    }
}

void TGeoWriter::CloseDataset() {
    TGdalErrors errors;
    const TKmlSettings kml(format_ == TGeoFormat::gfKML);
    layer_ = nullptr;
    GDALDataset* dataset = std::exchange(dataset_, nullptr);
    GDALClose(dataset);
    if (!errors.First().isEmpty()) Fail(errors.First());
}

void TGeoWriter::Commit() {
    CloseDataset();
    folder_->Commit();
    if (format_ == TGeoFormat::gfShapefile) {
        // Indexes other tools kept beside an earlier shapefile of this name
        // would describe the old shapes.
        const QDir into = QFileInfo(fileName_).dir();
        for (const char* index : {".qix", ".sbn", ".sbx"})
            QFile::remove(into.filePath(layerName_ + QLatin1String(index)));
    }
}

} // namespace vm
