// The district of every section in each districting of the state.
//
// The 2001 local districts are the map's own.  The older ones (local 1977
// and 1980, federal 1979, 1997 and 2005) exist only as assignments: each
// district runs from its head town's municipality to the municipality
// before the next head town; districts that share a head town (the
// capital) split its sections, in section order, into parts of about equal
// voters, the last part taking the municipalities that follow.
#pragma once

#include "geography.h"

#include <QString>

#include <map>
#include <vector>

namespace vm::gen {

class TDistrictings {
public:
    TDistrictings(const TQuenvaroMap& map, const TPlaceNames& places);
    // District of section `number` in the districting `name`.
    int District(const QString& name, int section) const {
        return byName_.at(name)[size_t(section - 1)];
    }

private:
    std::map<QString, std::vector<int>> byName_;
};

} // namespace vm::gen
