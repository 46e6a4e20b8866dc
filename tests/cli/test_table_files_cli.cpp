// velmarin-cli table export, import and the field edits, as a user runs them;
// and an unreadable table named by its file.

#include "../dataset/malformedpackets.h"
#include "../dataset/storecompare.h"
#include "common/clirun.h"

#include "core/codepage.h"
#include "data/superclientdataset.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace vm;
using vm::test::cli;
using vm::test::CliRun;
using vm::test::ReadFile;

namespace {

// Both fixture folders are joined with bare file names, so each constant ends in a slash; kCds
// holds the sample tables in binary and XML form, kShp the dBase and shape files.
const QString kCds = QStringLiteral(VELMARIN_FIXTURES "/cds/");
const QString kShp = QStringLiteral(VELMARIN_FIXTURES "/shp/");

// A failed open is a fatal failure that returns only from this helper, so the calling test goes on
// without the file being written.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The record store is returned as a shared_ptr, so it outlives the local dataset; the tests rely
// on this to compare a table loaded before a command with one loaded after it.
std::shared_ptr<TRecordStore> loadTable(const QString& path) {
    TSuperClientDataSet ds;
    ds.LoadFromFile(path);
    return ds.Records();
}

// Stdout is parsed as a JSON object whose "fields" array holds objects with a "name" and whose
// "rows" array holds one array of values per record, in field order; output that is not JSON
// yields an empty object.
QJsonObject dumpJson(const QString& path) {
    const CliRun r = cli({QStringLiteral("table"), QStringLiteral("dump"), path});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// A table container as the atlas ships them: compressed, with a description.
QByteArray shippedContainer(const QString& fixture) {
    TSuperClientDataSet ds;
    ds.LoadFromFile(kCds + fixture);
    ds.SetCompressionLevel(TCompressionLevel::clDefault);
    ds.SetDescription(QStringLiteral("Diputados Locales, 1998"));
    TMemoryStream s;
    // Format 3 writes the SCDS container, the form that carries the compression level and
    // description set above.
    ds.SaveToStream(s, 3);
    return s.Data();
}

// The cells of each Row element of a spreadsheet, as text.
std::vector<QStringList> spreadsheetRows(const QByteArray& xml) {
    // Only Row and Data start elements are looked at: each Row opens a new list and each Data's
    // text is appended to the last one, so a Row with no cells comes out as an empty list.
    std::vector<QStringList> rows;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Row")) rows.emplace_back();
        if (r.isStartElement() && r.name() == QLatin1String("Data"))
            rows.back() << r.readElementText();
    }
    // A parse error is reported, but the rows read up to that point are still returned.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return rows;
}

} // namespace

TEST(TableExportCli, WritesByTheOutputsExtension) {
    QTemporaryDir dir;
    const QString source = kCds + QStringLiteral("events.cds");
    const auto table = loadTable(source);
    // The record count is the size of the store's order, the same count the spreadsheet must show
    // one row for.
    const int records = int(table->Order().size());

    // The ".xls" extension alone selects the spreadsheet output; no format option is given.
    CliRun r = cli({"table", "export", source, dir.filePath("events.xls")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto rows = spreadsheetRows(ReadFile(dir.filePath("events.xls")));
    ASSERT_EQ(int(rows.size()), records + 2); // title, column headers, one per record
    // Row 0 is the title, so row 1 holds the column headers and row 2 the first record, which must
    // have one cell per field.
    EXPECT_EQ(rows[1].first(), QStringLiteral("EventNo"));
    EXPECT_EQ(rows[2].size(), table->FieldCount());

    r = cli({"table", "export", kCds + QStringLiteral("country.cds"), dir.filePath("country.csv")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray csv = ReadFile(dir.filePath("country.csv"));
    // Every CSV cell is quoted, lines end in CRLF, and the header row comes first.
    EXPECT_TRUE(csv.startsWith("\"Name\",\"Capital\",\"Continent\",\"Area\",\"Population\"\r\n"
                               "\"Argentina\",\"Buenos Aires\",\"South America\","))
        << csv.left(120).toStdString();
    // 18 country records plus the header line give 19 CRLFs.
    EXPECT_EQ(csv.count("\r\n"), 18 + 1);

    // A plain XML packet whatever the format, as the platform writes it.
    r = cli({"table", "export", source, dir.filePath("events.xml"), "--format", "3"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The comparison is byte for byte, so whitespace and attribute order must match the fixture as
    // well as the values.
    EXPECT_EQ(ReadFile(dir.filePath("events.xml")), ReadFile(kCds + QStringLiteral("events.xml")));

    // Only formats 3 and up write the SCDS header; in every format the file must load back as a
    // table CompareStores finds no difference in, which it reports as an empty string.
    for (int format : {0, 3, 5}) {
        const QString out = dir.filePath(QStringLiteral("events%1.cds").arg(format));
        r = cli({"table", "export", source, out, "--format", QString::number(format)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(ReadFile(out).startsWith("SCDS"), format >= 3);
        EXPECT_EQ(vm::test::CompareStores(*table, *loadTable(out)), QString()) << format;
    }

    // A missing input exits with 1, names the file on stderr and creates no output.
    r = cli({"table", "export", dir.filePath("missing.cds"), dir.filePath("x.xls")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("missing.cds"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.xls")));
    // Format 6 lies past the highest format used in these tests, 5, and is refused before any file
    // is created.
    r = cli({"table", "export", source, dir.filePath("x.cds"), "--format", "6"});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.cds")));
}

// Every dBase fixture comes in with the values shapelib's dbfdump shows: its
// raw form (-r), one field per line (-m), text in the table's code page.
TEST(TableImportCli, DBaseFixturesGiveTheValuesDbfdumpShows) {
    // findExecutable gives an empty string when dbfdump is not on the PATH, and the test is then
    // skipped rather than failed.
    const QString dbfdump = QStandardPaths::findExecutable(QStringLiteral("dbfdump"));
    if (dbfdump.isEmpty()) GTEST_SKIP() << "dbfdump (Debian package shapelib) is not installed";
    QTemporaryDir dir;
    const QStringList tables =
        QDir(kShp).entryList({QStringLiteral("*.dbf")}, QDir::Files, QDir::Name);
    // Requiring at least seven tables keeps a wrong fixture path from passing by testing nothing.
    ASSERT_GE(tables.size(), 7);
    for (const QString& name : tables) {
        SCOPED_TRACE(name.toStdString());
        const QString out = dir.filePath(name + QStringLiteral(".cds"));
        // Each import is written as format 3 and read back through "table dump", so the values
        // compared are the ones the command stored.
        const CliRun r = cli({"table", "import", kShp + name, out, "--format", "3"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QJsonObject table = dumpJson(out);
        const QJsonArray fields = table[QStringLiteral("fields")].toArray();
        const QJsonArray rows = table[QStringLiteral("rows")].toArray();

        QProcess p;
        p.start(dbfdump, {QStringLiteral("-r"), QStringLiteral("-m"), kShp + name});
        ASSERT_TRUE(p.waitForFinished(60000));
        // point.dbf's text is Windows-1250 behind an ANSI header: both readers
        // keep its bytes, which Windows-1252 maps one to one.
        const QStringList lines =
            FromWindows1252(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        // record stays -1 until the first "Record: " line, so anything before it is skipped; field
        // is the position within the current record; values counts the compared lines.
        int record = -1, field = 0, values = 0;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("Record: "))) {
                // "Record: " is eight characters, so "Record: 12" gives 12; field goes back to 0
                // to match the first field again.
                record = line.mid(8).toInt();
                field = 0;
                continue;
            }
            // Lines are split at the first ": ", so a value that itself contains ": " stays whole;
            // lines without it, such as blank ones, are skipped.
            const qsizetype colon = line.indexOf(QLatin1String(": "));
            if (record < 0 || colon < 0) continue;
            ASSERT_LT(record, rows.size());
            ASSERT_LT(field, fields.size());
            // Fields are matched by position: the name dbfdump prints must be the dumped field's
            // name at the same index.
            EXPECT_EQ(line.left(colon),
                      fields[field].toObject()[QStringLiteral("name")].toString());
            // The value is trimmed, so the padding dbfdump prints is not compared.
            const QString shown = line.mid(colon + 2).trimmed();
            const QJsonValue ours = rows[record].toArray()[field];
            // A number too wide for its field is stored as asterisks: no value.
            const bool overflow = !shown.isEmpty() && shown.count(QLatin1Char('*')) == shown.size();
            if (shown.isEmpty() || overflow) {
                // A missing value may come out of the dump as null or as an empty string.
                EXPECT_TRUE(ours.isNull() || ours.toString().isEmpty()) << record << " " << field;
            } else if (ours.isDouble()) {
                EXPECT_EQ(ours.toDouble(), shown.toDouble())
                    << record << " " << field << " " << shown.toStdString();
            } else {
                EXPECT_EQ(ours.toString(), shown) << record << " " << field;
            }
            ++field, ++values;
        }
        // The last record number dbfdump lists must be the dump's last row, so neither side has
        // extra records.
        EXPECT_EQ(record + 1, rows.size());
        EXPECT_GT(values, 0);
    }
}

TEST(TableImportCli, WritesByExtensionAndRefusesWhatIsNoTable) {
    QTemporaryDir dir;
    CliRun r =
        cli({"table", "import", kShp + QStringLiteral("cities.dbf"), dir.filePath("cities.csv")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray csv = ReadFile(dir.filePath("cities.csv"));
    EXPECT_TRUE(csv.startsWith(
        "\"NAME\",\"COUNTRY\",\"POPULATION\",\"CAPITAL\"\r\n\"Murmansk\",\"Russia\","))
        << csv.left(80).toStdString();

    // A shape file is refused as no table, and no output is created.
    r = cli({"table", "import", kShp + QStringLiteral("cities.shp"), dir.filePath("cities.cds")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("neither a dBase"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("cities.cds")));
}

class FieldEditCli : public ::testing::Test {
protected:
    // dir is declared before the path members, so it is constructed first; their initializers call
    // dir.filePath and need it.
    QTemporaryDir dir;
    // The same table in the three forms an edit must keep.
    QString binary = dir.filePath("country.cds"), xml = dir.filePath("country.xml"),
            container = dir.filePath("country.scds");
    void SetUp() override {
        writeFile(binary, ReadFile(kCds + QStringLiteral("country.cds")));
        writeFile(xml, ReadFile(kCds + QStringLiteral("country.xml")));
        // Only the container form gets compression and a description, which
        // EditsKeepRowsAndTheFilesForm checks survive a delete.
        writeFile(container, shippedContainer(QStringLiteral("country.cds")));
    }
    // "table" is prefixed here, so callers start from the subcommand.
    CliRun run(const QStringList& args) { return cli(QStringList{QStringLiteral("table")} + args); }
};

TEST_F(FieldEditCli, EditsKeepRowsAndTheFilesForm) {
    const auto before = loadTable(binary);
    CliRun r = run({"rename-field", binary, "Capital", "Ciudad"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const auto renamed = loadTable(binary);
    // The file must still begin with these leading bytes after the rename, so it stays in its
    // binary form.
    EXPECT_TRUE(ReadFile(binary).startsWith("\x96\x19\xE0\xBD"));
    EXPECT_EQ(renamed->Defs()[1].name, QStringLiteral("Ciudad"));
    // Names count as equal when identical or when they are the renamed pair; every other
    // definition and every row must match.
    EXPECT_EQ(vm::test::CompareStores(*before, *renamed,
                                      [](const QString& a, const QString& b) {
                                          return a == b || (a == "Capital" && b == "Ciudad");
                                      }),
              QString());

    // "--after Name" puts the new field at index 1; it is created empty, so the first record in
    // order holds null there.
    r = run({"insert-field", xml, "Poblacion", "ftInteger", "0", "--after", "Name"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(ReadFile(xml).startsWith("<?xml version=\"1.0\" standalone=\"yes\"?>"));
    const auto inserted = loadTable(xml);
    ASSERT_EQ(inserted->FieldCount(), before->FieldCount() + 1);
    EXPECT_EQ(inserted->Defs()[1].name, QStringLiteral("Poblacion"));
    EXPECT_EQ(inserted->Defs()[1].type, TFieldType::ftInteger);
    EXPECT_TRUE(inserted->IsNull(1, inserted->Order().front()));
    // The size argument 8 becomes the definition's size; with no --after the field goes to index 0
    // and Poblacion moves to index 2.
    r = run({"insert-field", xml, "Clave", "string", "8"}); // first, the prefix left out
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(loadTable(xml)->Defs()[0].name, QStringLiteral("Clave"));
    EXPECT_EQ(loadTable(xml)->Defs()[0].size, 8);

    r = run({"delete-field", container, "Population"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray bytes = ReadFile(container);
    EXPECT_TRUE(bytes.startsWith("SCDS"));
    EXPECT_EQ(bytes[15], char(1)); // still compressed (CompType)
    TSuperClientDataSet ds;
    ds.LoadFromFile(container);
    EXPECT_EQ(ds.Description(), QStringLiteral("Diputados Locales, 1998"));
    EXPECT_EQ(ds.FindField(QStringLiteral("Population")), nullptr);
    // Deleting a field keeps all 18 records.
    EXPECT_EQ(ds.RecordCount(), 18);
}

TEST_F(FieldEditCli, AFailedEditLeavesTheFileUntouched) {
    struct Case {
        QStringList args; // FILE goes after the command
        const char* message;
    };
    // Each message is checked as a substring of stderr; the case without a field name must print
    // the usage text.
    const Case cases[] = {
        {{"rename-field", "Capitol", "Ciudad"}, "El campo \"Capitol\" no existe en la tabla"},
        {{"rename-field", "Capital", "Name"}, "El campo \"Name\" ya existe en la tabla"},
        {{"insert-field", "Name", "ftString", "10"}, "El campo \"Name\" ya existe en la tabla"},
        {{"insert-field", "Nuevo", "ftString", "10", "--after", "Nada"}, "¡Field not found!"},
        {{"insert-field", "Nuevo", "ftCursor", "0"}, "no se puede insertar"},
        {{"insert-field", "Nuevo", "ftString", "ancho"}, "SIZE"},
        {{"delete-field", "Nada"}, "El campo \"Nada\" no existe en la tabla"},
        {{"delete-field"}, "usage"},
    };
    // Every case runs against each of the three forms, and after each refusal the file must still
    // equal its bytes from before the loop.
    for (const QString& file : {binary, xml, container}) {
        const QByteArray original = ReadFile(file);
        for (const Case& c : cases) {
            QStringList args{c.args.first(), file};
            args += c.args.mid(1);
            const CliRun r = run(args);
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
            // The message literals contain characters such as ¡, so they are read as UTF-8.
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
            EXPECT_EQ(ReadFile(file), original) << args.join(' ').toStdString();
        }
    }
    // A damaged table is refused before anything is written.
    QByteArray damaged = ReadFile(container);
    // Cutting three bytes off the end leaves a container that fails to load.
    damaged.chop(3);
    writeFile(container, damaged);
    EXPECT_EQ(run({"delete-field", container, "Name"}).code, 1);
    EXPECT_EQ(ReadFile(container), damaged);
    // Nothing is left behind beside the tables.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(FieldEditCli, DeletingEveryFieldLeavesATableWithoutFields) {
    // These are the country table's five fields, deleted one per command from the binary copy.
    const QStringList names{"Name", "Capital", "Continent", "Area", "Population"};
    for (const QString& name : names) {
        const CliRun r = run({"delete-field", binary, name});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    const QJsonObject table = dumpJson(binary);
    EXPECT_TRUE(table[QStringLiteral("fields")].toArray().isEmpty());
    // Once no field is left, the dump also shows no rows, though the table held 18 records.
    EXPECT_TRUE(table[QStringLiteral("rows")].toArray().isEmpty());
}

// The packet the packet fuzzer found: an array parameter of zero-byte
// elements counting in the billions once made the XML writer list them all.
TEST(TableConvertCli, ArrayOfZeroByteElementsIsRefusedInEveryFormat) {
    QTemporaryDir dir;
    // The helper builds two variants of the bad packet, chosen by onColumn, and each is run
    // through every format.
    for (bool onColumn : {false, true}) {
        const QString bad = dir.filePath("bad.cds");
        writeFile(bad, vm::test::ZeroElementArrayPacket(onColumn));
        // Formats 0 to 5 must all refuse the packet before an output file is created.
        for (int format = 0; format <= 5; ++format) {
            const QString out = dir.filePath(QStringLiteral("out%1").arg(format));
            const CliRun r =
                cli({"table", "convert", bad, out, "--format", QString::number(format)});
            EXPECT_EQ(r.code, 1) << format;
            EXPECT_TRUE(r.err.contains(QLatin1String("zero-byte elements"))) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(out));
        }
    }
}

// The atlas's tables lie in its db folder: an unreadable one is named from
// the atlas's folder (the shipped one, beside the executable), below the
// container's own message.
TEST(TableCacheCli, ADamagedTableIsNamedFromTheAtlasFolder) {
    // The atlas folder beside the executable is created if absent, and the temporary folder is
    // made inside it, so the name printed in the message begins with that folder's name.
    const QString home = QFileInfo(QStringLiteral(VELMARIN_CLI)).absolutePath() + "/atlas";
    QDir().mkpath(home);
    // QTemporaryDir replaces the XXXXXX with random characters, so the expected text is built from
    // dir.path at run time.
    QTemporaryDir dir(home + QStringLiteral("/table-cli-XXXXXX"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("db")));
    TSuperClientDataSet ds;
    ds.LoadFromFile(kCds + QStringLiteral("country.cds"));
    TMemoryStream s;
    ds.SaveToStream(s, 3); // uncompressed: the changed byte is caught by the CRC
    QByteArray bytes = s.Data();
    // XOR with 0x20 toggles one bit of the byte ten from the end, for example 0x41 becomes 0x61.
    bytes[bytes.size() - 10] = char(bytes[bytes.size() - 10] ^ 0x20);
    const QString table = dir.filePath(QStringLiteral("db/dipl1998.cds"));
    writeFile(table, bytes);

    const CliRun r = cli({"results", table, "--level", "estatal"});
    EXPECT_EQ(r.code, 1);
    // (The platform may print warnings of its own before it.)
    const QString expected =
        QStringLiteral("¡Error! ¡El CRC del archivo no coincide!\n%1/db/dipl1998.cds\n")
            .arg(QFileInfo(dir.path()).fileName());
    EXPECT_TRUE(r.err.endsWith(expected)) << r.err.toStdString();
}
