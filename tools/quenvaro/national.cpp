/*
 * Writes a national-size test geography: one grid cell per section, with municipalities and
 * districts grown independently over the cells. WriteNationalGeography sizes the grid, labels the
 * cells and numbers the sections by municipality. writeLayer stores each section's cell as a
 * GeoPackage multipolygon, and writeBooths writes random booth results in the pipe-separated
 * published layout.
 */
#include "national.h"

#include "hexgrid.h"
#include "random.h"

#include "core/errors.h"
#include "geoexport/gdalerrors.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

namespace vm::gen {
namespace {

// This is the EPSG code handed to importFromEPSG for the layer.
constexpr int kLambertMexico = 6372;
constexpr double kCellWidth = 2600.0, kCellHeight = 2200.0;
constexpr double kOriginX = 2100000.0, kOriginY = 850000.0;

// Labels 0..count-1 grown breadth-first from `count` distinct random cells
// over the first `cells` cells of the grid: every region is connected.
std::vector<int> growRegions(const THexGrid& grid, int cells, int count, uint64_t seed,
                             std::string_view label) {
    std::vector<int> labels(size_t(cells), -1);
    std::deque<int> queue;
    TRandom random(seed, label);
    // Seeds are drawn until count distinct free cells are found, so count must not exceed cells or
    // this loop never ends.
    for (int region = 0; region < count;) {
        const int cell = random.Below(cells);
        if (labels[size_t(cell)] >= 0) continue;
        labels[size_t(cell)] = region++;
        queue.push_back(cell);
    }
    // Breadth-first growth from all seeds at once gives each cell to whichever region reaches it
    // first. Cells at or beyond `cells` are excluded, so the partial last row's unused cells stay
    // unlabelled.
    while (!queue.empty()) {
        const int cell = queue.front();
        queue.pop_front();
        for (int edge = 0; edge < 6; ++edge) {
            const int next = grid.Neighbour(cell, edge);
            if (next < 0 || next >= cells || labels[size_t(next)] >= 0) continue;
            labels[size_t(next)] = labels[size_t(cell)];
            queue.push_back(next);
        }
    }
    return labels;
}

struct TNationalSection {
    int cell = 0;
    int number = 0;
    int municipality = 0; // 1-based
    int district = 0;     // 1-based
};

void writeLayer(const QString& fileName, const THexGrid& grid,
                const std::vector<TNationalSection>& sections, int cells) {
    RegisterGdalDrivers();
    // Any previous file is removed so that the layer starts empty.
    QFile::remove(fileName);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    std::unique_ptr<GDALDataset> dataset(
        driver ? driver->Create(fileName.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr)
               : nullptr);
    if (!dataset) throw Exception(QStringLiteral("Cannot write %1").arg(fileName));
    OGRSpatialReference lambert;
    lambert.importFromEPSG(kLambertMexico);
    OGRLayer* layer = dataset->CreateLayer("SECCION", &lambert, wkbMultiPolygon, nullptr);
    for (const char* field : {"ENTIDAD", "DISTRITO", "MUNICIPIO", "SECCION"}) {
        OGRFieldDefn definition(field, OFTInteger);
        layer->CreateField(&definition);
    }
    // Every cell its own region: one ring per section.
    std::vector<int> labels(size_t(grid.CellCount()), -1);
    for (int cell = 0; cell < cells; ++cell)
        labels[size_t(cell)] = cell;
    // Cells beyond `cells` keep −1, so their sides count as boundary.
    const std::vector<std::vector<TRing>> rings = grid.TraceAll(labels, cells);
    // All features are inserted within one transaction.
    dataset->StartTransaction();
    for (const TNationalSection& s : sections) {
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetField("ENTIDAD", 1);
        feature.SetField("DISTRITO", s.district);
        feature.SetField("MUNICIPIO", s.municipality);
        feature.SetField("SECCION", s.number);
        OGRMultiPolygon shape;
        // Each ring becomes its own polygon; a single cell has one outer ring.
        for (const TRing& ring : rings[size_t(s.cell)]) {
            OGRLinearRing linear;
            for (const QPointF& p : ring)
                linear.addPoint(p.x(), p.y());
            OGRPolygon polygon;
            polygon.addRing(&linear);
            shape.addGeometry(&polygon);
        }
        feature.SetGeometry(&shape);
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            throw Exception(QStringLiteral("Cannot write %1").arg(fileName));
    }
    dataset->CommitTransaction();
}

// One federal election's booths over the sections, in the published layout.
int writeBooths(const QString& fileName, const std::vector<TNationalSection>& sections,
                uint64_t seed) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot write %1").arg(fileName));
    static const char* const kParties[] = {"PAN", "PRI",    "PRD", "PVEM", "PT",
                                           "MC",  "MORENA", "PES", "RSP",  "FXM"};
    // Rows are buffered because the summary lines need the booth count and totals before any row
    // is written.
    QStringList rows;
    qint64 list = 0, total = 0;
    int booths = 0;
    for (const TNationalSection& s : sections) {
        // Each section has its own stream keyed by its number, so its booths do not depend on
        // other sections.
        TRandom random(seed, "booths", uint64_t(s.number));
        const int count = 1 + random.Below(4);
        for (int b = 0; b < count; ++b, ++booths) {
            const bool basic = b == 0;
            const int nominal = 300 + random.Below(450);
            // Example: section 37, booth 0 gives the key '010037B00' and booth 2 gives
            // '010037C02'; the section number is zero-padded to four digits.
            QStringList row{
                QStringLiteral("'01%1%2%3'")
                    .arg(s.number, 4, 10, QLatin1Char('0'))
                    .arg(basic ? u'B' : u'C')
                    .arg(b, 2, 10, QLatin1Char('0')),
                QStringLiteral("'%1'").arg(booths + 1), QStringLiteral("1"),
                QStringLiteral("NACIONAL"), QString::number(s.district),
                QStringLiteral("DISTRITO %1").arg(s.district), QString::number(s.number),
                // A contiguous booth's number is its own (C2 is booth 2).
                basic ? QStringLiteral("1") : QString::number(b),
                basic ? QStringLiteral("B") : QStringLiteral("C"), QStringLiteral("0"),
                basic ? QStringLiteral("B") : QStringLiteral("C%1").arg(b), QStringLiteral("2")};
            int votes = 0;
            const int turnout = int(nominal * random.Uniform(0.35, 0.75));
            for (size_t p = 0; p < std::size(kParties); ++p) {
                // The last party column is always 0.
                const int v = p + 1 == std::size(kParties) ? 0 : random.Below(turnout / 4 + 1);
                votes += v;
                row << QString::number(v);
            }
            // The independent candidate, then the coalition combinations, rarely marked.
            for (int c = 0; c < 9; ++c) {
                const int v = random.Below(3);
                votes += v;
                row << QString::number(v);
            }
            const int unregistered = random.Below(3), nulos = random.Below(turnout / 30 + 1);
            const int sum = votes + unregistered + nulos;
            // After the votes come the unregistered, null, total and nominal columns, then an
            // empty OBSERVACIONES, matching the header's last seven columns.
            row << QString::number(unregistered) << QString::number(nulos) << QString::number(sum)
                << QString::number(nominal) << QString() << QStringLiteral("Paquete entregado")
                << QStringLiteral("07/06/2021 20:00:00");
            list += nominal;
            total += sum;
            rows << row.join(u'|');
        }
    }
    QTextStream out(&file);
    // Participation is 100·total / list; for example, 550 of 1000 gives 55.0000. std::max guards
    // against an empty list.
    out << "2021-06-07 20:00:00 (UTC-05:00)\n"
        << "ACTAS_ESPERADAS|ACTAS_COMPUTADAS|PORCENTAJE_ACTAS_COMPUTADAS|"
           "LISTA_NOMINAL_ACTAS_COMPUTADAS|TOTAL_VOTOS_C_CS|TOTAL_VOTOS_S_CS|"
           "PORCENTAJE_PARTICIPACION_CIUDADANA\n"
        << booths << '|' << booths << "|100.0000|" << list << '|' << total << '|' << total << '|'
        << QString::number(100.0 * double(total) / double(std::max<qint64>(list, 1)), 'f', 4)
        << '\n'
        << "CLAVE_CASILLA|CLAVE_ACTA|ID_ESTADO|NOMBRE_ESTADO|ID_DISTRITO|NOMBRE_DISTRITO|SECCION|"
           "ID_CASILLA|TIPO_CASILLA|EXT_CONTIGUA|CASILLA|NUM_ACTA_IMPRESO|PAN|PRI|PRD|PVEM|PT|MC|"
           "MORENA|PES|RSP|FXM|CI|PAN-PRI-PRD|PAN-PRI|PAN-PRD|PRI-PRD|PVEM-PT-MORENA|PVEM-PT|"
           "PVEM-MORENA|PT-MORENA|CANDIDATO/A NO REGISTRADO/A|VOTOS NULOS|"
           "TOTAL_VOTOS_CALCULADOS|LISTA_NOMINAL_CASILLA|OBSERVACIONES|MECANISMOS_TRASLADO|"
           "FECHA_HORA\n";
    for (const QString& row : rows)
        out << row << '\n';
    return booths;
}

} // namespace

QString WriteNationalGeography(const QString& folder, uint64_t seed,
                               const TNationalCounts& counts) {
    QDir().mkpath(folder);
    // Example: 1000 sections give cols = ceil(√1400) = 38 and rows = ⌈1000 / 38⌉ = 27, so 26 cells
    // of the last row go unused.
    const int cols = int(std::ceil(std::sqrt(counts.sections * 1.4)));
    const int rows = (counts.sections + cols - 1) / cols;
    const THexGrid grid(kOriginX, kOriginY, kCellWidth, kCellHeight, cols, rows, seed);
    const int cells = counts.sections;
    const std::vector<int> municipality =
        growRegions(grid, cells, counts.municipalities, seed, "national municipalities");
    const std::vector<int> district =
        growRegions(grid, cells, counts.districts, seed, "national districts");
    std::vector<TNationalSection> sections(static_cast<size_t>(cells));
    for (int cell = 0; cell < cells; ++cell)
        sections[size_t(cell)] = {cell, 0, municipality[size_t(cell)] + 1,
                                  district[size_t(cell)] + 1};
    // Numbered municipality by municipality, as the electoral body does.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a.municipality < b.municipality; });
    // stable_sort keeps cell order within each municipality, so cell no longer equals number − 1.
    // This is why writeLayer looks up rings by cell.
    for (size_t i = 0; i < sections.size(); ++i)
        sections[i].number = int(i) + 1;
    const QDir dir(folder);
    writeLayer(dir.filePath(QStringLiteral("secciones.gpkg")), grid, sections, cells);
    const int booths = writeBooths(dir.filePath(QStringLiteral("casillas.txt")), sections, seed);
    return QStringLiteral("national: %1 sections, %2 municipalities, %3 districts, %4 booths")
        .arg(cells)
        .arg(counts.municipalities)
        .arg(counts.districts)
        .arg(booths);
}

} // namespace vm::gen
