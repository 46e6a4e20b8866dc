// The table cache: one dataset per table file, loaded on first request.

#include "../dataset/storecompare.h"

#include "data/clientdatasetfactory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

const QString kCds = QStringLiteral(VELMARIN_FIXTURES "/cds");

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A table file as the program ships them: a compressed container.
QByteArray tableFile() {
    TSuperClientDataSet ds;
    ds.LoadFromFile(kCds + QStringLiteral("/country.cds"));
    ds.SetCompressionLevel(TCompressionLevel::clMax);
    ds.SetDescription(QStringLiteral("Ayuntamientos 1977"));
    TMemoryStream s;
    ds.SaveToStream(s, 3);
    return s.Data();
}

TEST(TableCache, HandsOutOneDataSetPerNameWhateverTheLetterCase) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Ayun1977.cds")), tableFile());
    TClientDatasetFactory cache;
    cache.SetFolder(dir.path());
    TSuperClientDataSet& first = cache.GetClientDataSet(QStringLiteral("Ayun1977.cds"));
    EXPECT_TRUE(first.Active());
    EXPECT_EQ(first.RecordCount(), 18);
    EXPECT_EQ(first.Description(), QStringLiteral("Ayuntamientos 1977"));
    EXPECT_EQ(&cache.GetClientDataSet(QStringLiteral("AYUN1977.CDS")), &first);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Names(0), QStringLiteral("Ayun1977.cds"));

    // A first request spelled otherwise than the disk still finds the file.
    TClientDatasetFactory other;
    other.SetFolder(dir.path());
    EXPECT_EQ(other.GetClientDataSet(QStringLiteral("ayun1977.CDS")).RecordCount(), 18);

    EXPECT_EQ(&ClientDatasetFactory(), &ClientDatasetFactory());
}

TEST(TableCache, FailedLoadsAreNotKeptAndTheNextRequestTriesAgain) {
    QTemporaryDir dir;
    TClientDatasetFactory cache;
    cache.SetFolder(dir.path());
    const QString name = QStringLiteral("dip1979.cds");
    const QString path = dir.filePath(name);

    EXPECT_THROW(cache.GetClientDataSet(name), EFOpenError);
    EXPECT_EQ(cache.Count(), 0);
    QByteArray damaged = tableFile();
    damaged.chop(1);
    writeFile(path, damaged);
    EXPECT_THROW(cache.GetClientDataSet(name), Exception);
    EXPECT_EQ(cache.Count(), 0);

    writeFile(path, tableFile());
    EXPECT_EQ(cache.GetClientDataSet(name).RecordCount(), 18);
    EXPECT_EQ(cache.Count(), 1);
}

TEST(TableCache, AnUnreadableTableKeepsItsMessageAndNamesTheFile) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("gob1999.cds");
    TSuperClientDataSet ds;
    ds.LoadFromFile(kCds + QStringLiteral("/country.cds"));
    TMemoryStream s;
    ds.SaveToStream(s, 3); // uncompressed: a changed byte is caught by the CRC alone
    QByteArray damaged = s.Data();
    damaged[damaged.size() - 10] = char(damaged[damaged.size() - 10] ^ 0x20);
    writeFile(dir.filePath(name), damaged);
    TClientDatasetFactory cache;
    cache.SetFolder(dir.path());
    try {
        cache.GetClientDataSet(name);
        ADD_FAILURE() << "a damaged table was loaded";
    } catch (const EStreamError& e) {
        // Outside the executable's folder the name is given in full.
        EXPECT_EQ(e.message(), QStringLiteral("¡Error! ¡El CRC del archivo no coincide!\n") +
                                   QDir::cleanPath(dir.filePath(name)));
    }
    EXPECT_EQ(cache.Count(), 0);
    try {
        cache.GetClientDataSet(QStringLiteral("missing.cds"));
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        // Named once, by the message itself.
        EXPECT_EQ(e.message().count(QStringLiteral("missing.cds")), 1) << e.what();
    }
}

TEST(TableCache, NamesStayInsideTheTableFolder) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("db"));
    writeFile(dir.filePath(QStringLiteral("outside.cds")), tableFile());
    writeFile(dir.filePath(QStringLiteral("db/inside.cds")), tableFile());
    TClientDatasetFactory cache;
    cache.SetFolder(dir.filePath(QStringLiteral("db")));
    for (const QString& name : {QStringLiteral("../outside.cds"), QStringLiteral("..\\outside.cds"),
                                dir.filePath(QStringLiteral("outside.cds")), QString()}) {
        try {
            cache.GetClientDataSet(name);
            ADD_FAILURE() << name.toStdString();
        } catch (const EFOpenError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("no es el de una tabla")))
                << name.toStdString();
        }
    }
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.GetClientDataSet(QStringLiteral("sub/../inside.cds")).RecordCount(), 18);
}

} // namespace
