/*
 * Turns an imported coordinate system into atlas.json's crs object, and into a report line, using
 * the EPSG code whenever one is set.
 */
#include "atlascrs.h"

namespace vm {

QJsonObject TImportedCrs::ToJson() const {
    if (Epsg > 0) return QJsonObject{{QStringLiteral("epsg"), Epsg}};
    return QJsonObject{{QStringLiteral("wkt"), Wkt}};
}

QString TImportedCrs::Describe() const {
    const QString code = Epsg > 0 ? QStringLiteral("EPSG:%1").arg(Epsg) : QStringLiteral("WKT");
    return Name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(code, Name);
}

} // namespace vm
