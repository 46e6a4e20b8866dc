/*
 * Opens a vector file with GDAL and turns its polygon features into TGeoFeature places keyed by
 * section, municipality or district number. The constructor runs a fixed sequence: open the
 * dataset, choose the layer, settle a shapefile's text encoding (which may reopen the dataset),
 * find the attribute for each role, and check the state attribute. AtlasCrs then picks the
 * projected system for the atlas, and Read reprojects into it, validates every ring and merges
 * features sharing a key. The dataset, layer, field indexes and counters are shared state across
 * these calls. Every failure throws Exception naming the file, and the layer and feature when
 * known.
 */
#include "geolayerreader.h"

#include "geoexport/gdalerrors.h"

#include "core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QUtf8StringView>

#include <gdal_priv.h>
#include <ogr_api.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <geos_c.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace vm {
namespace {

// Declared ahead because roleWord, just below, calls it.
const char* roleText(TGeoRole role);

QString roleWord(TGeoRole role) {
    return QString::fromUtf8(roleText(role));
}

// Messages use these with their article; callers take .section(u' ', 1) to drop it, so "la
// sección" becomes "sección". grName and any unlisted value fall through to "el nombre".
const char* roleText(TGeoRole role) {
    switch (role) {
    case TGeoRole::grSection:
        return "la sección";
    case TGeoRole::grMunicipality:
        return "el municipio";
    case TGeoRole::grDistrict:
        return "el distrito";
    case TGeoRole::grState:
        return "la entidad";
    case TGeoRole::grName:
        break;
    }
    return "el nombre";
}

// The layer names a layer of places of that kind goes by.
QStringList layerNames(TGeoRole role) {
    switch (role) {
    case TGeoRole::grSection:
        return {QStringLiteral("SECCION"), QStringLiteral("SECCIONES")};
    case TGeoRole::grMunicipality:
        return {QStringLiteral("MUNICIPIO"), QStringLiteral("MUNICIPIOS")};
    case TGeoRole::grDistrict:
        return {QStringLiteral("DISTRITO"), QStringLiteral("DISTRITOS")};
    // Any other role gives no names, so ChooseLayer can only fall back to the first polygonal
    // layer for it.
    default:
        return {};
    }
}

// Collections and wkbUnknown pass because a layer declared that way may still hold polygons;
// collectPolygons later keeps only the polygonal parts of each feature.
bool isPolygonal(OGRwkbGeometryType type) {
    switch (wkbFlatten(type)) {
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
    case wkbGeometryCollection:
    case wkbUnknown:
        return true;
    default:
        return false;
    }
}

// The polygons of a geometry, curves made linear; other parts are dropped.
void collectPolygons(const OGRGeometry* geometry, std::vector<std::unique_ptr<OGRPolygon>>& out) {
    if (!geometry) return;
    // A curved geometry is linearised first; if the linear copy still has curves, the feature
    // yields no polygons and Read counts it as skipped.
    if (geometry->hasCurveGeometry()) {
        std::unique_ptr<OGRGeometry> linear(geometry->getLinearGeometry());
        if (linear && !linear->hasCurveGeometry()) collectPolygons(linear.get(), out);
        return;
    }
    switch (wkbFlatten(geometry->getGeometryType())) {
    case wkbPolygon:
        // Cloned so the output owns its polygons independently of the feature's geometry.
        out.emplace_back(geometry->toPolygon()->clone());
        break;
    case wkbMultiPolygon:
    case wkbGeometryCollection:
        // Nested collections and multipolygons recurse; points and lines inside them reach the
        // default branch and are dropped.
        for (const OGRGeometry* part : *geometry->toGeometryCollection())
            collectPolygons(part, out);
        break;
    default:
        break;
    }
}

// The ring's points without consecutive repeats, closed; empty when it
// holds a coordinate that is not finite.
TGeoRing ringPoints(const OGRLinearRing& ring, bool& finite) {
    TGeoRing points;
    points.reserve(size_t(ring.getNumPoints()) + 1);
    finite = true;
    for (int i = 0; i < ring.getNumPoints(); ++i) {
        const TShapePoint p{ring.getX(i), ring.getY(i)};
        // A non-finite point only clears the flag and is still kept; Read rejects the whole
        // feature when the flag is false.
        if (!std::isfinite(p.Fx) || !std::isfinite(p.Fy)) finite = false;
        // Only consecutive repeats are removed: A A B C A becomes A B C A, while a repeat later in
        // the ring stays.
        if (points.empty() || !(points.back() == p)) points.push_back(p);
    }
    // An open ring is closed by repeating its first point: A B C becomes A B C A.
    if (!points.empty() && !(points.front() == points.back())) points.push_back(points.front());
    return points;
}

// A place number as the layer writes it (12, "12", 12.0); nullopt for a
// value that is no whole number in range, 0 for none.
std::optional<int> numberIn(OGRFeature& feature, int field) {
    // A missing field (index −1) or a null value gives 0, which Read treats as "no number" rather
    // than as an error.
    if (field < 0 || !feature.IsFieldSetAndNotNull(field)) return 0;
    const QString text = QString::fromUtf8(feature.GetFieldAsString(field)).trimmed();
    bool ok = false;
    // Parsing the text handles integer, string and real fields alike: "12" and "12.0" give 12,
    // while "12.5", "-3" or "abc" give nullopt. The 2e9 cap keeps the cast within int.
    const double value = text.toDouble(&ok);
    if (!ok || value != std::floor(value) || value < 0 || value > 2e9) return std::nullopt;
    return int(value);
}

QString numberList(const std::set<int>& numbers) {
    QStringList words;
    // The set yields ascending order, so {15, 9} reads "9, 15".
    for (int n : numbers)
        words << QString::number(n);
    return words.join(QStringLiteral(", "));
}

// GEOS's validity with the shapefile's allowance: a ring touching itself
// at a point to enclose a hole is a valid way of drawing that hole.
class TShapefileValidity {
public:
    // Each instance owns one GEOS context and frees it in the destructor; copying is deleted so
    // the context is freed once only.
    TShapefileValidity() : context_(OGRGeometry::createGEOSContext()) {}
    ~TShapefileValidity() { OGRGeometry::freeGEOSContext(context_); }
    TShapefileValidity(const TShapefileValidity&) = delete;
    TShapefileValidity& operator=(const TShapefileValidity&) = delete;

    bool IsValid(const OGRPolygon& polygon) const {
        GEOSGeometry* geometry = polygon.exportToGEOS(context_);
        if (!geometry) return false;
        char* reason = nullptr;
        GEOSGeometry* location = nullptr;
        // Only a result of 1 counts as valid; the reason and location GEOS allocates are freed
        // whatever the result.
        const char valid = GEOSisValidDetail_r(
            context_, geometry, GEOSVALID_ALLOW_SELFTOUCHING_RING_FORMING_HOLE, &reason, &location);
        GEOSFree_r(context_, reason);
        if (location) GEOSGeom_destroy_r(context_, location);
        GEOSGeom_destroy_r(context_, geometry);
        return valid == 1;
    }

private:
    GEOSContextHandle_t context_;
};

OGRSpatialReference traditional(const OGRSpatialReference& srs) {
    OGRSpatialReference copy(srs);
    // Traditional order keeps x as longitude or easting and y as latitude or northing, whatever
    // axis order the system's authority defines, so coordinates read the same for every layer.
    copy.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return copy;
}

// Taken by value so identifying the code and replacing the definition never alter the caller's
// system.
TImportedCrs describe(OGRSpatialReference srs) {
    TImportedCrs crs;
    if (srs.GetAuthorityName(nullptr) == nullptr) srs.AutoIdentifyEPSG();
    const char* authority = srs.GetAuthorityName(nullptr);
    const char* code = srs.GetAuthorityCode(nullptr);
    if (authority && code && QByteArray(authority).compare("EPSG", Qt::CaseInsensitive) == 0)
        crs.Epsg = QByteArray(code).toInt();
    // A system built here (a UTM zone on the layer's datum) gets the
    // registry's own name and definition once its code is known.
    OGRSpatialReference registered;
    // With a known code, the registry's definition replaces the one given, so a UTM zone built
    // here is written under its registered name.
    if (crs.Epsg > 0 && registered.importFromEPSG(crs.Epsg) == OGRERR_NONE) srs = registered;
    char* wkt = nullptr;
    const char* options[] = {"FORMAT=WKT2_2018", nullptr};
    if (srs.exportToWkt(&wkt, options) == OGRERR_NONE && wkt) crs.Wkt = QString::fromUtf8(wkt);
    CPLFree(wkt);
    int north = 0;
    const int zone = srs.GetUTMZone(&north);
    // GetUTMZone gives 0 for a system that is not UTM; a southern zone is also stored as 0 here,
    // since only a nonzero north flag keeps the zone.
    crs.UtmZone = north ? zone : 0;
    if (const char* name = srs.GetName()) crs.Name = QString::fromUtf8(name);
    return crs;
}

OGRSpatialReference spatialReferenceOf(const TImportedCrs& crs) {
    OGRSpatialReference srs;
    // The EPSG code is preferred; the WKT is used only when there is no code. Forcing traditional
    // order here matches the layer side that Read builds with traditional().
    const OGRErr error = crs.Epsg > 0 ? srs.importFromEPSG(crs.Epsg)
                                      : srs.importFromWkt(crs.Wkt.toUtf8().constData());
    if (error != OGRERR_NONE)
        throw Exception(
            QStringLiteral("Sistema de coordenadas desconocido: %1").arg(crs.Describe()));
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

} // namespace

TGeoLayerReader::TGeoLayerReader(const QString& fileName, const TGeoMapping& mapping,
                                 TGeoRole keyRole, int state)
    : fileName_(fileName), keyRole_(keyRole), state_(state) {
    // The order matters: ChooseLayer needs the open dataset, FindEncoding may close and reopen it
    // and choose again, so FindAttributes must read the final layer, and CheckStates needs the
    // state field index.
    RegisterGdalDrivers();
    if (!QFileInfo::exists(fileName)) Fail(QStringLiteral("el archivo no existe"));
    Open(nullptr);
    ChooseLayer(mapping);
    FindEncoding(mapping);
    FindAttributes(mapping);
    CheckStates();
}

void TGeoLayerReader::Open(const char* encoding) {
    // Reopening invalidates the old layer pointer, so both are cleared before the new open.
    if (dataset_) GDALClose(GDALDataset::ToHandle(dataset_));
    dataset_ = nullptr;
    layer_ = nullptr;
    TGdalErrors errors;
    const QByteArray option = QByteArray("ENCODING=") + encoding;
    const char* options[] = {option.constData(), nullptr};
    const char* shapefile[] = {"ESRI Shapefile", nullptr};
    // With an encoding, only the Shapefile driver is tried and GDAL recodes the texts from that
    // encoding; without one, any vector driver may open the file.
    dataset_ = GDALDataset::Open(fileName_.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                 encoding ? shapefile : nullptr, encoding ? options : nullptr);
    if (!dataset_)
        Fail(errors.First().isEmpty()
                 ? QStringLiteral("no es un archivo de capas vectoriales que GDAL pueda leer")
                 : errors.First());
}

// A shapefile names its code page in its .cpg or its .dbf's code page
// byte; without either GDAL hands the bytes over as they are, which is
// right for UTF-8 only.  Published files of the region are otherwise
// Windows-1252 (or Latin-1, its subset for letters).
void TGeoLayerReader::FindEncoding(const TGeoMapping& mapping) {
    GDALDriver* driver = dataset_->GetDriver();
    // Other formats keep encoding_ unchanged and are read as GDAL delivers them.
    if (!driver || !EQUAL(driver->GetDescription(), "ESRI Shapefile")) return;
    const char* declared = layer_->GetMetadataItem("SOURCE_ENCODING", "SHAPEFILE");
    if (declared && *declared) {
        encoding_ = {QString::fromUtf8(declared), false};
        return;
    }
    if (TextsAreUtf8()) {
        // Marked as assumed because no file declared it; only every text value being valid UTF-8
        // supports the choice.
        encoding_ = {QStringLiteral("UTF-8"), true};
        return;
    }
    Open("CP1252");
    // The layer must be chosen again because the reopen freed the previous one.
    ChooseLayer(mapping);
    encoding_ = {QStringLiteral("CP1252"), true};
}

bool TGeoLayerReader::TextsAreUtf8() {
    OGRFeatureDefn* definition = layer_->GetLayerDefn();
    std::vector<int> texts;
    for (int i = 0; i < definition->GetFieldCount(); ++i)
        if (definition->GetFieldDefn(i)->GetType() == OFTString) texts.push_back(i);
    bool utf8 = true;
    if (texts.empty()) return utf8;
    const char* geometry[] = {"OGR_GEOMETRY", nullptr};
    // Geometry is ignored to speed the scan; ignored fields and the reading position are restored
    // afterwards so the next pass starts at the first feature with geometry.
    layer_->SetIgnoredFields(geometry);
    layer_->ResetReading();
    for (auto& feature : *layer_) {
        for (int field : texts)
            if (!QUtf8StringView(feature->GetFieldAsString(field)).isValidUtf8()) utf8 = false;
        if (!utf8) break;
    }
    layer_->SetIgnoredFields(nullptr);
    layer_->ResetReading();
    return utf8;
}

// A national layer holds every state, and section numbers repeat between
// states: one state must be chosen, and must be there.
void TGeoLayerReader::CheckStates() {
    const int field = fields_[int(TGeoRole::grState)];
    // Without a state attribute, a chosen state cannot be checked and fails; with none chosen, the
    // whole layer is taken.
    if (field < 0) {
        if (state_ > 0)
            Fail(QStringLiteral("la capa %1 no tiene un atributo con el número de entidad (%2); "
                                "nómbrelo en la correspondencia")
                     .arg(LayerName(),
                          RecognisedNames(TGeoRole::grState).join(QStringLiteral(", "))));
        return;
    }
    std::set<int> states;
    const char* geometry[] = {"OGR_GEOMETRY", nullptr};
    layer_->SetIgnoredFields(geometry);
    layer_->ResetReading();
    for (auto& feature : *layer_) {
        const std::optional<int> state = numberIn(*feature, field);
        // Non-numbers and zero are ignored here, so they never count as a state; Read's number
        // lambda rejects a non-number later.
        if (state && *state > 0) states.insert(*state);
    }
    layer_->SetIgnoredFields(nullptr);
    layer_->ResetReading();
    // For a layer holding states 9 and 15: state 12 fails listing "las entidades 9, 15", state 0
    // fails asking for --state, and state 15 passes.
    if (state_ > 0 && !states.count(state_))
        Fail(QStringLiteral("la capa %1 no tiene elementos de la entidad %2 (tiene %3)")
                 .arg(LayerName())
                 .arg(state_)
                 .arg(states.empty() ? QStringLiteral("ninguna")
                                     : QStringLiteral("las entidades ") + numberList(states)));
    if (state_ == 0 && states.size() > 1)
        Fail(QStringLiteral("la capa %1 tiene elementos de %2 entidades (%3): elija la entidad "
                            "que importar (--state)")
                 .arg(LayerName())
                 .arg(states.size())
                 .arg(numberList(states)));
}

bool TGeoLayerReader::OtherState(OGRFeature& feature) {
    // With no state chosen, no feature is excluded. With one chosen, a feature whose state value
    // is not a number is excluded as well.
    if (state_ <= 0) return false;
    const std::optional<int> state = numberIn(feature, fields_[int(TGeoRole::grState)]);
    return !state || *state != state_;
}

TGeoLayerReader::~TGeoLayerReader() {
    if (dataset_) GDALClose(GDALDataset::ToHandle(dataset_));
}

void TGeoLayerReader::Fail(const QString& reason) const {
    throw Exception(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName_), reason));
}

void TGeoLayerReader::FailFeature(long long fid, const QString& reason) const {
    throw Exception(QStringLiteral("%1, capa %2, elemento %3: %4")
                        .arg(QDir::toNativeSeparators(fileName_), LayerName())
                        .arg(fid)
                        .arg(reason));
}

QString TGeoLayerReader::LayerName() const {
    return layer_ ? QString::fromUtf8(layer_->GetName()) : QString();
}

void TGeoLayerReader::ChooseLayer(const TGeoMapping& mapping) {
    const int count = dataset_->GetLayerCount();
    // A layer named in the mapping must exist. Otherwise a lone layer is taken; among several, the
    // first whose folded name suits the key role, else the first polygonal one.
    if (!mapping.Layer.isEmpty()) {
        layer_ = dataset_->GetLayerByName(mapping.Layer.toUtf8().constData());
        if (!layer_) Fail(QStringLiteral("no tiene la capa \"%1\"").arg(mapping.Layer));
    } else if (count == 1) {
        layer_ = dataset_->GetLayer(0);
    } else {
        const QStringList wanted = layerNames(keyRole_);
        for (int i = 0; i < count && !layer_; ++i)
            if (wanted.contains(FoldName(QString::fromUtf8(dataset_->GetLayer(i)->GetName()))))
                layer_ = dataset_->GetLayer(i);
        for (int i = 0; i < count && !layer_; ++i)
            if (isPolygonal(dataset_->GetLayer(i)->GetGeomType())) layer_ = dataset_->GetLayer(i);
    }
    // Even a named or lone layer must be polygonal.
    if (!layer_ || !isPolygonal(layer_->GetGeomType()))
        Fail(QStringLiteral("no contiene una capa de polígonos"));
}

void TGeoLayerReader::FindAttributes(const TGeoMapping& mapping) {
    OGRFeatureDefn* definition = layer_->GetLayerDefn();
    for (TGeoRole role : {TGeoRole::grSection, TGeoRole::grMunicipality, TGeoRole::grDistrict,
                          TGeoRole::grState, TGeoRole::grName}) {
        int& index = fields_[int(role)];
        const QString& named = mapping.Named(role);
        if (!named.isEmpty()) {
            // A name given in the mapping is matched exactly by GDAL, not folded, and must exist.
            index = definition->GetFieldIndex(named.toUtf8().constData());
            if (index < 0)
                Fail(QStringLiteral("la capa %1 no tiene el atributo \"%2\" que la "
                                    "correspondencia da para %3")
                         .arg(LayerName(), named, roleWord(role)));
            continue;
        }
        QStringList names = RecognisedNames(role);
        // A layer the atlas exported keys its places by "Clave".
        if (role == keyRole_) names << QStringLiteral("CLAVE");
        // Recognised names are tried in their order, each against every field by folded name, so
        // an earlier name wins over a field that comes earlier; CLAVE is tried last.
        for (const QString& name : names) {
            for (int i = 0; i < definition->GetFieldCount() && index < 0; ++i)
                if (FoldName(QString::fromUtf8(definition->GetFieldDefn(i)->GetNameRef())) == name)
                    index = i;
            if (index >= 0) break;
        }
    }
    // Only the key role is required; other roles missing stay at −1 and read as 0 through
    // numberIn.
    if (fields_[int(keyRole_)] < 0)
        Fail(QStringLiteral("la capa %1 no tiene un atributo con el número de %2 (%3); "
                            "nómbrelo en la correspondencia")
                 .arg(LayerName(), roleWord(keyRole_).section(u' ', 1),
                      RecognisedNames(keyRole_).join(QStringLiteral(", "))));
}

QString TGeoLayerReader::AttributeOf(TGeoRole role) const {
    const int index = fields_[int(role)];
    return index < 0 ? QString()
                     : QString::fromUtf8(layer_->GetLayerDefn()->GetFieldDefn(index)->GetNameRef());
}

const OGRSpatialReference& TGeoLayerReader::LayerSrs() const {
    const OGRSpatialReference* srs = layer_->GetSpatialRef();
    // A system neither projected nor geographic counts as unknown.
    if (!srs || (!srs->IsProjected() && !srs->IsGeographic()))
        Fail(QStringLiteral("la capa %1 no tiene un sistema de coordenadas conocido (¿falta el "
                            "archivo .prj?)")
                 .arg(LayerName()));
    return *srs;
}

TImportedCrs TGeoLayerReader::AtlasCrs() {
    const OGRSpatialReference& srs = LayerSrs();
    if (srs.IsProjected()) return describe(traditional(srs));
    // Longitude and latitude: the UTM zone of the area-weighted centroid.
    double sumArea = 0.0, sumX = 0.0, sumY = 0.0;
    layer_->ResetReading();
    for (const auto& feature : *layer_) {
        // Only features of the chosen state weigh in, so a national layer gives the zone of that
        // state.
        if (OtherState(*feature)) continue;
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (!geometry || geometry->IsEmpty()) continue;
        OGRPoint centre;
        if (geometry->Centroid(&centre) != OGRERR_NONE) continue;
        const double area =
            std::max(OGR_G_Area(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(geometry))), 1e-12);
        sumArea += area;
        sumX += centre.getX() * area;
        sumY += centre.getY() * area;
    }
    if (sumArea <= 0.0) Fail(QStringLiteral("la capa %1 no contiene polígonos").arg(LayerName()));
    OGRSpatialReference geographic = traditional(srs);
    double lon = sumX / sumArea, lat = sumY / sumArea;
    // A layer whose system puts latitude first, read in that order.
    if (std::abs(lon) <= 90.0 && std::abs(lat) > 90.0) std::swap(lon, lat);
    // Zones are 6 degrees wide from −180: longitude −99.1 gives floor(80.9 / 6) + 1 = 14.
    // Longitude 180 would give 61, hence the clamp to 60.
    const int zone = std::clamp(int(std::floor((lon + 180.0) / 6.0)) + 1, 1, 60);
    OGRSpatialReference utm;
    utm.CopyGeogCSFrom(&geographic);
    // The hemisphere follows the centroid's latitude; 0 counts as north.
    utm.SetUTM(zone, lat >= 0.0 ? TRUE : FALSE);
    TImportedCrs crs = describe(utm);
    // Marks the system as picked by the import rather than read from the layer.
    crs.Chosen = true;
    return crs;
}

std::vector<TGeoFeature> TGeoLayerReader::Read(const TImportedCrs& target) {
    const OGRSpatialReference source = traditional(LayerSrs());
    const OGRSpatialReference destination = spatialReferenceOf(target);
    std::unique_ptr<OGRCoordinateTransformation> transform;
    // No transformation is built when the systems match, and Read then keeps coordinates as read.
    if (!source.IsSame(&destination)) {
        TGdalErrors errors;
        transform.reset(OGRCreateCoordinateTransformation(&source, &destination));
        if (!transform)
            Fail(QStringLiteral("no se puede pasar de %1 a %2: %3")
                     .arg(QString::fromUtf8(source.GetName()), target.Describe(), errors.First()));
    }
    // Keyed by number so features sharing a key merge into one place and the result comes out in
    // ascending key order.
    std::map<int, TGeoFeature> places;
    skipped_ = 0;
    const int keyField = fields_[int(keyRole_)];
    auto number = [&](OGRFeature& feature, TGeoRole role) {
        const int field = role == keyRole_ ? keyField : fields_[int(role)];
        const std::optional<int> value = numberIn(feature, field);
        if (!value)
            FailFeature(feature.GetFID(),
                        QStringLiteral("%1 \"%2\" no es un número")
                            .arg(roleWord(role),
                                 QString::fromUtf8(feature.GetFieldAsString(field)).trimmed()));
        return *value;
    };
    layer_->ResetReading();
    TGdalErrors errors;
    const TShapefileValidity validity;
    otherStates_ = 0;
    // Progress is reported only when there is a callback and GDAL gives a positive count without a
    // full scan; then every 256 features, capped at 1.
    const double count = progress_ ? double(layer_->GetFeatureCount(FALSE)) : -1.0;
    long long read = 0;
    for (auto& feature : *layer_) {
        const long long fid = feature->GetFID();
        if (count > 0 && ++read % 256 == 0) progress_(std::min(double(read) / count, 1.0));
        if (OtherState(*feature)) {
            ++otherStates_;
            continue;
        }
        const int key = number(*feature, keyRole_);
        // A key of 0 means the attribute is null or absent for this feature.
        if (key <= 0)
            FailFeature(
                fid,
                QStringLiteral("no tiene número de %1").arg(roleWord(keyRole_).section(u' ', 1)));
        std::unique_ptr<OGRGeometry> geometry(feature->StealGeometry());
        std::vector<std::unique_ptr<OGRPolygon>> polygons;
        collectPolygons(geometry.get(), polygons);
        // Features without polygons are counted and left out rather than failing the import.
        if (polygons.empty()) {
            ++skipped_;
            continue;
        }
        TGeoFeature& place = places[key];
        const int municipality =
            keyRole_ == TGeoRole::grSection ? number(*feature, TGeoRole::grMunicipality) : 0;
        // The first feature with a key sets its attributes; later ones add their rings and must
        // agree on municipality, while their district, state and name are not checked.
        if (place.Fid < 0) {
            place.Key = key;
            place.Fid = fid;
            place.Municipality = municipality;
            place.District =
                keyRole_ == TGeoRole::grSection ? number(*feature, TGeoRole::grDistrict) : 0;
            place.State = number(*feature, TGeoRole::grState);
            const int nameField = fields_[int(TGeoRole::grName)];
            if (nameField >= 0)
                place.Name = QString::fromUtf8(feature->GetFieldAsString(nameField));
        } else if (municipality != place.Municipality) {
            FailFeature(fid, QStringLiteral("%1 %2 aparece también en el elemento %3 con otro "
                                            "municipio (%4 y %5)")
                                 .arg(roleWord(keyRole_))
                                 .arg(key)
                                 .arg(place.Fid)
                                 .arg(place.Municipality)
                                 .arg(municipality));
        }
        for (auto& polygon : polygons) {
            // Each polygon is reprojected before its rings are taken, so rings and the validity
            // check both see target coordinates.
            if (transform && polygon->transform(transform.get()) != OGRERR_NONE)
                FailFeature(fid, QStringLiteral("no se pudo cambiar de sistema de coordenadas%1")
                                     .arg(errors.First().isEmpty()
                                              ? QString()
                                              : QStringLiteral(": ") + errors.First()));
            for (int r = 0; r <= polygon->getNumInteriorRings(); ++r) {
                const OGRLinearRing* ring =
                    r == 0 ? polygon->getExteriorRing() : polygon->getInteriorRing(r - 1);
                if (!ring) continue;
                bool finite = true;
                TGeoRing points = ringPoints(*ring, finite);
                if (!finite)
                    FailFeature(fid, QStringLiteral("anillo no válido: coordenadas no finitas"));
                // A closed triangle has four points, so fewer means under three distinct vertices;
                // zero signed area catches collinear rings.
                if (points.size() < 4 || RingSignedArea(points) == 0.0)
                    FailFeature(fid, QStringLiteral("anillo no válido: menos de tres vértices "
                                                    "distintos o sin área"));
                // The flag says whether this is the exterior ring (r = 0) or a hole, and
                // OrientRing sets its orientation by it.
                OrientRing(points, r == 0);
                for (TGeoRing& simple : SplitAtTouches(points))
                    place.Rings.push_back(std::move(simple));
            }
            // The whole polygon, with its holes, is checked after its rings are added; a ring
            // touching itself at a point to form a hole passes.
            if (!validity.IsValid(*polygon))
                FailFeature(fid, QStringLiteral("anillo no válido: se cruza consigo mismo o con "
                                                "otro anillo del polígono"));
        }
    }
    // Also reached when every feature was skipped or belonged to another state.
    if (places.empty()) Fail(QStringLiteral("la capa %1 no contiene polígonos").arg(LayerName()));
    std::vector<TGeoFeature> result;
    result.reserve(places.size());
    for (auto& entry : places)
        result.push_back(std::move(entry.second));
    return result;
}

} // namespace vm
