// TRSLVResultadosServer: one election table turned into results by level.
//
// The server is itself a cursor (a TClientDataSet) over the records of the
// election table: activating it opens a second cursor on the shared records
// (nothing is copied), binds the column definitions to the table's fields,
// orders the records by the key fields the table has (Distrito, Municipio,
// Seccion, CveCasilla) and defines one running sum per numeric column and
// grouping level, the group totals ("Group_VotTot_2") and the member sums of
// common candidacies ("Group_SUMA_CC_PAN_NA_3").  Whoever moves the cursor to
// a record can then read, for that record's state, district, municipality,
// section or booth, any column's absolute value, its share, the competing
// columns and the winner.  Every read is a lookup of sums the table engine
// keeps per group.
//
// Owns its aggregates, index, fields and column arrays; references the
// column definitions, the source table and the paired special-booth server
// (Tag); all three must outlive the server or be unset first.
//
// Failure: activating without a source table throws EResultsServerError; a
// failing step of loading passes its error on and leaves the server
// inactive.  A column, group or level without an aggregate, or a group
// without a value, reads NaN; shares that cannot be computed are +Infinity.
#pragma once

#include "columnasitem.h"
#include "columnaslist.h"
#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "sourcelevel.h"
#include "valuesource.h"

#include <QHash>

#include <array>
#include <bitset>
#include <span>
#include <unordered_map>
#include <vector>

namespace vm {

class EResultsServerError : public Exception {
public:
    using Exception::Exception;
};

class TRSLVResultadosServer : public TClientDataSet, public TRSLVValueSource {
public:
    static constexpr const char* kMainIndex = "MainIndex";

    TRSLVResultadosServer() = default;
    ~TRSLVResultadosServer() override;

    // --- properties
    TRSLVColumnasList* ColumnasList() const { return columnasList_; }
    void SetColumnasList(TRSLVColumnasList* list) { columnasList_ = list; }
    TClientDataSet* SourceDataSet() const { return source_; }
    // A different table deactivates the server and forgets its structure.
    void SetSourceDataSet(TClientDataSet* dataSet);
    void SetActive(bool active);
    int ActiveColumnsCount() const { return int(activeColumns_.size()); }
    int GroupingColumnsCount() const { return int(groupingColumns_.size()); }
    // The special-booth server the results window pairs with this one.
    TRSLVResultadosServer* Tag() const { return tag_; }
    void SetTag(TRSLVResultadosServer* server) { tag_ = server; }

    // While the owner is being built, activation is only remembered; the
    // end of the build activates a server that was asked to be active.
    void BeginOwnerLoading() { ownerLoading_ = true; }
    void EndOwnerLoading();

    // --- loading and binding
    void LoadDataset(TClientDataSet& dataSet);
    TRSLVColumnasItem& GetActiveColumns(int i) const { return *activeColumns_.at(size_t(i)); }
    TRSLVColumnasItem& GetGroupingColumns(int i) const { return *groupingColumns_.at(size_t(i)); }
    // Throws the table engine's missing-field error for a key the server lacks.
    TField& GetGroupingField(int i) const;
    TRSLVColumnasItem* ColumnByName(const QString& colName) const;
    TRSLVColumnasItem* ColumnByFieldName(const QString& colName) const;

    // --- levels
    int SourceLevelToInteger(TSourceLevel level) const;
    TSourceLevel IntegerToSourceLevel(int level) const;
    static TSourceLevel StringToLevel(const QString& text);
    static QString LevelName(TSourceLevel level);
    static QString GetFieldNameBySourceLevel(TSourceLevel level);
    TField* FieldBySourceLevel(TSourceLevel level) const;

    // --- aggregates and values (levels are grouping levels unless typed)
    TAggregate* GetAggregates(const QString& fieldName, int level) const;
    TAggregate* GetGroupAggregates(const QString& group, int level) const;
    double GetColumnAbsoluteValue(const TRSLVColumnasItem& col, int level) override;
    double GetColumnAbsoluteValue(const TRSLVColumnasItem& col, TSourceLevel level);
    double GetColumnRelativeValue(TRSLVColumnasItem& col, int level);
    double GetColumnRelativeValue(TRSLVColumnasItem& col, TSourceLevel level);
    std::optional<double> GetAggregateValue(const QString& fieldName, int level) override;
    std::optional<double> GetGroupAggregateValue(const QString& group, int level) override;

    // The competing columns with a value at a level, in definition order; a
    // party whose member sum has a value there competes only through it.
    TRSLVColumnList GetValidCurrentColumns(int level);
    TRSLVColumnList GetValidCurrentColumns(TSourceLevel level);
    // The values of every place of a level at once, without moving the
    // cursor: for each record number, a row of ActiveColumnsCount() values
    // of the active columns, then one of each group total in `groups` (NaN
    // where there is none), the values standing on that record would read.
    // One pass over each column's sums instead of one look-up per place.
    void LevelValuesAt(int level, std::span<const int> recNos, const QStringList& groups,
                       std::vector<double>& values);
    // The competing columns of one such row, in definition order, with
    // their values: GetValidCurrentColumns of the row's record.
    void ValidColumnsOf(std::span<const double> row, TRSLVColumnList& valid,
                        std::vector<double>& values) const;
    // The column with the largest value; a tie goes to the earlier column.
    // None where no column has a vote.
    TRSLVColumnasItem* GetColumnaGanadora(int level);
    TRSLVColumnasItem* GetColumnaGanadora(TSourceLevel level);

    // --- comparison groups (the catalogue's one- or two-letter group)
    void SetResultadosGroup(const QString& group);
    bool IsInSameGroup(const QString& group) const;
    bool IsInSameGroup(const TRSLVResultadosServer& server) const;

    // --- booth keys
    static QString CveCasillaAsString(int64_t cveCasilla, bool compact);
    static QString CveCasillaAsStringLong(int64_t cveCasilla) {
        return CveCasillaAsString(cveCasilla, false);
    }
    static QString CveCasillaAsStringShort(int64_t cveCasilla) {
        return CveCasillaAsString(cveCasilla, true);
    }

private:
    void SetupColumns();
    void SetupAggregates();
    void AddLevels(const QString& name, const QString& expression, int levels);
    void ResetAggregateIndex();
    void IndexAggregates();
    void ForgetBinding();
    // A column's aggregates by level, and its place among the active columns
    // (-1 for a column this table does not bind).
    struct ColumnEntry {
        int active = -1;
        std::vector<TAggregate*> byLevel;
    };
    // The values read at one level for one cursor key, by active column
    // (then the group totals read at that level).
    struct LevelMemo {
        TAggregateKey key;
        bool valid = false;
        std::vector<TAggregate*> aggregates; // by active column, then totals
        std::vector<double> values;
    };
    // A group total's aggregates by level, and by level its place in the
    // level's memo (-1: not looked up yet).
    struct GroupEntry {
        std::vector<TAggregate*> byLevel;
        std::vector<int> memoColumn;
    };
    GroupEntry& GroupAggregates(const QString& group) const;
    const ColumnEntry& ColumnAggregates(const TRSLVColumnasItem& col);
    const ColumnEntry& FindColumnAggregates(const TRSLVColumnasItem& col);
    static size_t ColumnCacheHint(const TRSLVColumnasItem& col) {
        return (reinterpret_cast<uintptr_t>(&col) >> 4) % kColumnCacheSize;
    }
    double LevelValue(const ColumnEntry& entry, int level);
    LevelMemo& MemoFor(int level);
    LevelMemo& FillMemo(int level);
    // The memo of a level when it holds the values of the cursor's place.
    LevelMemo* CurrentMemo(int level);
    const std::vector<const ColumnEntry*>& ActiveEntries();
    void ValidColumns(int level, TRSLVColumnList& valid, std::vector<double>& values);
    static double NumberOf(const TAggregate* aggregate);

    TRSLVColumnasList* columnasList_ = nullptr;
    TClientDataSet* source_ = nullptr;
    TRSLVResultadosServer* tag_ = nullptr;
    bool loading_ = false;
    bool ownerLoading_ = false;
    bool streamedActive_ = false;
    TRSLVColumnList activeColumns_;
    TRSLVColumnList groupingColumns_;
    std::array<int, kSourceLevelCount> levelDictionary_{-1, 0, -1, -1, -1, -1};
    std::bitset<256> resultGroup_;
    int groupingLevels_ = 0;                       // n: the number of sort keys
    QHash<QString, TAggregate*> aggregatesByName_; // upper-case name
    std::unordered_map<const TRSLVColumnasItem*, ColumnEntry> columnAggregates_;
    struct CachedColumn {
        const TRSLVColumnasItem* column = nullptr;
        const ColumnEntry* entry = nullptr;
    };
    static constexpr size_t kColumnCacheSize = 128;
    std::array<CachedColumn, kColumnCacheSize> columnCache_{};
    std::vector<const ColumnEntry*> activeEntries_;      // by active column, made on first use
    std::vector<LevelMemo> memo_;                        // by level
    mutable QHash<QString, GroupEntry> groupAggregates_; // by the name as asked
    // The group asked for last and its entry, so that a view asking for the
    // same total cell after cell hashes nothing.
    mutable QString lastGroup_;
    mutable GroupEntry* lastGroupEntry_ = nullptr;
    TRSLVColumnList scratchColumns_; // reused by the winner
    std::vector<double> scratchValues_;
};

} // namespace vm
