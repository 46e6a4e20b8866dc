/*
 * Runs the import-results command through the cli helper, as a user would, against test data files
 * and temporary atlas folders, and checks what it leaves behind. That includes the catalogue
 * entry, the results table, the column definitions read back by the program's own loader, and what
 * the results, chart and history commands then show. A dry run must create no atlas and can write
 * a mapping that a later run reads. Each malformed input must fail with exit code 1, an error that
 * names the file, line and column, and an atlas whose every file is byte for byte as before.
 */
#include "common/clirun.h"

#include "data/catalogue.h"
#include "data/superclientdataset.h"
#include "results/columnaslist.h"
#include "results/definitionsloader.h"
#include "results/placenames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace vm;
using vm::test::cli;

namespace {

QString data(const char* name) {
    return QStringLiteral(VELMARIN_TEST_DATA "/") + QLatin1String(name);
}

// Gives an empty array when the file cannot be opened, so a missing file fails the checks that
// follow instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns from the helper only; the test goes on and reports the
// failure.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file of a folder with its bytes.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    // Keys are paths relative to the folder, and hidden files and subfolders are included.
    // Comparing two snapshots therefore catches any file added, removed or changed.
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(dir).relativeFilePath(path)] = readAll(path);
    }
    return files;
}

// Fixes the year (2021), the office (DF) and the sections file. --state 22 is added only when
// extra names no state, so a case can ask for another state without passing two --state options.
test::CliRun import(const QString& atlas, const QString& file, QStringList extra = {}) {
    QStringList args = {"import-results", "--atlas",  atlas, file,         "--year",
                        "2021",           "--office", "DF",  "--sections", data("secciones.csv")};
    if (!extra.contains(QStringLiteral("--state")))
        args << "--state"
             << "22";
    return cli(args + extra);
}

} // namespace

TEST(ImportResultsCli, ANewAtlasWithTheElectionAndItsNewParties) {
    QTemporaryDir tmp;
    const QString atlas = tmp.filePath(QStringLiteral("nuevo"));
    // The import creates the atlas from nothing: the first election gets key 1 and precedence 1,
    // and its table is named dipf2021.cds.
    const auto run = import(atlas, data("nacional_2021.txt"),
                            {"--name", "Prueba", "--source", "Fuente: INE, cómputos 2021."});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Elección importada: clave 1, año 2021, "
                                                "precedencia 1, tabla db/dipf2021.cds")))
        << run.out.toStdString();
    EXPECT_TRUE(readAll(atlas + "/atlas.json").contains("\"name\": \"Prueba\""));

    TElectionCatalogue catalogue;
    catalogue.Open(atlas + "/config.xml");
    const auto election = catalogue.Election(1);
    ASSERT_TRUE(election);
    EXPECT_EQ(election->type, QStringLiteral("FOD"));
    EXPECT_EQ(election->table, QStringLiteral("dipf2021.cds"));
    EXPECT_EQ(election->indexFields, QStringLiteral("Distrito;Municipio;Seccion;CveCasilla"));
    EXPECT_EQ(election->comments, QStringLiteral("Fuente: INE, cómputos 2021."));

    TSuperClientDataSet table;
    table.LoadFromFile(atlas + "/db/dipf2021.cds");
    // The test file yields 7 records.
    EXPECT_EQ(table.RecordCount(), 7);
    for (const char* field :
         {"Distrito", "Municipio", "Seccion", "CveCasilla", "Instalada", "ListaNominal", "PAN",
          "PMC", "MORENA", "CC_PVEM_PT_MORENA", "NoReg", "Nulos"})
        EXPECT_TRUE(table.FindField(QLatin1String(field))) << field;

    // The program's own loader takes the new definitions.
    TRSLVColumnasList list;
    LoadColumnDefinitions(list, readAll(atlas + "/columns.json"), "columns.json",
                          TPlaceNames::Current(), TColumnHandlers::KeyTexts());
    const TRSLVColumnasItem* morena = list.GetRSLVColumnasByFieldName("MORENA");
    ASSERT_TRUE(morena);
    EXPECT_EQ(morena->Tipo(), TTipoCampo::tcPartido);
    // The chart check below expects the same colour as #8C1826: 140, 24 and 38 are 0x8C, 0x18 and
    // 0x26.
    EXPECT_EQ(morena->Color(), RGBRef(140, 24, 38));
    const TRSLVColumnasItem* cc = list.GetRSLVColumnasByFieldName("CC_PVEM_PT_MORENA");
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->Miembros(), QStringLiteral("PVEM,PT,MORENA"));
    EXPECT_EQ(list.GetRSLVColumnasByFieldName("RSP")->Color(), RGBRef(190, 60, 90));

    // A second election of the same year comes after it, sharing the new parties.
    const QByteArray columns = readAll(atlas + "/columns.json");
    const auto second =
        cli({"import-results", "--atlas", atlas, data("nacional_2021.txt"), "--year", "2021",
             "--office", "P", "--state", "22", "--sections", data("secciones.csv")});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    // The same file imported as the presidential office gets the next key and precedence (2) and
    // its own table, pres2021.cds.
    EXPECT_TRUE(second.out.contains(QStringLiteral("clave 2, año 2021, precedencia 2, tabla "
                                                   "db/pres2021.cds")));
    EXPECT_EQ(readAll(atlas + "/columns.json"), columns);

    // The views of the new atlas show the new parties: the results, the
    // chart's bars (the common candidacy stacked from its members) and the
    // history of the office across two years.
    const auto state = cli({"results", "--atlas", atlas, "--key", "1", "--level", "estatal"});
    ASSERT_EQ(state.code, 0) << state.err.toStdString();
    // Only the first line, the header of the results, is searched for the MORENA column.
    EXPECT_TRUE(state.out.section(u'\n', 0, 0).contains(QStringLiteral(",MORENA,")))
        << state.out.toStdString();
#ifdef VELMARIN_CLI_MAP // the chart is drawn by the command line with pictures
    const auto chart = cli({"chart", "--atlas", atlas, "--key", "1", "--describe"});
    ASSERT_EQ(chart.code, 0) << chart.err.toStdString();
    EXPECT_TRUE(chart.out.contains(QStringLiteral("CC.PVEM, PT, MORENA\tMORENA\t615\t#8C1826")))
        << chart.out.toStdString();
#endif
    // The same file imported again as 2018 gives the office a second year. The history output then
    // has three newlines: the header, 2018 and 2021.
    const auto earlier =
        cli({"import-results", "--atlas", atlas, data("nacional_2021.txt"), "--year", "2018",
             "--office", "DF", "--state", "22", "--sections", data("secciones.csv")});
    ASSERT_EQ(earlier.code, 0) << earlier.err.toStdString();
    const auto history =
        cli({"history", "--atlas", atlas, "--office", "DF", "--level", "estatal", "--key", "22"});
    ASSERT_EQ(history.code, 0) << history.err.toStdString();
    EXPECT_TRUE(history.out.contains(QStringLiteral("MORENA"))) << history.out.toStdString();
    EXPECT_EQ(history.out.count(u'\n'), 3) << history.out.toStdString(); // header, 2018, 2021
}

TEST(ImportResultsCli, DryRunWritesNothingAndWritesTheMapping) {
    QTemporaryDir tmp;
    const QString atlas = tmp.filePath(QStringLiteral("ensayo"));
    const QString mapping = tmp.filePath(QStringLiteral("m.json"));
    const auto run =
        import(atlas, data("nacional_2021.txt"), {"--dry-run", "--write-mapping", mapping});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // A dry run must not even create the atlas folder.
    EXPECT_FALSE(QFileInfo::exists(atlas));
    EXPECT_TRUE(readAll(mapping).contains("\"role\": \"seccion\""));
    // The written mapping imports the same way.
    const auto again =
        import(atlas, data("nacional_2021.txt"), {"--dry-run", "--mapping", mapping});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    // The second run prints what the first printed before its "Correspondencias" part, and then
    // the dry-run notice.
    EXPECT_EQ(again.out, run.out.section(QStringLiteral("Correspondencias"), 0, 0) +
                             QStringLiteral("Ensayo: el atlas no cambió\n"));
}

// Each bad file stops the import with a message that names the file, the
// line and the column, and leaves the atlas as it was.
TEST(ImportResultsCli, HostileFilesLeaveTheAtlasUntouched) {
    QTemporaryDir tmp;
    const QString atlas = tmp.filePath(QStringLiteral("atlas"));
    // A good import first, so each bad file meets an atlas that already holds data, and the
    // snapshot is taken from that atlas.
    ASSERT_EQ(import(atlas, data("nacional_2021.txt")).code, 0);
    const auto before = snapshot(atlas);

    const QByteArray good = readAll(data("nacional_2021.txt"));
    QList<QByteArray> lines = good.split('\n');
    // Takes a 1-based line and a 0-based field, changes that one field of the good file's text and
    // returns the whole text.
    auto edited = [&](int line, int field, const QByteArray& value) {
        QList<QByteArray> copy = lines;
        QList<QByteArray> fields = copy[line - 1].split('|');
        fields[field] = value;
        copy[line - 1] = fields.join('|');
        return copy.join('\n');
    };
    // Fields of a data row: 6 SECCION, 12 PAN, 13 PRI.
    const QByteArray cut = good.left(good.indexOf("220001C0100") + 60);
    QByteArray duplicated = good + lines[5] + "\n";
    struct TCase {
        const char* name;
        QByteArray bytes;
        QStringList extra;
        QStringList expected;
    };
    const TCase cases[] = {
        {"sin_seccion.txt",
         QByteArray(good).replace("|SECCION|", "|AREA|"),
         {},
         {"sin_seccion.txt, líneas 1 a", "columna SECCION"}},
        {"voto_texto.txt",
         edited(6, 12, "12O"),
         {},
         {"voto_texto.txt, línea 6, columna PAN", "12O"}},
        {"voto_negativo.txt", edited(6, 13, "-5"), {}, {"línea 6, columna PRI", "negativa"}},
        {"sin_valor_seccion.txt", edited(6, 6, ""), {}, {"línea 6, columna SECCION"}},
        {"duplicada.txt", duplicated, {}, {"duplicada.txt, línea 14", "ya estaba en la línea 6"}},
        {"vacio.txt", "", {}, {"vacio.txt", "vacío"}},
        {"cortado.txt", cut, {}, {"cortado.txt, línea 7, columna", "cortado"}},
        {"cortado.xlsx",
         QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + QByteArray(200, 'x'),
         {},
         {"cortado.xlsx"}},
        {"mapa.txt", good, {"--mapping", "MAPPING"}, {"NO_EXISTE", "mapa.txt (línea 4)"}},
        {"otro_estado.txt",
         good,
         {"--state", "5"},
         {"otro_estado.txt, líneas 5 a 13, columna ID_ESTADO", "estado 5"}},
    };
    // A mapping that names a header the file lacks; the MAPPING placeholder in a case's arguments
    // is replaced by its path.
    const QString mapping = tmp.filePath(QStringLiteral("falta.json"));
    writeAll(mapping, R"({"columns": [{"header": "NO_EXISTE", "role": "votos"}]})");
    for (const TCase& c : cases) {
        const QString file = tmp.filePath(QString::fromLatin1(c.name));
        writeAll(file, c.bytes);
        QStringList extra = c.extra;
        extra.replaceInStrings(QStringLiteral("MAPPING"), mapping);
        const auto run = import(atlas, file, extra);
        EXPECT_EQ(run.code, 1) << c.name;
        for (const QString& e : c.expected)
            EXPECT_TRUE(run.err.contains(e)) << c.name << ": " << run.err.toStdString();
        // Every file of the atlas must match the snapshot taken before the bad imports.
        EXPECT_TRUE(snapshot(atlas) == before) << c.name;
    }
}
