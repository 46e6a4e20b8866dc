// Opening the election catalogue for a command: the file given with
// --config, or config.xml beside the executable.  A catalogue that cannot be
// used fails with the program's start-up message, on lines of their own, and
// the reason below it.
#pragma once

#include "data/catalogue.h"

namespace vm::cli {

void openCatalogue(TElectionCatalogue& catalogue, const QString& fileName);
// The same failure for a data module that could not be made.
[[noreturn]] void failCatalogue(const ECatalogueError& error);

} // namespace vm::cli
