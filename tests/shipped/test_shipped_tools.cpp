// The generator gives the same bytes on every run, and check-data passes
// the shipped data and reports a doctored copy of it.

#include "shipped.h"

#include "data/superclientdataset.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace vm::test {
namespace {

// Result of one program run: exitCode stays -1 unless the program exited normally, and output
// holds its standard output and standard error merged in the order written.
struct TRun {
    int exitCode = -1;
    QString output;
};

// Runs a program and waits for it for up to 300000 ms. Merging the channels keeps error messages
// in the text that the assertions print. A crash reports -1 rather than whatever exit code Qt
// holds.
TRun RunProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAll())};
}

// Reads a whole file, or gives the text "<missing>" when the file can't be opened, so a file
// missing from one tree does not match an empty file in the other.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Runs the generator into a temporary directory and compares each file it wrote, byte for byte,
// with the file at the same relative path under the shipped tree.
TEST(ShippedTools, TheGeneratorGivesTheSameBytesAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TRun run =
        RunProgram(QStringLiteral(VELMARIN_GEN),
                   {QStringLiteral("--atlas"), dir.filePath(QStringLiteral("bin")),
                    QStringLiteral("--shapefiles"), dir.filePath(QStringLiteral("shapefiles"))});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Counts files from both loops. The first bound needs more than 40 generated files, and the
    // second needs more than 60 in all, so with 41 atlas files at least 20 shapefiles must be
    // compared.
    int compared = 0;
    const QDir fresh(dir.filePath(QStringLiteral("bin")));
    for (QDirIterator it(fresh.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QString shipped = QDir(ShippedBin()).filePath(fresh.relativeFilePath(path));
        EXPECT_TRUE(Bytes(path) == Bytes(shipped)) << shipped.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 40);
    // This loop goes the other way: it takes each top-level shipped shapefile and looks for it in
    // the fresh output, so a shipped file the generator no longer writes shows up as "<missing>".
    const QDir shapefiles(QStringLiteral(VELMARIN_SHIPPED_SHAPEFILES));
    for (const QString& name : shapefiles.entryList(QDir::Files)) {
        EXPECT_TRUE(Bytes(shapefiles.filePath(name)) ==
                    Bytes(dir.filePath(QStringLiteral("shapefiles/") + name)))
            << name.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 60);
}

// Runs the command-line check-data on the given directory, always against the shipped shapes.
TRun CheckData(const QString& dir) {
    return RunProgram(QStringLiteral(VELMARIN_CLI),
                      {QStringLiteral("check-data"), QStringLiteral("--dir"), dir,
                       QStringLiteral("--shapes"), ShippedShapes()});
}

TEST(ShippedTools, CheckDataFindsTheShippedDataConsistent) {
    const TRun run = CheckData(ShippedBin());
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Passing needs both the exit code 0 and the summary text " 0 findings" in the output.
    EXPECT_TRUE(run.output.contains(QStringLiteral(" 0 findings"))) << run.output.toStdString();
}

// A copy of the shipped catalogue and tables with one table changed.
void Doctor(const QTemporaryDir& dir, const QString& table,
            const std::function<void(TSuperClientDataSet&)>& change) {
    // QFile::copy does not create directories, so "db" must exist before the tables are copied
    // into it. Only config.xml and the top-level files of db are copied.
    QDir().mkpath(dir.filePath(QStringLiteral("db")));
    QFile::copy(QDir(ShippedBin()).filePath(QStringLiteral("config.xml")),
                dir.filePath(QStringLiteral("config.xml")));
    const QDir db(QDir(ShippedBin()).filePath(QStringLiteral("db")));
    for (const QString& name : db.entryList(QDir::Files))
        QFile::copy(db.filePath(name), dir.filePath(QStringLiteral("db/") + name));
    TSuperClientDataSet t;
    t.LoadFromFile(dir.filePath(QStringLiteral("db/") + table));
    change(t);
    // The copied table is removed before the changed table is saved under the same name.
    QFile::remove(dir.filePath(QStringLiteral("db/") + table));
    t.SaveToFile(dir.filePath(QStringLiteral("db/") + table), 3);
}

// Each case changes one table in a fresh copy, and check-data must then exit with 1 and name the
// finding.
TEST(ShippedTools, CheckDataReportsADoctoredCopy) {
    struct TCase {
        const char* finding;
        std::function<void(TSuperClientDataSet&)> change;
    };
    const std::vector<TCase> cases = {
        {"votes above the registered voters",
         [](TSuperClientDataSet& t) {
             // The first record gets one PRI vote more than its ListaNominal, so its votes exceed
             // the registered voters.
             t.First();
             t.Edit();
             t.FieldByName(QStringLiteral("PRI"))
                 .SetAsInteger(t.FieldByName(QStringLiteral("ListaNominal")).AsInteger() + 1);
             t.Post();
         }},
        {"duplicated keys",
         [](TSuperClientDataSet& t) {
             // Copies every field of the first record into an appended record, so its key fields
             // repeat exactly.
             t.First();
             std::vector<QVariant> values;
             for (int f = 0; f < t.FieldCount(); ++f)
                 values.push_back(t.Fields(f).AsVariant());
             t.Append();
             for (int f = 0; f < t.FieldCount(); ++f)
                 t.Fields(f).SetAsVariant(values[size_t(f)]);
             t.Post();
         }},
        {"places of the map missing from the table",
         [](TSuperClientDataSet& t) {
             // Deletes the run of records from the first one onward that share its Seccion. The
             // loop stops at the end or at the first record of another section.
             t.First();
             const int section = t.FieldByName(QStringLiteral("Seccion")).AsInteger();
             while (!t.Eof() && t.FieldByName(QStringLiteral("Seccion")).AsInteger() == section)
                 t.Delete();
         }},
        {"booths without registered voters",
         [](TSuperClientDataSet& t) {
             // Setting ListaNominal to 0 on the last record makes a booth without registered
             // voters.
             t.Last();
             t.Edit();
             t.FieldByName(QStringLiteral("ListaNominal")).SetAsInteger(0);
             t.Post();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.finding);
        QTemporaryDir dir;
        // Only dipl2010.cds is changed; every other table is the shipped one.
        Doctor(dir, QStringLiteral("dipl2010.cds"), c.change);
        const TRun run = CheckData(dir.path());
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String(c.finding))) << run.output.toStdString();
    }
}

TEST(ShippedTools, CheckDataRefusesAMissingCatalogueAndMap) {
    QTemporaryDir dir;
    // An empty directory has no catalogue, so check-data must fail.
    EXPECT_EQ(CheckData(dir.path()).exitCode, 1);
    // Shipped data with an empty shapes directory must fail and name the missing "Secciones" map.
    const TRun noMap = RunProgram(QStringLiteral(VELMARIN_CLI),
                                  {QStringLiteral("check-data"), QStringLiteral("--dir"),
                                   ShippedBin(), QStringLiteral("--shapes"), dir.path()});
    EXPECT_EQ(noMap.exitCode, 1);
    EXPECT_TRUE(noMap.output.contains(QStringLiteral("Secciones"))) << noMap.output.toStdString();
}

} // namespace
} // namespace vm::test
