// What the elections of an atlas say about its sections: for every
// election whose table has a section key, the sections its booths name,
// with their booths, their votes (every vote column: parties, coalitions,
// common candidacies, unregistered candidates and void votes), and the
// municipality and district the booths put them in.  The district numbers
// belong to the election's districting ("LOC2001", "FED2005", as the
// atlas's own place names name them, or after the election's kind and year
// in an atlas without them: ElectionDistricting; none for council
// elections).
//
// Read from the atlas folder: config.xml and the tables under db/, one
// table at a time.  Failure: a catalogue or a table that cannot be read
// throws its own error.
#pragma once

#include "data/catalogue.h"
#include "results/placenames.h"

#include <QString>

#include <map>
#include <vector>

namespace vm {

struct TSectionUse {
    int Booths = 0;
    double Votes = 0.0;
    int Municipality = 0; // of its first booth
    int District = 0;     // of its first booth; 0 without a district key
    bool MixedDistricts = false;
};

struct TElectionSections {
    TElection Election;
    QString Districting; // empty when the table has no district key
    std::map<int, TSectionUse> Sections;
};

// `places` are the atlas's own place names (empty when it has none).
std::vector<TElectionSections> ReadElectionSections(const QString& atlasFolder,
                                                    const TPlaceNames& places);

} // namespace vm
