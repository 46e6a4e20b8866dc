// The thematic map on the shipped elections: every municipality's inside is
// painted in the colour of the party the results server ranks first there,
// the capital (split among three districts) is valued as a whole, relative
// bounds over the places drawn, and the map command's description.
#include "carto/render/shapelayer.h"
#include "carto/render/thematicmap.h"
#include "carto/shapecodec.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"

#include "../common/clirun.h"

#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vm::test {
namespace {

// Returns the shipped atlas folder, taken from a build-time macro; config.xml and the db folder
// are read beneath it.
QString bin() {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS);
}

// A point in the shape's own map coordinates, not in pixels.
struct TTestPoint {
    double x, y;
};
using TTestRing = std::vector<TTestPoint>;

// The rings of the current record, read straight from its blob.
std::vector<TTestRing> ringsOf(TCDSESRIShape& ds) {
    // Each part of the decoded record becomes one ring, holding the points from First up to but
    // not including End; a blob without a record gives no rings.
    const TShapeBlob blob = DecodeShapeBlob(ds.ShapeField().AsBytes());
    std::vector<TTestRing> rings;
    if (!blob.Record) return rings;
    for (int32_t p = 0; p < blob.Record->NumParts(); ++p) {
        TTestRing ring;
        const auto range = blob.Record->PartRange(p);
        for (int32_t i = range.First; i < range.End; ++i)
            ring.push_back({blob.Record->Point(i).Fx, blob.Record->Point(i).Fy});
        rings.push_back(ring);
    }
    return rings;
}

// Even-odd crossing test over every ring at once: each edge that straddles y toggles the answer
// when x lies left of where it crosses, so a hole ring inside an outer ring toggles the point back
// out.
bool inside(const std::vector<TTestRing>& rings, double x, double y) {
    bool in = false;
    for (const TTestRing& r : rings)
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
            if ((r[i].y > y) != (r[j].y > y) &&
                x < (r[j].x - r[i].x) * (y - r[i].y) / (r[j].y - r[i].y) + r[i].x)
                in = !in;
    return in;
}

// Projects the point onto each segment, clamping t to 0..1 so points past an end measure to that
// end point; a zero-length segment measures to its start. Only consecutive points form segments,
// so a ring's closing edge is measured only when the ring repeats its first point.
double edgeDistance(const std::vector<TTestRing>& rings, double x, double y) {
    double best = 1e300;
    for (const TTestRing& r : rings)
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            const double dx = r[i + 1].x - r[i].x, dy = r[i + 1].y - r[i].y;
            const double len = dx * dx + dy * dy;
            const double t =
                len > 0 ? std::clamp(((x - r[i].x) * dx + (y - r[i].y) * dy) / len, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(x - r[i].x - t * dx, y - r[i].y - t * dy));
        }
    return best;
}

// The point of a grid over the record's box deepest inside it.
TTestPoint deepestPoint(const std::vector<TTestRing>& rings) {
    // The box over every ring's points, from which the search grid is laid.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const TTestRing& r : rings)
        for (const TTestPoint& p : r) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    // If no grid point falls inside, the box's lower corner comes back unchanged.
    TTestPoint best{x0, y0};
    double depth = -1;
    // Interior grid points only (i and j run 1..23 of 24 steps); for a box from 0 to 24 they lie
    // at 1, 2, ... 23. The inside point farthest from every edge is kept, so the sampled pixel
    // sits clear of antialiased borders.
    for (int i = 1; i < 24; ++i)
        for (int j = 1; j < 24; ++j) {
            const double x = x0 + (x1 - x0) * i / 24, y = y0 + (y1 - y0) * j / 24;
            if (!inside(rings, x, y)) continue;
            const double d = edgeDistance(rings, x, y);
            if (d > depth) depth = d, best = {x, y};
        }
    return best;
}

// An election of the shipped catalogue with its map, as the window opens it.
struct ShippedElection {
    // The server is given its column list and source table before it is made active. The layer
    // codes of the plan, type and year decide which optional layers exist.
    ShippedElection(int key, QSize size, bool withHeadTowns = true)
        : dm(QDir(bin()).filePath(QStringLiteral("config.xml"))),
          shipped(QStringLiteral(VELMARIN_SHIPPED_SHAPES)), image(size) {
        dm.LocateTableIndexRecord(key);
        dm.SetActiveResultsKey(key);
        tables.SetFolder(QDir(bin()).filePath(QStringLiteral("db")));
        server.SetColumnasList(&dm.colListGlobalDefs());
        server.SetSourceDataSet(&tables.GetClientDataSet(dm.GetNombreTabla(key)));
        server.SetActive(true);
        const QStringList codes =
            ShapeLayerCodes(dm.GetPlano(key), dm.GetTipo(key), dm.GetAnioAsInt(key));
        // Layer name to the code the election must list and the shipped shape to clone; an empty
        // code means the layer is always offered.
        const std::map<QString, std::pair<QString, TShippedShape>> names = {
            {"ESTADO", {"", TShippedShape::ssEstatal}},
            {"DISTRITO", {"DL01", TShippedShape::ssDtosLoc}},
            {"MUNICIPIO", {"MUNI", TShippedShape::ssMunicipios}},
            {"CABECERA_MUNICIPAL", {"CAMU", TShippedShape::ssCabecera}}};
        // Refuses unknown names, layers whose code the election lacks, and head towns when they
        // are not wanted; otherwise clones the shipped shape sized by dataSize and keeps it alive
        // in clones.
        map.SetupCartography([&](const QString& name, int dataSize) -> TCDSESRIShape* {
            auto it = names.find(name);
            if (it == names.end() ||
                (!it->second.first.isEmpty() && !codes.contains(it->second.first)))
                return nullptr;
            if (name == QLatin1String("CABECERA_MUNICIPAL") && !withHeadTowns) return nullptr;
            clones.push_back(CloneShape(shipped.Get(it->second.second), uint32_t(dataSize)));
            return clones.back().get();
        });
    }
    TTarvDataMod dm;
    TShippedShapes shipped;
    TClientDatasetFactory tables;
    TRSLVResultadosServer server;
    std::vector<std::unique_ptr<TCDSESRIShape>> clones;
    TLayeredImage image;
    // Declared after image and server, so it is built after both and destroyed before them.
    TThematicMap map{image, server};
};

// Catalogue keys of the two shipped elections the tests open, also passed to the map command as
// --key.
constexpr int kAyun2010 = 51;
constexpr int kDipl2010 = 50;

TEST(ThematicMapShipped, EveryMunicipalityShowsItsWinnerAtAlpha254) {
    // Head towns, labels and legend are all kept off the picture, so the sampled pixel shows only
    // the fill.
    ShippedElection e(kAyun2010, QSize(1600, 1000), false);
    e.map.SetShowLabels(slMunicipal, false);
    e.map.Legend()->SetVisible(false);
    TCDSESRIShape& mun = *e.map.ShapeLayer(slMunicipal);
    ASSERT_TRUE(mun.Visible());
    const QImage img = e.image.Render();
    // Map to pixel: x = (x - xmin) * scale and y = (ymax - y) * scale, with y flipped; for xmin
    // 100, scale 2 and x 150 the column is 100.
    const TShapeBoundingBox vp = mun.Viewport().AsBoundingBox();
    const double scale = mun.Scale();

    // The reference: a server of its own over the same table.
    TRSLVResultadosServer reference;
    reference.SetColumnasList(&e.dm.colListGlobalDefs());
    reference.SetSourceDataSet(e.server.SourceDataSet());
    reference.SetActive(true);
    int checked = 0;
    for (mun.First(); !mun.Eof(); mun.Next()) {
        const int key = mun.FieldByName(QStringLiteral("MUNICIPIO")).AsInteger();
        SCOPED_TRACE(key);
        ASSERT_TRUE(reference.Locate(QStringLiteral("Municipio"), QVariant(key)));
        const TRSLVColumnasItem* winner = reference.GetColumnaGanadora(slMunicipal);
        ASSERT_TRUE(winner);
        const TTestPoint p = deepestPoint(ringsOf(mun));
        const QRgb got =
            img.pixel(int((p.x - vp.FBoundXmin) * scale), int((vp.FBoundYmax - p.y) * scale));
        const TColorRef c = winner->Color();
        // A channel at alpha 254 over white: v * 254 / 255 plus white's 1/255 share, rounded up; 0
        // gives 1 and 255 gives 255.
        auto over = [](int v) { return (v * 254 + 255) / 255; };
        EXPECT_NEAR(qRed(got), over(RedOf(c)), 1);
        EXPECT_NEAR(qGreen(got), over(GreenOf(c)), 1);
        EXPECT_NEAR(qBlue(got), over(BlueOf(c)), 1);
        ++checked;
    }
    // Every municipality record was sampled.
    EXPECT_EQ(checked, 113);
}

// The head-town dots of the shipped map keep their room: the rooms their
// layer reserves come first, and no label drawn after covers one.
TEST(ThematicMapShipped, LabelsLeaveTheHeadTownDotsClear) {
    ShippedElection e(kDipl2010, QSize(1600, 1000));
    TCDSESRIShape* heads = e.map.CabeceraLayer();
    ASSERT_TRUE(heads);
    ASSERT_EQ(heads->ShapeType(), TShapeType::shPoint);
    e.image.Render();
    std::vector<QRectF> dots;
    // The head-town layer's reserved rooms are recomputed here and must match, in order, the first
    // rooms of the image's label list.
    ShapeLayer(*heads)->ReserveLabelRooms(e.image.Size(), dots);
    ASSERT_GT(dots.size(), 10u) << "a dot for each district head town";
    const std::vector<QRectF>& rooms = e.image.Labels().Rooms();
    ASSERT_GT(rooms.size(), dots.size()) << "labels were drawn";
    ASSERT_TRUE(std::equal(dots.begin(), dots.end(), rooms.begin()));
    // Every room after the dots belongs to a label and must not overlap any dot.
    for (size_t i = dots.size(); i < rooms.size(); ++i)
        for (const QRectF& dot : dots)
            EXPECT_FALSE(rooms[i].intersects(dot)) << "label room " << i;
}

// Labels are ranked by layer: the district layer drawn over the
// municipalities names its places first, whatever the finer layer beneath
// it would claim, and the municipality names fill the room that is left.
TEST(ThematicMapShipped, UpperLayersNameTheirPlacesFirst) {
    ShippedElection e(kDipl2010, QSize(1600, 1000), false);
    e.map.SetShapeVisible(slMunicipal, true);
    auto labelRooms = [&e] {
        e.image.Render();
        const std::vector<QRectF>& rooms = e.image.Labels().Rooms();
        // The first MarkCount rooms are marks, not names, so they are dropped.
        return std::vector<QRectF>(rooms.begin() + ptrdiff_t(e.image.Labels().MarkCount()),
                                   rooms.end());
    };
    e.map.SetShowLabels(slDistrital, true);
    e.map.SetShowLabels(slMunicipal, false);
    const std::vector<QRectF> districts = labelRooms();
    ASSERT_GE(districts.size(), 15u) << "the district names, alone";
    e.map.SetShowLabels(slMunicipal, true);
    const std::vector<QRectF> both = labelRooms();
    ASSERT_GT(both.size(), districts.size() + 20) << "municipality names were drawn too";
    // Turning municipality labels on only appends rooms: each district room keeps its place at the
    // front.
    EXPECT_TRUE(std::equal(districts.begin(), districts.end(), both.begin()))
        << "every district name kept its place";
}

// The capital lies in three districts; the map values it by all its votes.
TEST(ThematicMapShipped, TheCapitalIsValuedAsAWhole) {
    ShippedElection e(kDipl2010, QSize(800, 500));
    const auto whole = e.map.PlaceInfo(slMunicipal, 1);
    ASSERT_TRUE(whole);
    TRSLVColumnasItem* votTot = e.server.ColumnByName(QStringLiteral("VotosTotales"));
    ASSERT_TRUE(votTot && whole->Lugares[0]);
    double votes = 0, first = 0;
    std::set<int> districts;
    // Fields through which each row's municipality and district keys are read.
    TField& municipio = *e.server.FieldBySourceLevel(slMunicipal);
    TField& distrito = *e.server.FieldBySourceLevel(slDistrital);
    for (e.server.First(); !e.server.Eof(); e.server.Next()) {
        // Only the first row met in each district of municipality 1 is summed; a repeated district
        // makes insert return false and the row is skipped.
        if (municipio.AsInteger() != 1 || !districts.insert(distrito.AsInteger()).second) continue;
        votes += e.server.GetColumnAbsoluteValue(*votTot, slMunicipal);
        first += e.server.GetColumnAbsoluteValue(*whole->Lugares[0], slMunicipal);
    }
    EXPECT_EQ(districts.size(), 3u);
    EXPECT_EQ(votes, 125789);
    EXPECT_EQ(whole->Votos[0], first);
    EXPECT_EQ(whole->Name, QStringLiteral("Quenvaro"));
    TShapeInfoRecord data{};
    // Positioning on municipality 1 makes ServerFor read that municipality's whole total.
    ASSERT_TRUE(e.map.PositionOn(slMunicipal, data, 1));
    EXPECT_EQ(e.map.ServerFor(slMunicipal).GetColumnAbsoluteValue(*votTot, slMunicipal), 125789);
}

// ayun2010: the highest participation (El Salitral de Arriba, 0.5649) and the
// lowest (San Ildefonso Ocuxtla, 0.4610) end the relative ramp; with the
// highest hidden, every drawn alpha stays in 0..254 in participation order.
TEST(ThematicMapShipped, RelativeRampRunsOverThePlacesDrawn) {
    ShippedElection e(kAyun2010, QSize(800, 500));
    e.map.SetMapParticipacion();
    e.map.SetRelative(true);
    // Participation above 0.9 is painted the fixed high colour, so only places at or below it are
    // on the ramp; pairs sort by participation, then by alpha.
    auto ramp = [&] {
        std::vector<std::pair<double, int>> byValue;
        for (const auto& p : e.map.DescribePlaces())
            if (p.Participacion <= 0.9) byValue.emplace_back(p.Participacion, int(p.Fill >> 24));
        std::sort(byValue.begin(), byValue.end());
        return byValue;
    };
    auto all = ramp();
    ASSERT_EQ(all.size(), 113u);
    EXPECT_NEAR(all.front().first, 0.4610, 5e-5);
    EXPECT_EQ(all.front().second, 0);
    EXPECT_NEAR(all.back().first, 0.5649, 5e-5);
    EXPECT_EQ(all.back().second, 254);

    // Hiding the highest place moves the top of the relative bounds to the next one, which then
    // takes 254, while the alphas stay in participation order.
    const int highest = 40; // El Salitral de Arriba
    ASSERT_EQ(e.map.PlaceInfo(slMunicipal, highest)->Name, QStringLiteral("El Salitral de Arriba"));
    e.map.SetFilter([&](TSourceLevel, int key) { return key != highest; });
    all = ramp();
    ASSERT_EQ(all.size(), 112u);
    EXPECT_EQ(all.back().second, 254);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].second, all[i].second);
}

TEST(ThematicMapShipped, MapCommandDescribesAndRefuses) {
    const QString table = QDir(bin()).filePath(QStringLiteral("db/dipl2010.cds"));
    // With --describe the command prints one tab-separated line per place: level, key, name, the
    // three leading columns, participation and fill colour.
    CliRun run = cli({"map", table, "--key", "50", "--kind", "primero", "--layers",
                      "distrital,municipal", "--describe"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // One line for each of the 113 municipalities and each of the 24 districts.
    EXPECT_EQ(lines.size(), 113 + 24);
    EXPECT_TRUE(lines.contains(QStringLiteral("Municipal\t1\tQuenvaro\tC.PAN, NA\tC.PRD, PT, CONV\t"
                                              "CC.PRI, PVEM\t0.4722\t#FE8080FF")))
        << run.out.left(400).toStdString();

    // An unknown kind fails with exit code 1 and names the --kind option.
    run = cli({"map", table, "--kind", "cuarto", "--describe"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--kind"))) << run.err.toStdString();
    // The municipal election has no district layer, so asking for one is refused.
    run = cli({"map", QDir(bin()).filePath(QStringLiteral("db/ayun2010.cds")), "--key", "51",
               "--kind", "primero", "--layers", "distrital", "--describe"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no distrital layer"))) << run.err.toStdString();
}

} // namespace
} // namespace vm::test
