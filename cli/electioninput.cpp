#include "electioninput.h"

#include "catalogueopen.h"

#include "results/datamodule.h"
#include "results/definitionsloader.h"

#include <QFileInfo>

namespace vm::cli {

TElectionInput::TElectionInput(const Args& a) {
    if (a.has(QStringLiteral("config")) || a.has(QStringLiteral("key"))) {
        dataModule_ = openDataModule(a.value(QStringLiteral("config")));
        if (a.has(QStringLiteral("key"))) {
            key_ = electionKey(*dataModule_, a.value(QStringLiteral("key")));
            dataModule_->SetActiveResultsKey(key_);
        }
    } else {
        definitions_ = CreateGlobalColumnDefinitions();
    }
    const QFileInfo file(a.positional(0, QStringLiteral("TABLE")));
    fileName_ = file.fileName();
    tables_.SetFolder(file.absolutePath());
    server_.SetColumnasList(&Columns());
    table_ = &tables_.GetClientDataSet(fileName_);
    server_.SetSourceDataSet(table_);
    server_.SetActive(true);
}

// Members go in reverse order: the server before the table cache that owns
// its table, both before the definitions they use.
TElectionInput::~TElectionInput() = default;

TRSLVColumnasList& TElectionInput::Columns() const {
    return dataModule_ ? dataModule_->colListGlobalDefs() : *definitions_;
}

int TElectionInput::RequireLevel(TSourceLevel level) const {
    const int grouping = server_.SourceLevelToInteger(level);
    if (grouping < 0)
        throw Exception(QStringLiteral("The table %1 has no %2 level")
                            .arg(fileName_, TRSLVResultadosServer::LevelName(level).toLower()));
    return grouping;
}

} // namespace vm::cli
