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
#pragma once

#include "resultsserver.h"
#include "sourcelevel.h"

#include <array>
#include <memory>

namespace vm {

using TLugares = std::array<TRSLVColumnasItem*, 3>;

std::unique_ptr<TRSLVResultadosServer> MakeWholeMunicipalServer(TRSLVResultadosServer& server);

TLugares RankLugares(TRSLVResultadosServer& server, TSourceLevel level);

} // namespace vm
