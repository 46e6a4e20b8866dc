// velmarin-cli import-results: a published booth-level results file into an
// atlas folder, with the report of what was read.

#include "args.h"
#include "commands.h"

#include "importresults/atlaswriter.h"
#include "importresults/resultsimport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vm::cli {
namespace {

// The same text serves as the message of every usage error below.
const char* const kUsage =
    "velmarin-cli import-results --atlas DIR FILE --year Y --office P|S|DF|G|DL|A [--state N]\n"
    "    [--mapping M.json] [--write-mapping M.json] [--description TEXT] [--source TEXT]\n"
    "    [--name NAME] [--sections FILE] [--dry-run]";

// The municipality of each section: the table given, or the atlas's
// section layer.
std::map<int, int> sectionMunicipalities(const Args& a, const QString& atlas) {
    // --sections takes precedence; without it the section layer under the atlas's shapes folder is
    // read instead.
    if (a.has(QStringLiteral("sections")))
        return ReadSectionTable(a.value(QStringLiteral("sections")));
    return ReadSectionLayer(QDir(atlas).filePath(QStringLiteral("shapes/Secciones.cdes")));
}

// `fallback` is returned when the option is absent. A present but non-numeric value, such as
// --year 20x, is a usage error rather than a silent 0.
int integerOption(const Args& a, const QString& name, int fallback) {
    if (!a.has(name)) return fallback;
    bool ok = false;
    const int value = a.value(name).toInt(&ok);
    if (!ok)
        throw UsageError(
            QStringLiteral("--%1 needs a number\n%2").arg(name, QLatin1String(kUsage)));
    return value;
}

} // namespace

int runImportResults(const QStringList& args, QTextStream& out) {
    const Args a(args,
                 {QStringLiteral("atlas"), QStringLiteral("year"), QStringLiteral("office"),
                  QStringLiteral("state"), QStringLiteral("mapping"),
                  QStringLiteral("write-mapping"), QStringLiteral("description"),
                  QStringLiteral("source"), QStringLiteral("name"), QStringLiteral("sections")},
                 {QStringLiteral("dry-run")});
    // FILE is the one positional word; --atlas, --year and --office are checked by hand because
    // Args only knows which options take values.
    a.expectPositional(1, QLatin1String(kUsage));
    if (!a.has(QStringLiteral("atlas")) || !a.has(QStringLiteral("year")) ||
        !a.has(QStringLiteral("office")))
        throw UsageError(QLatin1String(kUsage));
    const QString atlas = a.value(QStringLiteral("atlas"));
    TImportOptions options;
    options.file = a.positional(0, QStringLiteral("FILE"));
    options.year = integerOption(a, QStringLiteral("year"), 0);
    options.office = a.value(QStringLiteral("office"));
    // -1 is what the importer gets when --state is absent.
    options.state = integerOption(a, QStringLiteral("state"), -1);
    if (a.has(QStringLiteral("mapping")))
        options.mapping = TImportMapping::FromFile(a.value(QStringLiteral("mapping")));
    options.sectionMunicipality = sectionMunicipalities(a, atlas);

    TAtlasWriter writer(atlas);
    // The import reads with the writer's column definitions, so both see the same columns.
    TResultsImport import(std::move(options), writer.Columns());
    import.Read();
    out << import.Report().Text();
    // The mapping is written before the dry-run check, so --dry-run --write-mapping still saves
    // it. QSaveFile replaces the file only on commit, so a failed open, a short write or a failed
    // commit leaves any earlier file as it was.
    if (a.has(QStringLiteral("write-mapping"))) {
        const QString path = a.value(QStringLiteral("write-mapping"));
        QSaveFile file(path);
        const QByteArray json = TImportMapping::ToJson(import.Columns());
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            throw EImportError(
                QStringLiteral("No se puede escribir %1: %2").arg(path, file.errorString()));
        out << "Correspondencias escritas en " << path << "\n";
    }
    // A dry run stops after the report and mapping, before Write is called.
    if (a.has(QStringLiteral("dry-run"))) {
        out << "Ensayo: el atlas no cambió\n";
        return 0;
    }
    // Name, description and source are passed as given; an absent option gives an empty string.
    const TAtlasImportResult result = writer.Write(import, {a.value(QStringLiteral("name")),
                                                            a.value(QStringLiteral("description")),
                                                            a.value(QStringLiteral("source"))});
    // The key, precedence and table come from the writer's result, and the year from the import's
    // options as read.
    out << (result.newAtlas ? "Atlas nuevo en " : "Atlas ") << atlas << "\n";
    out << "Elección importada: clave " << result.key << ", año " << import.Options().year
        << ", precedencia " << result.precedence << ", tabla db/" << result.table << "\n";
    // The line is printed only when the import added columns to the definitions.
    if (!result.newColumns.isEmpty())
        out << "Columnas nuevas: " << result.newColumns.join(QStringLiteral(", ")) << "\n";
    return 0;
}

} // namespace vm::cli
