// The history of a place across the elections of one office: plain values
// made by THistoryEngine and read by the history page, the change map and
// the command line.
//
// Shares are always votes over the valid votes of the same place and
// election, both summed from absolute values; a column that was not on an
// election's ballot holds NaN there, never 0.  Nothing here fails.
#pragma once

#include "data/catalogue.h"
#include "results/sourcelevel.h"
#include "results/tipoeleccion.h"

#include "core/colour.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace vm {

struct THistoryRequest {
    TTipoEleccion office = teIndefinido;
    TSourceLevel level = slEstatal;
    int key = 0; // 0 for the state
    // Districts only: the districting their history keeps to ("LOC2001");
    // empty for that of the office's latest election.
    QString districting;
    // Coalitions and common candidacies credited to their leading party.
    bool folded = false;

    bool operator==(const THistoryRequest&) const = default;
};

struct THistoryColumn {
    QString field;   // the column definition's field name: the party's identity
    QString acronym; // may repeat across columns (PSD, PSDE)
    QString name;    // the definition's header
    TColorRef colour = 0;
    bool commonCandidacy = false; // its own votes only
};

// A party in a place of the ranking of one election.
struct THistoryRank {
    QString field; // empty when there is none
    QString acronym;
    TColorRef colour = 0;
    double votes = std::numeric_limits<double>::quiet_NaN();
};

struct THistoryRow {
    TElection election;
    bool extraordinary = false;
    bool rollBased = false; // participation against the roll (Padron)
    // The place is one contest of the office (a municipality's council, a
    // district's deputy, the state's governor or senators), so its first
    // party is a winner; elsewhere it is only the party with most votes.
    bool contest = false;
    double registered = 0, total = 0, valid = 0;
    double participation = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> votes; // by THistory::columns
    // By THistory::columns, folded view only: the party ran inside a
    // coalition or common candidacy whose votes went to its leading party,
    // so its 0 votes say nothing of its strength that year.
    std::vector<bool> inCoalition;
    std::array<THistoryRank, 3> ranks;

    bool InCoalition(size_t column) const {
        return column < inCoalition.size() && inCoalition[column];
    }

    // Votes over valid votes; NaN when the column was not on the ballot or
    // nobody voted validly.
    double Share(size_t column) const {
        const double v = votes.at(column);
        return std::isnan(v) || !(valid > 0) ? std::numeric_limits<double>::quiet_NaN() : v / valid;
    }
};

struct THistory {
    THistoryRequest request;
    QString placeName;
    QString officeName;
    QString districting; // districts: the districting kept to
    std::vector<THistoryColumn> columns;
    std::vector<THistoryRow> rows; // year order
    // Folded: one line per coalition or common candidacy folded, naming its
    // leading party.
    QStringList foldNotes;

    int ColumnIndex(const QString& field) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    // The first row measured on the nominal list after one measured on the
    // roll, or -1: participation changes meaning there.
    int ParticipationBreak() const {
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i - 1].rollBased && !rows[i].rollBased) return int(i);
        return -1;
    }
};

} // namespace vm
