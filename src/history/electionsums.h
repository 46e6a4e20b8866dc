// TElectionSums: one election's votes summed by place, read through a
// results server over the election's table.
//
// The server groups the table by its key fields in order (Distrito,
// Municipio, Seccion), so a municipality that spans several districts is
// several groups at the municipal level.  This class keeps, per level, the
// first record of every group of each place key, and answers a place's
// votes as the sum over all of its groups: whole municipalities, never only
// their first district's part.  Every value is an absolute sum the server
// keeps per group; shares are left to the caller, who divides by the valid
// votes summed the same way.
//
// Owns its results server; references the table (owned by the table cache)
// and the column definitions, which must outlive it.  Failure: the server's
// own errors on activation pass through; a place the table does not hold
// answers none.
#pragma once

#include "data/catalogue.h"
#include "results/resultsserver.h"
#include "results/sourcelevel.h"

#include <QHash>

#include <array>
#include <optional>
#include <vector>

namespace vm {

class TClientDataSet;
class TRSLVColumnasList;

// The sums of one place of one election.
struct TPlaceVotes {
    double registered = 0;     // nominal list, or the roll before it existed
    double total = 0;          // every vote, void ones included
    double valid = 0;          // total less the void votes
    std::vector<double> votes; // by TElectionSums::Columns()
};

class TElectionSums {
public:
    TElectionSums(const TElection& election, TClientDataSet& table, TRSLVColumnasList& columns);
    TElectionSums(const TElectionSums&) = delete;
    TElectionSums& operator=(const TElectionSums&) = delete;

    const TElection& Election() const { return election_; }
    bool Extraordinary() const { return election_.type.size() >= 2 && election_.type[1] != u'O'; }
    // Participation was measured against the roll (Padron), not the list.
    bool RollBased() const { return rollBased_; }
    bool HasLevel(TSourceLevel level) const;
    // The parties, coalitions and common candidacies on the ballot (a
    // common candidacy with its own votes only), in definition order.
    const std::vector<const TRSLVColumnasItem*>& Columns() const { return columns_; }
    // The keys of the places of a level, ascending.
    std::vector<int> Keys(TSourceLevel level);
    // The sums of a place over all its records; none when the table has no
    // record of it (the state is always there).
    std::optional<TPlaceVotes> Place(TSourceLevel level, int key);
    // The municipality a section lies in (0 when unknown).
    int MunicipalityOfSection(int section);

private:
    void IndexGroups();
    void AddGroup(TPlaceVotes& sums, int groupLevel);

    TElection election_;
    TRSLVResultadosServer server_;
    std::vector<const TRSLVColumnasItem*> columns_;
    const TRSLVColumnasItem* registered_ = nullptr;
    bool rollBased_ = false;
    bool indexed_ = false;
    // By level: the first record of each group, by the place's key.
    std::array<QHash<int, std::vector<int>>, kSourceLevelCount> groups_;
    QHash<int, int> sectionMunicipality_;
};

} // namespace vm
