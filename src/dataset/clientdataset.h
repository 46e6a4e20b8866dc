// TClientDataSet: an in-memory table and a cursor over it.
//
// The records live in a TRecordStore held through a shared pointer, so any
// number of cursors (CloneCursor, OpenOn) share one copy of the records while
// each keeps its own position, fields, index, filter and aggregates.  A change
// made through one cursor is seen by all: each cursor rebuilds its order
// lazily when the store's version moves.
//
// The cursor's order is the store's natural order, sorted by the current
// index (IndexName or IndexFieldNames) and narrowed by the filter (Filter
// text with Filtered, and OnFilterRecord).  RecNo is 1-based in that order.
// Aggregates are computed per group of the current index.
//
// Data packets (binary, XML, UTF-8 XML) are read with LoadFromStream and
// written with SaveToStream; XMLData gets and sets the XML text.  Misuse
// throws EDatabaseError, unreadable packets EDataPacketError (and the
// dataset keeps what it held before), malformed expressions EExpressionError.
// Fields are made anew whenever the cursor opens: a TField reference does not
// outlive Close, a load or a new XMLData.
#pragma once

#include "aggregates.h"
#include "core/stream.h"
#include "expression.h"
#include "field.h"
#include "groupedaggregates.h"
#include "indexdefs.h"
#include "recordorder.h"
#include "recordstore.h"

#include <QHash>
#include <QVariant>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vm {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TDataPacketFormat { dfBinary = 0, dfXML = 1, dfXMLUTF8 = 2 };
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

class TClientDataSet;
using TFilterRecordEvent = std::function<void(TClientDataSet& dataSet, bool& accept)>;

class TClientDataSet : public TExprFieldSource {
public:
    TClientDataSet();
    ~TClientDataSet() override;
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    // --- structure and opening
    std::vector<TFieldDef>& FieldDefs() { return fieldDefs_; }
    // A new empty table from FieldDefs.
    void CreateDataSet();
    // Opens this cursor on existing records (no settings carried over).
    void OpenOn(std::shared_ptr<TRecordStore> records);
    void Close();
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    TDataSetState State() const { return state_; }
    const std::shared_ptr<TRecordStore>& Records() const { return store_; }

    // --- packets
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const QString& fileName);
    void SaveToStream(TStream& stream, TDataPacketFormat format = TDataPacketFormat::dfBinary);
    void SaveToFile(const QString& fileName,
                    TDataPacketFormat format = TDataPacketFormat::dfBinary);
    QString XMLData();
    void SetXMLData(const QString& xml);

    // --- fields
    int FieldCount() const { return int(fields_.size()); }
    TField& Fields(int i) const { return *fields_.at(size_t(i)); }
    TField* FindField(const QString& name) const;
    TField& FieldByName(const QString& name) const;

    // --- navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof();
    bool Bof();
    bool IsEmpty() { return RecordCount() == 0; }
    int RecordCount();
    int RecNo();
    void SetRecNo(int recNo);
    // Moves to the first record (in the current order) whose fields equal the
    // values; answers whether one was found (the cursor stays put if not).
    bool Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options = 0);
    bool Locate(const QString& keyField, const QVariant& value, TLocateOptions options = 0) {
        return Locate(keyField, QVariantList{value}, options);
    }
    // The store's id of the current record (stable while the record exists).
    uint32_t RecordId();

    // --- editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return modified_; }

    void DisableControls() { ++disableCount_; }
    void EnableControls() {
        if (disableCount_ > 0) --disableCount_;
    }
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Shares source's records.  reset: no index, filter or aggregates;
    // keepSettings: this cursor keeps its own; otherwise source's index and
    // filter settings are copied.
    void CloneCursor(TClientDataSet& source, bool reset, bool keepSettings = false);

    // --- indexes
    TIndexDefs& IndexDefs() { return indexDefs_; }
    const QString& IndexName() const { return indexName_; }
    void SetIndexName(const QString& name);
    const QString& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const QString& names);

    // --- filters
    const QString& Filter() const { return filterText_; }
    void SetFilter(const QString& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);
    void SetOnFilterRecord(TFilterRecordEvent handler);
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }

    // --- aggregates
    TAggregates& Aggregates() { return aggregates_; }
    // Aggregates are maintained while this is true (the default).
    bool AggregatesActive() const { return aggregatesActive_; }
    void SetAggregatesActive(bool active);
    size_t AggregateMemoryBytes() const { return grouped_.MemoryBytes(); }
    // What every aggregate value depends on: the cursor's place, the order it
    // stands in and the aggregate settings.  While the key stays equal, every
    // aggregate keeps its value, so callers may keep the values they read.
    struct TAggregateKey {
        int64_t position = -1;
        uint64_t order = 0;
        uint64_t aggregates = 0;
        friend bool operator==(const TAggregateKey&, const TAggregateKey&) = default;
    };
    TAggregateKey AggregateKey() {
        EnsureOrder();
        return {position_, orderStamp_, aggregatesVersion_};
    }
    // The values of several aggregates for the current record at once, as
    // numbers (NaN where an aggregate has no numeric value, or is null).
    void AggregateNumbers(std::span<TAggregate* const> aggregates, std::span<double> values);
    // AggregateNumbers for the records at several record numbers (of the
    // current order) at once, without moving the cursor: a row of
    // aggregates.size() values for each record number, in the order given
    // (NaN for a record number out of range).  Read in index order, so a
    // whole level's places cost one pass over each aggregate's states.
    void AggregateNumbersAt(std::span<TAggregate* const> aggregates, std::span<const int> recNos,
                            std::span<double> values);

    // --- TExprFieldSource
    int ExprFieldIndex(const QString& name) const override;
    TExprValue::Kind ExprFieldKind(int field) const override;

private:
    friend class TField;
    friend class TAggregate;
    friend class TAggregates;
    struct BufferValue {
        bool null = true;
        QByteArray raw;
        std::shared_ptr<TRecordStore> nested;
        bool changed = false;
    };

    void CheckActive() const;
    void CheckBrowseMode();
    void Attach(std::shared_ptr<TRecordStore> store);
    void ReplaceStore(std::shared_ptr<TRecordStore> store);
    void MakeFields();
    void SettingsChanged();
    // Inline: every cursor move and value read asks, and the answer is nearly
    // always "nothing to do".
    void EnsureOrder() {
        if (store_ &&
            (orderStoreVersion_ != store_->Version() || orderSettingsVersion_ != settingsVersion_ ||
             orderIndexDefsVersion_ != indexDefs_.Version()))
            RebuildOrder();
    }
    void RebuildOrder();
    bool PassesFilter(uint32_t row);
    std::vector<TSortKey> ResolveIndex(int& groupingLevel) const;
    void CheckKeyViolation(uint32_t row);
    bool UniqueIndexActive() const;
    void WriteBuffer(uint32_t row, bool all);
    void AggregatesChanged();
    void EnsureAggregates();
    TExprValue AggregateValue(const TAggregate& aggregate);
    bool AggregateNumber(const TAggregate& aggregate, double& value);
    // The aggregate's slot among the built values, -1 when it has none.
    int AggregateSlot(const TAggregate& aggregate);
    bool AggregateInUse(const TAggregate& aggregate) const;
    int FieldIndexOf(const QString& name) const;
    // The parsed formula of an aggregate text, parsed once while the fields
    // stay (the same formula is asked for at every grouping level).
    std::shared_ptr<const TAggregateExpression> ParseAggregate(const QString& text);
    void ForgetFields();

    // Field access for TField.
    bool HasCurrent();
    uint32_t CurrentRow() const {
        return filterRow_ >= 0 ? uint32_t(filterRow_) : order_[size_t(position_)];
    }
    uint32_t CurrentRowOrNone();
    uint32_t LastRow() const;
    bool FieldIsNull(int field);
    QByteArrayView FieldRaw(int field);
    std::shared_ptr<TRecordStore> FieldNested(int field);
    void SetFieldValue(int field, const QByteArray* raw, std::shared_ptr<TRecordStore> nested);

    std::shared_ptr<TRecordStore> store_;
    std::vector<TFieldDef> fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    // What depends on the fields alone, made on demand and dropped with them:
    // field indexes by the exact name asked for, parsed aggregate formulas by
    // their exact text.
    mutable QHash<QString, int> fieldIndexes_;
    QHash<QString, std::shared_ptr<const TAggregateExpression>> parsedAggregates_;
    TDataSetState state_ = TDataSetState::dsInactive;

    std::vector<uint32_t> order_;
    uint64_t orderStoreVersion_ = UINT64_MAX;
    uint64_t settingsVersion_ = 0;
    uint64_t orderSettingsVersion_ = UINT64_MAX;
    uint64_t orderIndexDefsVersion_ = UINT64_MAX;
    int position_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    uint32_t keepRow_ = UINT32_MAX; // record to stay on across a rebuild
    int64_t filterRow_ = -1;        // record shown to OnFilterRecord

    std::vector<BufferValue> buffer_;
    bool modified_ = false;
    bool appending_ = false;
    uint32_t editRow_ = UINT32_MAX; // record being edited, or the one to insert before
    int disableCount_ = 0;

    TIndexDefs indexDefs_;
    QString indexName_;
    QString indexFieldNames_;
    std::vector<TSortKey> sortKeys_;
    int groupingLevel_ = 0;

    QString filterText_;
    bool filtered_ = false;
    std::unique_ptr<TFilterExpression> filterExpr_;
    TFilterRecordEvent onFilterRecord_;

    TAggregates aggregates_;
    bool aggregatesActive_ = true;
    uint64_t aggregatesVersion_ = 0;
    uint64_t builtAggregatesVersion_ = UINT64_MAX;
    uint64_t builtOrderStamp_ = UINT64_MAX;
    uint64_t orderStamp_ = 0; // raised by every rebuild of order_
    TGroupedAggregates grouped_;
    std::vector<const TAggregate*> groupedAggregates_;
};

// Keeps a cursor's data-aware controls disabled for its own lifetime, so
// that a walk over the records leaves them enabled again however it ends.
class TControlsDisabledScope {
public:
    explicit TControlsDisabledScope(TClientDataSet& dataSet) : dataSet_(dataSet) {
        dataSet_.DisableControls();
    }
    ~TControlsDisabledScope() { dataSet_.EnableControls(); }
    TControlsDisabledScope(const TControlsDisabledScope&) = delete;
    TControlsDisabledScope& operator=(const TControlsDisabledScope&) = delete;

private:
    TClientDataSet& dataSet_;
};

} // namespace vm
