// Histories over the shipped elections: votes equal the sums of each
// election's records for the place, shares come from absolute sums, and the
// rules for districtings, the extraordinary election, participation and
// folding hold.

#include "history/historyengine.h"

#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>

#ifdef VELMARIN_SHIPPED_ATLAS

namespace vm {
namespace {

THistoryRequest req(TTipoEleccion office, TSourceLevel level, int key, bool folded = false,
                    const QString& districting = {}) {
    THistoryRequest request;
    request.office = office;
    request.level = level;
    request.key = key;
    request.folded = folded;
    request.districting = districting;
    return request;
}

// The suite shares one data module, one table factory and one engine across all its tests:
// SetUpTestSuite creates them once from the shipped atlas folder, and TearDownTestSuite deletes
// them. The engine is given the elections in the catalogue's forward index, the global column
// definitions and the factory.
class ShippedHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // config.xml and the db folder are both read from the folder named by
        // VELMARIN_SHIPPED_ATLAS; the whole file compiles only when that macro is defined.
        module = new TTarvDataMod(QDir(bin()).filePath(QStringLiteral("config.xml")));
        tables = new TClientDatasetFactory;
        tables->SetFolder(QDir(bin()).filePath(QStringLiteral("db")));
        engine =
            new THistoryEngine(module->Catalogue().Elections(TElectionCatalogue::kForwardIndex),
                               module->colListGlobalDefs(), *tables);
    }
    // Deleting in the reverse order of creation lets the engine, which was handed *tables by
    // reference, go before the factory it reads from.
    static void TearDownTestSuite() {
        delete engine;
        delete tables;
        delete module;
    }
    static QString bin() { return QStringLiteral(VELMARIN_SHIPPED_ATLAS); }
    // Gives the suite engine's sums for an election, so a second engine's sums can be compared
    // with them.
    static TElectionSums& Sums(const TElection& e) { return engine->Sums(e); }

    // Every numeric field of the election's records of a place, summed
    // straight from the table.
    static std::map<QString, double> boothSums(const TElection& e, TSourceLevel level, int key) {
        TClientDataSet& table = tables->GetClientDataSet(e.table);
        const QString keyField = TRSLVResultadosServer::GetFieldNameBySourceLevel(level);
        std::map<QString, double> sums;
        for (table.First(); !table.Eof(); table.Next()) {
            if (level != slEstatal && table.FieldByName(keyField).AsInteger() != key) continue;
            for (int f = 0; f < table.FieldCount(); ++f)
                sums[table.Fields(f).FieldName()] += table.Fields(f).AsFloat();
        }
        return sums;
    }

    // Builds the history and, for each of its rows, compares the row with sums taken straight from
    // that row's election table, so the engine's own totals are checked against an independent
    // sum.
    static void expectBoothSums(const THistoryRequest& request) {
        const THistory h = engine->Build(request);
        // An ASSERT inside a helper returns only from the helper, so later checks in the caller
        // still run.
        ASSERT_FALSE(h.rows.empty());
        for (const THistoryRow& row : h.rows) {
            const std::map<QString, double> sums =
                boothSums(row.election, request.level, request.key);
            // The failure label gives the table, the level as an integer and the key, so a
            // mismatch can be traced to one table and place.
            const std::string where = QStringLiteral("%1 %2 %3")
                                          .arg(row.election.table)
                                          .arg(int(request.level))
                                          .arg(request.key)
                                          .toStdString();
            // Only fields that are history columns enter the total; fields with ColumnIndex -1,
            // such as the key or the roll counts, are skipped.
            double total = 0;
            for (const auto& [field, value] : sums) {
                const int c = h.ColumnIndex(field);
                if (c >= 0) {
                    EXPECT_EQ(row.votes[size_t(c)], value) << where << " " << field.toStdString();
                    total += value;
                }
            }
            // sums.at throws std::out_of_range if the table lacks Nulos or NoReg, which fails the
            // test. Example: column votes 100 and 50, NoReg 2 and Nulos 8 give valid 152 and total
            // 160.
            const double nulos = sums.at(QStringLiteral("Nulos"));
            const double noReg = sums.at(QStringLiteral("NoReg"));
            EXPECT_EQ(row.total, total + noReg + nulos) << where;
            EXPECT_EQ(row.valid, total + noReg) << where;
            // Padron wins over ListaNominal when both fields exist, and rollBased must be true
            // exactly when the table has a Padron field.
            const double registered = sums.count(QStringLiteral("Padron"))
                                          ? sums.at(QStringLiteral("Padron"))
                                          : sums.at(QStringLiteral("ListaNominal"));
            EXPECT_EQ(row.registered, registered) << where;
            EXPECT_EQ(row.rollBased, sums.count(QStringLiteral("Padron")) == 1);
        }
    }

    static TTarvDataMod* module;
    static TClientDatasetFactory* tables;
    static THistoryEngine* engine;
};
// Static members are defined out of class; they stay null until SetUpTestSuite runs.
TTarvDataMod* ShippedHistory::module = nullptr;
TClientDatasetFactory* ShippedHistory::tables = nullptr;
THistoryEngine* ShippedHistory::engine = nullptr;

TEST_F(ShippedHistory, VotesAreTheSumsOfTheBoothsForEveryOffice) {
    // Six offices over five places give 30 histories, each checked field by field.
    const TTipoEleccion offices[] = {teGobernador, teDiputadosLocal,   teAyuntamiento,
                                     tePresidente, teDiputadosFederal, teSenadores};
    // Municipality 1 spans several districts; 27 held the extraordinary
    // election; section 5 lies in municipality 1.
    for (TTipoEleccion office : offices)
        for (auto [level, key] :
             {std::pair{slEstatal, 0}, std::pair{slMunicipal, 1}, std::pair{slMunicipal, 27},
              std::pair{slMunicipal, 64}, std::pair{slSeccional, 5}}) {
            // The trace names the office; the helper's own label already gives the table, level
            // and key.
            SCOPED_TRACE(THistoryEngine::OfficeName(office).toStdString());
            expectBoothSums(req(office, level, key));
        }
}

TEST_F(ShippedHistory, MunicipalityOneIsTakenWholeAcrossItsDistricts) {
    // For each local deputies election, municipality 1 must have sums, and the count covers every
    // district key of that election's sums, not only municipality 1's.
    for (const TElection& e : engine->OfficeElections(teDiputadosLocal)) {
        TElectionSums& sums = engine->Sums(e);
        const auto whole = sums.Place(slMunicipal, 1);
        ASSERT_TRUE(whole);
        // More than the first district's part: every district it lies in.
        int districts = 0;
        // (void)d keeps the unused loop variable from drawing a warning; only the count matters.
        for (int d : sums.Keys(slDistrital))
            (void)d, ++districts;
        EXPECT_GT(districts, 1);
    }
    // The booth sums then show that municipality 1's votes are its records in all districts
    // together.
    expectBoothSums(req(teDiputadosLocal, slMunicipal, 1));
}

TEST_F(ShippedHistory, SharesAreOfValidVotesFromAbsoluteSums) {
    // At state level, the 2007 share must use valid votes as its base. It must also exceed votes
    // over total, which holds whenever the row has null votes: 300 of valid 1000 is 0.3, while 300
    // of total 1050 is about 0.286.
    const THistory h = engine->Build(req(teDiputadosLocal, slEstatal, 0));
    const int pan = h.ColumnIndex(QStringLiteral("PAN"));
    ASSERT_GE(pan, 0);
    for (const THistoryRow& row : h.rows) {
        if (row.election.year != 2007) continue;
        EXPECT_DOUBLE_EQ(row.Share(size_t(pan)), row.votes[size_t(pan)] / row.valid);
        EXPECT_GT(row.Share(size_t(pan)), row.votes[size_t(pan)] / row.total);
        // Only the first 2007 row is checked; the FAIL below is reached only when no row is from
        // 2007.
        return;
    }
    FAIL() << "no 2007 row";
}

TEST_F(ShippedHistory, DistrictsKeepToOneDistricting) {
    // With no districting given, district 3 takes LOC2001 and only its four elections.
    const THistory latest = engine->Build(req(teDiputadosLocal, slDistrital, 3));
    EXPECT_EQ(latest.districting, QStringLiteral("LOC2001"));
    for (const THistoryRow& row : latest.rows)
        EXPECT_GE(row.election.year, 2001);
    EXPECT_EQ(latest.rows.size(), 4u); // 2001, 2004, 2007, 2010
    // Naming the older districting gives only the 1977 election, so rows of different districtings
    // never mix.
    const THistory old = engine->Build(req(teDiputadosLocal, slDistrital, 3, false, "LOC1977"));
    ASSERT_EQ(old.rows.size(), 1u);
    EXPECT_EQ(old.rows[0].election.year, 1977);
    EXPECT_TRUE(latest.rows[0].contest);
    // A district level for council elections and an unknown municipality, 999, must both throw
    // EHistoryError.
    EXPECT_THROW(engine->Build(req(teAyuntamiento, slDistrital, 1)), EHistoryError);
    EXPECT_THROW(engine->Build(req(teAyuntamiento, slMunicipal, 999)), EHistoryError);
}

TEST_F(ShippedHistory, TheExtraordinaryElectionOnlyWhereItWasHeld) {
    // Returns whether the first extraordinary row is from 2008; a history with no extraordinary
    // row gives false.
    auto hasExtraordinary = [](const THistory& h) {
        for (const THistoryRow& row : h.rows)
            if (row.extraordinary) return row.election.year == 2008;
        return false;
    };
    EXPECT_FALSE(hasExtraordinary(engine->Build(req(teAyuntamiento, slEstatal, 0))));
    EXPECT_FALSE(hasExtraordinary(engine->Build(req(teAyuntamiento, slMunicipal, 1))));
    for (int m : {27, 64, 101})
        EXPECT_TRUE(hasExtraordinary(engine->Build(req(teAyuntamiento, slMunicipal, m)))) << m;
    // A section of municipality 27 from the extraordinary election's table.
    const std::vector<TElection> councils = engine->OfficeElections(teAyuntamiento);
    // The extraordinary election is found by its type "LEA"; the first section key of its sums is
    // a section where it was held.
    const auto ext = std::find_if(councils.begin(), councils.end(), [](const TElection& e) {
        return e.type == QLatin1String("LEA");
    });
    ASSERT_NE(ext, councils.end());
    const int section = engine->Sums(*ext).Keys(slSeccional).front();
    EXPECT_TRUE(hasExtraordinary(engine->Build(req(teAyuntamiento, slSeccional, section))));
    // The state is not one council contest; a municipality is.
    const THistory state = engine->Build(req(teAyuntamiento, slEstatal, 0));
    // A state-level council row is not one contest, while a municipality's first row is.
    EXPECT_FALSE(state.rows.front().contest);
    EXPECT_TRUE(engine->Build(req(teAyuntamiento, slMunicipal, 1)).rows.front().contest);
}

TEST_F(ShippedHistory, ParticipationChangesMeaningIn1991) {
    const THistory h = engine->Build(req(teDiputadosLocal, slEstatal, 0));
    // ParticipationBreak must be above 0 so that a row exists on each side; the rows at and before
    // it are 1992 and 1989.
    const int at = h.ParticipationBreak();
    ASSERT_GT(at, 0);
    EXPECT_EQ(h.rows[size_t(at - 1)].election.year, 1989);
    EXPECT_EQ(h.rows[size_t(at)].election.year, 1992);
    for (const THistoryRow& row : h.rows) {
        // rollBased holds exactly for years before 1991, and participation is total over
        // registered in every row, on either side of the break.
        EXPECT_EQ(row.rollBased, row.election.year < 1991);
        EXPECT_DOUBLE_EQ(row.participation, row.total / row.registered);
    }
    const THistory section = engine->Build(req(teDiputadosLocal, slSeccional, 5));
    // Section-level histories start at 1992, the first election after the break.
    EXPECT_EQ(section.rows.front().election.year, 1992); // sections from 1991 on
}

// The folded rule on the coalition years of the shipped data.
TEST_F(ShippedHistory, FoldingCreditsCoalitionsToTheirLeaders) {
    // Each case names an office, the year a coalition ran, the coalition's column, the party
    // credited with it and another member whose folded column must read 0.
    struct TCase {
        TTipoEleccion office;
        int year;
        const char* coalition;
        const char* leader;
        const char* other;
    };
    const TCase cases[] = {
        {teDiputadosFederal, 2000, "AC", "PAN", "PVEM"},
        {tePresidente, 2000, "AM", "PRD", "PT"},
        {teDiputadosFederal, 2003, "CPRI", "PRI", "PVEM"},
        {tePresidente, 2006, "PBT", "PRD", "CONV"},
        {tePresidente, 1988, "FDN", "PRD", "PMS"},
        {teDiputadosLocal, 2010, "C_PAN_NA", "PAN", "NA"},
        {teAyuntamiento, 2010, "C_PRD_PT_CONV", "PRD", "PT"},
        {teDiputadosFederal, 2012, "C_PRI_PVEM", "PRI", "PVEM"},
        {teDiputadosFederal, 2009, "SM", "PRD", "PT"},
    };
    // Each case is checked at state level and for municipality 1, own view against folded view row
    // by row.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.coalition);
        for (auto [level, key] : {std::pair{slEstatal, 0}, std::pair{slMunicipal, 1}}) {
            const THistory own = engine->Build(req(c.office, level, key, false));
            const THistory folded = engine->Build(req(c.office, level, key, true));
            ASSERT_EQ(own.rows.size(), folded.rows.size());
            for (size_t r = 0; r < own.rows.size(); ++r) {
                // NaN marks a column with no number in a row and counts as 0. Folding only moves
                // votes between columns, so the sums of both views must match in every year.
                double ownTotal = 0, foldedTotal = 0;
                for (double v : own.rows[r].votes)
                    ownTotal += std::isnan(v) ? 0 : v;
                for (double v : folded.rows[r].votes)
                    foldedTotal += std::isnan(v) ? 0 : v;
                EXPECT_EQ(ownTotal, foldedTotal) << own.rows[r].election.year;
                if (own.rows[r].election.year != c.year) continue;
                const double coalition = own.rows[r].votes[size_t(own.ColumnIndex(c.coalition))];
                // Every listed coalition of that year led by the same party.
                double coalitions = 0;
                // Adds every listed coalition with the case's leader that has a number in this
                // row, since the folded leader column must hold all of them.
                for (const TCoalition& other : TCoalitions::Current().Items()) {
                    const int at = own.ColumnIndex(other.fieldName);
                    if (other.leader == QLatin1String(c.leader) && at >= 0 &&
                        !std::isnan(own.rows[r].votes[size_t(at)]))
                        coalitions += own.rows[r].votes[size_t(at)];
                }
                // The leader's own votes count as 0 when the column is absent or NaN in the own
                // view.
                const int leader = own.ColumnIndex(c.leader);
                const double leaderOwn =
                    leader >= 0 && !std::isnan(own.rows[r].votes[size_t(leader)])
                        ? own.rows[r].votes[size_t(leader)]
                        : 0.0;
                EXPECT_GT(coalition, 0);
                // Folded leader equals its own votes plus its coalitions. The other member reads 0
                // but carries the InCoalition flag, which tells a folded 0 from a real one.
                // Neither the leader nor the own view is flagged, and the coalition column is
                // gone.
                EXPECT_EQ(folded.rows[r].votes[size_t(folded.ColumnIndex(c.leader))],
                          leaderOwn + coalitions);
                EXPECT_EQ(folded.rows[r].votes[size_t(folded.ColumnIndex(c.other))], 0.0);
                EXPECT_TRUE(folded.rows[r].InCoalition(size_t(folded.ColumnIndex(c.other))))
                    << "its 0 is no collapse";
                EXPECT_FALSE(folded.rows[r].InCoalition(size_t(folded.ColumnIndex(c.leader))));
                EXPECT_FALSE(own.rows[r].InCoalition(size_t(own.ColumnIndex(c.other))));
                EXPECT_EQ(folded.ColumnIndex(c.coalition), -1);
            }
        }
    }
}

TEST_F(ShippedHistory, CommonCandidaciesFoldTheirMemberSum) {
    // Governor histories for municipality 1; the last row must be 2011.
    const THistory own = engine->Build(req(teGobernador, slMunicipal, 1));
    const THistory folded = engine->Build(req(teGobernador, slMunicipal, 1, true));
    const THistoryRow& o = own.rows.back(); // 2011: CC_PRD_PT_PMC among others
    const THistoryRow& f = folded.rows.back();
    ASSERT_EQ(o.election.year, 2011);
    auto ownVotes = [&](const char* field) { return o.votes[size_t(own.ColumnIndex(field))]; };
    // Unlike a coalition, a common candidacy folds its own column and each member's own column
    // into the leader: candidacy plus PRD, PT and PMC.
    EXPECT_EQ(f.votes[size_t(folded.ColumnIndex("PRD"))],
              ownVotes("CC_PRD_PT_PMC") + ownVotes("PRD") + ownVotes("PT") + ownVotes("PMC"));
    EXPECT_EQ(f.votes[size_t(folded.ColumnIndex("PT"))], 0.0);
    EXPECT_TRUE(f.InCoalition(size_t(folded.ColumnIndex("PT"))));
    EXPECT_FALSE(f.InCoalition(size_t(folded.ColumnIndex("PRD"))));
    EXPECT_EQ(folded.ColumnIndex("CC_PRD_PT_PMC"), -1);
    // The folded history records the fold as a note naming the members and the leader.
    EXPECT_TRUE(folded.foldNotes.contains(QStringLiteral("CC.PRD, PT, PMC → PRD")));
    // The member sum competes in the own view, as in the results table.
    EXPECT_FALSE(o.ranks[0].field.isEmpty());
    for (const THistoryRank& rank : o.ranks)
        EXPECT_NE(rank.field, QStringLiteral("PT"));
}

TEST_F(ShippedHistory, ACoalitionMissingFromTheFileIsNotFolded) {
    // The engine gets a coalition list without AC as its fourth argument, while the table still
    // has the AC column.
    const TCoalitions without = TCoalitions::Current().Without(QStringLiteral("AC"));
    THistoryEngine partial(module->Catalogue().Elections(TElectionCatalogue::kForwardIndex),
                           module->colListGlobalDefs(), *tables, without);
    const THistory folded = partial.Build(req(teDiputadosFederal, slEstatal, 0, true));
    for (const THistoryRow& row : folded.rows) {
        if (row.election.year != 2000) continue;
        // In 2000, AC keeps its votes, and PAN has no number, so nothing was folded into it.
        EXPECT_GT(row.votes[size_t(folded.ColumnIndex("AC"))], 0);
        EXPECT_TRUE(std::isnan(row.votes[size_t(folded.ColumnIndex("PAN"))]));
        return;
    }
    FAIL() << "no 2000 row";
}

// A table missing from db fails the history with the table cache's
// message naming the file; what needs only the tables present still works.
TEST_F(ShippedHistory, AMissingTableIsReportedByName) {
    // The temporary db holds only the 2007 and 2010 local deputies tables.
    QTemporaryDir dir;
    for (const char* name : {"dipl2007.cds", "dipl2010.cds"})
        ASSERT_TRUE(QFile::copy(QDir(bin()).filePath(QStringLiteral("db/") + name),
                                dir.filePath(QLatin1String(name))));
    TClientDatasetFactory partial;
    partial.SetFolder(dir.path());
    // This local engine shadows the suite's static engine and reads only the partial folder.
    THistoryEngine engine(module->Catalogue().Elections(TElectionCatalogue::kForwardIndex),
                          module->colListGlobalDefs(), partial);
    try {
        // Municipality 1 needs every local deputies election, so Build must throw, and the message
        // must name dipl1977.cds.
        engine.Build(req(teDiputadosLocal, slMunicipal, 1));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("dipl1977.cds"))) << e.what();
    }
    // The districts of the 2001 districting need 2001 to 2010 only; 2001
    // and 2004 are missing too.
    EXPECT_THROW(engine.Build(req(teDiputadosLocal, slDistrital, 1)), Exception);
    // The last local election's sums still load from the copied tables and match the suite
    // engine's.
    const std::vector<TElection> local = engine.OfficeElections(teDiputadosLocal);
    EXPECT_EQ(engine.Sums(local.back()).Place(slMunicipal, 1)->registered,
              Sums(local.back()).Place(slMunicipal, 1)->registered);
}

} // namespace
} // namespace vm

#endif
