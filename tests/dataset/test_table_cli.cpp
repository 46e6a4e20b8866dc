// velmarin-cli table: dump and convert as a user runs them.

#include "../common/clirun.h"
#include "storecompare.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vm::test::cli;
using vm::test::CliRun;

// The same fixture folder the packet tests use.
const QString kCds = QStringLiteral(VELMARIN_FIXTURES "/cds");

TEST(TableCli, DumpPrintsFieldsAndRowsAsJson) {
    const CliRun r = cli(
        {QStringLiteral("table"), QStringLiteral("dump"), kCds + QStringLiteral("/events.cds")});
    // The exit code must be 0; if not, the command's error text is printed.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QJsonParseError error;
    // The output bytes must be one JSON object holding a fields array and rows given as arrays in
    // field order.
    const QJsonObject doc = QJsonDocument::fromJson(r.bytes, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray fields = doc[QStringLiteral("fields")].toArray();
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fields[0].toObject()[QStringLiteral("subtype")].toString(),
              QStringLiteral("Autoinc"));
    EXPECT_EQ(fields[2].toObject()[QStringLiteral("size")].toInt(), 30);
    const QJsonArray row = doc[QStringLiteral("rows")].toArray()[0].toArray();
    EXPECT_EQ(row[0].toInt(), 1);
    // The dump prints dates as ISO text and puts a dot before the milliseconds, unlike the XML
    // form 10:00:00000.
    EXPECT_EQ(row[3].toString(), QStringLiteral("1996-06-15"));
    EXPECT_EQ(row[4].toString(), QStringLiteral("10:00:00.000"));
    EXPECT_EQ(row[6].toDouble(), 5.0);
    // Blob values are base64 text; only the first four decoded bytes are checked.
    EXPECT_TRUE(QByteArray::fromBase64(row[7].toString().toLatin1())
                    .startsWith(QByteArray("\x01\x00\x00\x01", 4)));
}

// Converts the events sample to XML and back, and each result must equal the matching sample byte
// for byte. Bad input, a bad format or a missing file must then give exit code 1.
TEST(TableCli, ConvertWritesEveryFormatAndRefusesBadInput) {
    QTemporaryDir dir;
    const QString xml = dir.filePath(QStringLiteral("events.xml"));
    CliRun r = cli({QStringLiteral("table"), QStringLiteral("convert"),
                    kCds + QStringLiteral("/events.cds"), xml, QStringLiteral("--format"),
                    QStringLiteral("1")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(vm::test::ReadFile(xml), vm::test::ReadFile(kCds + QStringLiteral("/events.xml")));
    const QString binary = dir.filePath(QStringLiteral("events.cds"));
    r = cli({QStringLiteral("table"), QStringLiteral("convert"), xml, binary,
             QStringLiteral("--format"), QStringLiteral("0")});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(vm::test::ReadFile(binary), vm::test::ReadFile(kCds + QStringLiteral("/events.cds")));

    // Six bytes that the reader rejects as a truncated packet.
    const QString garbage = dir.filePath(QStringLiteral("garbage"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x96\x19\xE0\xBD\x01\x00", 6);
    f.close();
    r = cli({QStringLiteral("table"), QStringLiteral("convert"), garbage, binary,
             QStringLiteral("--format"), QStringLiteral("2")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("Truncated data packet"))) << r.err.toStdString();
    // The failed convert must not overwrite the binary file written in the step before.
    EXPECT_EQ(vm::test::ReadFile(binary),
              vm::test::ReadFile(kCds + QStringLiteral("/events.cds"))); // untouched
    r = cli({QStringLiteral("table"), QStringLiteral("convert"), xml, binary,
             QStringLiteral("--format"), QStringLiteral("7")});
    EXPECT_EQ(r.code, 1);
    // Dumping a file that does not exist fails with code 1.
    r = cli(
        {QStringLiteral("table"), QStringLiteral("dump"), dir.filePath(QStringLiteral("missing"))});
    EXPECT_EQ(r.code, 1);
}

} // namespace
