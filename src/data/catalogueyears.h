// The years a catalogue spans: those of its oldest and newest elections, as
// the printed footer names them.  None for a catalogue without elections.
#pragma once

#include "catalogue.h"

#include <optional>
#include <utility>

namespace vm {

std::optional<std::pair<int, int>> CatalogueYears(const TElectionCatalogue& catalogue);

} // namespace vm
