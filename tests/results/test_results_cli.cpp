// velmarin-cli catalogue and results: the commands as a user runs them.

#include "data/superclientdataset.h"
#include "electiontable.h"

#include <QProcess>
#include <QTemporaryDir>

#include "common/clirun.h"

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

using vm::test::cli;
using vm::test::CliRun;

// This is the configuration read by the catalogue command and by the results runs that choose an
// election key.
const QString kConfig = QStringLiteral(VELMARIN_TEST_DATA "/config.xml");

// Each test gets a fresh temporary directory holding three tables. The vote table is saved twice,
// with format arguments 0 and 3. The municipal table has no Distrito field.
class ResultsCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows are not in key order; the results output below lists them sorted by Distrito,
        // Municipio, Seccion and CveCasilla. The second row has NULL NA and candidacy votes, and
        // the fourth is special booth 256 with a nominal list of 0.
        auto table =
            MakeElectionTable({"Distrito", "Municipio", "Seccion", "CveCasilla", "ListaNominal",
                               "PAN", "PRI", "NA", "CC_PAN_NA", "NoReg", "Nulos"},
                              {{1, 1, 10, 0, 500, 100, 140, 30, 20, 2, 8},
                               {2, 3, 30, 0, 300, 50, 40, kNull, kNull, 1, 9},
                               {1, 1, 10, 1, 400, 10, 150, 30, 20, 0, 5},
                               {2, 3, 30, 256, 0, 0, 0, 0, 0, 0, 0}});
        TSuperClientDataSet file;
        file.SetXMLData(table->XMLData());
        file.SaveToFile(path("plain.cds"), 0);
        // The same data goes into both files; the results test expects identical output from each.
        file.SaveToFile(path("container.cds"), 3);
        auto municipal = MakeElectionTable({"Municipio", "Seccion", "PRI"}, {{2, 20, 5}});
        // The same dataset object is reused, and SetXMLData replaces its content before the third
        // save.
        file.SetXMLData(municipal->XMLData());
        file.SaveToFile(path("ayu.cds"), 0);
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

} // namespace

// Each catalogue line is tab separated, with the year second. The lines run from 2012 down to
// 1977, and an empty field still leaves its two tabs.
TEST(CatalogueCli, ListsElectionsNewestFirst) {
    const CliRun run = cli({QStringLiteral("catalogue"), QStringLiteral("--config"), kConfig});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("7\t2012\tFOP\t1\tPS\tpres2012.cds\tFED05\tPresidente"));
    EXPECT_EQ(lines[7], QStringLiteral("12\t1990\tX\t1\tZ\totra1990.cds\t\tConsulta"));
    EXPECT_EQ(lines[11],
              QStringLiteral("1\t1977\tLOD\t1\tD\tdip1977.xml\tLOC77\tDiputados Locales"));
}

TEST(CatalogueCli, MissingCatalogueFailsWithTheMessage) {
    const CliRun run = cli({QStringLiteral("catalogue"), QStringLiteral("--config"),
                            QStringLiteral("/nonexistent.xml")});
    // The message names only "config.xml", even though the path given was /nonexistent.xml.
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(
        run.err.startsWith(QStringLiteral("¡Fue imposible encontrar el archivo de configuración "
                                          "\"config.xml\"!\nImposible continuar\n")))
        << run.err.toStdString();
}

// At booth level, Lugar (the booth text) follows the keys, and VotTot, SUMA_CC_PAN_NA, VotVal,
// Participacion and Ganador are appended. First booth: 100+140+30+20+2+8 = 300, member sum
// 20+100+30 = 150, valid 300−8 = 292, participation 300/500 = 0.6, and 150 beats PRI's 140. The
// NULL booth leaves its totals empty but still has a winner, and the zero-list booth shows inf
// with no winner.
TEST_F(ResultsCli, BoothsAndStateOfPlainAndContainerTables) {
    const QString booths =
        QStringLiteral("Distrito,Municipio,Seccion,CveCasilla,Lugar,ListaNominal,PAN,PRI,NA,CC_PAN_"
                       "NA,NoReg,Nulos,VotTot,"
                       "SUMA_CC_PAN_NA,VotVal,Participacion,Ganador\n"
                       "1,1,10,0,Básica,500,100,140,30,20,2,8,300,150,292,0.6,SUMA_CC_PAN_NA\n"
                       "1,1,10,1,Contígua 1,400,10,150,30,20,0,5,215,60,210,0.5375,PRI\n"
                       "2,3,30,0,Básica,300,50,40,,,1,9,,,,,PAN\n"
                       "2,3,30,256,Especial 1,0,0,0,0,0,0,0,0,0,0,inf,\n");
    // State row: the list is 500+400+300+0 = 1200, and 615 = 300 + 215 + 100, where the NULL booth
    // contributes its known 50+40+1+9. Participation is 615/1200 = 0.5125.
    const QString state =
        QStringLiteral("Lugar,ListaNominal,PAN,PRI,NA,CC_PAN_NA,NoReg,Nulos,VotTot,SUMA_CC_PAN_NA,"
                       "VotVal,Participacion,Ganador\n"
                       "Quenvaro,1200,160,330,60,40,3,22,615,210,593,0.5125,PRI\n");
    for (const char* file : {"plain.cds", "container.cds"}) {
        SCOPED_TRACE(file);
        CliRun run = cli({QStringLiteral("results"), path(file), QStringLiteral("--level"),
                          QStringLiteral("casilla")});
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, booths);
        // The level is also accepted as a single "--level=" argument and in mixed case.
        run = cli({QStringLiteral("results"), path(file), QStringLiteral("--level=Estatal")});
        EXPECT_EQ(run.out, state);
    }
}

// Without a configuration, district labels use Arabic numbers. With the configuration and election
// key 4, they use Roman ones.
TEST_F(ResultsCli, DistrictLabelsFollowTheElection) {
    auto labels = [&](const QStringList& extra) {
        CliRun run = cli(QStringList{QStringLiteral("results"), path("plain.cds"),
                                     QStringLiteral("--level"), QStringLiteral("distrital")} +
                         extra);
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        QStringList firstFields;
        // mid(1) skips the header line. The second field is taken up to its first period, which
        // drops the head-town name.
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts).mid(1))
            firstFields.append(line.section(u',', 1, 1).section(u'.', 0, 0));
        return firstFields;
    };
    EXPECT_EQ(labels({}), (QStringList{"Distrito 1", "Distrito 2"}));
    EXPECT_EQ(
        labels({QStringLiteral("--config"), kConfig, QStringLiteral("--key"), QStringLiteral("4")}),
        (QStringList{"Distrito I", "Distrito II"}));
}

TEST_F(ResultsCli, Errors) {
    struct Case {
        QStringList args;
        const char* error;
    };
    // Each case must exit with 1 and have its text in stderr. "estado" is not a level, a missing
    // level prints usage, and the municipal table has no district level. A missing file is named,
    // an unknown key is reported, and a file that is not a configuration stops the run.
    const Case cases[] = {
        {{path("plain.cds"), QStringLiteral("--level"), QStringLiteral("estado")}, "usage: "},
        {{path("plain.cds")}, "usage: "},
        {{path("ayu.cds"), QStringLiteral("--level"), QStringLiteral("distrital")},
         "has no distrital level"},
        {{path("missing.cds"), QStringLiteral("--level"), QStringLiteral("estatal")},
         "missing.cds"},
        {{path("plain.cds"), QStringLiteral("--level"), QStringLiteral("estatal"),
          QStringLiteral("--config"), kConfig, QStringLiteral("--key"), QStringLiteral("99")},
         "No election with key \"99\""},
        {{path("plain.cds"), QStringLiteral("--level"), QStringLiteral("estatal"),
          QStringLiteral("--config"), path("ayu.cds")},
         "Imposible continuar"},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(QStringList{QStringLiteral("results")} + c.args);
        EXPECT_EQ(run.code, 1) << c.error;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.error))) << run.err.toStdString();
    }
}
