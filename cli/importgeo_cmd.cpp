// velmarin-cli import-geography: section polygons from any vector file
// become the shapes of an atlas folder (sections, municipalities, the
// state, a district layer per districting of its elections), with a report
// of the sections the elections' booths name that no polygon draws, the
// polygons no booth names, and the sections whose municipality differs.

#include "args.h"
#include "commands.h"

#include "importgeo/geographyimport.h"

namespace vm::cli {

int runImportGeography(const QStringList& words, QTextStream& out) {
    const char* const usage =
        "velmarin-cli import-geography --atlas DIR SECTIONS [--municipalities FILE] "
        "[--districts FILE] [--mapping M.json] [--crosswalk FILE] [--state N] [--dry-run]";
    const Args a(words,
                 {QStringLiteral("atlas"), QStringLiteral("municipalities"),
                  QStringLiteral("districts"), QStringLiteral("mapping"),
                  QStringLiteral("crosswalk"), QStringLiteral("state")},
                 {QStringLiteral("dry-run")});
    a.expectPositional(1, QLatin1String(usage));
    if (!a.has(QStringLiteral("atlas")))
        throw UsageError(QStringLiteral("usage: %1").arg(QLatin1String(usage)));
    TGeoImportOptions options;
    options.Atlas = a.value(QStringLiteral("atlas"));
    options.Sections = a.positional()[0];
    options.Municipalities = a.value(QStringLiteral("municipalities"));
    options.Districts = a.value(QStringLiteral("districts"));
    options.Mapping = a.value(QStringLiteral("mapping"));
    options.Crosswalk = a.value(QStringLiteral("crosswalk"));
    if (a.has(QStringLiteral("state"))) {
        bool ok = false;
        options.State = a.value(QStringLiteral("state")).toInt(&ok);
        if (!ok || options.State <= 0)
            throw UsageError(QStringLiteral("--state: \"%1\" no es un número de entidad")
                                 .arg(a.value(QStringLiteral("state"))));
    }
    options.DryRun = a.has(QStringLiteral("dry-run"));
    out << ImportGeography(options).Text();
    return 0;
}

} // namespace vm::cli
