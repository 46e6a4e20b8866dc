/*
 * Computes aggregate formulas (Sum, Min, Max, Count, Avg, Count(*) and signed sums of these) for
 * each record position of a sorted cursor, at grouping levels 0 to the number of sort keys. Build
 * finds where each key changes between neighbouring records and numbers the groups at the finest
 * level in use. It maps coarser levels onto those groups, then fills each shared accumulator slot
 * at the finest level and rolls it up. Levels whose groups are all single records keep no states;
 * their queries read the record instead. The store and order passed to Build are kept by pointer
 * and read by every query.
 */
#include "groupedaggregates.h"

#include "recordexpr.h"
#include "valuecodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vm {
namespace {

// Longest A+B+C... argument read field by field (as the expressions do).
constexpr size_t kFieldSumMax = 32;

// Reads a value of type T through memcpy, so the column bytes need no alignment for T.
template <typename T> T loadAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Without counts, NaN marks a group that has seen no value yet (a NaN in the
// data then reads as no value, which is what it is).
[[gnu::always_inline]] inline void addPresent(double v, uint32_t g, std::vector<double>* sum,
                                              std::vector<double>* min, std::vector<double>* max) {
    if (sum) {
        double& s = (*sum)[g];
        // For example, a group starting at NaN becomes 3 after the value 3, then 7 after 4.
        s = std::isnan(s) ? v : s + v;
    }
    if (min && (std::isnan((*min)[g]) || v < (*min)[g])) (*min)[g] = v;
    if (max && (std::isnan((*max)[g]) || v > (*max)[g])) (*max)[g] = v;
}

// The counted form: a group's first value seeds min and max, and sum relies on AllocateLevel
// having zeroed it beforehand.
[[gnu::always_inline]] inline void addValue(double v, uint32_t g, std::vector<double>* sum,
                                            std::vector<double>* min, std::vector<double>* max,
                                            std::vector<uint32_t>& count) {
    if (sum) (*sum)[g] += v;
    if (count[g] == 0) {
        if (min) (*min)[g] = v;
        if (max) (*max)[g] = v;
    } else {
        if (min && v < (*min)[g]) (*min)[g] = v;
        if (max && v > (*max)[g]) (*max)[g] = v;
    }
    ++count[g];
}

} // namespace

// Drops every slot, request and level. built_ turns false, so queries report no value until the
// next Build.
void TGroupedAggregates::Clear() {
    slots_.clear();
    requests_.clear();
    recordFields_.clear();
    levels_.clear();
    finestGroup_.clear();
    finest_ = 0;
    built_ = false;
    store_ = nullptr;
    order_ = nullptr;
}

// Returns the slot that accumulates one term, reusing an existing one where possible. It needs
// store_ set, since a new plain-field slot takes its reader from the column definition.
size_t TGroupedAggregates::SlotFor(const TAggregateExpression& expr, size_t term) {
    const auto& t = expr.Terms()[term];
    const bool countStar = t.kind == TAggKind::CountStar;
    const bool plain = countStar || t.simpleField >= 0;
    // Terms that read the same thing share a slot: one field, Count(*), or an
    // argument computed the same way (the same member sum asked for at every
    // grouping level is accumulated once, not once per level).
    // A computed argument's slot is filled through the term's own kind, which
    // keeps only what that kind needs: so the kind is part of what is shared.
    const QByteArray key = plain ? QByteArray() : expr.ArgumentKey(term) + char(t.kind);
    // Takes the first slot that matches. Plain slots match on Count(*) or on the same field;
    // computed slots match on argument key plus kind.
    size_t index = slots_.size();
    for (size_t i = 0; i < slots_.size() && index == slots_.size(); ++i) {
        const Slot& other = slots_[i];
        if (plain ? !other.expression && other.countStar == countStar &&
                        (countStar || other.field == t.simpleField)
                  : other.expression && other.argumentKey == key)
            index = i;
    }
    if (index == slots_.size()) {
        Slot s;
        s.argumentKey = key;
        s.countStar = countStar;
        s.field = countStar ? -1 : t.simpleField;
        if (s.field >= 0) s.reader = ReaderFor(store_->Defs()[size_t(s.field)]);
        // A computed argument is filled from a whole TAggState, and AccumulateFinest copies all
        // four parts of it, so every vector is needed.
        if (!plain) {
            s.expression = &expr;
            s.term = term;
            s.needSum = s.needMin = s.needMax = s.needCount = true;
        }
        s.needCount |= countStar;
        slots_.push_back(std::move(s));
    }
    Slot& s = slots_[index];
    // Needs add up across the terms sharing a slot: Sum(A) and Max(A) give one slot for A with
    // needSum and needMax set.
    s.needSum |= t.kind == TAggKind::Sum || t.kind == TAggKind::Avg;
    s.needMin |= t.kind == TAggKind::Min;
    s.needMax |= t.kind == TAggKind::Max;
    s.needCount |= t.kind == TAggKind::Count || t.kind == TAggKind::Avg;
    return index;
}

// Must run before any query. The store and order must stay alive and unchanged until the next
// Build or Clear.
void TGroupedAggregates::Build(const TRecordStore& store, const std::vector<uint32_t>& order,
                               const std::vector<TSortKey>& keys,
                               const std::vector<TAggregateRequest>& requests) {
    Clear();
    store_ = &store;
    order_ = &order;
    // At most 255 keys, since breakAt holds key indexes in one byte each.
    const int keyCount = int(std::min<size_t>(keys.size(), 255));
    levels_.assign(size_t(keyCount) + 1, {});
    for (const auto& r : requests) {
        Request req;
        req.expression = r.expression;
        // An out-of-range level is clamped: negative levels become 0, the grand total, and deeper
        // ones become the last key.
        req.level = std::clamp(r.level, 0, keyCount);
        for (size_t t = 0; t < r.expression->Terms().size(); ++t)
            req.slots.push_back(SlotFor(*r.expression, t));
        const auto& terms = r.expression->Terms();
        // A single Sum over one plain field: on single-record levels, its value is just that field
        // of the record.
        req.singleSum = r.expression->IsSingleTerm() && terms[0].kind == TAggKind::Sum &&
                        terms[0].simpleField >= 0;
        // A non-empty sign list marks a formula handled as a signed sum of its terms, by the
        // Linear paths below.
        req.signs = r.expression->LinearSigns();
        levels_[size_t(req.level)].used = true;
        requests_.push_back(std::move(req));
    }
    const size_t n = order.size();
    // Where each position starts a new group: the first key that differs from
    // the previous record.  A group at level L starts where that key is < L.
    std::vector<uint8_t> breakAt(n, 0);
    bool anyGrouped = false;
    for (int l = 1; l <= keyCount; ++l)
        anyGrouped |= levels_[size_t(l)].used;
    // Comparisons are only worth doing when some level above 0 is used and there are at least two
    // records; otherwise every entry stays 0.
    if (anyGrouped && n > 1) {
        const TRecordComparator comparator(
            store, std::vector<TSortKey>(keys.begin(), keys.begin() + keyCount));
        for (size_t p = 1; p < n; ++p)
            breakAt[p] = uint8_t(comparator.FirstDifference(order[p - 1], order[p]));
    }
    finest_ = 0;
    for (int l = 1; l <= keyCount; ++l) {
        LevelInfo& info = levels_[size_t(l)];
        if (!info.used) continue;
        // A level is single when every record after the first starts a new group, so each group is
        // one record. With zero or one record, this holds trivially.
        info.single = std::all_of(breakAt.begin() + (n ? 1 : 0), breakAt.end(),
                                  [&](uint8_t b) { return b < l; });
        // finest_ ends as the deepest used level that has multi-record groups, or 0 when there is
        // none.
        if (!info.single) finest_ = l;
    }
    // Linear formulas on single-record levels get a per-record read plan up front, used by
    // LinearOfRecord.
    for (Request& req : requests_)
        if (levels_[size_t(req.level)].single && !req.signs.empty()) PlanRecord(req);
    // Numbers groups in cursor order, adding one wherever the first differing key lies below
    // finest_.
    uint32_t finestGroups = n ? 1 : 0;
    if (finest_ > 0) {
        finestGroup_.resize(n);
        uint32_t g = 0;
        for (size_t p = 0; p < n; ++p) {
            if (p > 0 && breakAt[p] < finest_) ++g;
            finestGroup_[p] = g;
        }
        finestGroups = g + 1;
    }
    levels_[size_t(finest_)].groups = finestGroups;
    // The grand total is one group, or none on an empty cursor.
    levels_[0].groups = n ? 1 : 0;
    levels_[0].used = true; // coarser totals are cheap and always kept
    // A break at a coarser level is also one at finest_, so each finest group falls inside exactly
    // one coarser group. For example, with finest_ 2 and breakAt values 1, 0, 1 after the first
    // record, the finest groups are 0, 1, 2, 3, and level 1 gets fromFinest = {0, 0, 1, 1} and 2
    // groups.
    for (int l = 1; l < finest_; ++l) {
        LevelInfo& info = levels_[size_t(l)];
        if (!info.used || info.single) continue;
        info.fromFinest.resize(finestGroups);
        uint32_t g = 0;
        for (size_t p = 0; p < n; ++p) {
            if (p > 0 && breakAt[p] < finest_) {
                if (breakAt[p] < l) ++g;
            }
            info.fromFinest[finestGroup_[p]] = g;
        }
        info.groups = g + 1;
    }
    // Finest group of every stored record (UINT32_MAX: not in this cursor),
    // so that plain columns are summed in storage order.
    groupOfRow_.assign(store.PhysicalCount(), UINT32_MAX);
    // Records outside the cursor keep UINT32_MAX and are skipped by every storage-order scan.
    for (size_t p = 0; p < n; ++p)
        groupOfRow_[order[p]] = finest_ > 0 ? finestGroup_[p] : 0;
    // Each slot is filled at the finest level first; RollUp then reads that level.
    for (Slot& slot : slots_) {
        AccumulateFinest(slot);
        RollUp(slot);
    }
    // The row map is only needed during accumulation and is released at once.
    groupOfRow_.clear();
    groupOfRow_.shrink_to_fit();
    built_ = true;
}

// Fills the slot's finest-level vectors by choosing the cheapest reader that still yields the same
// values. The choices are Count(*) counting, field sums, expression states, typed column scans, or
// a record-by-record fallback.
void TGroupedAggregates::AccumulateFinest(Slot& slot) {
    const size_t n = order_->size();
    const uint32_t groups = levels_[size_t(finest_)].groups;
    slot.levels.assign(levels_.size(), {});
    Slot::Level& lv = slot.levels[size_t(finest_)];
    AllocateLevel(slot, lv, groups);
    auto groupOf = [&](size_t p) -> uint32_t { return finest_ > 0 ? finestGroup_[p] : 0; };
    const std::vector<uint32_t>& order = *order_;
    // Count(*) counts every position of the cursor, nulls included.
    if (slot.countStar) {
        for (size_t p = 0; p < n; ++p)
            ++lv.count[groupOf(p)];
        return;
    }
    std::vector<double>* sum = slot.needSum ? &lv.sum : nullptr;
    std::vector<double>* min = slot.needMin ? &lv.min : nullptr;
    std::vector<double>* max = slot.needMax ? &lv.max : nullptr;
    // A computed argument first tries the field-sum path. Otherwise it runs the expression over
    // every cursor position into one state per group.
    if (slot.expression) {
        if (AccumulateFieldSum(slot, lv)) return;
        TStoreRecord record(*store_);
        std::vector<TAggState> states(groups);
        for (size_t p = 0; p < n; ++p) {
            record.SetRow(order[p]);
            slot.expression->Accumulate(slot.term, states[groupOf(p)], record);
        }
        // States are copied whole, which relies on SlotFor having set every need for computed
        // slots.
        for (uint32_t g = 0; g < groups; ++g) {
            lv.count[g] = uint32_t(states[g].count);
            lv.sum[g] = states[g].sum;
            lv.min[g] = states[g].min;
            lv.max[g] = states[g].max;
        }
        return;
    }
    const int f = slot.field;
    const TFieldDef& def = store_->Defs()[size_t(f)];
    // Generic over the reader, so each column type gets its own loop. It runs in storage order,
    // skipping nulls and records outside the cursor, and adds values counted or uncounted as the
    // slot needs.
    auto scan = [&](auto read) {
        const uint32_t physical = uint32_t(groupOfRow_.size());
        for (uint32_t row = 0; row < physical; ++row) {
            const uint32_t g = groupOfRow_[row];
            if (g == UINT32_MAX || store_->IsNull(f, row)) continue;
            if (slot.needCount)
                addValue(read(row), g, sum, min, max, lv.count);
            else
                addPresent(read(row), g, sum, min, max);
        }
    };
    const bool numericInt = def.IsNumeric() && IsIntegerColumn(def);
    if (slot.reader == Reader::Int32 && sum && !min && !max && !slot.needCount) {
        // The plain sums of integer columns, the bulk of every table: summed
        // from zero beside a mark of the groups that saw a value, which gives
        // addPresent's sums (an integer is never NaN, nor -0).
        std::vector<uint8_t> seen(groups, 0);
        double* s = lv.sum.data();
        std::fill_n(s, groups, 0.0);
        const uint32_t physical = uint32_t(groupOfRow_.size());
        const uint32_t* groupOf = groupOfRow_.data();
        // Bit (row & 63) of word row >> 6 marks a null. The column's values lie 4 bytes apart
        // starting at row 0, so they are read without a per-record call.
        const uint64_t* nulls = store_->NullWords(f);
        const uint8_t* values = physical ? store_->FixedPtr(f, 0) : nullptr; // 4 bytes a record
        for (uint32_t row = 0; row < physical; ++row) {
            const uint32_t g = groupOf[row];
            if (g == UINT32_MAX || ((nulls[row >> 6] >> (row & 63)) & 1)) continue;
            s[g] += double(loadAt<int32_t>(values + size_t(row) * 4));
            seen[g] = 1;
        }
        for (uint32_t g = 0; g < groups; ++g)
            if (!seen[g]) s[g] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // Same split as ReaderFor: 4-byte signed integers load directly, other integer widths go
    // through ReadIntegerColumn, and float and currency load as doubles.
    if (numericInt && def.valueSize == 4 && def.type != TFieldType::ftLongWord)
        scan([&](uint32_t row) { return double(loadAt<int32_t>(store_->FixedPtr(f, row))); });
    else if (numericInt)
        scan(
            [&](uint32_t row) { return double(ReadIntegerColumn(def, store_->FixedPtr(f, row))); });
    else if (def.type == TFieldType::ftFloat || def.type == TFieldType::ftCurrency)
        scan([&](uint32_t row) { return loadAt<double>(store_->FixedPtr(f, row)); });
    else {
        // Any other type is read as the record's number in cursor order; records without one are
        // skipped.
        TStoreRecord record(*store_);
        for (size_t p = 0; p < n; ++p) {
            record.SetRow(order[p]);
            double v;
            if (!record.ExprNumber(f, v)) continue;
            if (slot.needCount)
                addValue(v, groupOf(p), sum, min, max, lv.count);
            else
                addPresent(v, groupOf(p), sum, min, max);
        }
    }
}

// With counts, all vectors start at 0, since count tells emptiness apart. Without counts, NaN
// marks an empty group, as addPresent expects.
void TGroupedAggregates::AllocateLevel(const Slot& slot, Slot::Level& lv, uint32_t groups) {
    const double empty = slot.needCount ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    if (slot.needCount) lv.count.assign(groups, 0);
    if (slot.needSum) lv.sum.assign(groups, slot.needCount ? 0.0 : empty);
    if (slot.needMin) lv.min.assign(groups, empty);
    if (slot.needMax) lv.max.assign(groups, empty);
}

// Combines finest groups into each used coarser level, including level 0. Nothing happens when
// finest_ is 0, since level 0 is then the finest level itself.
void TGroupedAggregates::RollUp(Slot& slot) {
    const Slot::Level& fine = slot.levels[size_t(finest_)];
    const uint32_t fineGroups = levels_[size_t(finest_)].groups;
    for (int l = 0; l < finest_; ++l) {
        const LevelInfo& info = levels_[size_t(l)];
        if (!info.used || info.single) continue;
        Slot::Level& lv = slot.levels[size_t(l)];
        AllocateLevel(slot, lv, info.groups);
        for (uint32_t gf = 0; gf < fineGroups; ++gf) {
            const uint32_t g = l == 0 ? 0 : info.fromFinest[gf];
            // Without counts, a NaN finest value is an empty group and leaves the coarse value as
            // it was.
            if (!slot.needCount) {
                if (slot.needSum && !std::isnan(fine.sum[gf]))
                    lv.sum[g] = std::isnan(lv.sum[g]) ? fine.sum[gf] : lv.sum[g] + fine.sum[gf];
                if (slot.needMin && !std::isnan(fine.min[gf]) &&
                    (std::isnan(lv.min[g]) || fine.min[gf] < lv.min[g]))
                    lv.min[g] = fine.min[gf];
                if (slot.needMax && !std::isnan(fine.max[gf]) &&
                    (std::isnan(lv.max[g]) || fine.max[gf] > lv.max[g]))
                    lv.max[g] = fine.max[gf];
                continue;
            }
            // Empty finest groups are skipped, so their zeroed min and max never reach the coarse
            // group.
            if (fine.count[gf] == 0) continue;
            if (slot.needSum) lv.sum[g] += fine.sum[gf];
            if (slot.needMin && (lv.count[g] == 0 || fine.min[gf] < lv.min[g]))
                lv.min[g] = fine.min[gf];
            if (slot.needMax && (lv.count[g] == 0 || fine.max[gf] > lv.max[g]))
                lv.max[g] = fine.max[gf];
            lv.count[g] += fine.count[gf];
        }
    }
}

// Only valid for levels that keep groups. StatesAt and NumberValue check single before calling
// this.
uint32_t TGroupedAggregates::GroupAt(int level, size_t position) const {
    if (level == 0) return 0;
    if (level == finest_) return finestGroup_[position];
    return levels_[size_t(level)].fromFinest[finestGroup_[position]];
}

// Turns the stored vectors into a state. Parts the slot does not keep stay at the state's
// defaults.
TAggState TGroupedAggregates::StateAt(const Slot& slot, int level, uint32_t group) const {
    const Slot::Level& lv = slot.levels[size_t(level)];
    TAggState s;
    if (!lv.sum.empty()) s.sum = lv.sum[group];
    if (!lv.min.empty()) s.min = lv.min[group];
    if (!lv.max.empty()) s.max = lv.max[group];
    // Without counts, the count is 1 or 0 depending on whether the first kept value (sum, then
    // min, then max) is NaN. A Sum-only slot whose group saw no value therefore reports count 0.
    if (slot.needCount)
        s.count = lv.count[group];
    else
        s.count = std::isnan(slot.needSum ? s.sum : (slot.needMin ? s.min : s.max)) ? 0 : 1;
    return s;
}

// LongWord is excluded from Int32, since reading it as a signed 4-byte value would turn values
// above 2147483647 negative.
TGroupedAggregates::Reader TGroupedAggregates::ReaderFor(const TFieldDef& def) {
    if (def.IsNumeric() && IsIntegerColumn(def))
        return def.valueSize == 4 && def.type != TFieldType::ftLongWord ? Reader::Int32
                                                                        : Reader::Integer;
    if (def.type == TFieldType::ftFloat || def.type == TFieldType::ftCurrency)
        return Reader::Double;
    return Reader::Other;
}

// A plain field of one record, read the way the scans read it.
bool TGroupedAggregates::ReadPlain(int field, Reader reader, uint32_t row, double& value) const {
    // A null is absent for every reader. The Other reader asks the record for its number, which
    // can also be absent.
    if (store_->IsNull(field, row)) return false;
    switch (reader) {
    case Reader::Int32:
        value = double(loadAt<int32_t>(store_->FixedPtr(field, row)));
        return true;
    case Reader::Integer:
        value =
            double(ReadIntegerColumn(store_->Defs()[size_t(field)], store_->FixedPtr(field, row)));
        return true;
    case Reader::Double:
        value = loadAt<double>(store_->FixedPtr(field, row));
        return true;
    default:
        return TStoreRecord(*store_, row).ExprNumber(field, value);
    }
}

// ReadPlain with its most common case inline.
inline bool TGroupedAggregates::ReadPlainFast(int field, Reader reader, uint32_t row,
                                              double& value) const {
    // Skips the switch for the Int32 case, which the field-sum and record loops meet most often.
    if (reader != Reader::Int32) return ReadPlain(field, reader, row, value);
    if (store_->IsNull(field, row)) return false;
    value = double(loadAt<int32_t>(store_->FixedPtr(field, row)));
    return true;
}

bool TGroupedAggregates::PlainNumber(const Slot& slot, uint32_t row, double& value) const {
    return ReadPlain(slot.field, slot.reader, row, value);
}

// An argument that sums plain fields ("CC+A+B", the member sums), summed
// in storage order like the plain fields, every field read before adding as
// the expression itself does.  False when the argument is anything else.
bool TGroupedAggregates::AccumulateFieldSum(Slot& slot, Slot::Level& lv) {
    // Any field that is absent makes the whole record add nothing, not even to the count. Over 32
    // fields, the expression path is used instead.
    const std::span<const int> fields = slot.expression->SummedFields(slot.term);
    constexpr size_t kMax = kFieldSumMax;
    if (fields.empty() || fields.size() > kMax) return false;
    Reader readers[kMax];
    for (size_t i = 0; i < fields.size(); ++i)
        readers[i] = ReaderFor(store_->Defs()[size_t(fields[i])]);
    const uint32_t physical = uint32_t(groupOfRow_.size());
    for (uint32_t row = 0; row < physical; ++row) {
        const uint32_t g = groupOfRow_[row];
        if (g == UINT32_MAX) continue;
        double x[kMax];
        bool present = true;
        // Every field is read before adding, so the sum is started from zero exactly as the
        // expression computes it.
        for (size_t i = 0; i < fields.size() && present; ++i)
            present = ReadPlainFast(fields[i], readers[i], row, x[i]);
        if (!present) continue;
        double v = 0;
        for (size_t i = 0; i < fields.size(); ++i)
            v += x[i];
        // Computed slots keep all four vectors, so all of them are passed.
        addValue(v, g, &lv.sum, &lv.min, &lv.max, lv.count);
    }
    return true;
}

// One state per term of request r at a position.  A level whose groups are
// single records has no stored states: the record itself is the group, so
// plain fields are read straight from the store and only computed terms go
// through the expression.
void TGroupedAggregates::StatesAt(const Request& r, size_t position, TAggState* states) const {
    // The caller's buffer must hold one state per term of the request.
    const size_t terms = r.slots.size();
    if (!levels_[size_t(r.level)].single) {
        const uint32_t g = GroupAt(r.level, position);
        for (size_t t = 0; t < terms; ++t)
            states[t] = StateAt(slots_[r.slots[t]], r.level, g);
        return;
    }
    const uint32_t row = (*order_)[position];
    for (size_t t = 0; t < terms; ++t) {
        const Slot& slot = slots_[r.slots[t]];
        TAggState& s = states[t];
        s = TAggState{};
        if (slot.countStar) {
            s.count = 1;
        } else if (!slot.expression && r.expression->Terms()[t].kind == TAggKind::Count) {
            s.count = store_->IsNull(slot.field, row) ? 0 : 1; // any kind of field: presence only
        } else if (!slot.expression && slot.field >= 0) {
            double v;
            // A present value fills one state with that value and count 1; an absent one leaves
            // the empty state.
            if (PlainNumber(slot, row, v)) s = TAggState{v, v, v, 1};
        } else {
            // Computed terms run the expression over this one record into the cleared state.
            r.expression->Accumulate(t, s, TStoreRecord(*store_, row));
        }
    }
}

// How each term of a linear formula reads one record, decided once: the
// same cases, in the same order, as the formula over the record's states.
void TGroupedAggregates::PlanRecord(Request& r) {
    // Rebuilt on each Build; it reads slots_, so it must run after all slots exist.
    const auto& terms = r.expression->Terms();
    r.record.clear();
    for (size_t t = 0; t < r.slots.size(); ++t) {
        const Slot& slot = slots_[r.slots[t]];
        RecordTerm rt;
        rt.sign = r.signs[t];
        rt.term = t;
        if (slot.countStar) {
            rt.type = RecordTerm::Type::One;
        } else if (terms[t].kind == TAggKind::Count) {
            // A Count over a computed argument keeps the default type, so LinearOfRecord computes
            // it through the expression.
            if (!slot.expression) {
                rt.type = RecordTerm::Type::Present;
                rt.field = slot.field;
            }
        } else if (!slot.expression) {
            rt.type = RecordTerm::Type::Plain;
            rt.field = slot.field;
            rt.reader = slot.reader;
        } else if (const std::span<const int> fields = r.expression->SummedFields(t);
                   !fields.empty() && fields.size() <= kFieldSumMax) {
            rt.type = RecordTerm::Type::FieldSum;
            // Field lists of every request share one flat vector; first and count locate this
            // term's part of it.
            rt.first = uint32_t(recordFields_.size());
            rt.count = uint32_t(fields.size());
            for (int f : fields)
                recordFields_.push_back({f, ReaderFor(store_->Defs()[size_t(f)])});
        }
        r.record.push_back(rt);
    }
}

// A sum of terms over one record, without per-term states: Count(*) is 1,
// Count(field) 1 or 0, and any other term is the record's value, whose
// absence leaves the formula without a value.  A sum of fields is read as
// the expression reads it (every field, then the additions from zero; the
// term's state then holds that sum, which never is -0).
template <typename Read>
bool TGroupedAggregates::LinearOfRecord(const Request& r, uint32_t row, double& value,
                                        Read&& read) const {
    // Adds sign times each term's value, starting from 0. The read callback supplies plain fields,
    // either uncached (NumberValue) or cached per record (NumberValues).
    const auto& terms = r.expression->Terms();
    double total = 0;
    for (const RecordTerm& rt : r.record) {
        double v;
        switch (rt.type) {
        case RecordTerm::Type::One:
            v = 1;
            break;
        case RecordTerm::Type::Present:
            v = store_->IsNull(rt.field, row) ? 0 : 1;
            break;
        case RecordTerm::Type::Plain:
            // An absent plain value leaves the whole formula without a value.
            if (!read(rt.field, rt.reader, v)) return false;
            break;
        case RecordTerm::Type::FieldSum: {
            double x[kFieldSumMax];
            const PlainRead* fields = recordFields_.data() + rt.first;
            for (uint32_t i = 0; i < rt.count; ++i)
                if (!read(fields[i].field, fields[i].reader, x[i])) return false;
            v = 0;
            for (uint32_t i = 0; i < rt.count; ++i)
                v += x[i];
            break;
        }
        // Terms without a plan run the expression over this record. A Count gives its count even
        // when 0; every other kind needs a value.
        default: {
            const size_t t = rt.term;
            TAggState s;
            r.expression->Accumulate(t, s, TStoreRecord(*store_, row));
            if (terms[t].kind == TAggKind::Count) {
                v = double(s.count);
                break;
            }
            if (s.count == 0) return false;
            v = terms[t].kind == TAggKind::Min   ? s.min
                : terms[t].kind == TAggKind::Max ? s.max
                                                 : s.sum;
            break;
        }
        }
        total += rt.sign * v;
    }
    value = total;
    return true;
}

// The formula of a linear request over one group's states, term by term as
// ResultNumber runs "t0 t1 ± t2 ± ..." (no states are gathered first).
bool TGroupedAggregates::LinearOfGroup(const Request& r, uint32_t group, double& value) const {
    // Example: Sum(A) - Count(*) over a group with sum 10 and 3 records gives 10 - 3 = 7. A
    // non-count term over an empty group gives no value.
    const auto& terms = r.expression->Terms();
    double total = 0;
    for (size_t t = 0; t < r.slots.size(); ++t) {
        const TAggState s = StateAt(slots_[r.slots[t]], r.level, group);
        const TAggKind kind = terms[t].kind;
        double v;
        if (kind == TAggKind::Count || kind == TAggKind::CountStar) {
            v = double(s.count);
        } else {
            if (s.count == 0) return false;
            v = kind == TAggKind::Sum   ? s.sum
                : kind == TAggKind::Min ? s.min
                : kind == TAggKind::Max ? s.max
                                        : s.sum / double(s.count);
        }
        // The first term is taken as it is; each later term is added or subtracted by its sign.
        if (t == 0)
            total = v;
        else if (r.signs[t] > 0)
            total += v;
        else
            total -= v;
    }
    value = total;
    return true;
}

// Formulas of real tables have a handful of terms; longer ones pay for a heap
// buffer.
template <typename F>
auto TGroupedAggregates::WithStates(size_t request, size_t position, F&& use) const {
    // Gathers the request's states for a position into a stack buffer of 32, or a heap vector for
    // longer formulas, then passes them to use and returns its result.
    const Request& r = requests_[request];
    constexpr size_t kLocal = 32;
    // Left uninitialised: StatesAt sets every state it hands on.
    union Local {
        Local() {}
        TAggState states[kLocal];
    } local;
    std::vector<TAggState> big;
    TAggState* states = local.states;
    if (r.slots.size() > kLocal) {
        big.resize(r.slots.size());
        states = big.data();
    }
    StatesAt(r, position, states);
    return use(*r.expression, std::span<const TAggState>(states, r.slots.size()));
}

// Gives null when Build has not run or when the request or position is out of range.
TExprValue TGroupedAggregates::Value(size_t request, size_t position) const {
    if (!built_ || request >= requests_.size() || position >= order_->size())
        return TExprValue::null();
    return WithStates(request, position,
                      [](const TAggregateExpression& e, std::span<const TAggState> states) {
                          return e.Result(states);
                      });
}

// Linear formulas skip gathering states. Grouped levels evaluate from stored vectors, and
// single-record levels read the record directly. Other formulas gather states and ask the
// expression for a number.
bool TGroupedAggregates::NumberValue(size_t request, size_t position, double& value) const {
    if (!built_ || request >= requests_.size() || position >= order_->size()) return false;
    const Request& r = requests_[request];
    if (!r.signs.empty()) {
        if (!levels_[size_t(r.level)].single)
            return LinearOfGroup(r, GroupAt(r.level, position), value);
        const uint32_t row = (*order_)[position];
        // A single Sum of a plain field is the field's own value on a single-record level.
        if (r.singleSum) return PlainNumber(slots_[r.slots[0]], row, value);
        return LinearOfRecord(r, row, value, [&](int field, Reader reader, double& v) {
            return ReadPlain(field, reader, row, v);
        });
    }
    return WithStates(request, position,
                      [&](const TAggregateExpression& e, std::span<const TAggState> states) {
                          return e.ResultNumber(states, value);
                      });
}

// A plain field of the record, read once per batch: the same value and
// presence as ReadPlain, which only depends on the field and the record.
inline bool TGroupedAggregates::CachedPlain(RowCache& cache, int field, Reader reader, uint32_t row,
                                            double& value) const {
    // Caches fields 0 to 63 in bit masks. Field 5, for example, uses bit 0x20 in known and
    // present. Higher fields, and negative ones through the unsigned cast, are read each time.
    if (uint32_t(field) >= 64) return ReadPlain(field, reader, row, value);
    const uint64_t bit = uint64_t(1) << field;
    if (!(cache.known & bit)) {
        cache.known |= bit;
        if (ReadPlainFast(field, reader, row, cache.value[field])) cache.present |= bit;
    }
    if (!(cache.present & bit)) return false;
    value = cache.value[field];
    return true;
}

// Evaluates several requests at one position, writing NaN where there is no value. Only the first
// min(requests, values) entries are used.
void TGroupedAggregates::NumberValues(std::span<const int> requests, size_t position,
                                      std::span<double> values) const {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const size_t count = std::min(requests.size(), values.size());
    if (!built_ || position >= order_->size()) {
        std::fill_n(values.begin(), count, none);
        return;
    }
    const uint32_t row = (*order_)[position];
    // One cache for the whole batch, so a field used by several requests on this record is read
    // once.
    RowCache cache;
    auto read = [&](int field, Reader reader, double& v) {
        return CachedPlain(cache, field, reader, row, v);
    };
    for (size_t i = 0; i < count; ++i) {
        const int q = requests[i];
        double v;
        bool ok = false;
        if (q >= 0 && size_t(q) < requests_.size()) {
            const Request& r = requests_[size_t(q)];
            // Only linear requests on single-record levels use the cache; all others go through
            // NumberValue.
            if (r.signs.empty() || !levels_[size_t(r.level)].single)
                ok = NumberValue(size_t(q), position, v);
            else if (r.singleSum)
                ok = read(slots_[r.slots[0]].field, slots_[r.slots[0]].reader, v);
            else
                ok = LinearOfRecord(r, row, v, read);
        }
        values[i] = ok ? v : none;
    }
}

// Fills a row-major table: position i and request k land at values[i * width + k].
void TGroupedAggregates::NumberValuesAt(std::span<const int> requests,
                                        std::span<const size_t> positions,
                                        std::span<double> values) const {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const size_t width = requests.size();
    // An output too small for every cell is left untouched. For example, 2 requests at 3 positions
    // need 6 values.
    if (values.size() < width * positions.size()) return;
    for (size_t k = 0; k < width; ++k) {
        const int q = requests[k];
        for (size_t i = 0; i < positions.size(); ++i) {
            double v;
            const bool ok = q >= 0 && NumberValue(size_t(q), positions[i], v);
            values[i * width + k] = ok ? v : none;
        }
    }
}

// Counts reserved capacity of the per-group vectors only: finest group numbers, coarse-level maps,
// and each slot's sums, minima, maxima and counts.
size_t TGroupedAggregates::MemoryBytes() const {
    size_t total = finestGroup_.capacity() * sizeof(uint32_t);
    for (const auto& l : levels_)
        total += l.fromFinest.capacity() * sizeof(uint32_t);
    for (const auto& s : slots_)
        for (const auto& l : s.levels)
            total += (l.sum.capacity() + l.min.capacity() + l.max.capacity()) * sizeof(double) +
                     l.count.capacity() * sizeof(uint32_t);
    return total;
}

} // namespace vm
