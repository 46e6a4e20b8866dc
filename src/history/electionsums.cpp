/*
 * Sums one election's votes by place through a results server over its table. The constructor
 * activates the server and picks the party and common-candidacy columns plus the first roll
 * column. IndexGroups runs once, lazily, on the first Keys, Place or MunicipalityOfSection call,
 * and records where every group starts. Place then visits each group of a key and adds the
 * server's per-group aggregates; SetRecNo before each AddGroup is what selects the group those
 * aggregates come from.
 */
#include "electionsums.h"

#include "results/columnaslist.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr TSourceLevel kPlaceLevels[] = {slDistrital, slMunicipal, slSeccional};

// A missing value counts as nothing in a sum.
double orZero(double value) {
    return std::isnan(value) ? 0.0 : value;
}

} // namespace

TElectionSums::TElectionSums(const TElection& election, TClientDataSet& table,
                             TRSLVColumnasList& columns)
    : election_(election) {
    server_.SetColumnasList(&columns);
    server_.SetSourceDataSet(&table);
    server_.SetActive(true);
    // Only party and common-candidacy columns become vote columns; of the roll columns, only the
    // first is kept as the registered count.
    for (int i = 0; i < server_.ActiveColumnsCount(); ++i) {
        const TRSLVColumnasItem& column = server_.GetActiveColumns(i);
        if (column.EsPartido() || column.Tipo() == tcCandidaturaComun)
            columns_.push_back(&column);
        else if (column.EsPadron() && !registered_)
            registered_ = &column;
    }
    // Participation is roll-based only when that column's field is Padron in any case; a table
    // with no roll column is never roll-based.
    rollBased_ = registered_ && registered_->FieldName().compare(QLatin1String("Padron"),
                                                                 Qt::CaseInsensitive) == 0;
}

bool TElectionSums::HasLevel(TSourceLevel level) const {
    return server_.SourceLevelToInteger(level) >= 0;
}

// One pass over the records in the server's order: a group of level k
// starts where one of the first k keys changes.
void TElectionSums::IndexGroups() {
    if (indexed_) return;
    indexed_ = true;
    std::vector<TField*> keys;
    for (int i = 0; i < server_.GroupingColumnsCount(); ++i)
        keys.push_back(&server_.GetGroupingField(i));
    TField* municipio = server_.FieldBySourceLevel(slMunicipal);
    TField* seccion = server_.FieldBySourceLevel(slSeccional);
    std::vector<int> previous(keys.size(), 0), current(keys.size(), 0);
    bool first = true;
    for (server_.First(); !server_.Eof(); server_.Next()) {
        for (size_t k = 0; k < keys.size(); ++k)
            current[k] = keys[k]->AsInteger();
        const auto changed = std::mismatch(current.begin(), current.end(), previous.begin());
        // On the first record every level starts a group; otherwise firstChanged is the index of
        // the first key that differs from the previous record, or the key count when none does.
        const int firstChanged = first ? 0 : int(changed.first - current.begin());
        for (TSourceLevel level : kPlaceLevels) {
            const int grouping = server_.SourceLevelToInteger(level);
            // A level with grouping g starts a group when one of its first g keys changed. With
            // keys Distrito, Municipio, Seccion, going from (1,5,100) to (2,5,101) gives
            // firstChanged 0, so municipality 5 gets a second group start under key current[1] =
            // 5.
            if (grouping < 1 || firstChanged >= grouping) continue;
            groups_[level][current[size_t(grouping - 1)]].push_back(server_.RecNo());
        }
        // Each new deepest group maps its section to its municipality; a section met again
        // replaces its earlier entry.
        if (municipio && seccion && firstChanged < int(keys.size()))
            sectionMunicipality_.insert(seccion->AsInteger(), municipio->AsInteger());
        previous = current;
        first = false;
    }
}

std::vector<int> TElectionSums::Keys(TSourceLevel level) {
    // The state is always the single key 0 and needs no indexing.
    if (level == slEstatal) return {0};
    IndexGroups();
    std::vector<int> keys;
    // An out-of-range level gives no keys instead of reading past the end of groups_.
    if (level < 0 || level >= kSourceLevelCount) return keys;
    for (auto it = groups_[level].cbegin(); it != groups_[level].cend(); ++it)
        keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

int TElectionSums::MunicipalityOfSection(int section) {
    IndexGroups();
    return sectionMunicipality_.value(section, 0);
}

void TElectionSums::AddGroup(TPlaceVotes& sums, int groupLevel) {
    if (registered_)
        sums.registered += orZero(server_.GetColumnAbsoluteValue(*registered_, groupLevel));
    sums.total +=
        server_.GetGroupAggregateValue(QStringLiteral("VotTot"), groupLevel).value_or(0.0);
    sums.valid +=
        server_.GetGroupAggregateValue(QStringLiteral("VotVal"), groupLevel).value_or(0.0);
    for (size_t i = 0; i < columns_.size(); ++i)
        sums.votes[i] += orZero(server_.GetColumnAbsoluteValue(*columns_[i], groupLevel));
}

std::optional<TPlaceVotes> TElectionSums::Place(TSourceLevel level, int key) {
    const int grouping = server_.SourceLevelToInteger(level);
    if (grouping < 0 || server_.IsEmpty()) return std::nullopt;
    TPlaceVotes sums;
    sums.votes.assign(columns_.size(), 0.0);
    // The whole table is one group at level 0, read from the first record.
    if (level == slEstatal) {
        server_.First();
        AddGroup(sums, 0);
        return sums;
    }
    IndexGroups();
    const auto found = groups_[level].constFind(key);
    if (found == groups_[level].cend()) return std::nullopt;
    // A municipality split across districts has several recorded starts, and adding each of its
    // groups sums the whole municipality.
    for (int recNo : *found) {
        server_.SetRecNo(recNo);
        AddGroup(sums, grouping);
    }
    return sums;
}

} // namespace vm
