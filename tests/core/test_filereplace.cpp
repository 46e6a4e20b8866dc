// Replacing a set of files all or nothing: every target replaced, or on a
// target that may not be replaced every earlier file byte for byte as it
// was; and nothing of the staging left behind, even by a killed process.

#include "core/errors.h"
#include "core/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace vm;

namespace {

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".velmarin-*")}, QDir::AllEntries | QDir::Hidden);
}

const QStringList kSet = {QStringLiteral("a.shp"), QStringLiteral("a.shx"),
                          QStringLiteral("a.dbf")};

// Writes the earlier set, then stages a new one and commits it.
void stageNewSet(TStagedFiles& staged) {
    for (const QString& name : kSet)
        put(staged.Path(name), "new " + name.toUtf8());
}

} // namespace

TEST(StagedFiles, ReplacesEveryFileAndLeavesNothingBehind) {
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("a.shp")), "old");
    {
        TStagedFiles staged(dir.path());
        stageNewSet(staged);
        EXPECT_EQ(staged.Commit().size(), kSet.size());
    }
    for (const QString& name : kSet)
        EXPECT_EQ(get(dir.filePath(name)), "new " + name.toUtf8());
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// One unreplaceable target anywhere in the set: nothing changes, the
// message names that target.
TEST(StagedFiles, RefusesTheWholeSetForOneUnreplaceableTarget) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> spoil; // makes the target unreplaceable
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a folder", [](const QString& p) { QDir().mkdir(p); }, "es una carpeta"},
        {"read-only",
         [](const QString& p) {
             put(p, "old index");
             QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         },
         "solo lectura"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        put(dir.filePath(QStringLiteral("a.shp")), "old shapes");
        put(dir.filePath(QStringLiteral("a.dbf")), "old table");
        const QString spoilt = dir.filePath(QStringLiteral("a.shx"));
        c.spoil(spoilt);
        const auto mode = QFile::permissions(spoilt);
        try {
            TStagedFiles staged(dir.path());
            stageNewSet(staged);
            staged.Commit();
            ADD_FAILURE() << "no refusal";
        } catch (const EFCreateError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("a.shx"))) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.what();
        }
        EXPECT_EQ(get(dir.filePath(QStringLiteral("a.shp"))), "old shapes");
        EXPECT_EQ(get(dir.filePath(QStringLiteral("a.dbf"))), "old table");
        EXPECT_EQ(QFile::permissions(spoilt), mode);
        EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    }
}

// A process killed while replacing leaves its staging folder: the next one
// puts the earlier files back and removes it; one killed before replacing
// only leaves the folder, which goes.
TEST(StagedFiles, NextRunUndoesWhatAKilledRunLeft) {
    QTemporaryDir dir;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0); // its id is now one of no running process
    const QDir folder(dir.path());
    const QString replacing = folder.filePath(QStringLiteral(".velmarin-%1-aaaaaa").arg(child));
    const QString writing = folder.filePath(QStringLiteral(".velmarin-%1-bbbbbb").arg(child));
    ASSERT_TRUE(QDir().mkpath(replacing + QStringLiteral("/.kept")));
    ASSERT_TRUE(QDir().mkpath(writing));
    put(replacing + QStringLiteral("/.kept/a.shp"), "old shapes");
    put(replacing + QStringLiteral("/.replacing"), "a.shp\na.shx\na.dbf");
    put(replacing + QStringLiteral("/a.dbf"), "new table, never moved");
    put(writing + QStringLiteral("/a.shp"), "half written");
    put(folder.filePath(QStringLiteral("a.shp")), "new shapes"); // moved before the kill
    put(folder.filePath(QStringLiteral("a.shx")), "new index");  // had no earlier file
    const QString live = folder.filePath(QStringLiteral(".velmarin-%1-cccccc").arg(getpid()));
    ASSERT_TRUE(QDir().mkpath(live));

    TStagedFiles::SweepStale(dir.path());
    EXPECT_EQ(get(folder.filePath(QStringLiteral("a.shp"))), "old shapes");
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("a.shx"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("a.dbf"))));
    EXPECT_EQ(leftovers(dir.path()), QStringList{QFileInfo(live).fileName()});
}
