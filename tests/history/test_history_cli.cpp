// velmarin-cli history over the shipped catalogue: the CSV's columns and
// rows, the folded view and the refusal of requests that cannot be answered.

#include "common/clirun.h"

#include <gtest/gtest.h>

#include <QDir>

#ifdef VELMARIN_SHIPPED_ATLAS

namespace vm::test {
namespace {

// Runs history against the shipped config, expects exit 0 and returns the non-empty output lines,
// the first of them the CSV header.
QStringList history(const QStringList& options) {
    const QString config = QDir(QStringLiteral(VELMARIN_SHIPPED_ATLAS)).filePath("config.xml");
    const CliRun run = cli(QStringList{"history", "--config", config} + options);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    return run.out.split(u'\n', Qt::SkipEmptyParts);
}

TEST(HistoryCli, OneRowPerElectionWithVotesSharesParticipationAndMostVotes) {
    const QStringList lines = history({"--office", "A", "--level", "municipal", "--key", "27"});
    const QStringList header = lines.first().split(u',');
    // The header starts with Anio and Clave and ends with Participacion and MasVotos; a party
    // appears both as its own column and as a share column with the /VotVal suffix.
    EXPECT_EQ(header.mid(0, 2), (QStringList{"Anio", "Clave"}));
    EXPECT_EQ(header.mid(header.size() - 2), (QStringList{"Participacion", "MasVotos"}));
    EXPECT_TRUE(header.contains("PAN") && header.contains("PAN/VotVal"));
    QStringList years;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(u',');
        // Every row must have as many cells as the header, so splitting on commas puts each value
        // under its own column.
        ASSERT_EQ(cells.size(), header.size()) << line.toStdString();
        years << cells.first();
        // MasVotos, the last cell, is filled in every row.
        EXPECT_FALSE(cells.last().isEmpty());
    }
    // Every council election, the extraordinary one of 2008 among them.
    EXPECT_EQ(years, (QStringList{"1977", "1980", "1983", "1986", "1989", "1992", "1995", "1998",
                                  "2001", "2004", "2007", "2008", "2010"}));
    // Municipality 1 has no extraordinary election.
    EXPECT_EQ(history({"--office", "A", "--level", "municipal", "--key", "1"}).size(), 13);
}

TEST(HistoryCli, FoldedLinesContinueThroughCoalitionYears) {
    // The same office and level, read once as is and once with --folded.
    const QStringList own = history({"--office", "DF", "--level", "estatal"});
    const QStringList folded = history({"--office", "DF", "--level", "estatal", "--folded"});
    EXPECT_TRUE(own.first().split(u',').contains("AC"));
    // Folding removes the AC column from the header.
    EXPECT_FALSE(folded.first().split(u',').contains("AC"));
    const int pan = int(folded.first().split(u',').indexOf("PAN"));
    for (const QString& line : folded.mid(1)) {
        // Only the 2000 row is checked, where folded output must still give PAN a value.
        if (!line.startsWith("2000,")) continue;
        EXPECT_FALSE(line.split(u',').at(pan).isEmpty());
    }
}

TEST(HistoryCli, RequestsThatCannotBeAnsweredFail) {
    const QString config = QDir(QStringLiteral(VELMARIN_SHIPPED_ATLAS)).filePath("config.xml");
    // Each request must exit 1, print nothing on standard output and give its reason on standard
    // error.
    const QStringList cases[] = {
        {"--office", "X", "--level", "estatal"},
        {"--office", "G", "--level", "casilla", "--key", "1"},
        {"--office", "G", "--level", "municipal"},
        {"--office", "A", "--level", "distrital", "--key", "1"},
        {"--office", "G", "--level", "municipal", "--key", "500"},
    };
    for (const QStringList& c : cases) {
        const CliRun run = cli(QStringList{"history", "--config", config} + c);
        EXPECT_EQ(run.code, 1) << c.join(' ').toStdString();
        // An empty standard output means a refused request writes no partial CSV.
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.isEmpty());
    }
}

} // namespace
} // namespace vm::test

#ifdef VELMARIN_CLI_MAP
namespace vm::test {
namespace {

TEST(ChangeMapCli, DescribesEveryPlacesChangeAndRefusesWhatItCannotCompare) {
    const QString bin = QStringLiteral(VELMARIN_SHIPPED_ATLAS);
    const QString config = QDir(bin).filePath("config.xml");
    const QString table = QDir(bin).filePath("db/dipl2010.cds");
    // Every case-specific argument list below adds its options to this base: key 50, with a change
    // map.
    const QStringList base{"map", table, "--config", config, "--key", "50", "--kind", "cambio"};
    // PAN ran inside C_PAN_NA in 2010: no comparison anywhere, never a loss.
    CliRun run = cli(base + QStringList{"--party", "PAN", "--describe"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Every place line must end with the tab-separated note "sin comparación".
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral("\tsin comparación"))) << line.toStdString();
    // Folded, every place has a change in points.
    run = cli(base + QStringList{"--party", "PAN", "--folded", "--describe"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        bool number = false;
        // When folded, the last tab-separated field of every line must parse as a number.
        line.split(u'\t').last().toDouble(&number);
        EXPECT_TRUE(number) << line.toStdString();
    }
    // Each of these must exit 1 and explain on standard error; the existing trailing comments say
    // which option is missing or wrong.
    const QStringList refused[] = {
        {"map", table, "--kind", "cambio", "--party", "PAN", "--describe"}, // no --key
        base + QStringList{"--describe"},                                   // no --party
        base + QStringList{"--party", "NOPE", "--describe"},
        {"map", QDir(bin).filePath("db/dipl1977.cds"), "--config", config, "--key", "1", "--kind",
         "cambio", "--party", "PRI", "--describe"}, // the first local deputies election
    };
    for (const QStringList& args : refused) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

} // namespace
} // namespace vm::test
#endif

#endif
