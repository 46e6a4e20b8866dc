// velmarin-cli shapes: the commands as a map maker runs them.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/clirun.h"

#include <gtest/gtest.h>

namespace {

using vm::test::cli;
using vm::test::CliRun;

QString fixture(const char* name) {
    return QStringLiteral(VELMARIN_FIXTURES "/shp/") + QLatin1String(name);
}

// A file that can't be opened gives empty bytes, so the comparisons that follow fail instead of
// the test crashing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ShapesCli, ImportInfoXmlGeo) {
    QTemporaryDir dir;
    const QString out = dir.filePath("trin.cdes");
    const QStringList import{"shapes", "import",     fixture("trin_inca_pl03.shp"),
                             out,      "--compress", "--level",
                             "max",    "--date",     "2012-07-01T00:00:00"};
    // The fixed --date keeps the output the same from run to run, which the second import below
    // relies on.
    CliRun r = cli(import);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray first = readFile(out);
    EXPECT_EQ(first.left(4), QByteArray("CDES"));
    ASSERT_EQ(cli(import).code, 0);
    // Running the same import twice must produce byte-identical files.
    EXPECT_EQ(readFile(out), first) << "a fixed date gives the same bytes";

    r = cli({"shapes", "info", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n');
    // The checks below index up to lines[12], so a shorter output stops the test here.
    ASSERT_GE(lines.size(), 13) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("ShapeType: shPolygon"));
    EXPECT_EQ(lines[1], QStringLiteral("RecordCount: 3"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Viewport: -87.09465026855469, ")));
    EXPECT_EQ(lines[2].mid(10), lines[3].mid(18)) << "the records fill the file's box";
    EXPECT_EQ(lines[4], QStringLiteral("FillColor: $00000000"));
    EXPECT_EQ(lines[5], QStringLiteral("FrameColor: $FF000000"));
    EXPECT_EQ(lines[6], QStringLiteral("Thickness: 0"));
    EXPECT_EQ(lines[7], QStringLiteral("GeoZone: 14"));
    EXPECT_EQ(lines[8], QStringLiteral("LegendName: "));
    EXPECT_EQ(lines[9], QString());
    // The first record's 58 parts match what ShapeFile reads directly from the same fixture.
    EXPECT_TRUE(lines[10].startsWith(QStringLiteral("1\tshPolygon\t$000F\t58\t1125\t")));
    EXPECT_EQ(lines[11], QStringLiteral("2\tshPolygon\t$000F\t1\t87\t-87.09465026855469\t"
                                        "5.499074459075928\t-87.0274429321289\t5.557086944580078"));
    EXPECT_EQ(lines[12], QStringLiteral("3\tshNull\t$0000\t0\t0\t0\t0\t0\t0"));

    r = cli({"shapes", "xml", out, "--record", "3"});
    EXPECT_EQ(r.code, 0);
    // The command still exits with 0 for a null shape and prints only a newline.
    EXPECT_EQ(r.out, QStringLiteral("\n")) << "a null shape has no XML";
    r = cli({"shapes", "xml", out, "--record", "2"});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("<shape type=\"Polygon\" color=\"#FF000000\" ")));
    const int full = r.out.size();
    r = cli({"shapes", "xml", out, "--record", "2", "--reduce", "0.99", "--scale", "1000"});
    EXPECT_LT(r.out.size(), full);

    r = cli({"shapes", "geo", out, "--record", "2"});
    // Record 2 has 87 points (the fifth column of its row above), and geo writes one
    // CRLF-terminated line per point.
    EXPECT_EQ(r.out.count(QStringLiteral("\r\n")), 87);

    r = cli({"shapes", "xml", out, "--record", "4"});
    // A record outside 1..3 ends with exit code 1 and the message names the valid range.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("record \"4\" is not one of 1 to 3\n"));
}

TEST(ShapesCli, DamagedShapefilesAreRefused) {
    QTemporaryDir dir;
    QFile::copy(fixture("point.dbf"), dir.filePath("bad.dbf"));
    QFile shp(dir.filePath("bad.shp"));
    ASSERT_TRUE(shp.open(QIODevice::WriteOnly));
    // A header of 100 zero bytes fails at the very first check, on the file code.
    shp.write(QByteArray(100, '\0'));
    shp.close();
    const CliRun r = cli({"shapes", "import", dir.filePath("bad.shp"), dir.filePath("o.cdes")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("Invalid shape file!\n"));
    // A failed import must leave no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("o.cdes")));
}
