// Opening the election catalogue for a command: the file given with
// --config, or config.xml beside the executable.  A catalogue that cannot be
// used fails with the program's start-up message, on lines of their own, and
// the reason below it.
#pragma once

#include "data/catalogue.h"

#include <memory>

namespace vm {
class TTarvDataMod;
}

namespace vm::cli {

void openCatalogue(TElectionCatalogue& catalogue, const QString& fileName);
// The same failure for a data module that could not be made.
[[noreturn]] void failCatalogue(const ECatalogueError& error);
// The data module over that catalogue, failing the same way.
std::unique_ptr<TTarvDataMod> openDataModule(const QString& fileName);
// The catalogue key written in `text`, checked against the catalogue.
int electionKey(TTarvDataMod& dataModule, const QString& text);

} // namespace vm::cli
