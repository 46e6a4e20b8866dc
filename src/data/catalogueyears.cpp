#include "catalogueyears.h"

#include <algorithm>

namespace vm {

std::optional<std::pair<int, int>> CatalogueYears(const TElectionCatalogue& catalogue) {
    if (!catalogue.IsOpen()) return std::nullopt;
    const std::vector<TElection> elections = catalogue.Elections(TElectionCatalogue::kForwardIndex);
    if (elections.empty()) return std::nullopt;
    const auto [oldest, newest] =
        std::minmax_element(elections.begin(), elections.end(),
                            [](const TElection& a, const TElection& b) { return a.year < b.year; });
    return std::pair{oldest->year, newest->year};
}

} // namespace vm
