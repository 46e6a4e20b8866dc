#include "maplayers.h"

#include "args.h"
#include "electioninput.h"

#include "data/atlas.h"
#include "results/datamodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vm::cli {
namespace {

// The title the results window shows above the table and on the legend.
const char* const kHeaderMask = TTarvDataMod::kHeaderMask;

} // namespace

QStringList ElectionLayerCodes(TElectionInput& input) {
    TTarvDataMod* dm = input.DataModule();
    const int key = input.Key();
    TRSLVResultadosServer& server = input.Server();
    QStringList codes =
        key != -1 ? ShapeLayerCodes(dm->GetPlano(key), dm->GetTipo(key), dm->GetAnioAsInt(key))
        : server.SourceLevelToInteger(slDistrital) >= 1
            ? QStringList{QStringLiteral("DL01"), QStringLiteral("MUNI"), QStringLiteral("CAMU")}
            : QStringList{QStringLiteral("MUNI"), QStringLiteral("CAMU")};
    // Without a catalogue entry a table with sections gets its section layer.
    if (key == -1 && server.SourceLevelToInteger(slSeccional) >= 1) codes << QStringLiteral("SECC");
    return codes;
}

QString ShapesFolder(const Args& a) {
    return a.value(QStringLiteral("shapes"), TAtlas::Current().ShapesFolder());
}

std::pair<QString, QString> ElectionLegendTexts(TElectionInput& input) {
    TTarvDataMod* dm = input.DataModule();
    const int key = input.Key();
    if (key == -1) return {QFileInfo(input.FileName()).completeBaseName(), QString()};
    return {dm->GetHeader(QString::fromUtf8(kHeaderMask), key), dm->GetComentarios(key)};
}

} // namespace vm::cli
