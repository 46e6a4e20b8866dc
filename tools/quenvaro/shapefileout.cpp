/*
 * Writes one shapefile set through shapelib: the constructor creates the .shp, the .dbf and the
 * .prj in that order. The caller adds fields, then appends a shape with AddPolygon or AddPoint and
 * fills its attributes with the returned record number. Close releases both handles; it is safe to
 * call more than once and runs again from the destructor. Every failed shapelib call goes through
 * Check, which throws with the suffix of the file involved.
 */
#include "shapefileout.h"

#include "core/codepage.h"
#include "core/errors.h"

#include <QFile>

#include <shapefil.h>

namespace vm::gen {

namespace {

// These casts recover the shapelib handle types that the header keeps as void*.
SHPHandle shpHandle(void* handle) {
    return static_cast<SHPHandle>(handle);
}
DBFHandle dbfHandle(void* handle) {
    return static_cast<DBFHandle>(handle);
}

const char kProjection[] =
    "PROJCS[\"NAD_1983_UTM_Zone_14N\",GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_"
    "1983\","
    "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
    "0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0]"
    ","
    "PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_Meridian\",-99.0],PARAMETER[\"Scale_"
    "Factor\","
    "0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";

} // namespace

TShapefileOut::TShapefileOut(const QString& baseName, TKind kind) : baseName_(baseName) {
    const QByteArray base = QFile::encodeName(baseName);
    shp_ = SHPCreate(base.constData(), kind == TKind::Polygon ? SHPT_POLYGON : SHPT_POINT);
    Check(shp_ != nullptr, ".shp");
    dbf_ = DBFCreateEx((base + ".dbf").constData(), "LDID/87");
    Check(dbf_ != nullptr, ".dbf");
    DBFSetLastModifiedDate(dbfHandle(dbf_), 112, 12, 1);
    QFile prj(baseName + QStringLiteral(".prj"));
    // The .prj text is written without its terminating null, so the byte count must equal sizeof
    // minus one.
    Check(prj.open(QIODevice::WriteOnly) &&
              prj.write(kProjection) == qint64(sizeof kProjection - 1),
          ".prj");
}

TShapefileOut::~TShapefileOut() {
    try {
        Close();
    } catch (const Exception&) {
    }
}

void TShapefileOut::Check(bool ok, const char* what) const {
    if (!ok)
        throw Exception(
            QStringLiteral("Cannot write the shapefile %1%2").arg(baseName_, QLatin1String(what)));
}

int TShapefileOut::AddField(const char* name, char type, int width, int decimals) {
    // A 'C' column is a string of the given width. Any other type letter becomes a native 'N'
    // numeric column with the given width and decimals.
    const int field = type == 'C'
                          ? DBFAddField(dbfHandle(dbf_), name, FTString, width, 0)
                          : DBFAddNativeFieldType(dbfHandle(dbf_), name, 'N', width, decimals);
    Check(field >= 0, ".dbf");
    return field;
}

int TShapefileOut::AddPolygon(const std::vector<TRing>& rings) {
    std::vector<int> starts;
    std::vector<double> x, y;
    for (const TRing& ring : rings) {
        // Each ring's start is its offset in the joined vertex arrays. For rings of 5 and 4
        // points, starts is {0, 5} with 9 vertices.
        starts.push_back(int(x.size()));
        for (QPointF p : ring)
            x.push_back(p.x()), y.push_back(p.y());
    }
    SHPObject* object =
        SHPCreateObject(SHPT_POLYGON, -1, int(starts.size()), starts.data(), nullptr, int(x.size()),
                        x.data(), y.data(), nullptr, nullptr);
    // Record -1 appends a new shape, and the returned record number is the row that the Set
    // methods use in the .dbf.
    const int record = SHPWriteObject(shpHandle(shp_), -1, object);
    SHPDestroyObject(object);
    Check(record >= 0, ".shp");
    return record;
}

int TShapefileOut::AddPoint(QPointF point) {
    const double x = point.x(), y = point.y();
    SHPObject* object = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    const int record = SHPWriteObject(shpHandle(shp_), -1, object);
    SHPDestroyObject(object);
    Check(record >= 0, ".shp");
    return record;
}

void TShapefileOut::SetInteger(int record, int field, int value) {
    Check(DBFWriteIntegerAttribute(dbfHandle(dbf_), record, field, value) != 0, ".dbf");
}

void TShapefileOut::SetDouble(int record, int field, double value) {
    Check(DBFWriteDoubleAttribute(dbfHandle(dbf_), record, field, value) != 0, ".dbf");
}

void TShapefileOut::SetText(int record, int field, const QString& value) {
    // Text is converted to Windows-1252 to match the table's declared code page.
    const QByteArray bytes = ToWindows1252(value);
    Check(DBFWriteStringAttribute(dbfHandle(dbf_), record, field, bytes.constData()) != 0, ".dbf");
}

void TShapefileOut::Close() {
    // Each handle is nulled after closing, so a second Close or the destructor does not close it
    // again.
    if (shp_) SHPClose(shpHandle(shp_)), shp_ = nullptr;
    if (dbf_) DBFClose(dbfHandle(dbf_)), dbf_ = nullptr;
}

} // namespace vm::gen
