// The web page writer on a small election of three municipalities in two
// districts: the quantised paths and their shared borders, the views read
// from the thematic map (colours as the map fills them, the map's kind put
// back), and the page itself (self-contained, escaped, written whole).
#include "webpage/webpage.h"

#include "../carto_render/render_test_util.h"
#include "../common/clirun.h"
#include "../results/electiontable.h"

#include "carto/render/shapelayer.h"
#include "results/definitionsloader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace vm::test {
namespace {

const QStringList kFields = {"Distrito",     "Municipio", "Seccion", "CveCasilla",
                             "ListaNominal", "PAN",       "PRI",     "PRD"};
const std::vector<std::vector<int>> kRows = {
    {1, 1, 10, 0, 100, 10, 20, 5},
    {2, 1, 11, 0, 100, 40, 5, 5},
    {2, 2, 20, 0, 100, 5, 5, 30},
    {2, 3, 30, 0, 100, 7, 3, 0},
};

// Municipalities 1, 2 and 3 are the map boxes 0-150, 150-250 and 250-300
// along x, districts 1 and 2 the halves; the image is 300 x 100.
struct Election {
    explicit Election(const std::vector<std::vector<int>>& rows = kRows)
        : defs(CreateGlobalColumnDefinitions()), table(MakeElectionTable(kFields, rows)),
          image(QSize(300, 100)) {
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
        layers["ESTADO"] = mapLayerOf("ENTIDAD", {{1, rect(0, 0, 300, 100)}});
        layers["DISTRITO"] =
            mapLayerOf("DISTRITO", {{1, rect(0, 0, 150, 100)}, {2, rect(150, 0, 300, 100)}});
        layers["MUNICIPIO"] = mapLayerOf(
            "MUNICIPIO",
            {{1, rect(0, 0, 150, 100)}, {2, rect(150, 0, 250, 100)}, {3, rect(250, 0, 300, 100)}},
            true);
        map.SetupCartography([this](const QString& name, int) -> TCDSESRIShape* {
            auto it = layers.find(name);
            if (it == layers.end()) return nullptr;
            it->second->ClearData();
            return it->second.get();
        });
        map.SetShapeVisible(slMunicipal, true);
        map.SetShapeVisible(slDistrital, false);
    }
    std::map<int, TThematicMap::TPlaceInfo> places() {
        std::map<int, TThematicMap::TPlaceInfo> byKey;
        for (const auto& p : map.DescribePlaces())
            if (p.Level == slMunicipal) byKey[p.Key] = p;
        return byKey;
    }

    std::unique_ptr<TRSLVColumnasList> defs;
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
    std::map<QString, std::unique_ptr<TCDSESRIShape>> layers;
    TLayeredImage image;
    TThematicMap map{image, server};
};

// The rings of path data, in grid steps: "M x y" then relative steps.
std::vector<std::vector<QPoint>> rings(const QByteArray& d) {
    std::vector<std::vector<QPoint>> out;
    static const QRegularExpression token(QStringLiteral("[Mlz]|-?\\d+"));
    std::vector<int> numbers;
    bool relative = false;
    auto flush = [&] {
        for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
            QPoint p(numbers[i], numbers[i + 1]);
            if (relative) p += out.back().back();
            out.back().push_back(p);
        }
        numbers.clear();
    };
    for (const auto& m : token.globalMatch(QString::fromLatin1(d))) {
        const QString t = m.captured();
        if (t == QLatin1String("M")) {
            flush();
            out.emplace_back();
            relative = false;
        } else if (t == QLatin1String("l") || t == QLatin1String("z")) {
            flush();
            relative = true;
        } else {
            numbers.push_back(t.toInt());
        }
    }
    flush();
    return out;
}

TEST(WebGeometry, QuantisesDropsRepeatsAndStraightPointsAndTinyRings) {
    // Map units equal pixels here: a 100 x 100 view at scale 1.
    const TWebView2D view{{0, 0, 100, 100}, 1.0};
    struct Case {
        const char* what;
        Ring ring;
        std::vector<QPoint> corners; // grid steps, two per pixel, y down
    };
    const std::vector<Case> cases = {
        {"square", rect(0, 0, 10, 10), {{0, 200}, {20, 200}, {20, 180}, {0, 180}}},
        {"points on its sides and a repeat",
         {{0, 0}, {5, 0}, {10, 0}, {10, 0}, {10, 4}, {10, 10}, {0, 10}, {0, 0}},
         {{0, 200}, {20, 200}, {20, 180}, {0, 180}}},
        {"a corner nearer than a step to the next", // 0.2 px apart: one grid point
         {{0, 0}, {10, 0}, {10, 10}, {9.9, 10.1}, {0, 10}, {0, 0}},
         {{0, 200}, {20, 200}, {20, 180}, {0, 180}}},
        {"smaller than a step", rect(50, 50, 50.1, 50.1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = mapLayerOf("MUNICIPIO", {{7, c.ring}});
        const auto paths = TWebGeometry::Paths(*layer, QStringLiteral("MUNICIPIO"), view);
        ASSERT_EQ(paths.count(7), 1u);
        const auto got = rings(paths.at(7));
        if (c.corners.empty()) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.corners);
    }
}

// Two places share a border that one of them draws with more points (and
// at an odd position on the grid): after quantising both run through the
// same grid points, so no gap opens between them.
TEST(WebGeometry, NeighboursKeepTheirSharedBorder) {
    const Ring left = {{0, 0}, {3.3, 0}, {3.3, 2.7}, {3.3, 5.05}, {3.3, 10}, {0, 10}, {0, 0}};
    const Ring right = {{3.3, 0}, {8, 0}, {8, 10}, {3.3, 10}, {3.3, 5.05}, {3.3, 0}};
    auto layer = mapLayerOf("MUNICIPIO", {{1, left}, {2, right}});
    const TWebView2D view{{0, 0, 10, 10}, 7.3};
    const auto paths = TWebGeometry::Paths(*layer, QStringLiteral("MUNICIPIO"), view);
    auto onBorder = [](const std::vector<QPoint>& ring) {
        std::set<std::pair<int, int>> xs;
        for (const QPoint& p : ring)
            if (p.x() == qRound(3.3 * 7.3 * 2)) xs.insert({p.x(), p.y()});
        return xs;
    };
    const auto a = onBorder(rings(paths.at(1)).at(0)), b = onBorder(rings(paths.at(2)).at(0));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 2u); // the two ends; the points between are straight through
}

TEST(WebViews, ColoursAreTheMapFillsAndTheMapKeepsItsKind) {
    Election e;
    e.map.SetMapMargen();
    std::map<QString, std::map<int, TThematicMap::TPlaceInfo>> described;
    for (const char* id : TWebElection::ViewIds()) {
        ASSERT_TRUE(ApplyWebView(e.map, QLatin1String(id)));
        described[QLatin1String(id)] = e.places();
    }
    e.map.SetMapMargen();
    const TWebElection web = ReadWebElection(e.map, slMunicipal, Qt::white, QLocale::c());
    EXPECT_EQ(e.map.MapType(), TMapInfoType::miMargen);
    EXPECT_EQ(WebViewOf(e.map), QStringLiteral("margen"));

    ASSERT_EQ(web.Places.size(), 3u);
    ASSERT_EQ(web.Views.size(), 6u);
    for (const TWebView& view : web.Views) {
        SCOPED_TRACE(view.Id.toStdString());
        for (size_t i = 0; i < web.Places.size(); ++i) {
            const TThematicMap::TPlaceInfo& p = described[view.Id].at(web.Places[i].Key);
            // Alpha 254 over white: the fill itself, each channel within one.
            const TColor32 fill = p.Fill, got = view.Fill[i];
            const unsigned a = fill >> 24;
            for (int shift : {0, 8, 16}) {
                const int want = int((((fill >> shift) & 0xFF) * a + 255 * (255 - a) + 127) / 255);
                EXPECT_EQ(int((got >> shift) & 0xFF), want) << "place " << p.Key;
            }
            if (!view.ClassName.empty()) {
                EXPECT_EQ(view.ClassName[i], p.ClassName);
            }
        }
        EXPECT_FALSE(view.Legend.empty());
    }
    // Municipality 1 as a whole: PAN 50, PRI 25, PRD 10 of 85 valid votes.
    const TWebPlace& first = web.Places[0];
    EXPECT_EQ(web.Parties[size_t(first.Party[0])].Acronym, QStringLiteral("PAN"));
    EXPECT_EQ(first.Votes[0], 50);
    EXPECT_NEAR(first.Share[0], 50.0 / 85, 1e-9);
    // Two places held by PRD (2) and PAN (1 and 3): the first place legend.
    const TWebView& lugar = web.Views[0];
    ASSERT_EQ(lugar.Legend.size(), 2u);
    EXPECT_EQ(lugar.Legend[0].Text, QStringLiteral("PAN"));
    EXPECT_EQ(lugar.Legend[0].Places, 2);
}

// A tie for first place is striped on the margin map; the page carries
// the stripes of that place only.
TEST(WebViews, TiesCarryTheirStripes) {
    std::vector<std::vector<int>> rows = kRows;
    rows[3] = {2, 3, 30, 0, 100, 7, 7, 0};
    Election e(rows);
    e.map.SetMapMargen();
    const auto described = e.places();
    ASSERT_NE(described.at(3).Hatch, 0u);
    const TWebElection web = ReadWebElection(e.map, slMunicipal, Qt::white, QLocale::c());
    const TWebView& margin = web.Views[4];
    ASSERT_EQ(margin.Id, QStringLiteral("margen"));
    EXPECT_EQ(margin.Hatch, (std::vector<TColor32>{0, 0, margin.Hatch[2]}));
    for (int shift : {0, 8, 16}) // alpha 254 over white: within one
        EXPECT_NEAR(int((margin.Hatch[2] >> shift) & 0xFF),
                    int((described.at(3).Hatch >> shift) & 0xFF), 1);
    EXPECT_EQ(margin.ClassName[2], QStringLiteral("empate"));
    TWebPageOptions options;
    options.Size = QSize(300, 100);
    EXPECT_TRUE(TWebPage::Build(e.map, slMunicipal, options).contains("\"rayas\":[[2,\"#"));
}

TEST(WebPage, IsSelfContainedAndEscapesTheElectionsTexts) {
    Election e;
    TWebPageOptions options;
    options.Title = QStringLiteral("Diputados <b>2010</b> & más");
    options.Fuente = QStringLiteral("Acta </script><script>alert(1)</script>");
    options.Size = QSize(300, 100);
    const QByteArray page = TWebPage::Build(e.map, slMunicipal, options);
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>\n<html lang=\"es\">"));
    EXPECT_TRUE(page.contains("<h1>Diputados &lt;b&gt;2010&lt;/b&gt; &amp; más</h1>"));
    EXPECT_FALSE(page.contains("<script>alert"));
    // Nothing is fetched: no source, link or address but the SVG namespace
    // (a name, never loaded), and only references within the page.
    QByteArray rest = page;
    rest.replace("http://www.w3.org/2000/svg", "");
    rest.replace("url(#", "");
    for (const char* outside : {"src=", "href=", "http:", "https:", "url(", "@import"})
        EXPECT_FALSE(rest.contains(outside)) << outside;
    EXPECT_EQ(page.count("<path d=\"M"), 3);
    EXPECT_TRUE(page.contains("viewBox=\"0 0 300 100\""));
    // The data block and the script are the page's only scripts.
    EXPECT_EQ(page.count("</script>"), 2);
}

TEST(WebPage, WritesWholeOrNotAtAll) {
    Election e;
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("pagina.html"));
    TWebPageOptions options;
    options.Size = QSize(300, 100);
    TWebPage::Write(e.map, slMunicipal, options, name);
    QFile written(name);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), TWebPage::Build(e.map, slMunicipal, options));

    try {
        TWebPage::Write(e.map, slMunicipal, options, dir.filePath(QStringLiteral("no/hay.html")));
        FAIL() << "written into a missing folder";
    } catch (const EWebPageError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("No se pudo guardar el archivo")));
    }
    options.Size = QSize(0, 100);
    EXPECT_THROW(TWebPage::Build(e.map, slMunicipal, options), EWebPageError);
    options.Size = QSize(300, 100);
    EXPECT_THROW(TWebPage::Build(e.map, slSeccional, options), EWebPageError); // no sections
}

TEST(WebCommand, RefusesWhatItCannotWrite) {
    struct Case {
        QStringList args;
        const char* says;
    };
    const QString table = QStringLiteral(VELMARIN_FIXTURES "/none.cds");
    const std::vector<Case> cases = {
        {{"web", table, "out.html"}, "usage"},
        {{"web", table, "--level", "estatal", "out.html"}, "--level"},
        {{"web", table, "--level", "municipal", "--size", "0x10", "out.html"}, ""},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.code, 1) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
    }
}

} // namespace
} // namespace vm::test
