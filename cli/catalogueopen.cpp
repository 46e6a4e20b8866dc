#include "catalogueopen.h"

#include "results/datamodule.h"

namespace vm::cli {

void failCatalogue(const ECatalogueError& error) {
    QString message = error.message();
    message.replace(u'\r', u'\n');
    throw Exception(message + u'\n' + error.Detail());
}

void openCatalogue(TElectionCatalogue& catalogue, const QString& fileName) {
    try {
        catalogue.Open(fileName.isEmpty() ? TElectionCatalogue::DefaultFileName() : fileName);
    } catch (const ECatalogueError& e) {
        failCatalogue(e);
    }
}

std::unique_ptr<TTarvDataMod> openDataModule(const QString& fileName) {
    try {
        return std::make_unique<TTarvDataMod>(fileName);
    } catch (const ECatalogueError& e) {
        failCatalogue(e);
    }
}

int electionKey(TTarvDataMod& dataModule, const QString& text) {
    bool ok = false;
    const int key = text.toInt(&ok);
    if (!ok || key == -1 || !dataModule.LocateTableIndexRecord(key))
        throw Exception(QStringLiteral("No election with key \"%1\" in the catalogue").arg(text));
    return key;
}

} // namespace vm::cli
