// GDAL on demand: neither program links it, opening the shipped atlas and
// drawing its map loads neither GDAL nor the geographic module, the module
// is found beside the program and refused with a message when missing or
// broken, the common coordinate systems are answered without it and agree
// with GDAL, and exceptions thrown in the module reach the caller as the
// program's own, message and class intact.

#include "common/clirun.h"

#include "atlas/atlasloader.h"
#include "data/atlas.h"
#include "geo/geomoduleloader.h"
#include "importgeo/geographyimport.h"
#include "importresults/sourcerows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>

using namespace vm;
using namespace vm::test;

namespace {

QString libraries(const QString& program) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    ldd.waitForFinished(60000);
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

#ifdef VELMARIN_SHIPPED_ATLAS
bool gdalLoaded() {
    void* handle = dlopen("libgdal.so.32", RTLD_NOLOAD | RTLD_LAZY);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// The libraries a run of velmarin-cli opened, as the dynamic loader tells.
QString librariesOpenedBy(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMARIN_CLI), args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << args.join(u' ').toStdString();
    return QString::fromLocal8Bit(p.readAllStandardError());
}
#endif

TEST(GeoModule, TheProgramsDoNotLinkGdal) {
    QStringList programs = {QStringLiteral(VELMARIN_CLI)};
#ifdef VELMARIN_APP
    programs << QStringLiteral(VELMARIN_APP);
#endif
    for (const QString& program : programs) {
        const QString linked = libraries(program);
        EXPECT_TRUE(linked.contains(QLatin1String("libQt6Core"))) << program.toStdString();
        EXPECT_FALSE(linked.contains(QLatin1String("libgdal"))) << program.toStdString();
    }
    // The module does, or the check above would prove nothing.
    EXPECT_TRUE(libraries(GeoModuleCandidates().first()).contains(QLatin1String("libgdal")));
}

#ifdef VELMARIN_SHIPPED_ATLAS
// Runs first: nothing before it has loaded the module in this process.
TEST(GeoModule, OpeningAnAtlasWithItsCrsRecordedLoadsNoGdal) {
    const TAtlas atlas = LoadAtlas(QStringLiteral(VELMARIN_SHIPPED_ATLAS));
    EXPECT_EQ(atlas.Crs().epsg, 26914);
    EXPECT_FALSE(gdalLoaded());
    EXPECT_FALSE(GeoModuleLoaded());
}

TEST(GeoModule, TheCatalogueAndTheMapRunWithoutGdal) {
    const QString atlas = QStringLiteral(VELMARIN_SHIPPED_ATLAS);
    std::vector<QStringList> runs = {{"catalogue", "--atlas", atlas}};
#ifdef VELMARIN_CLI_MAP
    QTemporaryDir dir;
    runs.push_back({"map", "--atlas", atlas, "--key", "53", "--kind", "primero", "--size",
                    "400x300", dir.filePath("mapa.png")});
#endif
    for (const QStringList& args : runs) {
        const QString opened = librariesOpenedBy(args);
        EXPECT_TRUE(opened.contains(QLatin1String("libQt6Core"))) << args[0].toStdString();
        EXPECT_FALSE(opened.contains(QLatin1String("libgdal"))) << args[0].toStdString();
        EXPECT_FALSE(opened.contains(QLatin1String(kGeoModuleFile))) << args[0].toStdString();
    }
}
#endif

TEST(GeoModule, IsLookedForBesideTheProgramOnly) {
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QDir folder = QFileInfo(program).absoluteDir();
    const QStringList candidates = GeoModuleCandidates();
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates[0], folder.filePath(QLatin1String(kGeoModuleFile)));
    EXPECT_EQ(candidates[2], QDir::cleanPath(folder.filePath(
                                 QStringLiteral("../lib/velmarin/libvelmarin_geo.so"))));
    // The build puts it beside the programs.
    EXPECT_TRUE(QFileInfo(candidates[0]).isFile());
}

TEST(GeoModule, AMissingOrBrokenModuleIsRefusedNamingTheFile) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("libvelmarin_geo.so"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no soy una biblioteca\n");
    }
    // A real library that is not the module.
    QString other;
    for (const char* candidate :
         {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"})
        if (QFileInfo::exists(QLatin1String(candidate))) other = QLatin1String(candidate);
    struct Case {
        QString file;
        const char* reason;
    };
    std::vector<Case> cases = {
        {dir.filePath(QStringLiteral("nada/libvelmarin_geo.so")), "no existe"},
        {text, "no es una biblioteca que este sistema pueda cargar"}};
    if (!other.isEmpty()) cases.push_back({other, "no es el módulo geográfico de este programa"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        try {
            LoadGeoModule(c.file);
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("No se puede cargar el módulo geográfico ") + c.file))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason)))
                << e.message().toStdString();
        }
    }
}

// The systems answered without GDAL are all ones GDAL knows, and one it
// does not know is refused through the module.
TEST(GeoModule, TheCrsAnsweredWithoutGdalAreOnesGdalKnows) {
    int known = 0;
    for (int code = 1; code < 40000; ++code) {
        const TAtlasCrs crs{code, {}};
        if (!KnownWithoutGdal(crs)) continue;
        ++known;
        EXPECT_TRUE(GeoModule().KnowsCrs(crs)) << code;
    }
    EXPECT_EQ(known, 2 + 60 + 60 + 23);
    EXPECT_FALSE(KnownWithoutGdal(TAtlasCrs{0, QStringLiteral("GEOGCS[\"WGS 84\"]")}));
    EXPECT_FALSE(GeoModule().KnowsCrs(TAtlasCrs{999999, {}}));
    EXPECT_THROW(CheckAtlasCrs(TAtlasCrs{999999, {}}, QStringLiteral("/tmp/x")), EAtlasError);
}

// Thrown in the module, caught here by class with the message as written.
TEST(GeoModule, ExceptionsCrossWithTheirClassAndMessage) {
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("resultados.xlsx"));
    const QString layer = dir.filePath(QStringLiteral("secciones.gpkg"));
    for (const QString& name : {sheet, layer}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 dañado");
    }
    try {
        OpenSourceRows(sheet);
        ADD_FAILURE() << "a damaged sheet opened";
    } catch (const EImportError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("resultados.xlsx"))) << e.what();
    }
    TGeoImportOptions options;
    options.Atlas = dir.path();
    options.Sections = layer;
    options.DryRun = true;
    try {
        ImportGeography(options);
        ADD_FAILURE() << "a damaged layer was imported";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("secciones.gpkg"))) << e.what();
    }
    EXPECT_TRUE(GeoModuleLoaded());
}

} // namespace
