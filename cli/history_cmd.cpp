// velmarin-cli history: the history of a place across the elections of one
// office, as CSV: one row per election with every party's votes and share
// of the valid votes, participation and the party with most votes.

#include "args.h"
#include "catalogueopen.h"
#include "commands.h"

#include "data/clientdatasetfactory.h"
#include "history/historycsv.h"
#include "history/historyengine.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"

#include <QDir>
#include <QFileInfo>

namespace vm::cli {
namespace {

const char* const kUsage =
    "velmarin-cli history --office G|DL|A|P|S|DF --level estatal|distrital|municipal|seccional "
    "--key K [--folded] [--districting D] [--config FILE]";

THistoryRequest readRequest(const Args& a) {
    THistoryRequest request;
    request.office = THistoryEngine::OfficeFromCode(a.value(QStringLiteral("office")));
    if (request.office == teIndefinido)
        throw UsageError(QStringLiteral("--office must be G, DL, A, P, S or DF\nusage: ") +
                         QLatin1String(kUsage));
    request.level = TRSLVResultadosServer::StringToLevel(a.value(QStringLiteral("level")));
    if (request.level == slUndef || request.level == slCasilla)
        throw UsageError(
            QStringLiteral("--level must be estatal, distrital, municipal or seccional\nusage: ") +
            QLatin1String(kUsage));
    // The state is the one place of its level: a key there is ignored.
    bool ok = request.level == slEstatal;
    if (!ok) request.key = a.value(QStringLiteral("key")).toInt(&ok);
    if (!ok || request.key < 0)
        throw UsageError(QStringLiteral("--key must be the place's number\nusage: ") +
                         QLatin1String(kUsage));
    request.folded = a.has(QStringLiteral("folded"));
    request.districting = a.value(QStringLiteral("districting"));
    return request;
}

} // namespace

int runHistory(const QStringList& args, QTextStream& out) {
    const Args a(args,
                 {QStringLiteral("office"), QStringLiteral("level"), QStringLiteral("key"),
                  QStringLiteral("config"), QStringLiteral("districting")},
                 {QStringLiteral("folded")});
    a.expectPositional(0, QLatin1String(kUsage));
    const THistoryRequest request = readRequest(a);
    const QString config = a.value(QStringLiteral("config"));
    const std::unique_ptr<TTarvDataMod> module = openDataModule(config);
    TClientDatasetFactory tables;
    tables.SetFolder(
        QFileInfo(module->Catalogue().FileName()).absoluteDir().filePath(QStringLiteral("db")));
    THistoryEngine engine(module->Catalogue().Elections(TElectionCatalogue::kForwardIndex),
                          module->colListGlobalDefs(), tables);
    out << HistoryCsv(engine.Build(request));
    return 0;
}

} // namespace vm::cli
