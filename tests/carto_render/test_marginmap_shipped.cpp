// The margin and classed participation maps on the shipped elections: every
// section of the 2012 federal deputies in the class computed in integers
// straight from its booths, the scale figures of the data, and the 24
// sections with special booths in their own participation class in every
// election that has sections.
#include "carto/render/thematicmap.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"

#include "../common/clirun.h"

#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "results/placebooths.h"
#include "results/placevalues.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vm::test {
namespace {

QString bin() {
    return QStringLiteral(VELMARIN_SHIPPED_ATLAS);
}

constexpr int kPres2006 = 43;
constexpr int kDipf2012 = 55;

// An election of the shipped catalogue with its state, municipal and
// section layers.
struct ShippedElection {
    explicit ShippedElection(int key)
        : dm(QDir(bin()).filePath(QStringLiteral("config.xml"))),
          shipped(QStringLiteral(VELMARIN_SHIPPED_SHAPES)), image(QSize(1600, 1000)) {
        dm.LocateTableIndexRecord(key);
        dm.SetActiveResultsKey(key);
        tables.SetFolder(QDir(bin()).filePath(QStringLiteral("db")));
        table = &tables.GetClientDataSet(dm.GetNombreTabla(key));
        server.SetColumnasList(&dm.colListGlobalDefs());
        server.SetSourceDataSet(table);
        server.SetActive(true);
        const std::map<QString, TShippedShape> names = {{"ESTADO", TShippedShape::ssEstatal},
                                                        {"MUNICIPIO", TShippedShape::ssMunicipios},
                                                        {"SECCION", TShippedShape::ssSecciones}};
        map.SetupCartography([&](const QString& name, int dataSize) -> TCDSESRIShape* {
            auto it = names.find(name);
            if (it == names.end()) return nullptr;
            clones.push_back(CloneShape(shipped.Get(it->second), uint32_t(dataSize)));
            return clones.back().get();
        });
    }
    // The places of a level described with the map showing that level.
    std::map<int, TThematicMap::TPlaceInfo> places(TSourceLevel level) {
        map.SetShapeVisible(slSeccional, level == slSeccional);
        std::map<int, TThematicMap::TPlaceInfo> byKey;
        for (const auto& p : map.DescribePlaces())
            if (p.Level == level) byKey[p.Key] = p;
        return byKey;
    }

    TTarvDataMod dm;
    TShippedShapes shipped;
    TClientDatasetFactory tables;
    TClientDataSet* table = nullptr;
    TRSLVResultadosServer server;
    std::vector<std::unique_ptr<TCDSESRIShape>> clones;
    TLayeredImage image;
    TThematicMap map{image, server};
};

// The class of every section from its booths alone: a common candidacy
// competes with its members' votes added, its members not on their own.
std::map<int, TMarginClass> classesFromBooths(TClientDataSet& table,
                                              TRSLVColumnasList& definitions) {
    struct Unit {
        std::vector<int> fields;
    };
    std::vector<Unit> units;
    std::vector<int> validFields;
    std::set<int> members;
    for (int f = 0; f < table.FieldCount(); ++f) {
        TRSLVColumnasItem* column =
            definitions.GetRSLVColumnasByFieldName(table.Fields(f).FieldName());
        if (!column || !column->Grouping().contains(QStringLiteral("VotVal"))) continue;
        validFields.push_back(f);
        if (column->Tipo() != tcCandidaturaComun) continue;
        Unit unit{{f}};
        for (const QString& m : column->Miembros().split(u',')) {
            if (TField* member = table.FindField(m.trimmed())) {
                unit.fields.push_back(member->Index());
                members.insert(member->Index());
            }
        }
        units.push_back(unit);
    }
    for (int f : validFields) {
        TRSLVColumnasItem* column =
            definitions.GetRSLVColumnasByFieldName(table.Fields(f).FieldName());
        if (column->EsPartido() && !members.count(f)) units.push_back({{f}});
    }
    std::map<int, std::vector<int64_t>> unitVotes;
    std::map<int, int64_t> valid;
    TField& seccion = table.FieldByName(QStringLiteral("Seccion"));
    for (table.First(); !table.Eof(); table.Next()) {
        const int key = seccion.AsInteger();
        auto& votes = unitVotes[key];
        votes.resize(units.size());
        for (size_t u = 0; u < units.size(); ++u)
            for (int f : units[u].fields)
                votes[u] += table.Fields(f).AsLargeInt();
        for (int f : validFields)
            valid[key] += table.Fields(f).AsLargeInt();
    }
    std::map<int, TMarginClass> classes;
    for (auto& [key, votes] : unitVotes) {
        std::sort(votes.begin(), votes.end(), std::greater<>());
        classes[key] = ClassifyMargin(votes[0], votes.size() > 1 ? votes[1] : 0, valid[key]);
    }
    return classes;
}

TEST(MarginMapShipped, SectionClassesEqualTheIntegerRuleOnTheBooths) {
    ShippedElection e(kDipf2012);
    e.map.SetMapMargen();
    const auto sections = e.places(slSeccional);
    ASSERT_EQ(sections.size(), 2677u);
    const auto expected = classesFromBooths(*e.table, e.dm.colListGlobalDefs());
    std::map<TMarginClass, int> counts;
    for (const auto& [key, place] : sections) {
        ASSERT_TRUE(expected.count(key)) << key;
        EXPECT_EQ(place.Margin, expected.at(key)) << "section " << key;
        ++counts[place.Margin];
    }
    // The figures the data was measured with: ties fall under 5 points there.
    EXPECT_EQ(counts[TMarginClass::mcMenos5] + counts[TMarginClass::mcEmpate], 467);
    EXPECT_EQ(counts[TMarginClass::mc5a10], 463);
    EXPECT_EQ(counts[TMarginClass::mc10a20], 1041);
    EXPECT_EQ(counts[TMarginClass::mc20oMas], 706);
    // The legend counts what was painted.
    e.image.Render();
    int legendPlaces = e.map.MarginLegend().Ties() + e.map.MarginLegend().NoVotes();
    for (const auto& row : e.map.MarginLegend().SortedRows())
        legendPlaces += row.Places();
    EXPECT_EQ(legendPlaces, 2677);
    EXPECT_EQ(e.map.MarginLegend().Ties(), counts[TMarginClass::mcEmpate]);
}

TEST(MarginMapShipped, PresidentialMunicipalitiesOf2006) {
    ShippedElection e(kPres2006);
    e.map.SetMapMargen();
    std::map<TMarginClass, int> counts;
    for (const auto& [key, place] : e.places(slMunicipal))
        ++counts[place.Margin];
    EXPECT_EQ(counts[TMarginClass::mcMenos5] + counts[TMarginClass::mcEmpate], 64);
    EXPECT_EQ(counts[TMarginClass::mc5a10], 33);
    EXPECT_EQ(counts[TMarginClass::mc10a20], 15);
    EXPECT_EQ(counts[TMarginClass::mc20oMas], 1);
}

// Weighted: the section with the most ordinary valid votes is opaque and no
// section holding special booths is weighed by them.
TEST(MarginMapShipped, WeightsLeaveSpecialBoothsOut) {
    ShippedElection e(kDipf2012);
    e.map.SetMapMargen();
    e.map.SetWeighted(true);
    const auto sections = e.places(slSeccional);
    const TPlaceBooths& booths = e.map.Weights().Booths();
    int heaviest = 0;
    double most = -1;
    for (const auto& [key, place] : sections)
        if (booths.OrdinaryValidVotes(slSeccional, key) > most)
            most = booths.OrdinaryValidVotes(slSeccional, key), heaviest = key;
    EXPECT_EQ(sections.at(heaviest).Fill >> 24, 254u);
    EXPECT_EQ(e.map.Weights().Most(), most);
    for (const auto& [a, pa] : sections) {
        if (booths.OrdinaryValidVotes(slSeccional, a) < most / 4) {
            EXPECT_LT(pa.Fill >> 24, 254u * 3 / 4) << a;
        }
    }
}

// Every election with sections: the sections whose booths include special
// booths (24 in each ordinary election) are exactly the special class;
// the breaks are whole per cents covering the other sections' range.
TEST(MarginMapShipped, SpecialBoothSectionsApartInEveryElectionWithSections) {
    int elections = 0;
    for (int key = 21; key <= 55; ++key) {
        SCOPED_TRACE(key);
        ShippedElection e(key);
        if (!e.map.HasLevel(slSeccional)) continue;
        ++elections;
        e.map.SetMapParticipacionClases();
        const auto sections = e.places(slSeccional);
        const TPlaceBooths& booths = e.map.Weights().Booths();
        int special = 0;
        double lo = 1e9, hi = -1e9;
        for (const auto& [k, place] : sections) {
            const bool isSpecial = booths.HasSpecialBooths(slSeccional, k);
            EXPECT_EQ(place.ClassName == QStringLiteral("con casilla especial"), isSpecial) << k;
            special += isSpecial;
            if (!isSpecial && std::isfinite(place.Participacion)) {
                lo = std::min(lo, place.Participacion * 100);
                hi = std::max(hi, place.Participacion * 100);
            }
        }
        if (e.dm.GetTipo(key).at(1) != u'E') {
            EXPECT_EQ(special, 24);
        }
        const auto& bounds = e.map.ParticipationClasses().Bounds();
        ASSERT_GE(bounds.size(), 2u);
        EXPECT_LE(bounds.front(), lo);
        EXPECT_GE(bounds.back(), hi);
        EXPECT_GT(bounds.front() + 1, lo);
        EXPECT_LT(bounds.back() - 1, hi);
        EXPECT_LE(e.map.ParticipationClasses().ClassCount(), TParticipationClasses::kMaxClasses);
    }
    EXPECT_GE(elections, 30);
}

// The map command: margin points and class per place, sections with
// --layers ...,seccional, weighting, and the refusals.
TEST(MarginMapShipped, MapCommandDescribesMarginsAndClasses) {
    const QString table = QDir(bin()).filePath(QStringLiteral("db/dipf2012.cds"));
    CliRun run = cli({"map", table, "--key", "55", "--kind", "margen", "--layers",
                      "municipal,seccional", "--describe"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2677 + 113);
    std::map<QString, int> classes;
    for (const QString& line : lines) {
        const QStringList cells = line.split(u'\t');
        ASSERT_EQ(cells.size(), 10) << line.toStdString();
        if (cells[0] == QStringLiteral("Seccional")) ++classes[cells[9]];
    }
    EXPECT_EQ(classes["5-10"], 463);
    EXPECT_EQ(classes["10-20"], 1041);
    EXPECT_EQ(classes["20+"], 706);
    EXPECT_EQ(classes["0-5"] + classes["empate"], 467);
    // Section 1: 16.28 points ahead.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Seccional\t1\t")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t16.28\t10-20"))) << lines[0].toStdString();

    run = cli({"map", table, "--key", "55", "--kind", "participacion-clases", "--layers",
               "municipal,seccional", "--describe"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count(QStringLiteral("\tcon casilla especial\n")), 24 + 22);

    run = cli({"map", table, "--key", "55", "--kind", "margen", "--weighted", "--size", "400x250",
               QDir::temp().filePath(QStringLiteral("velmarin_margin_map.png"))});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // Sections alone keep the default layers above them.
    run = cli({"map", table, "--kind", "margen", "--layers", "seccional", "--describe"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count(QStringLiteral("Seccional\t")), 2677);
    run = cli({"map", table, "--kind", "margen", "--layers", "municipal,secciones", "--describe"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--layers"))) << run.err.toStdString();
    run = cli({"map", QDir(bin()).filePath(QStringLiteral("db/dipl1989.cds")), "--kind", "margen",
               "--layers", "municipal,seccional", "--describe"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no seccional layer"))) << run.err.toStdString();
}

// Ranking a whole level in one pass gives, place by place, what standing on
// the place and ranking it gives: the same columns in the same order, their
// votes and the valid votes, on every place of every shipped election,
// exact ties (the earlier column keeps the better place) and places
// without votes among them.
TEST(MarginMapShipped, OnePassRanksEqualPlaceByPlaceRanks) {
    int places = 0, ties = 0, noVotes = 0;
    for (int key = 1; key <= 55; ++key) {
        SCOPED_TRACE(key);
        ShippedElection e(key);
        TRSLVResultadosServer& server = e.server;
        for (TSourceLevel level : {slDistrital, slMunicipal, slSeccional}) {
            TField* field = server.FieldBySourceLevel(level);
            if (!field) continue;
            const int at = server.SourceLevelToInteger(level);
            std::map<int, int> first; // key -> first record, as the map finds it
            for (server.First(); !server.Eof(); server.Next())
                first.emplace(field->AsInteger(), server.RecNo());
            std::vector<int> recNos;
            for (const auto& [k, recNo] : first)
                recNos.push_back(recNo);
            std::reverse(recNos.begin(), recNos.end()); // any order will do
            const std::vector<TRankedPlace> ranked =
                RankLugaresAt(server, level, recNos, QStringLiteral("VotVal"));
            ASSERT_EQ(ranked.size(), recNos.size());
            for (size_t i = 0; i < recNos.size(); ++i) {
                server.SetRecNo(recNos[i]);
                const TLugares lugares = RankLugares(server, level);
                ASSERT_EQ(ranked[i].Lugares, lugares) << int(level) << " record " << recNos[i];
                for (size_t p = 0; p < 3; ++p) {
                    const double votes =
                        lugares[p] ? server.GetColumnAbsoluteValue(*lugares[p], level) : 0;
                    EXPECT_EQ(ranked[i].Votos[p], votes);
                }
                const std::optional<double> valid =
                    server.GetGroupAggregateValue(QStringLiteral("VotVal"), at);
                if (valid && !std::isnan(*valid))
                    EXPECT_EQ(ranked[i].Total, *valid);
                else
                    EXPECT_TRUE(std::isnan(ranked[i].Total));
                ++places;
                noVotes += !lugares[0];
                ties += lugares[1] && ranked[i].Votos[0] == ranked[i].Votos[1];
            }
        }
    }
    EXPECT_GT(places, 90000);
    EXPECT_GT(ties, 0);
    EXPECT_GT(noVotes, 0);
}

} // namespace
} // namespace vm::test
