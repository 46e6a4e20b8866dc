// velmarin-cli chart: the place chart as a picture and as text, as a user
// runs it.

#include "../results/electiontable.h"
#include "data/superclientdataset.h"

#include "common/clirun.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

// Election configuration from the results test data, found through the build's data directory.
const QString kConfig = QStringLiteral(VELMARIN_RESULTS_DATA "/config.xml");

class ChartCli : public ::testing::Test {
protected:
    // Totals over all three rows: PAN 180, PRI 750, PRD 150, PT 60, PMC 15, coalition 10. These
    // are the numbers the describe tests expect.
    void SetUp() override {
        // Municipality 1 spans districts 1 and 2; section 20 gives PAN no votes.
        auto table =
            MakeElectionTable({"Distrito", "Municipio", "Seccion", "CveCasilla", "ListaNominal",
                               "PAN", "PRI", "PRD", "PT", "PMC", "CC_PRD_PT_PMC", "NoReg", "Nulos"},
                              {{1, 1, 10, 0, 900, 100, 300, 50, 20, 10, 5, 1, 4},
                               {1, 2, 20, 0, 800, 0, 250, 40, 30, 0, 3, 0, 2},
                               {2, 1, 30, 0, 700, 80, 200, 60, 10, 5, 2, 0, 3}});
        TSuperClientDataSet file;
        file.SetXMLData(table->XMLData());
        file.SaveToFile(path("dip.cds"), 3);
    }
    // Files live in the fixture's temporary directory, removed with it.
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Builds the command line "chart dip.cds" followed by the test's own arguments.
    CliRun chart(QStringList args) const {
        args.prepend(path("dip.cds"));
        args.prepend(QStringLiteral("chart"));
        return cli(args);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ChartCli, DescribeListsEveryPieceWithItsMark) {
    // With no --level the whole file is charted, so each line holds the grand totals.
    const CliRun run = chart({QStringLiteral("--describe")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("velmarin.debug")); // the mark texts' debugger lines stay quiet
    // Each line holds the series title, piece label, votes, colour and mark text, separated by
    // tabs. The coalition bar lists its own piece first, then PRD, PT and PMC.
    EXPECT_EQ(run.out, QStringLiteral("PAN\tPAN\t180\t#0080FF\tPAN (180 votos)  \n"
                                      "PRI\tPRI\t750\t#41A802\tPRI (750 votos)  \n"
                                      "CC.PRD, PT, PMC\tCC.PRD, PT, PMC\t10\t#FECAA3\t"
                                      "CC.PRD, PT, PMC (10 votos)  \n"
                                      "CC.PRD, PT, PMC\tPRD\t150\t#F8CD07\tPRD (150 votos)  \n"
                                      "CC.PRD, PT, PMC\tPT\t60\t#FA1E05\tPT (60 votos)  \n"
                                      "CC.PRD, PT, PMC\tPMC\t15\t#FF8000\tPMC (15 votos)  \n"));
}

TEST_F(ChartCli, PlacesByLevelAndKey) {
    // A section where PAN has no votes: no mark.
    CliRun run =
        chart({QStringLiteral("--describe"), QStringLiteral("--level"), QStringLiteral("seccional"),
               QStringLiteral("--place"), QStringLiteral("20")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    // PAN's 0 votes in section 20 give an empty mark text, while the piece line still appears.
    EXPECT_EQ(lines[0], "PAN\tPAN\t0\t#0080FF\t");
    EXPECT_EQ(lines[1], "PRI\tPRI\t250\t#41A802\tPRI (250 votos)  ");

    run = chart({QStringLiteral("--describe"), QStringLiteral("--level"),
                 QStringLiteral("distrital"), QStringLiteral("--place"), QStringLiteral("2")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // District 2 is only the third row, where PRI has 200.
    EXPECT_TRUE(run.out.contains("PRI\tPRI\t200\t")) << run.out.toStdString();

    // The municipality that spans two districts is charted whole.
    run = chart({QStringLiteral("--describe"), QStringLiteral("--level"),
                 QStringLiteral("municipal"), QStringLiteral("--place"), QStringLiteral("1")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    // Municipality 1 adds rows one and three, from districts 1 and 2: PAN 100 + 80, PRI 300 + 200,
    // PRD 50 + 60.
    EXPECT_EQ(lines[0], "PAN\tPAN\t180\t#0080FF\tPAN (180 votos)  ");
    EXPECT_EQ(lines[1], "PRI\tPRI\t500\t#41A802\tPRI (500 votos)  ");
    EXPECT_EQ(lines[3], "CC.PRD, PT, PMC\tPRD\t110\t#F8CD07\tPRD (110 votos)  ");
}

TEST_F(ChartCli, DrawsThePicture) {
    const QString png = path("chart.png"), flat = path("flat.png");
    CliRun run =
        chart({QStringLiteral("--config"), kConfig, QStringLiteral("--key"), QStringLiteral("10"),
               QStringLiteral("--size"), QStringLiteral("640x400"), png});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QImage picture(png);
    ASSERT_EQ(picture.size(), QSize(640, 400));
    run = chart(
        {QStringLiteral("--no-3d"), QStringLiteral("--size"), QStringLiteral("640x400"), flat});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QImage flatPicture(flat);
    ASSERT_EQ(flatPicture.size(), QSize(640, 400));
    EXPECT_NE(picture, flatPicture);
    // PRI's green stands in both.
    for (const QImage* image : {&picture, &flatPicture}) {
        int green = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                green += image->pixelColor(x, y) == QColor(65, 168, 2);
        EXPECT_GT(green, 2000);
    }
}

TEST_F(ChartCli, MistakesAreReported) {
    struct Case {
        QStringList args;
        const char* message;
    };
    const std::vector<Case> cases{
        {{QStringLiteral("out.png")}, "--size WxH is needed"},
        {{QStringLiteral("--size"), QStringLiteral("0x10"), QStringLiteral("out.png")},
         "--size needs WxH"},
        {{QStringLiteral("--describe"), QStringLiteral("--level"), QStringLiteral("municipal")},
         "--place KEY is needed"},
        {{QStringLiteral("--describe"), QStringLiteral("--level"), QStringLiteral("casilla"),
          QStringLiteral("--place"), QStringLiteral("1")},
         "usage: velmarin-cli chart"},
        {{QStringLiteral("--describe"), QStringLiteral("--level"), QStringLiteral("municipal"),
          QStringLiteral("--place"), QStringLiteral("9")},
         "has no municipal place 9"},
        {{QStringLiteral("--describe"), QStringLiteral("--config"), kConfig,
          QStringLiteral("--key"), QStringLiteral("77")},
         "No election with key \"77\""},
    };
    for (const Case& c : cases) {
        const CliRun run = chart(c.args);
        // Every mistake exits with code 1 and its message on standard error.
        EXPECT_EQ(run.code, 1) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << run.err.toStdString();
    }
    // No failed run leaves out.png in the temporary directory.
    EXPECT_FALSE(QFile::exists(path("out.png")));
}
