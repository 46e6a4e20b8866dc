#include "catalogueopen.h"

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

} // namespace vm::cli
