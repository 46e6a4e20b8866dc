// The results server over small election tables built here: levels,
// aggregate names and expressions, values, shares, winners, comparison
// groups, participation, activation, and sums checked against a plain loop.

#include "electiontable.h"
#include "results/columnasitemgroup.h"
#include "results/datamodule.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace vm;
using namespace vm::test;

namespace {

// NaN marks an expected missing value, and ExpectValue tests it with isnan because NaN never
// equals itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A server bound to a table built from field names and rows.
struct Bound {
    // Members are initialised in declaration order, so ownDefs exists before defs takes its
    // pointer. The server is declared last, so it is destroyed before the table and definitions it
    // uses.
    Bound(const QStringList& fields, const std::vector<std::vector<int>>& rows,
          TRSLVColumnasList* list = nullptr)
        : ownDefs(list ? nullptr : CreateGlobalColumnDefinitions()),
          defs(list ? list : ownDefs.get()), table(MakeElectionTable(fields, rows)) {
        // Activation builds the aggregates from both the definitions and the source, so those two
        // are set first.
        server.SetColumnasList(defs);
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
    }
    TRSLVColumnasItem& Col(const char* fieldName) const {
        TRSLVColumnasItem* col = defs->GetRSLVColumnasByFieldName(QLatin1String(fieldName));
        // A missing column throws with its name instead of handing back a null reference.
        if (!col) throw std::runtime_error(fieldName);
        return *col;
    }
    QString Expression(const QString& name) {
        const TAggregate* a = server.Aggregates().Find(name);
        return a ? a->Expression() : QStringLiteral("<none>");
    }
    // Moves the server to the first record of a booth.
    void At(int distrito, int municipio, int seccion, int casilla) {
        // Locate matches all four keys, so the server lands on that exact booth.
        ASSERT_TRUE(server.Locate(QStringLiteral("Distrito;Municipio;Seccion;CveCasilla"),
                                  {distrito, municipio, seccion, casilla}));
    }

    std::unique_ptr<TRSLVColumnasList> ownDefs;
    TRSLVColumnasList* defs;
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
};

QStringList Names(const TRSLVColumnList& columns) {
    QStringList names;
    for (const TRSLVColumnasItem* c : columns)
        names.append(c->FieldName());
    return names;
}

void ExpectValue(double actual, double expected, const std::string& what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    else
        EXPECT_DOUBLE_EQ(actual, expected) << what;
}

const QStringList kVoteFields = {"Distrito",     "Municipio", "Seccion", "CveCasilla",
                                 "ListaNominal", "PAN",       "PRI",     "NA",
                                 "CC_PAN_NA",    "NoReg",     "Nulos"};

// Booths of two districts; the fourth booth has no common-candidacy or NA
// votes (NULL), the fifth only zeros.
const std::vector<std::vector<int>> kVoteRows = {
    {1, 1, 10, 0, 500, 100, 140, 30, 20, 2, 8}, {1, 1, 10, 1, 400, 10, 150, 30, 20, 0, 5},
    {1, 2, 20, 0, 300, 100, 150, 30, 20, 0, 0}, {2, 3, 30, 0, 200, 50, 40, kNull, kNull, 1, 9},
    {2, 3, 30, 1, 0, 0, 0, 0, 0, 0, 0},
};

} // namespace

// Grouping integers put the state at 0, then each key field present in the order Distrito,
// Municipio, Seccion and CveCasilla. An absent key, and slUndef, give −1. Field names match
// regardless of case, as "distrito" and "SECCION" show.
TEST(ResultsServer, LevelDictionary) {
    struct Case {
        QStringList fields;
        std::array<int, kSourceLevelCount> levels; // slUndef .. slCasilla
    };
    const Case cases[] = {
        {{"Distrito", "Municipio", "Seccion", "CveCasilla", "PRI"}, {-1, 0, 1, 2, 3, 4}},
        {{"Municipio", "Seccion", "CveCasilla", "PRI"}, {-1, 0, -1, 1, 2, 3}},
        {{"Distrito", "Municipio", "PRI", "Padron"}, {-1, 0, 1, 2, -1, -1}},
        {{"distrito", "SECCION", "PRI"}, {-1, 0, 1, -1, 2, -1}},
        {{"PRI", "Nulos"}, {-1, 0, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.join(u',').toStdString());
        Bound b(c.fields, {{1, 1, 1, 1, 1}});
        int keys = 0;
        for (int l = slUndef; l <= slCasilla; ++l) {
            EXPECT_EQ(b.server.SourceLevelToInteger(TSourceLevel(l)), c.levels[size_t(l)]) << l;
            // Only levels below the state with a positive integer are key levels; they are counted
            // and must map back.
            if (l > slEstatal && c.levels[size_t(l)] > 0) {
                ++keys;
                EXPECT_EQ(b.server.IntegerToSourceLevel(c.levels[size_t(l)]), TSourceLevel(l));
            }
        }
        EXPECT_EQ(b.server.IntegerToSourceLevel(0), slEstatal);
        // One past the deepest key is out of range and gives slUndef, as −1 does.
        EXPECT_EQ(b.server.IntegerToSourceLevel(keys + 1), slUndef);
        EXPECT_EQ(b.server.IntegerToSourceLevel(-1), slUndef);
        EXPECT_EQ(b.server.GroupingColumnsCount(), keys);
    }
}

// Level names match regardless of case, and an accented or unknown word gives slUndef. Key field
// names come back uppercase, empty for slUndef and the state.
TEST(ResultsServer, LevelNamesAndKeyFields) {
    struct Case {
        const char* text;
        TSourceLevel level;
    };
    const Case cases[] = {{"seccional", slSeccional},
                          {"ESTATAL", slEstatal},
                          {"Distrital", slDistrital},
                          {"municipal", slMunicipal},
                          {"casilla", slCasilla},
                          {"Sección", slUndef},
                          {"", slUndef},
                          {"estado", slUndef}};
    for (const Case& c : cases)
        EXPECT_EQ(TRSLVResultadosServer::StringToLevel(QString::fromUtf8(c.text)), c.level);
    const char* const fields[] = {"", "", "DISTRITO", "MUNICIPIO", "SECCION", "CVECASILLA"};
    for (int l = slUndef; l <= slCasilla; ++l)
        EXPECT_EQ(TRSLVResultadosServer::GetFieldNameBySourceLevel(TSourceLevel(l)),
                  QLatin1String(fields[l]));

    Bound b({"Municipio", "Seccion", "PRI"}, {{4, 40, 7}});
    EXPECT_EQ(b.server.FieldBySourceLevel(slMunicipal)->FieldName(), QStringLiteral("Municipio"));
    EXPECT_EQ(b.server.FieldBySourceLevel(slDistrital), nullptr);
    EXPECT_EQ(b.server.FieldBySourceLevel(slEstatal), nullptr);
    // GetGroupingField counts key fields from 0, here Municipio then Seccion, so it is one below
    // the grouping integer. Index 2 is past the end.
    EXPECT_EQ(b.server.GetGroupingField(1).FieldName(), QStringLiteral("Seccion"));
    EXPECT_THROW(b.server.GetGroupingField(2), std::out_of_range);
}

// Whatever the order of the vote fields in the table, sums and totals follow
// the order of the definitions; member sums add a candidacy and its parties.
TEST(ResultsServer, AggregateNamesAndExpressions) {
    // The vote fields are shuffled among the keys, with an undefined Extra, Instalada, and a
    // stored VotTot.
    Bound b({"Nulos", "CC_PAN_NA", "Distrito", "PRI", "Municipio", "NA", "Seccion", "Extra",
             "NoReg", "CveCasilla", "PAN", "Instalada", "ListaNominal", "VotTot"},
            {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    const QString valid = QStringLiteral(
        "Count(*)-Count(*)+Sum(PAN) + Sum(PRI) + Sum(NA) + Sum(CC_PAN_NA) + Sum(NoReg)");
    struct Case {
        const char* name;
        QString expression;
    };
    // Column aggregates are "<field>_<level>" and totals are "Group_<name>_<level>". The member
    // sum adds the candidacy and its parties inside a single Sum. Key fields, undefined fields,
    // level 5 and a candidacy not in the table have none.
    const Case cases[] = {
        {"Group_VotVal_0", valid},
        {"Group_VotVal_4", valid},
        {"Group_VotTot_3", valid + QStringLiteral(" + Sum(Nulos)")},
        {"Group_SUMA_CC_PAN_NA_3", QStringLiteral("Sum(CC_PAN_NA+PAN+NA)")},
        {"PRI_2", QStringLiteral("Sum(PRI)")},
        {"CC_PAN_NA_0", QStringLiteral("Sum(CC_PAN_NA)")},
        {"Instalada_4", QStringLiteral("Sum(Instalada)")},
        {"ListaNominal_1", QStringLiteral("Sum(ListaNominal)")},
        {"VotTot_0", QStringLiteral("Sum(VotTot)")},
        {"Distrito_0", QStringLiteral("<none>")},
        {"CveCasilla_4", QStringLiteral("<none>")},
        {"Extra_0", QStringLiteral("<none>")},
        {"PRI_5", QStringLiteral("<none>")},
        {"Group_SUMA_CC_PRI_NA_0", QStringLiteral("<none>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.Expression(QLatin1String(c.name)), c.expression) << c.name;
    // 9 column sums, 2 totals and 1 member sum at 5 levels.
    EXPECT_EQ(b.server.Aggregates().Count(), 12 * 5);
    for (int i = 0; i < b.server.Aggregates().Count(); ++i) {
        const TAggregate& a = b.server.Aggregates()[i];
        EXPECT_TRUE(a.Active());
        EXPECT_EQ(a.IndexName(), QStringLiteral("MainIndex"));
        // The name's suffix after its last underscore is its grouping level.
        EXPECT_EQ(a.AggregateName().section(u'_', -1).toInt(), a.GroupingLevel())
            << a.AggregateName().toStdString();
    }
    const TIndexDef* index = b.server.IndexDefs().Find(QStringLiteral("MainIndex"));
    ASSERT_NE(index, nullptr);
    // The index lists the keys in level order with a trailing separator, and its grouping depth
    // equals the four keys.
    EXPECT_EQ(index->Fields, QStringLiteral("Distrito;Municipio;Seccion;CveCasilla;"));
    EXPECT_EQ(index->GroupingLevel, 4);
    EXPECT_EQ(b.server.IndexName(), QStringLiteral("MainIndex"));
    // Lookups by name ignore case; level 5 lies past the deepest grouping level.
    EXPECT_EQ(b.server.GetAggregates(QStringLiteral("pri"), 2),
              b.server.Aggregates().Find(QStringLiteral("PRI_2")));
    EXPECT_EQ(b.server.GetGroupAggregates(QStringLiteral("votval"), 0),
              b.server.Aggregates().Find(QStringLiteral("Group_VotVal_0")));
    EXPECT_EQ(b.server.GetAggregates(QStringLiteral("PRI"), 5), nullptr);

    TRSLVColumnList active;
    for (int i = 0; i < b.server.ActiveColumnsCount(); ++i)
        active.push_back(&b.server.GetActiveColumns(i));
    // Active columns follow the definitions: keys first, Extra left out, VotTot once, and the
    // computed member sum last.
    EXPECT_EQ(Names(active),
              (QStringList{"Distrito", "Municipio", "Seccion", "CveCasilla", "Instalada",
                           "ListaNominal", "PAN", "PRI", "NA", "CC_PAN_NA", "NoReg", "Nulos",
                           "VotTot", "SUMA_CC_PAN_NA"}));
    EXPECT_FALSE(b.server.FieldByName(QStringLiteral("Extra")).Visible());
    EXPECT_TRUE(b.server.FieldByName(QStringLiteral("PRI")).Visible());
    EXPECT_EQ(b.server.FieldByName(QStringLiteral("PRI")).DisplayLabel(),
              QStringLiteral("Partido Revolucionario Institucional"));
    // The server's fields show definition labels and handler texts.
    EXPECT_EQ(b.server.FieldByName(QStringLiteral("Seccion")).DisplayText(),
              QStringLiteral("Sección 1"));
    // The table's own fields are left as they were.
    EXPECT_EQ(b.table->FieldByName(QStringLiteral("Seccion")).DisplayText(), QStringLiteral("1"));
}

// VotTot shares divide by ListaNominal, party and void columns divide by VotTot, and the member
// sum divides by VotVal. Section 10 PAN: 110 / (300+215) = 110/515. District 1 member sum: 360 /
// (292+210+300). State: 915 = 300+215+300+100, over 1400. The NULL booth's total is NaN, yet its
// PAN share is infinite.
TEST(ResultsServer, AbsoluteAndRelativeValues) {
    Bound b(kVoteFields, kVoteRows);
    TRSLVColumnasItem& pan = b.Col("PAN");
    TRSLVColumnasItem& votTot = b.Col("VotTot");
    TRSLVColumnasItem& suma = b.Col("SUMA_CC_PAN_NA");
    TRSLVColumnasItem& nulos = b.Col("Nulos");
    struct Case {
        int booth[4];
        TSourceLevel level;
        TRSLVColumnasItem* col;
        double absolute, relative;
    };
    const Case cases[] = {
        {{1, 1, 10, 0}, slCasilla, &votTot, 300, 300.0 / 500},
        {{1, 1, 10, 0}, slCasilla, &pan, 100, 100.0 / 300},
        {{1, 1, 10, 0}, slCasilla, &suma, 150, 150.0 / 292},
        {{1, 1, 10, 0}, slCasilla, &nulos, 8, 8.0 / 300},
        {{1, 1, 10, 1}, slSeccional, &pan, 110, 110.0 / 515},
        {{1, 1, 10, 1}, slSeccional, &votTot, 515, 515.0 / 900},
        {{1, 2, 20, 0}, slDistrital, &suma, 150 + 60 + 150, 360.0 / (292 + 210 + 300)},
        {{2, 3, 30, 1}, slEstatal, &votTot, 300 + 215 + 300 + 100, 915.0 / 1400},
        {{2, 3, 30, 1}, slEstatal, &pan, 260, 260.0 / 915},
        // A booth without candidacy votes has no member sum and, its
        // candidacy sum being missing, no total either.
        {{2, 3, 30, 0}, slCasilla, &suma, kNaN, kNaN},
        {{2, 3, 30, 0}, slCasilla, &votTot, kNaN, kNaN},
        {{2, 3, 30, 0}, slCasilla, &pan, 50, kInf},
        {{2, 3, 30, 0}, slMunicipal, &votTot, 100, 100.0 / 200},
        // Only zeros: shares cannot be computed.
        {{2, 3, 30, 1}, slCasilla, &pan, 0, kInf},
        {{2, 3, 30, 1}, slCasilla, &suma, 0, kInf},
        {{2, 3, 30, 1}, slCasilla, &votTot, 0, kInf},
        {{1, 1, 10, 0}, slUndef, &pan, kNaN, kNaN},
    };
    for (const Case& c : cases) {
        b.At(c.booth[0], c.booth[1], c.booth[2], c.booth[3]);
        const std::string what = c.col->FieldName().toStdString() + " at level " +
                                 std::to_string(c.level) + " of booth " +
                                 std::to_string(c.booth[0]) + "/" + std::to_string(c.booth[3]);
        ExpectValue(b.server.GetColumnAbsoluteValue(*c.col, c.level), c.absolute, what);
        ExpectValue(b.server.GetColumnRelativeValue(*c.col, c.level), c.relative,
                    what + " (share)");
        // Each value must also come back the same when read through the integer grouping level.
        const int grouping = b.server.SourceLevelToInteger(c.level);
        ExpectValue(b.server.GetColumnAbsoluteValue(*c.col, grouping), c.absolute,
                    what + " (grouping level)");
    }
}

// The total-votes column always shows the computed total, never a stored one.
TEST(ResultsServer, StoredTotalIsNotShown) {
    // The column adds 10+2+20+3 = 35. The stored-field aggregate sums 999 twice to 1998, and with
    // one key there is no level 2.
    Bound b({"Municipio", "PRI", "Nulos", "VotTot"}, {{1, 10, 2, 999}, {2, 20, 3, 999}});
    EXPECT_DOUBLE_EQ(b.server.GetColumnAbsoluteValue(b.Col("VotTot"), slEstatal), 35);
    EXPECT_DOUBLE_EQ(*b.server.GetAggregateValue(QStringLiteral("VotTot"), 0), 1998);
    EXPECT_FALSE(b.server.GetAggregateValue(QStringLiteral("VotTot"), 2).has_value());
}

TEST(ResultsServer, CompetingColumnsAndWinners) {
    Bound b(kVoteFields, kVoteRows);
    struct Case {
        int booth[4];
        TSourceLevel level;
        QStringList valid;
        const char* winner;
    };
    // Competing columns put the member sum in place of the candidacy and its parties, and NULL
    // parties drop out. At the state, PRI has 140+150+150+40 = 480 against a member sum of
    // 150+60+150 = 360.
    const Case cases[] = {
        // PAN 100 + NA 30 + CC 20 = 150 beats PRI 140.
        {{1, 1, 10, 0}, slCasilla, {"PRI", "SUMA_CC_PAN_NA"}, "SUMA_CC_PAN_NA"},
        {{1, 1, 10, 1}, slCasilla, {"PRI", "SUMA_CC_PAN_NA"}, "PRI"},
        // PRI 150 and the member sum 150: the earlier column wins the tie.
        {{1, 2, 20, 0}, slCasilla, {"PRI", "SUMA_CC_PAN_NA"}, "PRI"},
        // No member sum where the candidacy has no votes: its parties compete.
        {{2, 3, 30, 0}, slCasilla, {"PAN", "PRI"}, "PAN"},
        // A booth without a single vote has no winner, not the first column.
        {{2, 3, 30, 1}, slCasilla, {"PRI", "SUMA_CC_PAN_NA"}, nullptr},
        // The booth whose candidacy has no votes adds nothing to the member
        // sum (0), though its PAN votes count for PAN (50): PRI (40) wins.
        {{2, 3, 30, 1}, slMunicipal, {"PRI", "SUMA_CC_PAN_NA"}, "PRI"},
        {{1, 1, 10, 0}, slSeccional, {"PRI", "SUMA_CC_PAN_NA"}, "PRI"},
        {{1, 1, 10, 0}, slEstatal, {"PRI", "SUMA_CC_PAN_NA"}, "PRI"},
        {{1, 1, 10, 0}, slUndef, {}, nullptr},
    };
    for (const Case& c : cases) {
        b.At(c.booth[0], c.booth[1], c.booth[2], c.booth[3]);
        SCOPED_TRACE(std::to_string(c.booth[0]) + "/" + std::to_string(c.booth[3]) + " level " +
                     std::to_string(c.level));
        EXPECT_EQ(Names(b.server.GetValidCurrentColumns(c.level)), c.valid);
        TRSLVColumnasItem* winner = b.server.GetColumnaGanadora(c.level);
        EXPECT_EQ(winner ? winner->FieldName() : QString(), QLatin1String(c.winner));
        // The integer-level overload must return the same column pointer.
        EXPECT_EQ(b.server.GetColumnaGanadora(b.server.SourceLevelToInteger(c.level)), winner);
    }
}

// Without key fields the server still activates, but it builds no aggregates, so every value is
// NaN and there is no winner.
TEST(ResultsServer, TableWithoutGroupingKeysHasNoValues) {
    Bound b({"PAN", "PRI", "Nulos"}, {{1, 2, 3}, {4, 5, 6}});
    EXPECT_TRUE(b.server.Active());
    EXPECT_EQ(b.server.Aggregates().Count(), 0);
    for (const char* name : {"PAN", "PRI", "Nulos", "VotTot"})
        for (int level = 0; level < 2; ++level)
            EXPECT_TRUE(std::isnan(b.server.GetColumnAbsoluteValue(b.Col(name), level))) << name;
    EXPECT_EQ(b.server.GetColumnaGanadora(slEstatal), nullptr);
    EXPECT_FALSE(b.server.GetGroupAggregateValue(QStringLiteral("VotTot"), 0).has_value());
}

// Groups are strings of letters that match when they share a letter, regardless of order. Letters
// are case sensitive, and an empty group matches nothing, not even another empty one.
TEST(ResultsServer, ComparisonGroups) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {{"AB", "B", true}, {"AB", "C", false}, {"", "A", false},
                          {"", "", false},   {"PS", "SP", true}, {"A", "a", false}};
    for (const Case& c : cases) {
        TRSLVResultadosServer a, b;
        a.SetResultadosGroup(QLatin1String(c.a));
        b.SetResultadosGroup(QLatin1String(c.b));
        EXPECT_EQ(a.IsInSameGroup(b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(b.IsInSameGroup(a), c.same) << c.a << " " << c.b;
        EXPECT_EQ(a.IsInSameGroup(QLatin1String(c.b)), c.same) << c.a << " " << c.b;
    }
    TRSLVResultadosServer s;
    s.SetResultadosGroup(QStringLiteral("AB"));
    // A second call replaces the group, so "AB" no longer counts.
    s.SetResultadosGroup(QStringLiteral("C"));
    EXPECT_FALSE(s.IsInSameGroup(QStringLiteral("A")));
}

TEST(ResultsServer, BoothKeyTexts) {
    struct Case {
        int key;
        const char* longText;
        const char* compact;
    };
    // The long and compact booth texts match the cases of CveCasillaAsString, with 65280 undefined
    // in both.
    const Case cases[] = {{0, "Básica", "B"},
                          {3, "Contígua 3", "C3"},
                          {256, "Especial 1", "S1"},
                          {769, "Extraordinaria 2 - Contígua 1", "X2C1"},
                          {65280, "Indefinida", "Indefinida"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TRSLVResultadosServer::CveCasillaAsStringLong(c.key),
                  QString::fromUtf8(c.longText));
        EXPECT_EQ(TRSLVResultadosServer::CveCasillaAsStringShort(c.key),
                  QString::fromUtf8(c.compact));
    }
}

TEST(ResultsServer, ParticipationByNominalListRollOrNeither) {
    struct Case {
        QStringList fields;
        std::vector<std::vector<int>> rows;
        double state, firstBooth;
    };
    // ListaNominal wins over Padron, and Padron is used only without a list. First case: state
    // 50/100, first municipality 40/100. Second case: 50/400 and 40/200. A NULL list adds nothing,
    // so the state is 35/10 while the first municipality divides by nothing and gives infinity.
    const Case cases[] = {
        {{"Municipio", "ListaNominal", "Padron", "PRI", "Nulos"},
         {{1, 100, 1000, 30, 10}, {2, 0, 1000, 5, 5}},
         50.0 / 100,
         40.0 / 100},
        {{"Municipio", "Padron", "PRI", "Nulos"},
         {{1, 200, 30, 10}, {2, 200, 5, 5}},
         50.0 / 400,
         40.0 / 200},
        {{"Municipio", "PRI", "Nulos"}, {{1, 30, 10}, {2, 5, 5}}, kNaN, kNaN},
        {{"Municipio", "ListaNominal", "PRI"}, {{1, 0, 30}, {2, 0, 5}}, kInf, kInf},
        {{"Municipio", "ListaNominal", "PRI"}, {{1, kNull, 30}, {2, 10, 5}}, 35.0 / 10, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.join(u',').toStdString());
        Bound b(c.fields, c.rows);
        TRSLVColumnasItem& votTot = b.Col("VotTot");
        // The cursor starts on the first municipality before the municipal share is read.
        b.server.First();
        ExpectValue(b.server.GetColumnRelativeValue(votTot, slEstatal), c.state, "state");
        ExpectValue(b.server.GetColumnRelativeValue(votTot, slMunicipal), c.firstBooth,
                    "first municipality");
    }
    // The second municipality's nominal list sums to 0.
    Bound b(cases[0].fields, cases[0].rows);
    // The last record is municipality 2, whose list is 0, so 10/0 is infinite.
    b.server.Last();
    EXPECT_EQ(b.server.GetColumnRelativeValue(b.Col("VotTot"), slMunicipal), kInf);
}

// A server paired with a special-booth server (its Tag) moves that one to the
// place of the row whose participation it computes; the value stays the
// votes of all booths over the nominal list.
TEST(ResultsServer, ParticipationFollowsTheSpecialBoothServer) {
    // The data module reads the configuration, and both servers use its column definitions.
    TTarvDataMod dm(QStringLiteral(VELMARIN_TEST_DATA "/config.xml"));
    const QStringList fields = {"Distrito",   "Municipio",    "Seccion",
                                "CveCasilla", "ListaNominal", "PRI"};
    const std::vector<std::vector<int>> rows = {
        {1, 1, 10, 0, 100, 10}, {1, 1, 10, 256, 0, 7}, {1, 2, 20, 0, 100, 20},
        {1, 2, 20, 1, 100, 30}, {1, 2, 21, 257, 0, 4}, {2, 3, 30, 256, 0, 9},
    };
    Bound b(fields, rows, &dm.colListGlobalDefs());
    TRSLVResultadosServer special;
    special.SetColumnasList(&dm.colListGlobalDefs());
    special.SetSourceDataSet(b.table.get());
    special.SetActive(true);
    // Keys 256–511 select the three special booths, and the filter narrows only this server.
    special.SetFilter(QStringLiteral("(CVECASILLA >= 256) AND (CVECASILLA < 512)"));
    special.SetFiltered(true);
    ASSERT_EQ(special.RecordCount(), 3);
    b.server.SetTag(&special);
    TRSLVColumnasItem& votTot = b.Col("VotTot");
    auto specialAt = [&] {
        return std::vector<int>{special.FieldByName(QStringLiteral("Municipio")).AsInteger(),
                                special.FieldByName(QStringLiteral("Seccion")).AsInteger(),
                                special.FieldByName(QStringLiteral("CveCasilla")).AsInteger()};
    };
    b.At(1, 2, 20, 1);
    // Municipality 2 has 20+30+4 = 54 votes over a list of 200, and the special server moves to
    // its booth, 2/21/257. The state share moves it to the first special booth, and district 2
    // moves it to 3/30/256.
    EXPECT_DOUBLE_EQ(b.server.GetColumnRelativeValue(votTot, slMunicipal), 54.0 / 200);
    EXPECT_EQ(specialAt(), (std::vector<int>{2, 21, 257}));
    b.server.GetColumnRelativeValue(votTot, slEstatal);
    EXPECT_EQ(specialAt(), (std::vector<int>{1, 10, 256}));
    b.At(2, 3, 30, 256);
    b.server.GetColumnRelativeValue(votTot, slDistrital);
    EXPECT_EQ(specialAt(), (std::vector<int>{3, 30, 256}));
    // A section without special booths and a booth row leave it in place.
    b.At(1, 2, 20, 0);
    EXPECT_DOUBLE_EQ(b.server.GetColumnRelativeValue(votTot, slSeccional), 50.0 / 200);
    EXPECT_EQ(specialAt(), (std::vector<int>{3, 30, 256}));
    // A booth-level share leaves the special server where it is, but the section share moves it to
    // section 10's special booth.
    b.At(1, 1, 10, 0);
    b.server.GetColumnRelativeValue(votTot, slCasilla);
    EXPECT_EQ(specialAt(), (std::vector<int>{3, 30, 256}));
    b.server.GetColumnRelativeValue(votTot, slSeccional);
    EXPECT_EQ(specialAt(), (std::vector<int>{1, 10, 256}));
}

TEST(ResultsServer, ActivationSharesRecordsAndLeavesTheTableAlone) {
    auto defs = CreateGlobalColumnDefinitions();
    auto table =
        MakeElectionTable({"Municipio", "Seccion", "PRI"}, {{2, 20, 5}, {1, 10, 7}, {1, 11, 9}});
    table->SetIndexFieldNames(QStringLiteral("PRI"));
    table->Last();
    TRSLVResultadosServer server;
    server.SetColumnasList(defs.get());
    // With no source dataset, activation throws and the server stays closed.
    EXPECT_THROW(server.SetActive(true), EResultsServerError);
    EXPECT_FALSE(server.Active());

    // Between BeginOwnerLoading and EndOwnerLoading, SetActive is held back, and activation
    // happens at EndOwnerLoading.
    server.BeginOwnerLoading();
    server.SetSourceDataSet(table.get());
    server.SetActive(true);
    EXPECT_FALSE(server.Active());
    server.EndOwnerLoading();
    ASSERT_TRUE(server.Active());
    // The server shares the table's records but keeps its own key order, while the table stays on
    // its last record by PRI with its index unchanged.
    EXPECT_EQ(server.Records(), table->Records());
    EXPECT_EQ(server.FieldByName(QStringLiteral("Municipio")).AsInteger(), 1); // its own order
    EXPECT_EQ(table->FieldByName(QStringLiteral("PRI")).AsInteger(), 9); // the table did not move
    EXPECT_EQ(table->IndexFieldNames(), QStringLiteral("PRI"));
    const int aggregates = server.Aggregates().Count();
    server.SetActive(true); // already loaded: nothing happens
    EXPECT_EQ(server.Aggregates().Count(), aggregates);

    // A change through the table is seen by the server's sums.
    table->Edit();
    // The table's cursor is on the PRI 9 row, so the state sum becomes 5 + 7 + 100 = 112.
    table->FieldByName(QStringLiteral("PRI")).SetAsInteger(100);
    table->Post();
    server.First();
    EXPECT_DOUBLE_EQ(
        server.GetColumnAbsoluteValue(*defs->GetRSLVColumnasByFieldName(QStringLiteral("PRI")), 0),
        112);

    auto other = MakeElectionTable({"Municipio", "PAN"}, {{1, 1}});
    // A new source closes the server and drops its active columns, and a reactivation loads the
    // new table.
    server.SetSourceDataSet(other.get());
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.ActiveColumnsCount(), 0);
    server.SetActive(true);
    EXPECT_EQ(server.RecordCount(), 1);
    server.SetActive(false);
    EXPECT_FALSE(server.Active());
    EXPECT_TRUE(std::isnan(server.GetColumnAbsoluteValue(
        *defs->GetRSLVColumnasByFieldName(QStringLiteral("PAN")), 0)));
}

// A candidacy whose member party is not in the table cannot be summed: the
// activation fails and leaves the server closed.
TEST(ResultsServer, FailedLoadLeavesTheServerInactive) {
    auto defs = CreateGlobalColumnDefinitions();
    auto table = MakeElectionTable({"Municipio", "PAN", "CC_PAN_NA"}, {{1, 1, 1}});
    TRSLVResultadosServer server;
    server.SetColumnasList(defs.get());
    server.SetSourceDataSet(table.get());
    // NA is absent, so the member sum of CC_PAN_NA cannot be built.
    EXPECT_THROW(server.SetActive(true), EExpressionError);
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.ActiveColumnsCount(), 0);
    // A second attempt fails with the same error rather than being refused.
    EXPECT_THROW(server.SetActive(true), EExpressionError); // the guard was cleared
}

// Sums kept by the server at every level agree with a plain loop over the
// records, and each level's groups add up to the state.
TEST(ResultsServer, LevelSumsAgreeWithAPlainLoop) {
    const QStringList fields = {"Distrito",     "Municipio", "Seccion", "CveCasilla",
                                "ListaNominal", "PAN",       "PRI",     "PRD",
                                "PT",           "CC_PRD_PT", "NoReg",   "Nulos"};
    // A fixed seed makes the rows repeat from run to run.
    std::mt19937 rng(1977);
    std::vector<std::vector<int>> rows;
    for (int seccion = 1; seccion <= 400; ++seccion) {
        // Nine sections per municipality and seven municipalities per district give municipalities
        // 1–45 and districts 1–7. A fourth booth in a section gets key 256.
        const int municipio = (seccion - 1) / 9 + 1;
        const int distrito = (municipio - 1) / 7 + 1;
        const int booths = int(rng() % 4) + 1;
        for (int c = 0; c < booths; ++c) {
            std::vector<int> row = {distrito, municipio, seccion, c == 3 ? 256 : c,
                                    int(rng() % 800) + 1};
            for (int v = 5; v < fields.size(); ++v)
                row.push_back(int(rng() % 200));
            rows.push_back(row);
        }
    }
    // The rows are shuffled, so the server must order them by its own index.
    std::shuffle(rows.begin(), rows.end(), rng);
    Bound b(fields, rows);

    const char* const columns[] = {"ListaNominal", "PAN",   "PRI",   "PRD",    "PT",
                                   "CC_PRD_PT",    "NoReg", "Nulos", "VotTot", "SUMA_CC_PRD_PT"};
    // Recomputes the total, and the member sum of the candidacy and its parties, for one row.
    auto plain = [&](const std::vector<int>& row, const char* column) -> double {
        auto v = [&](const char* name) {
            return double(row[size_t(fields.indexOf(QLatin1String(name)))]);
        };
        const QString c = QLatin1String(column);
        if (c == QLatin1String("VotTot"))
            return v("PAN") + v("PRI") + v("PRD") + v("PT") + v("CC_PRD_PT") + v("NoReg") +
                   v("Nulos");
        if (c == QLatin1String("SUMA_CC_PRD_PT")) return v("CC_PRD_PT") + v("PRD") + v("PT");
        return v(column);
    };
    // Expected sums by level and key prefix.
    std::map<std::pair<int, std::vector<int>>, std::vector<double>> expected;
    for (const auto& row : rows)
        for (int level = 0; level <= 4; ++level) {
            // The key fields are the first four values of a row, so the first level values form
            // the group's key; level 0 is the state.
            auto& sums = expected[{level, std::vector<int>(row.begin(), row.begin() + level)}];
            sums.resize(std::size(columns));
            for (size_t c = 0; c < std::size(columns); ++c)
                sums[c] += plain(row, columns[c]);
        }
    std::vector<std::vector<double>> levelTotals(5, std::vector<double>(std::size(columns)));
    std::vector<int> previous;
    int records = 0;
    for (b.server.First(); !b.server.Eof(); b.server.Next(), ++records) {
        std::vector<int> keys;
        for (int k = 0; k < 4; ++k)
            keys.push_back(b.server.Fields(k).AsInteger());
        for (int level = 0; level <= 4; ++level) {
            const std::vector<int> prefix(keys.begin(), keys.begin() + level);
            // A record opens a group when its prefix differs from the previous record's, so each
            // group is added once to levelTotals. This relies on the groups being visited
            // contiguously.
            const bool first =
                previous.empty() || !std::equal(prefix.begin(), prefix.end(), previous.begin());
            const auto& sums = expected.at({level, prefix});
            for (size_t c = 0; c < std::size(columns); ++c) {
                const double value = b.server.GetColumnAbsoluteValue(b.Col(columns[c]), level);
                // Integer sums are exact in doubles, so exact equality holds.
                ASSERT_EQ(value, sums[c]) << columns[c] << " at level " << level;
                if (first) levelTotals[size_t(level)][c] += value;
            }
            EXPECT_EQ(*b.server.GetGroupAggregateValue(QStringLiteral("VotVal"), level),
                      sums[8] - sums[7]); // valid votes: the total without void votes
        }
        previous = keys;
    }
    EXPECT_EQ(records, int(rows.size()));
    // Each level's groups must add up to the state's values.
    for (int level = 1; level <= 4; ++level)
        EXPECT_EQ(levelTotals[size_t(level)], levelTotals[0]) << level;
}

// A total read while the level's values are current comes with them; read
// first at a new place, or under another spelling, it is the same value.
TEST(ResultsServer, TotalsFollowTheCursor) {
    Bound b(kVoteFields, kVoteRows);
    const int casilla = b.server.SourceLevelToInteger(slCasilla);
    const int seccion = b.server.SourceLevelToInteger(slSeccional);
    const int distrital = b.server.SourceLevelToInteger(slDistrital);
    b.At(1, 1, 10, 1);
    EXPECT_DOUBLE_EQ(b.server.GetColumnAbsoluteValue(b.Col("PAN"), seccion), 110);
    // Section 10: valid 292+210 = 502, total 300+215 = 515, and the name is accepted in any case.
    EXPECT_DOUBLE_EQ(*b.server.GetGroupAggregateValue(QStringLiteral("VotVal"), seccion), 502);
    EXPECT_DOUBLE_EQ(*b.server.GetGroupAggregateValue(QStringLiteral("votval"), seccion), 502);
    EXPECT_DOUBLE_EQ(*b.server.GetGroupAggregateValue(QStringLiteral("VotTot"), seccion), 515);
    b.At(2, 3, 30, 0);
    // The booth has no NA votes: its totals have no value; its section's do.
    EXPECT_TRUE(std::isnan(*b.server.GetGroupAggregateValue(QStringLiteral("VotVal"), casilla)));
    EXPECT_TRUE(std::isnan(b.server.GetColumnAbsoluteValue(b.Col("VotTot"), casilla)));
    EXPECT_TRUE(std::isnan(*b.server.GetGroupAggregateValue(QStringLiteral("VotVal"), casilla)));
    // Section 30 adds the NULL booth's PAN 50, PRI 40 and NoReg 1 to the zero booth, giving 91.
    // With its Nulos 9, the total is 100.
    EXPECT_DOUBLE_EQ(*b.server.GetGroupAggregateValue(QStringLiteral("VotVal"), seccion), 91);
    EXPECT_DOUBLE_EQ(b.server.GetColumnAbsoluteValue(b.Col("VotTot"), seccion), 100);
    b.At(1, 2, 20, 0);
    EXPECT_DOUBLE_EQ(b.server.GetColumnAbsoluteValue(b.Col("PRI"), seccion), 150);
    EXPECT_DOUBLE_EQ(*b.server.GetGroupAggregateValue(QStringLiteral("VotVal"), seccion), 300);
    // District 1: 292 + 210 + 300 = 802.
    EXPECT_DOUBLE_EQ(*b.server.GetGroupAggregateValue(QStringLiteral("VotVal"), distrital), 802);
    // An unknown total name gives no value, not NaN.
    EXPECT_FALSE(b.server.GetGroupAggregateValue(QStringLiteral("Nada"), seccion).has_value());
}
