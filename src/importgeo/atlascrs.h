// TImportedCrs: the projected coordinate system an atlas's shapes are stored
// in, as atlas.json records it ({"epsg": N}, or {"wkt": "..."} where no
// code fits).  UtmZone is the zone of a north UTM system (1 to 60), which
// the shape containers also carry (GeoZone); 0 for any other projection.
#pragma once

#include <QJsonObject>
#include <QString>

namespace vm {

struct TImportedCrs {
    int Epsg = 0;
    QString Wkt; // always set; what GDAL is given when there is no code
    int UtmZone = 0;
    QString Name;        // the system's own name, for reports
    bool Chosen = false; // picked for a layer in longitude and latitude

    bool IsValid() const { return !Wkt.isEmpty(); }
    QJsonObject ToJson() const;
    // "EPSG:32614 (WGS 84 / UTM zone 14N)".
    QString Describe() const;
    bool operator==(const TImportedCrs& other) const {
        return Epsg == other.Epsg && Wkt == other.Wkt;
    }
};

} // namespace vm
