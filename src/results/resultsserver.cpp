#include "resultsserver.h"

#include "columnasitemgroup.h"
#include "commatext.h"
#include "fieldbinding.h"
#include "keytexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* const kLevelNames[kSourceLevelCount] = {"",          "Estatal",   "Distrital",
                                                    "Municipal", "Seccional", "Casilla"};
const char* const kLevelFields[kSourceLevelCount] = {"",          "",        "DISTRITO",
                                                     "MUNICIPIO", "SECCION", "CVECASILLA"};

// The level a key field stands for, by its name; slUndef for other keys.
TSourceLevel levelOfKeyField(const QString& fieldName) {
    for (int l = slDistrital; l <= slCasilla; ++l)
        if (fieldName.compare(QLatin1String(kLevelFields[l]), Qt::CaseInsensitive) == 0)
            return TSourceLevel(l);
    return slUndef;
}

// Restores the re-entry guard whatever way the activation ends.
struct TFlagScope {
    bool& flag;
    explicit TFlagScope(bool& f) : flag(f) { flag = true; }
    ~TFlagScope() { flag = false; }
};

} // namespace

TRSLVResultadosServer::~TRSLVResultadosServer() = default;

// --- activation --------------------------------------------------------------

void TRSLVResultadosServer::SetSourceDataSet(TClientDataSet* dataSet) {
    if (dataSet == source_ || dataSet == this) return;
    source_ = dataSet;
    Close();
    ForgetBinding();
    FieldDefs().clear();
}

void TRSLVResultadosServer::EndOwnerLoading() {
    ownerLoading_ = false;
    if (streamedActive_) {
        streamedActive_ = false;
        SetActive(true);
    }
}

// Loading happens once per activation: an active server that holds records
// stays as it is, and an activation that fails leaves the server closed.
void TRSLVResultadosServer::SetActive(bool active) {
    if (ownerLoading_) {
        streamedActive_ = active;
        return;
    }
    if (loading_ || !active) {
        if (!active) {
            Close();
            ForgetBinding();
        }
        return;
    }
    if (Active() && !IsEmpty()) return;
    TFlagScope guard(loading_);
    if (!source_)
        throw EResultsServerError(
            QStringLiteral("El servidor de resultados no tiene tabla de origen"));
    LoadDataset(*source_);
}

void TRSLVResultadosServer::LoadDataset(TClientDataSet& dataSet) {
    if (&dataSet == this)
        throw EResultsServerError(
            QStringLiteral("El servidor de resultados no puede leerse a sí mismo"));
    if (!dataSet.Active() || !dataSet.Records())
        throw EResultsServerError(
            QStringLiteral("La tabla de origen del servidor de resultados está cerrada"));
    try {
        // A fresh cursor: none of the table's order, filter or aggregates
        // carries over, and none of the server's previous ones stays.
        Close();
        ForgetBinding();
        Aggregates().Clear();
        IndexDefs().Clear();
        SetIndexName(QString());
        SetFilter(QString());
        SetFiltered(false);
        SetOnFilterRecord(nullptr);
        OpenOn(dataSet.Records());
        SetupColumns();
        SetupAggregates();
        First();
    } catch (...) {
        Close();
        ForgetBinding();
        throw;
    }
}

void TRSLVResultadosServer::ForgetBinding() {
    activeColumns_.clear();
    groupingColumns_.clear();
    levelDictionary_ = {-1, 0, -1, -1, -1, -1};
    groupingLevels_ = 0;
    ResetAggregateIndex();
}

// Everything looked up or kept from the aggregates: rebuilt whenever they
// change.
void TRSLVResultadosServer::ResetAggregateIndex() {
    aggregatesByName_.clear();
    columnAggregates_.clear();
    columnCache_ = {};
    groupAggregates_.clear();
    lastGroup_.clear();
    lastGroupEntry_ = nullptr;
    activeEntries_.clear();
    memo_.clear();
}

// --- binding -----------------------------------------------------------------

// Definitions are bound in list order, member sums last: a member sum binds
// the field of its common candidacy after the candidacy itself, so that field
// shows the member sum's header and texts.
void TRSLVResultadosServer::SetupColumns() {
    levelDictionary_ = {-1, 0, -1, -1, -1, -1};
    if (!columnasList_) return;
    for (int i = 0; i < FieldCount(); ++i)
        Fields(i).SetVisible(false);
    for (int i = 0; i < columnasList_->ColumnCount(); ++i) {
        TRSLVColumnasItem& column = columnasList_->GetRSLVColumnasByIndex(i);
        const QString key = column.ColumnKey();
        TField* field = key.isEmpty() ? nullptr : FindField(key);
        if (field) {
            column.LinkMembers();
            BindColumnToField(column, *field);
            activeColumns_.push_back(&column);
            if (!column.EsAgregado()) continue;
            groupingColumns_.push_back(&column);
            const TSourceLevel level = levelOfKeyField(field->FieldName());
            if (level != slUndef) levelDictionary_[level] = int(groupingColumns_.size());
        } else if (column.EsSumatoria()) {
            activeColumns_.push_back(&column); // its values come from its group total
        }
    }
}

void TRSLVResultadosServer::AddLevels(const QString& name, const QString& expression, int levels) {
    for (int level = 0; level <= levels; ++level)
        Aggregates().Add(name + u'_' + QString::number(level), expression, level,
                         QLatin1String(kMainIndex));
}

// The sort keys are the table's grouping keys in field order; the tables keep
// them in definition order, so sort keys and grouping keys agree.
void TRSLVResultadosServer::SetupAggregates() {
    if (!columnasList_) return;
    QStringList keys;
    for (int i = 0; i < FieldCount(); ++i) {
        const TRSLVColumnasItem* column =
            columnasList_->GetRSLVColumnasByFieldName(Fields(i).FieldName());
        if (column && column->EsAgregado()) keys.append(Fields(i).FieldName());
    }
    const int n = int(keys.size());
    if (n == 0) return;
    groupingLevels_ = n;
    IndexDefs().Clear();
    IndexDefs().Add(QLatin1String(kMainIndex), keys.join(u';') + u';', ixPrimary, n);
    SetIndexName(QLatin1String(kMainIndex));

    QList<QPair<QString, QString>> groups; // name and expression, in order of first appearance
    for (int i = 0; i < columnasList_->ColumnCount(); ++i) {
        TRSLVColumnasItem& column = columnasList_->GetRSLVColumnasByIndex(i);
        const QString fieldName = column.FieldName();
        if (FindField(fieldName)) {
            if (!column.EsAgregado())
                AddLevels(fieldName, QStringLiteral("Sum(%1)").arg(fieldName), n);
            for (const QString& group : SplitCommaText(column.Grouping())) {
                auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
                    return g.first.compare(group, Qt::CaseInsensitive) == 0;
                });
                if (it == groups.end())
                    groups.append(
                        {group, QStringLiteral("Count(*)-Count(*)+Sum(%1)").arg(fieldName)});
                else
                    it->second += QStringLiteral(" + Sum(%1)").arg(fieldName);
            }
        } else if (column.EsGrupo()) {
            const TRSLVColumnasItem* source =
                static_cast<TRSLVColumnasItemGroup&>(column).GroupSource();
            if (!source || !FindField(source->FieldName())) continue;
            QString members = source->Miembros();
            members.replace(u',', u'+');
            AddLevels(QStringLiteral("Group_") + fieldName,
                      QStringLiteral("Sum(%1+%2)").arg(source->FieldName(), members), n);
        }
    }
    for (const auto& group : groups)
        AddLevels(QStringLiteral("Group_") + group.first, group.second, n);
    IndexAggregates();
}

void TRSLVResultadosServer::IndexAggregates() {
    ResetAggregateIndex();
    for (int i = 0; i < Aggregates().Count(); ++i) {
        TAggregate& aggregate = Aggregates()[i];
        aggregatesByName_.insert(aggregate.AggregateName().toUpper(), &aggregate);
    }
}

TField& TRSLVResultadosServer::GetGroupingField(int i) const {
    return FieldByName(GetGroupingColumns(i).FieldName());
}

TRSLVColumnasItem* TRSLVResultadosServer::ColumnByName(const QString& colName) const {
    return columnasList_ ? columnasList_->GetRSLVColumnasByName(colName) : nullptr;
}

TRSLVColumnasItem* TRSLVResultadosServer::ColumnByFieldName(const QString& colName) const {
    return columnasList_ ? columnasList_->GetRSLVColumnasByFieldName(colName) : nullptr;
}

// --- levels ------------------------------------------------------------------

int TRSLVResultadosServer::SourceLevelToInteger(TSourceLevel level) const {
    if (level <= slUndef || level > slCasilla) return -1;
    return levelDictionary_[level];
}

// Absent levels are -1 in the dictionary; -1 itself is no grouping level, so
// it names no level rather than the first absent one.
TSourceLevel TRSLVResultadosServer::IntegerToSourceLevel(int level) const {
    if (level < 0) return slUndef;
    for (int l = slEstatal; l <= slCasilla; ++l)
        if (levelDictionary_[l] == level) return TSourceLevel(l);
    return slUndef;
}

TSourceLevel TRSLVResultadosServer::StringToLevel(const QString& text) {
    for (int l = slEstatal; l <= slCasilla; ++l)
        if (text.compare(QLatin1String(kLevelNames[l]), Qt::CaseInsensitive) == 0)
            return TSourceLevel(l);
    return slUndef;
}

QString TRSLVResultadosServer::LevelName(TSourceLevel level) {
    return level > slUndef && level <= slCasilla ? QLatin1String(kLevelNames[level]) : QString();
}

QString TRSLVResultadosServer::GetFieldNameBySourceLevel(TSourceLevel level) {
    return level > slUndef && level <= slCasilla ? QLatin1String(kLevelFields[level]) : QString();
}

TField* TRSLVResultadosServer::FieldBySourceLevel(TSourceLevel level) const {
    const QString name = GetFieldNameBySourceLevel(level);
    return name.isEmpty() ? nullptr : FindField(name);
}

// --- values ------------------------------------------------------------------

TAggregate* TRSLVResultadosServer::GetAggregates(const QString& fieldName, int level) const {
    return aggregatesByName_.value((fieldName + u'_' + QString::number(level)).toUpper());
}

// Callers ask for the same few totals over and over: their aggregates are
// kept per level under the name as given, so a read builds no text.
TRSLVResultadosServer::GroupEntry&
TRSLVResultadosServer::GroupAggregates(const QString& group) const {
    if (lastGroupEntry_ && group.size() == lastGroup_.size() && group == lastGroup_)
        return *lastGroupEntry_;
    auto it = groupAggregates_.find(group);
    if (it == groupAggregates_.end()) {
        GroupEntry entry;
        for (int l = 0; l <= groupingLevels_ && !aggregatesByName_.isEmpty(); ++l)
            entry.byLevel.push_back(aggregatesByName_.value(
                (QStringLiteral("Group_") + group + u'_' + QString::number(l)).toUpper()));
        entry.memoColumn.assign(entry.byLevel.size(), -1);
        it = groupAggregates_.insert(group, std::move(entry)); // may move the other entries
    }
    lastGroup_ = it.key();
    lastGroupEntry_ = &*it;
    return *it;
}

TAggregate* TRSLVResultadosServer::GetGroupAggregates(const QString& group, int level) const {
    if (level < 0) return nullptr;
    const GroupEntry& entry = GroupAggregates(group);
    return size_t(level) < entry.byLevel.size() ? entry.byLevel[size_t(level)] : nullptr;
}

double TRSLVResultadosServer::NumberOf(const TAggregate* aggregate) {
    double value;
    return aggregate && aggregate->NumberValue(value) ? value : kNaN;
}

// A column's aggregates are looked up by name once and kept per level, so a
// read is a pointer lookup plus the engine's group lookup.  A small
// direct-mapped cache stands in front of the map: a table reads the same few
// dozen columns for every row.  The first look is inline, the rest is not.
inline const TRSLVResultadosServer::ColumnEntry&
TRSLVResultadosServer::ColumnAggregates(const TRSLVColumnasItem& col) {
    const CachedColumn& cached = columnCache_[ColumnCacheHint(col)];
    if (cached.column == &col) return *cached.entry;
    return FindColumnAggregates(col);
}

const TRSLVResultadosServer::ColumnEntry&
TRSLVResultadosServer::FindColumnAggregates(const TRSLVColumnasItem& col) {
    const size_t hint = ColumnCacheHint(col);
    auto it = columnAggregates_.find(&col);
    if (it != columnAggregates_.end()) {
        columnCache_[hint] = {&col, &it->second};
        return it->second;
    }
    const bool total = col.EsSumatoria() || col.Tipo() == tcSumatoriaMiembros;
    ColumnEntry entry;
    const auto active = std::find(activeColumns_.begin(), activeColumns_.end(), &col);
    if (active != activeColumns_.end()) entry.active = int(active - activeColumns_.begin());
    for (int level = 0; level <= groupingLevels_ && !aggregatesByName_.isEmpty(); ++level)
        entry.byLevel.push_back(total ? GetGroupAggregates(col.FieldName(), level)
                                      : GetAggregates(col.FieldName(), level));
    const ColumnEntry& made = columnAggregates_.emplace(&col, std::move(entry)).first->second;
    columnCache_[hint] = {&col, &made};
    return made;
}

// Views read the same values several times per row (the cells, the bars, the
// winner), and a row shows every column: so the first read of a level for a
// row computes all the active columns of that level in one pass, and the
// values stay until the cursor moves or the data or the aggregates change.
// The memo also holds the totals asked for while it was current (after the
// active columns), so the next rows compute them in the same pass.
inline TRSLVResultadosServer::LevelMemo& TRSLVResultadosServer::MemoFor(int level) {
    if (size_t(level) < memo_.size()) {
        LevelMemo& memo = memo_[size_t(level)];
        if (memo.valid && memo.key == AggregateKey()) return memo;
    }
    return FillMemo(level);
}

TRSLVResultadosServer::LevelMemo& TRSLVResultadosServer::FillMemo(int level) {
    if (memo_.size() <= size_t(level)) memo_.resize(size_t(level) + 1);
    LevelMemo& memo = memo_[size_t(level)];
    const TAggregateKey key = AggregateKey();
    if (memo.valid && memo.key == key) return memo;
    if (memo.aggregates.empty()) {
        for (const ColumnEntry* entry : ActiveEntries())
            memo.aggregates.push_back(
                size_t(level) < entry->byLevel.size() ? entry->byLevel[size_t(level)] : nullptr);
    }
    memo.values.resize(memo.aggregates.size());
    AggregateNumbers(memo.aggregates, memo.values);
    memo.key = key;
    memo.valid = true;
    return memo;
}

TRSLVResultadosServer::LevelMemo* TRSLVResultadosServer::CurrentMemo(int level) {
    if (size_t(level) >= memo_.size()) return nullptr;
    LevelMemo& memo = memo_[size_t(level)];
    return memo.valid && memo.key == AggregateKey() ? &memo : nullptr;
}

const std::vector<const TRSLVResultadosServer::ColumnEntry*>&
TRSLVResultadosServer::ActiveEntries() {
    if (activeEntries_.size() != activeColumns_.size()) {
        activeEntries_.clear();
        for (const TRSLVColumnasItem* column : activeColumns_)
            activeEntries_.push_back(&ColumnAggregates(*column));
    }
    return activeEntries_;
}

double TRSLVResultadosServer::LevelValue(const ColumnEntry& entry, int level) {
    if (level < 0 || size_t(level) >= entry.byLevel.size()) return kNaN;
    if (entry.active < 0) return NumberOf(entry.byLevel[size_t(level)]);
    return MemoFor(level).values[size_t(entry.active)];
}

double TRSLVResultadosServer::GetColumnAbsoluteValue(const TRSLVColumnasItem& col, int level) {
    return LevelValue(ColumnAggregates(col), level);
}

double TRSLVResultadosServer::GetColumnAbsoluteValue(const TRSLVColumnasItem& col,
                                                     TSourceLevel level) {
    return GetColumnAbsoluteValue(col, SourceLevelToInteger(level));
}

double TRSLVResultadosServer::GetColumnRelativeValue(TRSLVColumnasItem& col, int level) {
    return col.DoGetRelativeValue(*this, level);
}

double TRSLVResultadosServer::GetColumnRelativeValue(TRSLVColumnasItem& col, TSourceLevel level) {
    return GetColumnRelativeValue(col, SourceLevelToInteger(level));
}

std::optional<double> TRSLVResultadosServer::GetAggregateValue(const QString& fieldName,
                                                               int level) {
    const TAggregate* aggregate = GetAggregates(fieldName, level);
    if (!aggregate) return std::nullopt;
    return NumberOf(aggregate);
}

// A total read while the level's memo holds the cursor's place is kept in
// the memo (an active column may already read it: the total votes), and
// comes from there while the memo stays current.  A total read without a
// current memo is read alone, so a caller reading only totals pays no more.
std::optional<double> TRSLVResultadosServer::GetGroupAggregateValue(const QString& group,
                                                                    int level) {
    if (level < 0) return std::nullopt;
    GroupEntry& entry = GroupAggregates(group);
    if (size_t(level) >= entry.byLevel.size() || !entry.byLevel[size_t(level)]) return std::nullopt;
    TAggregate* aggregate = entry.byLevel[size_t(level)];
    LevelMemo* memo = CurrentMemo(level);
    if (!memo) return NumberOf(aggregate);
    int& column = entry.memoColumn[size_t(level)];
    if (column < 0) {
        const auto at = std::find(memo->aggregates.begin(), memo->aggregates.end(), aggregate);
        column = int(at - memo->aggregates.begin());
        if (at == memo->aggregates.end()) {
            memo->aggregates.push_back(aggregate);
            memo->values.push_back(NumberOf(aggregate));
        }
    }
    return memo->values[size_t(column)];
}

// --- competing columns -------------------------------------------------------

// Walking from the end, each member sum removes its members (the first
// still listed); a removed entry is not walked.  A removal only clears the
// entry (no member is null), and the list is closed up once at the end,
// which keeps the same entries as erasing one by one.  The values read on the
// way are kept beside the columns for the winner.
void TRSLVResultadosServer::ValidColumns(int level, TRSLVColumnList& valid,
                                         std::vector<double>& values) {
    valid.clear();
    values.clear();
    if (level < 0 || level > groupingLevels_ || aggregatesByName_.isEmpty()) return;
    ValidColumnsOf(MemoFor(level).values, valid, values);
}

void TRSLVResultadosServer::ValidColumnsOf(std::span<const double> row, TRSLVColumnList& valid,
                                           std::vector<double>& values) const {
    valid.clear();
    values.clear();
    const size_t count = std::min(activeColumns_.size(), row.size());
    valid.resize(count);
    values.resize(count);
    size_t n = 0;
    for (size_t c = 0; c < count; ++c) {
        TRSLVColumnasItem* column = activeColumns_[c];
        if (!column->EsMapeable()) continue;
        const double value = row[c];
        if (std::isnan(value)) continue;
        valid[n] = column;
        values[n] = value;
        ++n;
    }
    valid.resize(n);
    values.resize(n);
    bool removed = false;
    for (size_t i = n; i-- > 0;) {
        const TRSLVColumnasItem* column = valid[i];
        if (!column) continue;
        const TRSLVColumnList* members = column->MemberItems();
        if (!members) continue;
        for (const TRSLVColumnasItem* member : *members) {
            if (!member) continue;
            const auto it = std::find(valid.begin(), valid.end(), member);
            if (it == valid.end()) continue;
            *it = nullptr;
            removed = true;
        }
    }
    if (!removed) return;
    size_t kept = 0;
    for (size_t j = 0; j < n; ++j)
        if (valid[j]) {
            valid[kept] = valid[j];
            values[kept] = values[j];
            ++kept;
        }
    valid.resize(kept);
    values.resize(kept);
}

TRSLVColumnList TRSLVResultadosServer::GetValidCurrentColumns(int level) {
    TRSLVColumnList valid;
    ValidColumns(level, valid, scratchValues_);
    return valid;
}

void TRSLVResultadosServer::LevelValuesAt(int level, std::span<const int> recNos,
                                          const QStringList& groups, std::vector<double>& values) {
    const size_t width = activeColumns_.size() + size_t(groups.size());
    values.assign(width * recNos.size(), kNaN);
    if (level < 0 || level > groupingLevels_ || aggregatesByName_.isEmpty()) return;
    std::vector<TAggregate*> aggregates;
    aggregates.reserve(width);
    for (const ColumnEntry* entry : ActiveEntries())
        aggregates.push_back(size_t(level) < entry->byLevel.size() ? entry->byLevel[size_t(level)]
                                                                   : nullptr);
    for (const QString& group : groups)
        aggregates.push_back(GetGroupAggregates(group, level));
    AggregateNumbersAt(aggregates, recNos, values);
}

TRSLVColumnList TRSLVResultadosServer::GetValidCurrentColumns(TSourceLevel level) {
    return GetValidCurrentColumns(SourceLevelToInteger(level));
}

TRSLVColumnasItem* TRSLVResultadosServer::GetColumnaGanadora(int level) {
    ValidColumns(level, scratchColumns_, scratchValues_);
    TRSLVColumnasItem* winner = nullptr;
    double best = 0;
    for (size_t i = 0; i < scratchColumns_.size(); ++i)
        if (!winner || scratchValues_[i] > best) {
            winner = scratchColumns_[i];
            best = scratchValues_[i];
        }
    // A place where no column got a vote has no winner: the map and the
    // geographic export leave it unranked too.
    return best > 0 ? winner : nullptr;
}

TRSLVColumnasItem* TRSLVResultadosServer::GetColumnaGanadora(TSourceLevel level) {
    return GetColumnaGanadora(SourceLevelToInteger(level));
}

// --- comparison groups -------------------------------------------------------

void TRSLVResultadosServer::SetResultadosGroup(const QString& group) {
    resultGroup_.reset();
    for (const QChar c : group)
        resultGroup_.set(c.unicode() & 0xFF);
}

bool TRSLVResultadosServer::IsInSameGroup(const QString& group) const {
    for (const QChar c : group)
        if (resultGroup_.test(c.unicode() & 0xFF)) return true;
    return false;
}

bool TRSLVResultadosServer::IsInSameGroup(const TRSLVResultadosServer& server) const {
    return (resultGroup_ & server.resultGroup_).any();
}

QString TRSLVResultadosServer::CveCasillaAsString(int64_t cveCasilla, bool compact) {
    return ::vm::CveCasillaAsString(cveCasilla, compact);
}

} // namespace vm
