// TPlaceBooths: what a map needs to know of each place's booths that the
// results server's sums do not tell: the valid votes of its ordinary booths
// (special booths left out) and whether its booths include special booths.
//
// Special booths take voters in transit from anywhere: their votes inflate
// the place that hosts them (a section with special booths holds the most
// votes of an election almost always, and its participation runs past
// 100 %), so weighting by votes and classing participation read them apart.
// A booth is special by its key (CveCasilla, high byte 1), never by its
// values.
//
// Built once from the election table, keyed by district, municipality and
// section number (municipalities whole, even when split among districts).
// It copies what it reads and keeps no reference to the table.  A table
// without booth keys has no special booths: every booth counts.
#pragma once

#include "resultsserver.h"
#include "sourcelevel.h"

#include <QHash>

#include <array>

namespace vm {

class TPlaceBooths {
public:
    // Reads every record of the server's source table; the valid votes are
    // the fields of the columns that add up to the "VotVal" group total.
    explicit TPlaceBooths(TRSLVResultadosServer& server);

    // Valid votes of the place without its special booths; 0 when unknown.
    double OrdinaryValidVotes(TSourceLevel level, int key) const;
    bool HasSpecialBooths(TSourceLevel level, int key) const;
    // Whether the booth key is that of a special booth.
    static bool IsSpecialBooth(int64_t cveCasilla);

private:
    struct TPlace {
        double ordinaryValid = 0;
        bool special = false;
    };
    const TPlace* Find(TSourceLevel level, int key) const;

    std::array<QHash<int, TPlace>, 3> places_; // districts, municipalities, sections
};

} // namespace vm
