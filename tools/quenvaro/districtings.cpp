/*
 * Precomputes, for each districting in the place names, a table from section number to district,
 * so District is a plain lookup.
 */
#include "districtings.h"

namespace vm::gen {

TDistrictings::TDistrictings(const TQuenvaroMap& map, const TPlaceNames& places) {
    const std::vector<TMapSection>& sections = map.Sections();
    for (const TDistricting& d : places.Districtings()) {
        std::vector<int>& of = byName_[d.name];
        // Indexed by section number minus one, so section numbers must run from 1 to the section
        // count.
        of.assign(sections.size(), 0);
        if (d.name == QLatin1String("LOC2001")) {
            for (const TMapSection& s : sections)
                of[size_t(s.number - 1)] = s.district;
            continue;
        }
        const QList<int>& heads = d.headTowns;
        // District of each municipality: the last district whose head town
        // comes at or before it.
        std::vector<int> ofMunicipality(114, 1);
        // Takes the last head town at or before m, so head towns must ascend. With heads 1,1,1,20,
        // municipality 30 gets district 4 and the capital district 3.
        for (int m = 1; m <= 113; ++m)
            for (int k = 0; k < heads.size(); ++k)
                if (heads[k] <= m) ofMunicipality[size_t(m)] = k + 1;
        // Districts sharing the capital: its sections in order, cut into
        // parts of about equal voters.
        int shared = 0;
        while (shared < heads.size() && heads[shared] == 1)
            ++shared;
        double runVoters = 0, capitalVoters = 0;
        for (const TMapSection& s : sections) {
            if (ofMunicipality[size_t(s.municipality)] == std::max(shared, 1))
                runVoters += s.population;
            if (s.municipality == 1) capitalVoters += s.population;
        }
        const double part = shared > 1 ? runVoters / shared : capitalVoters + 1;
        double sum = 0;
        for (const TMapSection& s : sections) {
            int district = ofMunicipality[size_t(s.municipality)];
            if (s.municipality == 1) {
                // With three shared districts and a run of 300000 voters, capital sections go to
                // district 1 while the voters before them stay under 100000, to district 2 under
                // 200000, and to district 3 after that. With one district or none, part exceeds
                // the capital's voters.
                district = std::min(std::max(shared, 1), int(sum / part) + 1);
                sum += s.population;
            }
            of[size_t(s.number - 1)] = district;
        }
    }
}

} // namespace vm::gen
