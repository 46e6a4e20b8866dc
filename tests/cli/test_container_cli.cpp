// velmarin-cli container: the commands as a user runs them.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/clirun.h"

#include <gtest/gtest.h>

namespace {

using vm::test::cli;
using vm::test::CliRun;

// Returns empty bytes when the file cannot be opened, so a missing output fails a comparison
// instead of stopping the test.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT inside this void helper only leaves the helper; the test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ContainerCli : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The 30-character phrase repeated 300 times gives 9000 bytes of highly repetitive input.
    const QByteArray plain = QByteArray("Seccion 1204, casilla basica; ").repeated(300);
};

} // namespace

TEST_F(ContainerCli, PackInfoUnpackRoundTrip) {
    writeFile(path("in.bin"), plain);
    CliRun r = cli({"container", "pack", "--signature", "SCDS", "--level", "max", "--password",
                    "clave", path("in.bin"), path("c.scds")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    r = cli({"container", "info", path("c.scds"), "--password", "clave"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // info prints exactly eight lines in a fixed order. The size line must equal the packed file's
    // size on disk.
    ASSERT_EQ(lines.size(), 8) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("signature: SCDS"));
    EXPECT_EQ(lines[1], QStringLiteral("flags: 0"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("checksum: ")));
    EXPECT_EQ(lines[3], QStringLiteral("size: %1").arg(QFile(path("c.scds")).size()));
    EXPECT_EQ(lines[4], QStringLiteral("encoding: simple"));
    EXPECT_EQ(lines[5], QStringLiteral("compression: zlib"));
    EXPECT_EQ(lines[6], QStringLiteral("user-size: 0"));
    EXPECT_EQ(lines[7], QStringLiteral("crc: ok"));

    r = cli({"container", "unpack", "--signature", "SCDS", "--password", "clave", path("c.scds"),
             path("out.bin")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Unpacking with the same signature and password must give back the input byte for byte.
    EXPECT_EQ(readFile(path("out.bin")), plain);
}

// With no signature given, pack uses a default one that info prints as escaped bytes. With level
// none, it reports no compression.
TEST_F(ContainerCli, DefaultSignatureIsPrintedByteByByte) {
    writeFile(path("in.bin"), plain);
    ASSERT_EQ(cli({"container", "pack", "--level", "none", path("in.bin"), path("c.bin")}).code, 0);
    const CliRun r = cli({"container", "info", path("c.bin")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("signature: \\x11\\x08\\x13\\x60\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("compression: none\n")));
}

TEST_F(ContainerCli, DamagedContainerIsReportedAndWritesNothing) {
    writeFile(path("in.bin"), plain);
    ASSERT_EQ(cli({"container", "pack", "--level", "none", path("in.bin"), path("c.bin")}).code, 0);
    QByteArray bytes = readFile(path("c.bin"));
    // Flips the lowest bit of one stored byte, so the CRC no longer matches.
    bytes[200] = char(bytes[200] ^ 1);
    writeFile(path("bad.bin"), bytes);

    CliRun r = cli({"container", "info", path("bad.bin")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("¡Error! ¡El CRC del archivo no coincide!"));
    EXPECT_FALSE(r.out.contains(QStringLiteral("crc: ok")));

    // A failed unpack must leave an existing output untouched and leave no .part file behind.
    writeFile(path("out.bin"), "previous");
    r = cli({"container", "unpack", path("bad.bin"), path("out.bin")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(readFile(path("out.bin")), QByteArray("previous"));
    EXPECT_FALSE(QFile::exists(path("out.bin.part")));

    // A single extra trailing byte is reported as a stream that was not fully read.
    writeFile(path("long.bin"), readFile(path("c.bin")) + "x");
    r = cli({"container", "info", path("long.bin")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("¡Error! ¡El stream no terminó de leerse!"));
}

TEST_F(ContainerCli, UsageErrorsExitWithOne) {
    // Each case is a command line paired with text that must appear in its error output. Every one
    // must exit with code 1, while --help exits with 0.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"container"}, "missing container command"},
        {{"container", "pack", "--level", "huge", "a", "b"}, "unknown level"},
        {{"container", "info", "/nonexistent/file"},
         "No se pudo abrir el archivo \"/nonexistent/file\": el archivo no existe."},
        {{"frobnicate"}, "unknown command"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    EXPECT_EQ(cli({"--help"}).code, 0);
}
