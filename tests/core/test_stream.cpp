// Memory and file streams: reading, writing and seeking as a file does, and
// short reads and missing files reported.

#include "core/errors.h"
#include "core/stream.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

TEST(MemoryStream, ReadsWritesAndSeeksLikeAFile) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 3);
    s.WriteBuffer("LOWORLD", 7); // overwrites the tail and grows
    EXPECT_EQ(s.Data(), QByteArray("helLOWORLD"));
    EXPECT_EQ(s.Seek(-4, TSeekOrigin::soCurrent), 6);
    char buf[16] = {};
    EXPECT_EQ(s.Read(buf, sizeof buf), 4); // a short read is not an error
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("ORLD"));
    EXPECT_EQ(s.Read(buf, 1), 0);
    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(s.Data(), QByteArray("hel"));
}

TEST(MemoryStream, WholeCountTransfersThrowOnShortReads) {
    TMemoryStream s(QByteArray("abc"));
    char buf[4];
    try {
        s.ReadBuffer(buf, 4);
        FAIL() << "short read accepted";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error reading from stream"));
    }
}

TEST(FileStream, CopiesAndReportsMissingFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    {
        TMemoryStream source(QByteArray(200000, 'x'));
        TFileStream out(path, TFileMode::fmCreate);
        EXPECT_EQ(out.CopyFrom(source, 0), 200000);
    }
    TFileStream in(path, TFileMode::fmOpenRead);
    EXPECT_EQ(in.Size(), 200000);
    EXPECT_EQ(in.Seek(-10, TSeekOrigin::soEnd), 199990);
    EXPECT_EQ(in.ReadAll().size(), 10);
    EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("missing")), TFileMode::fmOpenRead),
                 EFOpenError);
}
