/*
 * Writes the map's five shapefile sets from a TQuenvaroMap. For each polygon level, the per-cell
 * labels are shifted to 0-based and traced by the grid in one pass. Each region's rings then
 * become one polygon record, and its attribute fields are filled from the map and the place names.
 * Head towns are written as points.
 */
#include "mapfiles.h"

#include "shapefileout.h"

#include "core/errors.h"
#include "data/atlas.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vm::gen {

namespace {

// The state's own name, from the same place-name file as the rest.
QString stateName() {
    // The name is read from the "state" key of the atlas's place-name JSON. A missing key yields
    // an empty string.
    return QJsonDocument::fromJson(ReadAtlasFile(TAtlas::Current().PlacesFile()))
        .object()
        .value(QLatin1String("state"))
        .toString();
}

// Rings of every region of one level; labels are 1-based numbers.
std::vector<std::vector<TRing>> ringsOf(const THexGrid& grid, std::vector<int> labels, int count) {
    // Example: municipality 1 becomes label 0 and so rings[0]. Zero and negative labels become −1,
    // which TraceAll ignores and treats as outside.
    for (int& l : labels)
        l = l > 0 ? l - 1 : -1;
    return grid.TraceAll(labels, count);
}

} // namespace

// dBase declarations chosen for the table engine's import: numeric columns
// narrower than five digits read as small integers, wider ones as floats.
void WriteMapShapefiles(const TQuenvaroMap& map, const TPlaceNames& places, const QString& folder) {
    QDir().mkpath(folder);
    const QDir dir(folder);
    const THexGrid& grid = map.Grid();
    {
        TShapefileOut out(dir.filePath(QStringLiteral("Estatal")), TShapefileOut::TKind::Polygon);
        const int entidad = out.AddField("ENTIDAD", 'N', 4),
                  nombre = out.AddField("NOMBRE", 'C', 20);
        std::vector<int> labels = map.StateLabels();
        // StateLabels marks the inside with 0, which ringsOf would drop. It is therefore remapped
        // to 1 so that it shifts back to label 0.
        for (int& l : labels)
            l = l == 0 ? 1 : -1;
        const int r = out.AddPolygon(ringsOf(grid, labels, 1)[0]);
        out.SetInteger(r, entidad, 1);
        out.SetText(r, nombre, stateName());
    }
    {
        TShapefileOut out(dir.filePath(QStringLiteral("DtosLoc")), TShapefileOut::TKind::Polygon);
        const int distrito = out.AddField("DISTRITO", 'N', 4);
        const auto rings = ringsOf(grid, map.DistrictLabels(), TQuenvaroMap::kDistricts);
        for (int d = 1; d <= TQuenvaroMap::kDistricts; ++d)
            out.SetInteger(out.AddPolygon(rings[size_t(d - 1)]), distrito, d);
    }
    const int municipalities = int(map.Municipalities().size());
    {
        TShapefileOut out(dir.filePath(QStringLiteral("Municipios")),
                          TShapefileOut::TKind::Polygon);
        // Following the width rule above, the 11-digit numeric columns are filled with SetDouble
        // and the 4-digit ones with SetInteger.
        const int municipio = out.AddField("MUNICIPIO", 'N', 11),
                  nombre = out.AddField("NOMBRE", 'C', 45);
        const auto rings = ringsOf(grid, map.MunicipalityLabels(), municipalities);
        for (int m = 1; m <= municipalities; ++m) {
            const int r = out.AddPolygon(rings[size_t(m - 1)]);
            out.SetDouble(r, municipio, m);
            out.SetText(r, nombre, places.Municipality(m));
        }
    }
    {
        TShapefileOut out(dir.filePath(QStringLiteral("Secciones")), TShapefileOut::TKind::Polygon);
        const int seccion = out.AddField("SECCION", 'N', 11),
                  municipio = out.AddField("MUNICIPIO", 'N', 11);
        const int distrito = out.AddField("DISTRITO", 'N', 4);
        const auto rings = ringsOf(grid, map.SectionLabels(), int(map.Sections().size()));
        for (const TMapSection& s : map.Sections()) {
            // Rings are indexed by number − 1, so SectionLabels must use the section numbers
            // 1..size.
            const int r = out.AddPolygon(rings[size_t(s.number - 1)]);
            out.SetDouble(r, seccion, s.number);
            out.SetDouble(r, municipio, s.municipality);
            out.SetInteger(r, distrito, s.district);
        }
    }
    {
        TShapefileOut out(dir.filePath(QStringLiteral("Cabecera")), TShapefileOut::TKind::Point);
        const int municipio = out.AddField("MUNICIPIO", 'N', 11),
                  nombre = out.AddField("NOMBRE", 'C', 43);
        const int distrital = out.AddField("DISTRITAL", 'N', 4);
        for (const TMapMunicipality& m : map.Municipalities()) {
            const int r = out.AddPoint(m.headTown);
            out.SetDouble(r, municipio, m.number);
            out.SetText(r, nombre, places.Municipality(m.number));
            // The value is 0 for a head town that heads no district.
            out.SetInteger(r, distrital, m.headOfDistrict);
        }
    }
}

} // namespace vm::gen
