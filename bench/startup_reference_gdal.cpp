// The start-up reference with GDAL loaded: the Qt Core program of
// startup_reference.cpp that also asks GDAL its version, so the library and
// everything it needs are loaded; with --register it also registers GDAL's
// drivers.  What GDAL adds to a start is the difference to the reference.
#include <QCoreApplication>

#include <gdal.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!GDALVersionInfo("RELEASE_NAME")) return 1;
    if (app.arguments().contains(QStringLiteral("--register"))) GDALAllRegister();
    return 0;
}
