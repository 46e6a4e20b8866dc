// velmarin-cli catalogue: the elections of a catalogue, newest first.

#include "args.h"
#include "catalogueopen.h"
#include "commands.h"

#include "data/catalogue.h"

namespace vm::cli {

int runCatalogue(const QStringList& args, QTextStream& out) {
    const Args a(args, {QStringLiteral("config")});
    a.expectPositional(0, QStringLiteral("velmarin-cli catalogue [--config FILE]"));
    TElectionCatalogue catalogue;
    openCatalogue(catalogue, a.value(QStringLiteral("config")));
    TClientDataSet& ds = catalogue.cdsTablesIndex();
    ds.SetIndexName(QLatin1String(TElectionCatalogue::kBackwardsIndex));
    const char* const fields[] = {"Key",   "Anio",        "Tipo",  "Precedencia",
                                  "Grupo", "NombreTabla", "Plano", "Descripcion"};
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList line;
        for (const char* field : fields)
            line.append(ds.FieldByName(QLatin1String(field)).AsString());
        out << line.join(u'\t') << '\n';
    }
    return 0;
}

} // namespace vm::cli
