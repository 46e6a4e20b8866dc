// velmarin-cli given what an attacker or a careless user would give it: a
// device or a huge file as a table, a damaged table or shape container, an
// output that may not be replaced, an unknown picture extension, options
// that name the wrong thing.  Each is refused with exit code 1 and a message
// naming the file or option, and leaves every file of the folder as it was
// (bytes and mode) with nothing added.  The help's list of map kinds is
// checked against the kinds the map command takes.

#include "common/clirun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::test {
namespace {

const QString kBin = QStringLiteral(VELMARIN_SHIPPED_ATLAS);
const QString kShapes = QStringLiteral(VELMARIN_SHIPPED_SHAPES);

QString db(const QString& table) {
    return kBin + QStringLiteral("/db/") + table;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void readOnly(const QString& path) {
    put(path, "an earlier file\n");
    ::chmod(QFile::encodeName(path).constData(), 0444);
}

// Every entry under a folder with its mode and, for files, its bytes.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        ::lstat(QFile::encodeName(path).constData(), &st);
        QByteArray state = QByteArray::number(st.st_mode, 8) + ':';
        if (S_ISREG(st.st_mode)) state += get(path);
        entries[QDir(folder).relativeFilePath(path)] = state;
    }
    return entries;
}

struct TRefusal {
    const char* what;
    std::function<void(const QDir&)> setUp;       // the files the command meets
    std::function<QStringList(const QDir&)> args; // the command line
    QStringList says;                             // parts of the message
};

void expectRefused(const TRefusal& c) {
    SCOPED_TRACE(c.what);
    QTemporaryDir temp;
    const QDir dir(temp.path());
    c.setUp(dir);
    const auto before = snapshot(dir.path());
    const CliRun run = cli(c.args(dir));
    EXPECT_EQ(run.code, 1) << run.out.left(300).toStdString();
    for (const QString& part : c.says)
        EXPECT_TRUE(run.err.contains(part))
            << "\"" << part.toStdString() << "\" not in: " << run.err.toStdString();
    EXPECT_EQ(snapshot(dir.path()), before);
}

// A copy of the shipped shapes with one container cut in half.
void damagedShapes(const QDir& dir) {
    dir.mkdir(QStringLiteral("shapes"));
    for (const QFileInfo& f : QDir(kShapes).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), dir.filePath(QStringLiteral("shapes/") + f.fileName()));
    const QString muni = dir.filePath(QStringLiteral("shapes/Municipios.cdes"));
    const QByteArray bytes = get(muni);
    put(muni, bytes.left(bytes.size() / 2));
}

const auto kNoFiles = [](const QDir&) {};

TEST(CliRefusals, RefuseAndLeaveEveryFileAsItWas) {
    const QString config = kBin + QStringLiteral("/config.xml");
    const std::vector<TRefusal> cases = {
        // An earlier shapefile of which one file cannot be replaced.
        {"shapefile export over a folder",
         [](const QDir& d) {
             cli({"export-geo", db("ayun2010.cds"), "--level", "municipal", d.filePath("m.shp")});
             QFile::remove(d.filePath("m.shx"));
             d.mkdir("m.shx");
         },
         [](const QDir& d) {
             return QStringList{"export-geo", db("gob2011.cds"), "--level", "municipal",
                                d.filePath("m.shp")};
         },
         {"m.shx", "es una carpeta"}},
        // Outputs that are read-only.
        {"read-only GeoPackage",
         [](const QDir& d) { readOnly(d.filePath("m.gpkg")); },
         [](const QDir& d) {
             return QStringList{"export-geo", db("gob2011.cds"), "--level", "municipal",
                                d.filePath("m.gpkg")};
         },
         {"m.gpkg", "solo lectura"}},
        {"read-only map",
         [](const QDir& d) { readOnly(d.filePath("m.png")); },
         [](const QDir& d) {
             return QStringList{"map",    db("gob2011.cds"), "--kind",           "primero",
                                "--size", "80x50",           d.filePath("m.png")};
         },
         {"m.png", "solo lectura"}},
        {"read-only chart",
         [](const QDir& d) { readOnly(d.filePath("c.svg")); },
         [](const QDir& d) {
             return QStringList{"chart", db("gob2011.cds"), "--size", "80x50", d.filePath("c.svg")};
         },
         {"c.svg", "solo lectura"}},
        {"read-only shapes picture",
         [](const QDir& d) { readOnly(d.filePath("s.png")); },
         [](const QDir& d) {
             return QStringList{"shapes", "render", kShapes + "/Estatal.cdes", d.filePath("s.png"),
                                "--size", "80x50"};
         },
         {"s.png", "solo lectura"}},
        {"read-only spreadsheet",
         [](const QDir& d) { readOnly(d.filePath("r.xls")); },
         [](const QDir& d) {
             return QStringList{"results", db("gob2011.cds"), "--level",
                                "estatal", "--xls",           d.filePath("r.xls")};
         },
         {"r.xls", "solo lectura"}},
        {"read-only PDF",
         [](const QDir& d) { readOnly(d.filePath("r.pdf")); },
         [](const QDir& d) {
             return QStringList{"results", db("gob2011.cds"), "--level",
                                "estatal", "--pdf",           d.filePath("r.pdf")};
         },
         {"r.pdf", "solo lectura"}},
        {"read-only table",
         [](const QDir& d) { readOnly(d.filePath("t.cds")); },
         [](const QDir& d) {
             return QStringList{"table",    "convert", db("gob2011.cds"), d.filePath("t.cds"),
                                "--format", "0"};
         },
         {"t.cds", "solo lectura"}},
        // Pictures only in the formats the window writes.
        {"map to an unknown extension",
         kNoFiles,
         [](const QDir& d) {
             return QStringList{"map",    db("gob2011.cds"), "--kind",           "primero",
                                "--size", "80x50",           d.filePath("m.xyz")};
         },
         {"m.xyz", ".svg"}},
        {"chart to an unknown extension",
         kNoFiles,
         [](const QDir& d) {
             return QStringList{"chart", db("gob2011.cds"), "--size", "80x50", d.filePath("c.xyz")};
         },
         {"c.xyz", ".pdf"}},
        // Tables that are not files of a table's size.
        {"a device as a table",
         kNoFiles,
         [](const QDir&) {
             return QStringList{"table", "dump", "/dev/zero"};
         },
         {"/dev/zero", "no es un archivo normal"}},
        {"a pipe as a table",
         [](const QDir& d) { ::mkfifo(QFile::encodeName(d.filePath("p.cds")).constData(), 0644); },
         [](const QDir& d) {
             return QStringList{"results", d.filePath("p.cds"), "--level", "estatal"};
         },
         {"p.cds", "no es un archivo normal"}},
        {"a folder as a table",
         [](const QDir& d) { d.mkdir("f.cds"); },
         [](const QDir& d) {
             return QStringList{"table", "dump", d.filePath("f.cds")};
         },
         {"f.cds", "es una carpeta"}},
        {"a table of no known form",
         [](const QDir& d) { put(d.filePath("n.cds"), QByteArray(100000, 'x')); },
         [](const QDir& d) {
             return QStringList{"table", "dump", d.filePath("n.cds")};
         },
         {"n.cds", "Not a data packet"}},
        // Damaged shape containers: named wherever they are read.
        {"map over a damaged container",
         damagedShapes,
         [](const QDir& d) {
             return QStringList{"map",      db("gob2011.cds"),    "--kind",    "primero",
                                "--shapes", d.filePath("shapes"), "--describe"};
         },
         {"Municipios.cdes"}},
        {"export over a damaged container",
         damagedShapes,
         [](const QDir& d) {
             return QStringList{"export-geo",        db("gob2011.cds"), "--level",
                                "municipal",         "--shapes",        d.filePath("shapes"),
                                d.filePath("m.gpkg")};
         },
         {"Municipios.cdes"}},
        {"shapes info of a damaged container",
         damagedShapes,
         [](const QDir& d) {
             return QStringList{"shapes", "info", d.filePath("shapes/Municipios.cdes")};
         },
         {"Municipios.cdes"}},
        // A one-bit flip in a row tag of the plain XML table.
        {"a damaged row of an XML table",
         [](const QDir& d) {
             QByteArray xml = get(db("ayun1977.xml"));
             xml.replace(xml.indexOf("<ROW "), 4, "<POW");
             put(d.filePath("ayun1977.xml"), xml);
         },
         [](const QDir& d) {
             return QStringList{"results", d.filePath("ayun1977.xml"), "--level", "estatal"};
         },
         {"ayun1977.xml", "<POW>", "line"}},
        // Options that name the wrong thing.
        {"an unknown map kind",
         kNoFiles,
         [](const QDir&) {
             return QStringList{"map", db("gob2011.cds"), "--kind", "cuarto", "--describe"};
         },
         {"cuarto", "cambio"}},
        {"an unknown districting",
         kNoFiles,
         [config](const QDir&) {
             return QStringList{"history",   "--config", config, "--office",      "DL",   "--level",
                                "distrital", "--key",    "1",    "--districting", "BOGUS"};
         },
         {"BOGUS"}},
        {"a key of another election's table",
         kNoFiles,
         [config](const QDir&) {
             return QStringList{"results", db("gob2011.cds"), "--level", "estatal", "--config",
                                config,    "--key",           "50"};
         },
         {"gob2011.cds", "50"}},
        {"an empty table argument",
         kNoFiles,
         [config](const QDir&) {
             return QStringList{"results", "", "--level", "estatal", "--config", config};
         },
         {"TABLE"}},
    };
    for (const TRefusal& c : cases)
        expectRefused(c);
}

// Reading stops at the first bytes or before: neither the endless device
// nor a 3 GB file (sparse, so that it costs no disk) takes memory.
TEST(CliRefusals, HugeTablesCostNoMemory) {
    QTemporaryDir temp;
    const QString sparse = temp.filePath(QStringLiteral("huge.cds"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(3) << 30));
    }
    for (const QString& table : {QStringLiteral("/dev/zero"), sparse})
        for (const QStringList& args : {QStringList{"table", "dump", table},
                                        QStringList{"results", table, "--level", "estatal"}}) {
            const CliRun run = cli(args);
            EXPECT_EQ(run.code, 1) << args.join(u' ').toStdString();
            EXPECT_TRUE(run.err.contains(QFileInfo(table).fileName())) << run.err.toStdString();
        }
    struct rusage usage;
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "kilobytes at the peak of the largest command";
}

// A damaged map is one finding of check-data, which goes on to check every
// table.
TEST(CliRefusals, CheckDataReportsADamagedMapAndTheTables) {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    damagedShapes(dir);
    const CliRun run = cli({"check-data", "--dir", kBin, "--shapes", dir.filePath("shapes")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Municipios.cdes"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("gob2011.cds: "))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral(" elections, "))) << run.out.toStdString();
}

// Vector pictures of the map and the chart are what their names say.
TEST(CliRefusals, PicturesFollowTheirExtension) {
    QTemporaryDir temp;
    const QDir dir(temp.path());
    for (const char* name : {"m.svg", "m.pdf", "c.svg", "c.pdf"}) {
        const QString out = dir.filePath(QLatin1String(name));
        const QStringList args =
            name[0] == 'm' ? QStringList{"map",    db("gob2011.cds"), "--kind", "primero",
                                         "--size", "160x100",         out}
                           : QStringList{"chart", db("gob2011.cds"), "--size", "160x100", out};
        const CliRun run = cli(args);
        ASSERT_EQ(run.code, 0) << name << ": " << run.err.toStdString();
        const QByteArray bytes = get(out);
        if (out.endsWith(QLatin1String(".svg")))
            EXPECT_TRUE(bytes.startsWith("<?xml") && bytes.contains("<svg")) << name;
        else
            EXPECT_TRUE(bytes.startsWith("%PDF-")) << name;
    }
}

// A container that `container info` finds sound is read as a table when it
// holds one, whatever user data it lacks; when it holds other bytes the
// table reader says so, not that its CRC is wrong.
TEST(CliRefusals, ContainerAndTableReadersAgree) {
    QTemporaryDir temp;
    const QDir d(temp.path());
    const QString table = db("gob2011.cds");
    ASSERT_EQ(
        cli({"container", "unpack", "--signature", "SCDS", table, d.filePath("payload")}).code, 0);
    ASSERT_EQ(cli({"table", "convert", table, d.filePath("packet"), "--format", "0"}).code, 0);
    for (const char* in : {"payload", "packet"})
        ASSERT_EQ(cli({"container", "pack", "--signature", "SCDS", d.filePath(in),
                       d.filePath(in + QStringLiteral(".cds"))})
                      .code,
                  0);
    for (const char* in : {"payload.cds", "packet.cds"})
        EXPECT_TRUE(cli({"container", "info", d.filePath(in)}).out.contains("crc: ok")) << in;
    EXPECT_EQ(cli({"table", "dump", d.filePath("payload.cds")}).bytes,
              cli({"table", "dump", table}).bytes);
    const CliRun packet = cli({"table", "dump", d.filePath("packet.cds")});
    EXPECT_EQ(packet.code, 1);
    EXPECT_TRUE(packet.err.contains("holds no table")) << packet.err.toStdString();
    EXPECT_TRUE(packet.err.contains("packet.cds")) << packet.err.toStdString();
}

} // namespace
} // namespace vm::test

namespace vm::test {
namespace {

// The kinds of map the help offers are those the map command takes: the
// list in `--help` and the one in the refusal of an unknown kind agree, and
// the help names the weighting and the section layer.
TEST(CliUsage, HelpListsEveryMapKindTheCommandTakes) {
    const CliRun help = cli({"--help"});
    ASSERT_EQ(help.code, 0);
    const qsizetype map = help.out.indexOf(QStringLiteral("\n  map TABLE"));
    ASSERT_GE(map, 0) << help.out.toStdString();
    const QString mapHelp =
        help.out.mid(map, help.out.indexOf(QStringLiteral("\n  web "), map) - map);
    const qsizetype kind = mapHelp.indexOf(QStringLiteral("--kind "));
    ASSERT_GE(kind, 0);
    const QString listed = mapHelp.mid(kind + 7).section(QLatin1Char('\n'), 0, 0).trimmed();
    QStringList offered = listed.split(QLatin1Char('|'));
    offered.sort();

    const CliRun refused = cli({"map", db("gob2011.cds"), "--kind", "cuarto", "--describe"});
    ASSERT_EQ(refused.code, 1);
    const qsizetype needs = refused.err.indexOf(QStringLiteral("--kind needs "));
    ASSERT_GE(needs, 0) << refused.err.toStdString();
    QString taken = refused.err.mid(needs + 13).section(QStringLiteral(", not"), 0, 0);
    taken.replace(QStringLiteral(" or "), QStringLiteral(", "));
    QStringList accepted = taken.split(QStringLiteral(", "));
    accepted.sort();
    EXPECT_EQ(offered, accepted) << listed.toStdString() << " / " << taken.toStdString();
    for (const char* part : {"--weighted", "seccional", "--relative", "--folded"})
        EXPECT_TRUE(mapHelp.contains(QLatin1String(part))) << part;
}

} // namespace
} // namespace vm::test
