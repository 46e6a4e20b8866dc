// THistoryEngine: the history of a place across the elections of one
// office, read from each election's table through a results server.
//
// The engine walks the catalogue's elections of an office in year order and
// keeps, for each election it has read, its table (from the table cache,
// which owns it) and a TElectionSums over it, so a second history of any
// place of those elections reads only sums already kept.  The rules it
// applies:
//   - a municipality is summed over all its records, whichever districts
//     they lie in;
//   - every share is votes over valid votes from those absolute sums;
//   - a district's history keeps to the elections of one districting, and
//     council elections have no districts;
//   - an extraordinary election enters only the histories of the
//     municipalities (and their sections) it was held in;
//   - the folded view credits a common candidacy's member sum, and the
//     votes of a coalition the coalitions file lists, to the leading party;
//     the other parties get 0 that year, so its total is unchanged.
//
// References the catalogue's elections (copied), the column definitions,
// the table cache and the coalitions, which must outlive it.  Failure: an
// unknown office, a level the office lacks, a table that cannot be read
// throw (EHistoryError, or the table cache's error with the file's name).
#pragma once

#include "coalitions.h"
#include "electionsums.h"
#include "history.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vm {

class TClientDatasetFactory;
class TRSLVColumnasList;

// Votes by field name, in the order of the column definitions.
using TFieldVotes = std::vector<std::pair<QString, double>>;

class THistoryEngine {
public:
    THistoryEngine(std::vector<TElection> elections, TRSLVColumnasList& columns,
                   TClientDatasetFactory& tables,
                   const TCoalitions& coalitions = TCoalitions::Current());
    ~THistoryEngine();
    THistoryEngine(const THistoryEngine&) = delete;
    THistoryEngine& operator=(const THistoryEngine&) = delete;

    // "G", "DL", "A", "P", "S", "DF" (any case); teIndefinido otherwise.
    static TTipoEleccion OfficeFromCode(const QString& code);
    static QString OfficeCode(TTipoEleccion office);
    // "Gobernador", "Diputados Locales", ...
    static QString OfficeName(TTipoEleccion office);
    // The offices in the catalogue, in the order of OfficeFromCode's codes.
    std::vector<TTipoEleccion> Offices() const;

    // The office's elections, ordinary and extraordinary, in year order.
    std::vector<TElection> OfficeElections(TTipoEleccion office) const;
    // The latest election of the same office before `election` that holds
    // the place (an extraordinary one only where it was held); none for
    // the office's first.
    std::optional<TElection> PreviousElection(const TElection& election, TSourceLevel level,
                                              int key);
    // The latest ordinary election of the office before `election`,
    // whichever places it holds: the one a change map compares with.
    std::optional<TElection> PreviousOrdinary(const TElection& election) const;

    // The sums of an election, read on first use and kept.
    TElectionSums& Sums(const TElection& election);

    THistory Build(const THistoryRequest& request);
    // The name of a place: the atlas's name for the state, a municipality's name, "Distrito 3.
    // <head town>", "Sección 1234".
    QString PlaceName(TSourceLevel level, int key, const QString& districting = {});

    TRSLVColumnasList& Columns() const { return columns_; }
    const TCoalitions& Coalitions() const { return coalitions_; }

    // The folded votes of one election: `own` by `columns` in, the folded
    // ones by field name out (coalitions and common candidacies removed);
    // `absorbed` gets the parties whose votes went to their leader.
    TFieldVotes Fold(const std::vector<const TRSLVColumnasItem*>& columns,
                     const std::vector<double>& own, QStringList* notes = nullptr,
                     QStringList* absorbed = nullptr) const;

private:
    // The office's elections a request's history takes; fails for a
    // request no history answers.
    std::vector<TElection> RequestElections(const THistoryRequest& request,
                                            THistory& history) const;
    THistoryRow MakeRow(TElectionSums& sums, const THistoryRequest& request,
                        const TPlaceVotes& place) const;
    // Who competes in the own view: parties and coalitions, and each common
    // candidacy by its member sum in place of its members.
    std::vector<THistoryRank> OwnCandidates(const TElectionSums& sums,
                                            const TPlaceVotes& place) const;
    // The history's columns (every field on some ballot, in definition
    // order) and each row's votes by them.
    void AssembleColumns(THistory& history, const std::vector<TFieldVotes>& rowVotes) const;
    THistoryColumn MakeColumn(const QString& field) const;
    bool IsContest(TTipoEleccion office, TSourceLevel level) const;
    QString DistrictingOf(const TElection& election) const;

    std::vector<TElection> elections_; // year order
    TRSLVColumnasList& columns_;
    TClientDatasetFactory& tables_;
    const TCoalitions& coalitions_;
    std::map<int, std::unique_ptr<TElectionSums>> sums_; // by catalogue key
};

} // namespace vm
