// The values of one place that the thematic map and the geographic export
// share, so both show the same whole municipalities and the same order of
// parties.
//
// MakeWholeMunicipalServer: a table may group municipalities within
// districts (a municipality split among districts then has one group per
// part); the answer is a second server over the same records that groups by
// municipality alone, owned by the caller, or null when the table does not
// need one (no district level, or no municipal level).  The shared column
// list loses the district grouping only while that server binds, and gets
// it back whatever happens.
//
// RankLugares: the competing columns with votes at the place the server
// stands on, the three with the most votes in order; strictly more votes
// displace, so on a tie the column that comes first in definition order
// keeps the better place.  Places with fewer than three such columns leave
// the rest empty.
//
// RankLugaresAt: RankLugares of many places of one level at once, each
// given by the record number of one of its records, with the votes of the
// three columns and one group total of the place: the values read in one
// pass over the level's sums, so a layer of tens of thousands of places
// costs no look-up per place.  The cursor does not move.
#pragma once

#include "resultsserver.h"
#include "sourcelevel.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace vm {

using TLugares = std::array<TRSLVColumnasItem*, 3>;

std::unique_ptr<TRSLVResultadosServer> MakeWholeMunicipalServer(TRSLVResultadosServer& server);

TLugares RankLugares(TRSLVResultadosServer& server, TSourceLevel level);

struct TRankedPlace {
    TLugares Lugares{};
    std::array<double, 3> Votos{}; // of Lugares; 0 where there is no column
    double Total = 0.0;            // the group total asked for; NaN where none
};
std::vector<TRankedPlace> RankLugaresAt(TRSLVResultadosServer& server, TSourceLevel level,
                                        std::span<const int> recNos, const QString& totalGroup);

} // namespace vm
