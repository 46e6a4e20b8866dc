// The coalitions data file: its reading, and its agreement with the
// generator of the shipped elections, which gives every column a political
// family led by one party.

#include "history/coalitions.h"

#include "quenvaro/calendar.h"

#include "results/columnaslist.h"
#include "results/definitionsloader.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vm {
namespace {

TEST(Coalitions, ShippedFileNamesTheTwelveCoalitionsWithoutMembers) {
    const TCoalitions& shipped = TCoalitions::Current();
    std::set<QString> names;
    for (const TCoalition& c : shipped.Items())
        names.insert(c.fieldName);
    const std::set<QString> expected = {
        "AC", "AM", "CUPQ", "CPRI",     "APM",           "PBT",
        "PM", "SM", "FDN",  "C_PAN_NA", "C_PRD_PT_CONV", "C_PRI_PVEM"};
    EXPECT_EQ(names, expected);
    const auto definitions = CreateGlobalColumnDefinitions();
    for (const TCoalition& c : shipped.Items()) {
        const TRSLVColumnasItem* column = definitions->GetRSLVColumnasByFieldName(c.fieldName);
        ASSERT_NE(column, nullptr) << c.fieldName.toStdString();
        EXPECT_TRUE(column->EsPartido());
        EXPECT_TRUE(column->Miembros().isEmpty());
        ASSERT_NE(definitions->GetRSLVColumnasByFieldName(c.leader), nullptr);
        for (const QString& other : c.others)
            EXPECT_NE(definitions->GetRSLVColumnasByFieldName(other), nullptr)
                << other.toStdString();
    }
    EXPECT_EQ(shipped.Find(QStringLiteral("c_pan_na"))->leader, QStringLiteral("PAN"));
    EXPECT_EQ(shipped.Find(QStringLiteral("PAN")), nullptr);
    EXPECT_EQ(shipped.Without(QStringLiteral("AC")).Find(QStringLiteral("AC")), nullptr);
}

// Where the generator gives a coalition a family with a leading party, the
// file names that party; every listed coalition is on some ballot, and its
// other parties have no column of their own where a family-led coalition ran.
TEST(Coalitions, LeadersFollowTheGeneratorsFamilies) {
    const std::map<gen::TFamily, QString> leaders = {
        {gen::TFamily::Pri, "PRI"}, {gen::TFamily::Pan, "PAN"}, {gen::TFamily::Left, "PRD"}};
    std::set<QString> seen;
    for (const gen::TElection& e : gen::ElectionCalendar())
        for (const gen::TBallotColumn& column : e.ballot) {
            const TCoalition* c = TCoalitions::Current().Find(column.field);
            if (!c) continue;
            seen.insert(c->fieldName);
            const auto leader = leaders.find(column.family);
            if (leader == leaders.end()) continue;
            EXPECT_EQ(c->leader, leader->second) << column.field.toStdString() << " " << e.year;
            for (const gen::TBallotColumn& other : e.ballot)
                EXPECT_FALSE(c->others.contains(other.field))
                    << column.field.toStdString() << " " << e.year << " "
                    << other.field.toStdString();
        }
    EXPECT_EQ(seen.size(), TCoalitions::Current().Items().size());
}

TEST(Coalitions, DamagedFilesAreRefusedWithTheirReason) {
    const struct {
        const char* json;
        const char* reason;
    } cases[] = {
        {"{", "posición"},
        {"[]", "coalitions"},
        {"{\"coalitions\": [1]}", "no es un objeto"},
        {"{\"coalitions\": [{\"fieldName\": \"AC\"}]}", "partido líder"},
        {"{\"coalitions\": [{\"fieldName\": \"AC\", \"leader\": \"PAN\"},"
         " {\"fieldName\": \"ac\", \"leader\": \"PAN\"}]}",
         "dos veces"},
    };
    for (const auto& c : cases) {
        try {
            TCoalitions::FromJson(c.json, QStringLiteral("x.json"));
            ADD_FAILURE() << c.json;
        } catch (const EHistoryError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("x.json")));
        }
    }
}

} // namespace
} // namespace vm
