// TElectionTables: the table of every election, one record per booth from
// 1991 on and one per district and municipality (or per municipality for
// councils) before, with votes drawn from a model that is smooth in space
// and in time.
//
// Voters grow from about 1.45 to 2.75 million, faster in the cities;
// sections get one booth per few hundred voters, a few rural sections an
// extraordinary booth, district head towns special booths (no list of their
// own), the presidential elections of 2006 and 2012 three counting tables;
// a few booths are not installed and count no votes.  Party shares follow
// smooth fields per party family plus section and booth noise; common
// candidacies take a small part of their members' votes.  Turnout stays in
// 36-79 % of the list, void votes in 1-5 %.
//
// References the map and the districtings.  Saving throws what the table
// engine throws when a file cannot be written.
#pragma once

#include "calendar.h"
#include "districtings.h"
#include "random.h"

#include "core/datetime.h"

#include <QString>

namespace vm::gen {

class TElectionTables {
public:
    TElectionTables(const TQuenvaroMap& map, const TDistrictings& districtings, uint64_t seed);

    // Builds the election's table and saves it as folder/e.table in the
    // election's format, stamped `created` when it is a container; answers
    // the number of records.
    int Write(const TElection& e, const QString& folder, TDateTime created) const;

    // Registered voters of a section in a year.
    int Registered(const TMapSection& s, int year) const;

    struct TRow {
        int district = 0, municipality = 0, section = 0, booth = 0;
        bool installed = true;
        int registered = 0;
        std::vector<int> votes; // ballot columns, then NoReg, then Nulos
    };
    // The booths of an election from 1991 on, in table order.
    std::vector<TRow> BoothRows(const TElection& e) const;

private:
    std::vector<TRow> AggregateRows(const TElection& e) const;
    void Cast(const TElection& e, const TMapSection& s, int voters, bool fixedVoters,
              uint64_t booth, std::vector<int>& votes) const;
    double Field(TFamily family, QPointF p, int year) const;

    const TQuenvaroMap& map_;
    const TDistrictings& districtings_;
    uint64_t seed_;
    TNoise pan_, left_, other_, turnout_, nulls_, drift_;
    std::vector<double> yearWeightSum_; // by year - 1977
    std::vector<int> specialSections_;  // one per local district of 2001
};

} // namespace vm::gen
