// The shipped elections, written by the data generator as the electoral
// bodies publish them, imported into a fresh atlas with the shipped
// geography, give the shipped results at every level and the same map.

#include "common/clirun.h"

#include "data/catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;
using vm::test::cli;

namespace {

const QString kShippedConfig = QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml");

QString officeCode(const QString& tipo) {
    if (tipo == QLatin1String("FOP")) return QStringLiteral("P");
    if (tipo == QLatin1String("FOS")) return QStringLiteral("S");
    if (tipo == QLatin1String("FOD")) return QStringLiteral("DF");
    return QStringLiteral("DL");
}

// The published file of a shipped election, when the generator wrote one.
QString publishedFile(const TElection& e) {
    const QString stem =
        QStringLiteral(VELMARIN_SHIPPED_NATIONAL "/") + e.table.section(u'.', 0, 0);
    for (const char* ext : {".txt", ".xlsx"})
        if (QFileInfo::exists(stem + QLatin1String(ext))) return stem + QLatin1String(ext);
    return {};
}

QString results(const QString& table, const QString& config, int key, const char* level) {
    const auto run = cli({"results", table, "--config", config, "--key", QString::number(key),
                          "--level", QLatin1String(level)});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    return run.out;
}

} // namespace

TEST(ImportRoundTrip, ShippedElectionsFromTheirPublishedFiles) {
    TElectionCatalogue shipped;
    shipped.Open(kShippedConfig);
    int checked = 0;
    for (const TElection& e : shipped.Elections(TElectionCatalogue::kForwardIndex)) {
        const QString file = publishedFile(e);
        if (file.isEmpty()) continue;
        SCOPED_TRACE(e.table.toStdString());
        QTemporaryDir tmp;
        const QString atlas = tmp.filePath(QStringLiteral("atlas"));
        ASSERT_TRUE(QDir().mkpath(atlas + QStringLiteral("/shapes")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMARIN_SHIPPED_SHAPES "/Secciones.cdes"),
                                atlas + QStringLiteral("/shapes/Secciones.cdes")));
        QStringList args = {"import-results",
                            "--atlas",
                            atlas,
                            file,
                            "--year",
                            QString::number(e.year),
                            "--office",
                            officeCode(e.type),
                            "--state",
                            "22"};
        const QString mapping = file.section(u'.', 0, -2) + QStringLiteral(".mapping.json");
        if (QFileInfo::exists(mapping)) args << "--mapping" << mapping;
        const auto run = cli(args);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("Filas con diferencias: 0")))
            << run.out.toStdString();

        const QString table = atlas + QStringLiteral("/db/") + e.table;
        ASSERT_TRUE(QFileInfo::exists(table)) << run.out.toStdString();
        const QString config = atlas + QStringLiteral("/config.xml");
        const QString shippedTable = QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db/") + e.table;
        for (const char* level : {"estatal", "distrital", "municipal", "seccional", "casilla"})
            EXPECT_EQ(results(table, config, 1, level),
                      results(shippedTable, kShippedConfig, e.key, level))
                << level;
        // The new atlas opens as an atlas in its own right: it has no place
        // names, so its places are known by number.
        const auto own = cli({"results", "--atlas", atlas, "--key", "1", "--level", "distrital"});
        EXPECT_EQ(own.code, 0) << own.err.toStdString();
        EXPECT_TRUE(own.out.contains(QStringLiteral("\n1,1,"))) << own.out.toStdString();
#ifdef VELMARIN_CLI_MAP
        auto describe = [&](const QString& t, const QString& c, int key) {
            const auto map = cli({"map", t, "--config", c, "--key", QString::number(key), "--kind",
                                  "primero", "--shapes", VELMARIN_SHIPPED_SHAPES, "--describe"});
            EXPECT_EQ(map.code, 0) << map.err.toStdString();
            return map.out;
        };
        EXPECT_EQ(describe(table, config, 1), describe(shippedTable, kShippedConfig, e.key));
#endif
        ++checked;
    }
    // Every federal election with booths (deputies in eight years, president
    // and senators in four) and the local deputies of 2010.
    EXPECT_EQ(checked, 8 + 4 + 4 + 1);
}
