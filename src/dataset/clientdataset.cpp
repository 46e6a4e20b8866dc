/*
 * Implements a client-side dataset cursor over a shared TRecordStore: opening attaches a store,
 * builds one TField per column, reparses the filter and aggregate text, and moves to the first
 * record. Navigation works on order_, a list of store rows that RebuildOrder makes from the
 * store's natural order, sorted by the resolved index keys and passed through the filter. That
 * order is stamped with the store version, a settings version and the index-definition version,
 * and keepRow_ names the record the cursor should land on after the next rebuild. Edits live in
 * buffer_ from Edit, Insert or Append until Post or Cancel, and CheckBrowseMode settles them
 * before navigation, saving and setting changes. Aggregates are computed by grouped_ over the
 * current order and rebuilt only when the aggregate version or the order stamp moves.
 */
#include "clientdataset.h"

#include "core/datetime.h"
#include "core/inputfile.h"
#include "dataseterrors.h"
#include "packets.h"
#include "recordexpr.h"
#include "valuecodec.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace vm {

TClientDataSet::TClientDataSet() : aggregates_(*this) {}

TClientDataSet::~TClientDataSet() = default;

// --- opening -----------------------------------------------------------------

void TClientDataSet::CheckActive() const {
    if (state_ == TDataSetState::dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Works on a normalized copy of the field definitions, and throws before closing anything, so a
// dataset with no definitions stays as it was.
void TClientDataSet::CreateDataSet() {
    std::vector<TFieldDef> defs = fieldDefs_;
    if (defs.empty()) throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    for (auto& d : defs)
        d.Normalize();
    ReplaceStore(std::make_shared<TRecordStore>(std::move(defs)));
}

void TClientDataSet::OpenOn(std::shared_ptr<TRecordStore> records) {
    if (!records) throw EDatabaseError(QStringLiteral("No records to open"));
    ReplaceStore(std::move(records));
}

// Closing first drops the old fields, order, buffer and parsed expressions before any of them
// could be used with the new store.
void TClientDataSet::ReplaceStore(std::shared_ptr<TRecordStore> store) {
    Close();
    Attach(std::move(store));
}

void TClientDataSet::Attach(std::shared_ptr<TRecordStore> store) {
    store_ = std::move(store);
    fieldDefs_ = store_->Defs();
    state_ = TDataSetState::dsBrowse;
    MakeFields();
    // UINT64_MAX can never equal a store version here, so the order counts as out of date and is
    // built afresh for the new store.
    orderStoreVersion_ = UINT64_MAX;
    // The filter and aggregate texts survive Close; they are parsed again against the new fields,
    // and a parse error closes the dataset instead of leaving it open with stale expressions.
    try {
        if (filtered_ && !filterText_.isEmpty())
            filterExpr_ = TFilterExpression::Parse(filterText_, *this);
        for (int i = 0; i < aggregates_.Count(); ++i)
            if (aggregates_[i].Active()) aggregates_[i].Parse();
    } catch (...) {
        Close();
        throw;
    }
    AggregatesChanged();
    First();
}

// The name and aggregate caches refer to the current field list, so they go whenever the fields
// are replaced.
void TClientDataSet::ForgetFields() {
    fields_.clear();
    fieldIndexes_.clear();
    parsedAggregates_.clear();
}

void TClientDataSet::MakeFields() {
    ForgetFields();
    for (int i = 0; i < store_->FieldCount(); ++i)
        fields_.push_back(std::make_unique<TField>(*this, i, store_->Defs()[size_t(i)]));
}

// Only the runtime state is dropped; index names, filter text and aggregate definitions stay, so
// the next open applies them again.
void TClientDataSet::Close() {
    state_ = TDataSetState::dsInactive;
    buffer_.clear();
    modified_ = false;
    ForgetFields();
    order_.clear();
    grouped_.Clear();
    groupedAggregates_.clear();
    filterExpr_.reset();
    for (int i = 0; i < aggregates_.Count(); ++i)
        aggregates_[i].parsed_.reset();
    store_.reset();
    position_ = -1;
    bof_ = eof_ = true;
    keepRow_ = UINT32_MAX;
}

// --- packets -----------------------------------------------------------------

void TClientDataSet::LoadFromStream(TStream& stream) {
    // The packet is read and parsed before ReplaceStore runs, so a malformed packet throws while
    // the current data is still open.
    const QByteArray bytes = ReadDataPacketBytes(stream);
    ReplaceStore(ReadDataPacket(bytes));
}

void TClientDataSet::LoadFromFile(const QString& fileName) {
    CheckInputFile(fileName, kMaxTableFileSize);
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TClientDataSet::SaveToStream(TStream& stream, TDataPacketFormat format) {
    CheckActive();
    // Posts or cancels a pending edit so the saved packet reflects it.
    CheckBrowseMode();
    const QByteArray bytes = format == TDataPacketFormat::dfBinary
                                 ? WriteBinaryPacket(*store_)
                                 : WriteXmlPacket(*store_, format == TDataPacketFormat::dfXMLUTF8);
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

void TClientDataSet::SaveToFile(const QString& fileName, TDataPacketFormat format) {
    CheckActive();
    // The packet is built in memory first, so a failure while building it never creates or
    // truncates the target file.
    TMemoryStream memory;
    SaveToStream(memory, format);
    TFileStream file(fileName, TFileMode::fmCreate);
    file.WriteBuffer(memory.Data().constData(), memory.Data().size());
}

QString TClientDataSet::XMLData() {
    CheckActive();
    CheckBrowseMode();
    return WriteXmlPacketText(*store_);
}

void TClientDataSet::SetXMLData(const QString& xml) {
    ReplaceStore(ReadXmlPacketText(xml));
}

// --- fields ------------------------------------------------------------------

// The first field whose name matches ignoring letter case; the answer for
// a name is kept under the name exactly as asked, until the fields change.
int TClientDataSet::FieldIndexOf(const QString& name) const {
    // The cache is keyed by the name exactly as asked, so "Name" and "NAME" get separate entries.
    // Misses are cached as -1 too.
    const auto known = fieldIndexes_.constFind(name);
    if (known != fieldIndexes_.cend()) return *known;
    int index = -1;
    for (size_t i = 0; i < fields_.size() && index < 0; ++i)
        if (fields_[i]->FieldName().compare(name, Qt::CaseInsensitive) == 0) index = int(i);
    // Nothing is cached while there are no fields, so a lookup on a closed dataset is not
    // remembered as a miss after it opens.
    if (!fields_.empty()) fieldIndexes_.insert(name, index);
    return index;
}

// Parsed expressions are shared by text and cleared with the fields by ForgetFields.
std::shared_ptr<const TAggregateExpression> TClientDataSet::ParseAggregate(const QString& text) {
    const auto known = parsedAggregates_.constFind(text);
    if (known != parsedAggregates_.cend()) return *known;
    std::shared_ptr<const TAggregateExpression> parsed = TAggregateExpression::Parse(text, *this);
    parsedAggregates_.insert(text, parsed);
    return parsed;
}

TField* TClientDataSet::FindField(const QString& name) const {
    const int i = FieldIndexOf(name);
    return i < 0 ? nullptr : fields_[size_t(i)].get();
}

TField& TClientDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError(QStringLiteral("Field \"%1\" not found").arg(name));
}

int TClientDataSet::ExprFieldIndex(const QString& name) const {
    return FieldIndexOf(name);
}

TExprValue::Kind TClientDataSet::ExprFieldKind(int field) const {
    if (field < 0 || field >= FieldCount()) return TExprValue::Null;
    return ExprKindOf(fields_[size_t(field)]->Def());
}

bool TClientDataSet::HasCurrent() {
    // While a filter handler runs, PassesFilter has set filterRow_, and the record being filtered
    // counts as current.
    if (filterRow_ >= 0) return true;
    if (!store_) return false;
    EnsureOrder();
    return position_ >= 0 && size_t(position_) < order_.size();
}

uint32_t TClientDataSet::CurrentRowOrNone() {
    return HasCurrent() ? CurrentRow() : UINT32_MAX;
}

// The record the cursor stood on, without bringing the order up to date
// (settings about to change need no rebuild under the old ones).
uint32_t TClientDataSet::LastRow() const {
    return position_ >= 0 && size_t(position_) < order_.size() ? order_[size_t(position_)]
                                                               : UINT32_MAX;
}

bool TClientDataSet::FieldIsNull(int field) {
    if ((state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) && filterRow_ < 0)
        return buffer_[size_t(field)].null;
    if (!HasCurrent()) return true;
    return store_->IsNull(field, CurrentRow());
}

QByteArrayView TClientDataSet::FieldRaw(int field) {
    if ((state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) && filterRow_ < 0)
        return buffer_[size_t(field)].raw;
    return store_->Raw(field, CurrentRow());
}

std::shared_ptr<TRecordStore> TClientDataSet::FieldNested(int field) {
    if (!fields_[size_t(field)]->Def().IsNested()) return nullptr;
    if ((state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) && filterRow_ < 0)
        return buffer_[size_t(field)].nested;
    if (!HasCurrent() || store_->IsNull(field, CurrentRow())) return nullptr;
    return store_->Nested(field, CurrentRow());
}

void TClientDataSet::SetFieldValue(int field, const QByteArray* raw,
                                   std::shared_ptr<TRecordStore> nested) {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    BufferValue& b = buffer_[size_t(field)];
    // A value counts as null only when both raw and nested are absent; changed marks it for
    // WriteBuffer.
    b.null = !raw && !nested;
    b.raw = raw ? *raw : QByteArray();
    b.nested = std::move(nested);
    b.changed = true;
    modified_ = true;
}

// --- order -------------------------------------------------------------------

void TClientDataSet::SettingsChanged() {
    ++settingsVersion_;
}

// Precedence is IndexFieldNames (all ascending and case-sensitive), then a named index definition,
// then the DEFAULT_ORDER packet parameter. An empty name gives no keys, and any other name throws.
// An index definition named DEFAULT_ORDER wins over the packet parameter.
std::vector<TSortKey> TClientDataSet::ResolveIndex(int& groupingLevel) const {
    groupingLevel = 0;
    std::vector<TSortKey> keys;
    auto fieldOf = [&](const QString& name) {
        const int i = FieldIndexOf(name);
        if (i < 0) throw EDatabaseError(QStringLiteral("Field \"%1\" not found").arg(name));
        return i;
    };
    if (!indexFieldNames_.isEmpty()) {
        for (const QString& n : SplitFieldNames(indexFieldNames_))
            keys.push_back({fieldOf(n), false, false});
        return keys;
    }
    if (indexName_.isEmpty()) return keys;
    if (const TIndexDef* def = indexDefs_.Find(indexName_)) {
        const QStringList desc = SplitFieldNames(def->DescFields);
        const QStringList caseIns = SplitFieldNames(def->CaseInsFields);
        for (const QString& n : SplitFieldNames(def->Fields)) {
            TSortKey k{fieldOf(n), (def->Options & ixDescending) != 0,
                       (def->Options & ixCaseInsensitive) != 0};
            k.descending |= desc.contains(n, Qt::CaseInsensitive);
            k.caseInsensitive |= caseIns.contains(n, Qt::CaseInsensitive);
            keys.push_back(k);
        }
        // For example, a grouping level of 5 on a two-field index becomes 2.
        groupingLevel = std::clamp(def->GroupingLevel, 0, int(keys.size()));
        return keys;
    }
    if (indexName_.compare(QLatin1String("DEFAULT_ORDER"), Qt::CaseInsensitive) == 0) {
        if (const TPacketParam* p = store_->FindParam(QStringLiteral("DEFAULT_ORDER")))
            for (uint16_t code : PacketParamColumns(*p)) {
                // The low 14 bits hold a 1-based field number, 0x8000 means descending and 0x4000
                // case-insensitive; 0x8003 is field index 2, descending. Codes naming no existing
                // field are skipped.
                const int field = (code & 0x3FFF) - 1;
                if (field >= 0 && field < FieldCount())
                    keys.push_back({field, (code & 0x8000) != 0, (code & 0x4000) != 0});
            }
        return keys;
    }
    throw EDatabaseError(QStringLiteral("Index \"%1\" not found").arg(indexName_));
}

bool TClientDataSet::PassesFilter(uint32_t row) {
    if (filterExpr_ && !filterExpr_->Matches(TStoreRecord(*store_, row))) return false;
    if (!onFilterRecord_) return true;
    // Resets filterRow_ to -1 even when the handler throws, so fields never keep answering from
    // the filtered record afterwards.
    struct Restore {
        int64_t& slot;
        ~Restore() { slot = -1; }
    } restore{filterRow_};
    filterRow_ = row;
    bool accept = true;
    onFilterRecord_(*this, accept);
    return accept;
}

void TClientDataSet::RebuildOrder() {
    // The record to land on is keepRow_ if a caller set one, otherwise the record under the cursor
    // in the old order.
    const uint32_t keep =
        keepRow_ != UINT32_MAX
            ? keepRow_
            : (position_ >= 0 && size_t(position_) < order_.size() ? order_[size_t(position_)]
                                                                   : UINT32_MAX);
    const int oldPosition = position_;
    // Stamps first: a filter handler that reads fields must not rebuild again.
    orderStoreVersion_ = store_->Version();
    orderSettingsVersion_ = settingsVersion_;
    orderIndexDefsVersion_ = indexDefs_.Version();
    ++orderStamp_;
    // Sorting and filtering start from a copy of the store's natural order.
    order_ = store_->Order();
    try {
        sortKeys_ = ResolveIndex(groupingLevel_);
    } catch (const EDatabaseError&) {
        sortKeys_.clear(); // an index whose field is gone orders nothing
        groupingLevel_ = 0;
    }
    SortRecords(*store_, sortKeys_, order_);
    if (filtered_ && (filterExpr_ || onFilterRecord_)) {
        std::vector<uint32_t> kept;
        kept.reserve(order_.size());
        try {
            for (uint32_t row : order_)
                if (PassesFilter(row)) kept.push_back(row);
        } catch (...) {
            // A filter handler that throws leaves no half-filtered order behind.
            order_.clear();
            position_ = -1;
            bof_ = eof_ = true;
            orderStoreVersion_ = UINT64_MAX;
            throw;
        }
        order_.swap(kept);
    }
    keepRow_ = UINT32_MAX;
    position_ = -1;
    // If the kept record is filtered out or gone, the cursor keeps its old position clamped to the
    // new size: old position 7 with 5 records left gives 4.
    if (keep != UINT32_MAX) {
        const auto it = std::find(order_.begin(), order_.end(), keep);
        if (it != order_.end()) position_ = int(it - order_.begin());
    }
    if (position_ < 0 && !order_.empty())
        position_ = std::clamp(oldPosition, 0, int(order_.size()) - 1);
    // bof_ and eof_ are set only for an empty order; otherwise the caller's navigation sets them.
    if (order_.empty()) bof_ = eof_ = true;
}

// --- navigation --------------------------------------------------------------

void TClientDataSet::CheckBrowseMode() {
    CheckActive();
    // A modified buffer is posted, an untouched one cancelled; if Post throws, the dataset stays
    // in edit or insert mode.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TClientDataSet::First() {
    CheckBrowseMode();
    EnsureOrder();
    position_ = order_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = order_.empty();
}

void TClientDataSet::Last() {
    CheckBrowseMode();
    EnsureOrder();
    // An empty order gives position -1.
    position_ = int(order_.size()) - 1;
    eof_ = true;
    bof_ = order_.empty();
}

void TClientDataSet::Next() {
    CheckBrowseMode();
    EnsureOrder();
    // At the last record, or with no position, only eof_ is set and the cursor stays put.
    if (position_ >= 0 && size_t(position_) + 1 < order_.size()) {
        ++position_;
        bof_ = eof_ = false;
    } else {
        eof_ = true;
    }
}

void TClientDataSet::Prior() {
    CheckBrowseMode();
    EnsureOrder();
    if (position_ > 0) {
        --position_;
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
}

// Counts only steps that really moved: at the first of three records, MoveBy(5) moves twice, then
// the third Next sets eof and the loop stops, returning 2.
int TClientDataSet::MoveBy(int distance) {
    int moved = 0;
    for (; distance > 0 && !Eof(); --distance) {
        Next();
        if (!eof_) ++moved;
    }
    for (; distance < 0 && !Bof(); ++distance) {
        Prior();
        if (!bof_) --moved;
    }
    return moved;
}

bool TClientDataSet::Eof() {
    CheckActive();
    EnsureOrder();
    return eof_ || order_.empty();
}

bool TClientDataSet::Bof() {
    CheckActive();
    EnsureOrder();
    return bof_ || order_.empty();
}

int TClientDataSet::RecordCount() {
    CheckActive();
    EnsureOrder();
    return int(order_.size());
}

int TClientDataSet::RecNo() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) return -1;
    EnsureOrder();
    // RecNo is 1-based, and -1 while inserting or with no position.
    return position_ < 0 ? -1 : position_ + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    EnsureOrder();
    // Out-of-range numbers are ignored and the cursor stays put.
    if (recNo < 1 || size_t(recNo) > order_.size()) return;
    position_ = recNo - 1;
    bof_ = eof_ = false;
}

uint32_t TClientDataSet::RecordId() {
    CheckActive();
    if (!HasCurrent()) throw EDatabaseError(QStringLiteral("No current record"));
    return CurrentRow();
}

namespace {

// An invalid or null variant matches only a null field, and nested fields never match a non-null
// value. The loCaseInsensitive and loPartialKey options affect only the text comparison.
bool valueMatches(const TFieldDef& def, const TRecordStore& store, int field, uint32_t row,
                  const QVariant& value, TLocateOptions options) {
    const bool wantNull = !value.isValid() || value.isNull();
    if (store.IsNull(field, row)) return wantNull;
    if (wantNull || def.IsNested()) return false;
    const QByteArrayView raw = store.Raw(field, row);
    // Text fields, and any field that is neither numeric, number-like nor boolean, are compared by
    // their text form.
    const bool textual =
        def.IsText() || !(def.IsNumeric() || ExprKindOf(def) == TExprValue::Number ||
                          def.type == TFieldType::ftBoolean);
    if (textual) {
        const QString have = codec::ToText(def, raw);
        const QString want = value.toString();
        const Qt::CaseSensitivity cs =
            (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (options & loPartialKey) return have.startsWith(want, cs);
        return have.compare(want, cs) == 0;
    }
    if (def.type == TFieldType::ftBoolean) {
        // A string counts as true only as "true" (any case) or "1"; any other string means false.
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString();
            return codec::ToBool(def, raw) ==
                   (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                    t == QLatin1String("1"));
        }
        return codec::ToBool(def, raw) == value.toBool();
    }
    double want = 0;
    // Dates and date-times are compared through DateTimeToDouble, a plain date as midnight UTC; a
    // value that converts to no number matches nothing.
    if (value.typeId() == QMetaType::QDateTime)
        want = DateTimeToDouble(value.toDateTime());
    else if (value.typeId() == QMetaType::QDate)
        want = DateTimeToDouble(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
    else {
        bool ok = false;
        want = value.toDouble(&ok);
        if (!ok) return false;
    }
    // 64-bit integer fields are compared as integers unless the value is a double, since doubles
    // are not exact above 2^53.
    if (def.type == TFieldType::ftUInt64 || def.type == TFieldType::ftLargeint) {
        bool ok = false;
        const qlonglong w = value.toLongLong(&ok);
        if (ok && value.typeId() != QMetaType::Double) return codec::ToInt64(def, raw) == w;
    }
    return codec::ToDouble(def, raw) == want;
}

} // namespace

// Posts a pending edit, then scans the current order (index and filter applied) and makes the
// first record matching all key fields current. An unknown field throws, and on no match the
// cursor stays where it was.
bool TClientDataSet::Locate(const QString& keyFields, const QVariantList& values,
                            TLocateOptions options) {
    CheckBrowseMode();
    const QStringList names = SplitFieldNames(keyFields);
    if (names.isEmpty() || names.size() != values.size())
        throw EDatabaseError(
            QStringLiteral("Locate needs one value per key field (\"%1\")").arg(keyFields));
    std::vector<int> fields;
    for (const QString& n : names)
        fields.push_back(FieldByName(n).Index());
    EnsureOrder();
    for (size_t p = 0; p < order_.size(); ++p) {
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k)
            all = valueMatches(store_->Defs()[size_t(fields[k])], *store_, fields[k], order_[p],
                               values[qsizetype(k)], options);
        if (all) {
            position_ = int(p);
            bof_ = eof_ = false;
            return true;
        }
    }
    return false;
}

// --- editing -----------------------------------------------------------------

void TClientDataSet::Edit() {
    CheckActive();
    // Calling Edit while already editing or inserting does nothing. With no current record it
    // turns into Insert.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    if (!HasCurrent()) return Insert();
    editRow_ = CurrentRow();
    buffer_.assign(size_t(FieldCount()), {});
    for (int f = 0; f < FieldCount(); ++f) {
        BufferValue& b = buffer_[size_t(f)];
        b.null = store_->IsNull(f, editRow_);
        if (b.null) continue;
        if (fields_[size_t(f)]->Def().IsNested())
            b.nested = store_->Nested(f, editRow_);
        else
            b.raw = store_->Raw(f, editRow_).toByteArray();
    }
    // Left false, so a later CheckBrowseMode cancels an edit in which nothing was set.
    modified_ = false;
    state_ = TDataSetState::dsEdit;
}

void TClientDataSet::Insert() {
    CheckBrowseMode();
    // The current row, or UINT32_MAX, tells Post where in the natural order the new record goes.
    editRow_ = CurrentRowOrNone();
    buffer_.assign(size_t(FieldCount()), {});
    modified_ = false;
    appending_ = false;
    state_ = TDataSetState::dsInsert;
}

void TClientDataSet::Append() {
    Insert();
    appending_ = true;
}

void TClientDataSet::Post() {
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    // AutoInc fields are exempt because WriteBuffer fills a null one with the next number.
    for (int f = 0; f < FieldCount(); ++f) {
        const TField& field = *fields_[size_t(f)];
        if (field.Required() && buffer_[size_t(f)].null &&
            field.DataType() != TFieldType::ftAutoInc)
            throw EDatabaseError(
                QStringLiteral("Field \"%1\" must have a value").arg(field.FieldName()));
    }
    const bool inserting = state_ == TDataSetState::dsInsert;
    // Appending to a table browsed in its natural order (no index, no
    // filter) only adds the record at the end of that order: the order is
    // extended instead of rebuilt, so filling a large table stays linear.
    bool extend = inserting && appending_ && store_ && orderStoreVersion_ == store_->Version() &&
                  orderSettingsVersion_ == settingsVersion_ &&
                  orderIndexDefsVersion_ == indexDefs_.Version() && sortKeys_.empty() &&
                  !(filtered_ && (filterExpr_ || onFilterRecord_)) &&
                  order_.size() == store_->Order().size();
    // posted is editRow_ for an edit and becomes the new row for an insert.
    uint32_t posted = editRow_;
    if (inserting) {
        posted = store_->AddRecord();
        try {
            WriteBuffer(posted, true);
            CheckKeyViolation(posted);
        } catch (...) {
            // The new record is dropped again before rethrowing, so a failed write or a key
            // violation leaves no trace in the store.
            store_->DropLastRecord(); // a rejected record leaves nothing behind
            throw;
        }
        // An insert lands before the record that was current; an append, or an insert with no
        // current record, goes at the end. If editRow_ is not in the natural order, find yields
        // its size, so the record is also appended.
        size_t at = store_->Order().size();
        if (!appending_ && editRow_ != UINT32_MAX) {
            const auto& natural = store_->Order();
            at = size_t(std::find(natural.begin(), natural.end(), editRow_) - natural.begin());
        }
        store_->InsertInOrder(at, posted);
        extend = extend && at == order_.size();
        if (extend) {
            order_.push_back(posted);
            orderStoreVersion_ = store_->Version();
            ++orderStamp_;
            position_ = int(order_.size()) - 1;
        }
    } else {
        // An edit is checked on a scratch copy so that a violation changes nothing in the edited
        // record.
        if (UniqueIndexActive()) {
            // Checked on a scratch copy so that a violation changes nothing.
            const uint32_t scratch = store_->AddRecord();
            try {
                WriteBuffer(scratch, true);
                CheckKeyViolation(scratch);
            } catch (...) {
                store_->DropLastRecord();
                throw;
            }
            store_->DropLastRecord();
        }
        // Only the fields changed in the buffer are written back.
        WriteBuffer(editRow_, false); // the record keeps its id
        store_->Touch();
    }
    state_ = TDataSetState::dsBrowse;
    buffer_.clear();
    modified_ = false;
    // When the order was extended the cursor already sits on the new record; otherwise the rebuild
    // is told to land there.
    if (!extend) keepRow_ = posted;
    EnsureOrder();
}

void TClientDataSet::WriteBuffer(uint32_t row, bool all) {
    for (int f = 0; f < FieldCount(); ++f) {
        const TFieldDef& def = fields_[size_t(f)]->Def();
        BufferValue& b = buffer_[size_t(f)];
        // An AutoInc field left null on insert gets the store's next number. A value the user set
        // is reported with NoteAutoInc.
        if (state_ == TDataSetState::dsInsert && b.null && def.type == TFieldType::ftAutoInc) {
            b.null = false;
            b.changed = true;
            b.raw = codec::FromInt64(def, store_->NextAutoInc());
        } else if (!b.null && b.changed && def.type == TFieldType::ftAutoInc) {
            store_->NoteAutoInc(codec::ToInt64(def, b.raw));
        }
        // all writes every field, as a new record needs; otherwise only changed fields are
        // written.
        if (!all && !b.changed) continue;
        if (b.null)
            store_->SetNull(f, row);
        else if (def.IsNested())
            store_->SetNested(f, row, b.nested);
        else
            store_->SetRaw(f, row, b.raw);
    }
}

// Only a named index with ixPrimary or ixUnique enforces uniqueness; IndexFieldNames never does.
bool TClientDataSet::UniqueIndexActive() const {
    if (indexName_.isEmpty()) return false;
    const TIndexDef* def = indexDefs_.Find(indexName_);
    return def && (def->Options & (ixPrimary | ixUnique));
}

// Compares the candidate row with every record in natural order on the keys of the active index,
// skipping the record's own stored version while editing.
void TClientDataSet::CheckKeyViolation(uint32_t row) {
    if (!UniqueIndexActive()) return;
    int level = 0;
    const TRecordComparator comparator(*store_, ResolveIndex(level));
    for (uint32_t other : store_->Order()) {
        if (other == editRow_ && state_ == TDataSetState::dsEdit) continue;
        if (comparator.Compare(other, row) == 0)
            throw EDatabaseError(QStringLiteral("Key violation"));
    }
}

void TClientDataSet::Cancel() {
    CheckActive();
    // Edits live only in the buffer, so cancelling just drops it and the store is untouched.
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
    state_ = TDataSetState::dsBrowse;
    buffer_.clear();
    modified_ = false;
}

void TClientDataSet::Delete() {
    CheckActive();
    // Deleting during an insert only discards the unposted record; during an edit, pending changes
    // are discarded and then the stored record is deleted.
    if (state_ == TDataSetState::dsInsert) return Cancel();
    if (state_ == TDataSetState::dsEdit) Cancel();
    if (!HasCurrent())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const uint32_t row = CurrentRow();
    const size_t p = size_t(position_);
    // The cursor moves to the next record, or to the previous one when the deleted record was
    // last.
    keepRow_ = p + 1 < order_.size() ? order_[p + 1] : (p > 0 ? order_[p - 1] : UINT32_MAX);
    store_->RemoveFromOrder(row);
    EnsureOrder();
}

// --- clones, indexes, filters ------------------------------------------------

void TClientDataSet::CloneCursor(TClientDataSet& source, bool reset, bool keepSettings) {
    // The source's pending edit is settled, and its record is taken, before the self-clone check.
    source.CheckActive();
    source.CheckBrowseMode();
    const uint32_t sourceRow = source.CurrentRowOrNone();
    if (&source == this) return;
    // reset drops every setting except the index definitions; with reset false, keepSettings keeps
    // this cursor's own settings, and otherwise the source's settings are copied.
    if (reset) {
        indexDefs_ = source.indexDefs_;
        indexName_.clear();
        indexFieldNames_.clear();
        filterText_.clear();
        filtered_ = false;
        onFilterRecord_ = nullptr;
    } else if (!keepSettings) {
        indexDefs_ = source.indexDefs_;
        indexName_ = source.indexName_;
        indexFieldNames_ = source.indexFieldNames_;
        filterText_ = source.filterText_;
        filtered_ = source.filtered_;
        onFilterRecord_ = source.onFilterRecord_;
    }
    SettingsChanged();
    // Both cursors now share one store.
    ReplaceStore(source.store_);
    keepRow_ = sourceRow;
    // Attach has already built an order; this marks it out of date so the next rebuild positions
    // on sourceRow.
    orderStoreVersion_ = UINT64_MAX;
    EnsureOrder();
    bof_ = eof_ = order_.empty();
}

void TClientDataSet::SetIndexName(const QString& name) {
    // The comma operator posts or cancels a pending edit first, then takes the current row from
    // the old order without rebuilding it.
    const uint32_t keep = Active() ? (CheckBrowseMode(), LastRow()) : UINT32_MAX;
    const QString oldName = indexName_, oldFields = indexFieldNames_;
    indexName_ = name;
    indexFieldNames_.clear();
    // Resolving the new name checks that it exists and that its fields do; on failure both old
    // names come back before rethrowing.
    if (Active()) {
        try {
            int level = 0;
            ResolveIndex(level);
        } catch (...) {
            indexName_ = oldName;
            indexFieldNames_ = oldFields;
            throw;
        }
    }
    SettingsChanged();
    AggregatesChanged();
    keepRow_ = keep;
}

void TClientDataSet::SetIndexFieldNames(const QString& names) {
    const uint32_t keep = Active() ? (CheckBrowseMode(), LastRow()) : UINT32_MAX;
    // Each name is looked up through FieldByName, so an unknown field throws before anything
    // changes.
    if (Active())
        for (const QString& n : SplitFieldNames(names))
            FieldByName(n);
    indexFieldNames_ = names;
    indexName_.clear();
    SettingsChanged();
    AggregatesChanged();
    keepRow_ = keep;
}

void TClientDataSet::SetFilter(const QString& text) {
    // Parsing comes before any state change, so a bad expression leaves the old filter in place.
    // When inactive or unfiltered, parsing waits for Attach or SetFiltered.
    std::unique_ptr<TFilterExpression> parsed;
    if (Active() && filtered_ && !text.trimmed().isEmpty())
        parsed = TFilterExpression::Parse(text, *this);
    const uint32_t keep = Active() ? (CheckBrowseMode(), LastRow()) : UINT32_MAX;
    filterText_ = text;
    filterExpr_ = std::move(parsed);
    SettingsChanged();
    keepRow_ = keep;
}

void TClientDataSet::SetFiltered(bool filtered) {
    std::unique_ptr<TFilterExpression> parsed;
    if (Active() && filtered && !filterText_.trimmed().isEmpty())
        parsed = TFilterExpression::Parse(filterText_, *this);
    const uint32_t keep = Active() ? (CheckBrowseMode(), LastRow()) : UINT32_MAX;
    filtered_ = filtered;
    filterExpr_ = std::move(parsed);
    SettingsChanged();
    keepRow_ = keep;
}

void TClientDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    const uint32_t keep = Active() ? (CheckBrowseMode(), LastRow()) : UINT32_MAX;
    onFilterRecord_ = std::move(handler);
    SettingsChanged();
    keepRow_ = keep;
}

// --- aggregates --------------------------------------------------------------

void TClientDataSet::SetAggregatesActive(bool active) {
    aggregatesActive_ = active;
    AggregatesChanged();
}

void TClientDataSet::AggregatesChanged() {
    ++aggregatesVersion_;
}

// An aggregate bound to an index applies only while that index is the current one (name compared
// ignoring case); an empty index name applies under any order.
bool TClientDataSet::AggregateInUse(const TAggregate& a) const {
    if (!aggregatesActive_ || !a.active_ || !a.parsed_ || !store_) return false;
    return a.indexName_.isEmpty() || a.indexName_.compare(indexName_, Qt::CaseInsensitive) == 0;
}

void TClientDataSet::EnsureAggregates() {
    EnsureOrder();
    // The groups are rebuilt only when the aggregate settings or the order changed since the last
    // build.
    if (builtAggregatesVersion_ == aggregatesVersion_ && builtOrderStamp_ == orderStamp_) return;
    std::vector<TAggregateRequest> requests;
    groupedAggregates_.clear();
    for (int i = 0; i < aggregates_.Count(); ++i) {
        TAggregate& a = aggregates_[i];
        a.slot_ = -1;
        if (!AggregateInUse(a)) continue;
        // Slots are numbered in request order, matching the result columns of grouped_.
        a.slot_ = int(requests.size());
        requests.push_back({a.parsed_.get(), a.level_});
        groupedAggregates_.push_back(&a);
    }
    grouped_.Build(*store_, order_, sortKeys_, requests);
    builtAggregatesVersion_ = aggregatesVersion_;
    builtOrderStamp_ = orderStamp_;
}

// Every change that decides whether an aggregate is in use (its settings, the
// dataset's index, opening and closing) raises the aggregate version or the
// order stamp, so after EnsureAggregates a slot of -1 means "not in use" and
// a read needs no name comparison.
int TClientDataSet::AggregateSlot(const TAggregate& aggregate) {
    // Returns -1 with no store, with aggregates switched off, or with no current record.
    if (!store_ || !aggregatesActive_) return -1;
    EnsureAggregates();
    return position_ < 0 ? -1 : aggregate.slot_;
}

TExprValue TClientDataSet::AggregateValue(const TAggregate& aggregate) {
    const int slot = AggregateSlot(aggregate);
    return slot < 0 ? TExprValue::null() : grouped_.Value(size_t(slot), size_t(position_));
}

bool TClientDataSet::AggregateNumber(const TAggregate& aggregate, double& value) {
    const int slot = AggregateSlot(aggregate);
    return slot >= 0 && grouped_.NumberValue(size_t(slot), size_t(position_), value);
}

void TClientDataSet::AggregateNumbers(std::span<TAggregate* const> aggregates,
                                      std::span<double> values) {
    // Only as many results as both spans allow are produced; with no current record they are all
    // NaN.
    const size_t count = std::min(aggregates.size(), values.size());
    const bool ready = store_ && aggregatesActive_;
    if (ready) EnsureAggregates();
    if (!ready || position_ < 0) {
        std::fill_n(values.begin(), count, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    // The slots of the aggregates (-1: none), then one batch of the engine.
    constexpr size_t kLocal = 128;
    // Up to 128 slots live on the stack; more use a heap vector.
    int local[kLocal];
    std::vector<int> big;
    int* slots = local;
    if (count > kLocal) {
        big.resize(count);
        slots = big.data();
    }
    for (size_t i = 0; i < count; ++i)
        slots[i] = aggregates[i] ? aggregates[i]->slot_ : -1;
    grouped_.NumberValues(std::span<const int>(slots, count), size_t(position_),
                          values.first(count));
}

void TClientDataSet::AggregateNumbersAt(std::span<TAggregate* const> aggregates,
                                        std::span<const int> recNos, std::span<double> values) {
    const size_t width = aggregates.size();
    const double none = std::numeric_limits<double>::quiet_NaN();
    // values is row-major, one row of width results per entry in recNos; if it is too small,
    // nothing is written.
    if (values.size() < width * recNos.size()) return;
    std::fill_n(values.begin(), width * recNos.size(), none);
    const bool ready = store_ && aggregatesActive_;
    if (!ready) return;
    EnsureAggregates();
    EnsureOrder();
    // The records in index order, each with its row in values.
    std::vector<std::pair<size_t, size_t>> wanted; // position, row
    wanted.reserve(recNos.size());
    // Record numbers outside 1..RecordCount keep their NaN row.
    for (size_t i = 0; i < recNos.size(); ++i)
        if (recNos[i] >= 1 && size_t(recNos[i]) <= order_.size())
            wanted.emplace_back(size_t(recNos[i] - 1), i);
    // Sorted so the engine walks positions in index order. For example, recNos [5,2] becomes
    // [(1,1),(4,0)]; the first result row goes to values row 1 and the second to row 0.
    std::sort(wanted.begin(), wanted.end());
    std::vector<size_t> positions(wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i)
        positions[i] = wanted[i].first;
    std::vector<int> slots(width);
    for (size_t k = 0; k < width; ++k)
        slots[k] = aggregates[k] ? aggregates[k]->slot_ : -1;
    std::vector<double> sorted(width * positions.size());
    grouped_.NumberValuesAt(slots, positions, sorted);
    for (size_t i = 0; i < wanted.size(); ++i)
        std::copy_n(sorted.begin() + std::ptrdiff_t(i * width), width,
                    values.begin() + std::ptrdiff_t(wanted[i].second * width));
}

} // namespace vm
