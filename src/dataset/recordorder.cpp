#include "recordorder.h"

#include "core/codepage.h"
#include "valuecodec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vm {
namespace {

using FT = TFieldType;
using Kind = TRecordComparator::Kind;

Kind kindOf(const TFieldDef& d) {
    switch (d.type) {
    case FT::ftShortint:
    case FT::ftSmallint:
    case FT::ftInteger:
    case FT::ftLargeint:
    case FT::ftAutoInc:
    case FT::ftDate:
    case FT::ftTime:
        return Kind::Signed;
    case FT::ftByte:
    case FT::ftWord:
    case FT::ftLongWord:
    case FT::ftUInt64:
        return Kind::Unsigned;
    case FT::ftBoolean:
        return Kind::Boolean;
    case FT::ftFloat:
    case FT::ftCurrency:
    case FT::ftDateTime:
        return Kind::Double;
    case FT::ftSingle:
        return Kind::Single;
    case FT::ftExtended:
        return Kind::Extended;
    case FT::ftBCD:
    case FT::ftFMTBcd:
        return Kind::Decimal;
    case FT::ftTimeStamp:
        return Kind::TimeStamp;
    case FT::ftString:
    case FT::ftMemo:
    case FT::ftFmtMemo:
        return Kind::Ansi;
    case FT::ftWideString:
    case FT::ftWideMemo:
        return Kind::Wide;
    case FT::ftDataSet:
        return Kind::Nested;
    default:
        return Kind::Bytes;
    }
}

// Upper-case fold of Windows-1252 bytes, for case-insensitive keys.
const std::array<uint8_t, 256>& foldTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const QString up = FromWindows1252(QByteArray(1, char(i))).toUpper();
            const QByteArray back = ToWindows1252(up);
            t[size_t(i)] = (back.size() == 1 && up.size() == 1 && back[0] != '?') ? uint8_t(back[0])
                                                                                  : uint8_t(i);
        }
        return t;
    }();
    return table;
}

template <typename T> int cmp(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareAnsi(QByteArrayView a, QByteArrayView b, bool fold) {
    const qsizetype n = std::min(a.size(), b.size());
    if (!fold) {
        const int c = n ? std::memcmp(a.data(), b.data(), size_t(n)) : 0;
        return c ? (c < 0 ? -1 : 1) : cmp(a.size(), b.size());
    }
    const auto& t = foldTable();
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t x = t[uint8_t(a[i])], y = t[uint8_t(b[i])];
        if (x != y) return x < y ? -1 : 1;
    }
    return cmp(a.size(), b.size());
}

template <typename T> T loadAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Calls use(read) with a reader that gives what ReadIntegerColumn gives for
// this definition, chosen once, so a loop over a column makes no call.
template <typename Use> void withIntegerReader(const TFieldDef& def, Use&& use) {
    if (def.type == FT::ftBoolean)
        return use([](const uint8_t* p) { return int64_t((p[0] | p[1]) ? 1 : 0); });
    const bool isSigned = kindOf(def) == Kind::Signed;
    switch (def.valueSize) {
    case 1:
        if (isSigned) return use([](const uint8_t* p) { return int64_t(int8_t(p[0])); });
        return use([](const uint8_t* p) { return int64_t(p[0]); });
    case 2:
        if (isSigned) return use([](const uint8_t* p) { return int64_t(loadAt<int16_t>(p)); });
        return use([](const uint8_t* p) { return int64_t(loadAt<uint16_t>(p)); });
    case 4:
        if (isSigned) return use([](const uint8_t* p) { return int64_t(loadAt<int32_t>(p)); });
        return use([](const uint8_t* p) { return int64_t(loadAt<uint32_t>(p)); });
    default:
        return use([](const uint8_t* p) { return loadAt<int64_t>(p); });
    }
}

} // namespace

bool IsIntegerColumn(const TFieldDef& def) {
    const Kind k = kindOf(def);
    return (k == Kind::Signed || k == Kind::Boolean ||
            (k == Kind::Unsigned && def.valueSize < 8)) &&
           def.valueSize > 0;
}

int64_t ReadIntegerColumn(const TFieldDef& def, const uint8_t* p) {
    if (def.type == FT::ftBoolean) return (p[0] | p[1]) ? 1 : 0;
    const bool isSigned = kindOf(def) == Kind::Signed;
    switch (def.valueSize) {
    case 1:
        return isSigned ? int64_t(int8_t(p[0])) : int64_t(p[0]);
    case 2:
        return isSigned ? int64_t(loadAt<int16_t>(p)) : int64_t(loadAt<uint16_t>(p));
    case 4:
        return isSigned ? int64_t(loadAt<int32_t>(p)) : int64_t(loadAt<uint32_t>(p));
    default:
        return loadAt<int64_t>(p);
    }
}

TRecordComparator::TRecordComparator(const TRecordStore& store, std::vector<TSortKey> keys)
    : store_(store), keys_(std::move(keys)) {
    for (const auto& k : keys_) {
        const TFieldDef& def = store_.Defs()[size_t(k.field)];
        const Kind kind = kindOf(def);
        kinds_.push_back(kind);
        // The integers ReadIntegerColumn reads with one load of valueSize
        // bytes, compared as CompareValues compares them.
        Plain plain = Plain::None;
        if (kind == Kind::Signed) {
            switch (def.valueSize) {
            case 1:
                plain = Plain::I8;
                break;
            case 2:
                plain = Plain::I16;
                break;
            case 4:
                plain = Plain::I32;
                break;
            case 8:
                plain = Plain::I64;
                break;
            default:
                break;
            }
        } else if (kind == Kind::Unsigned) {
            switch (def.valueSize) {
            case 1:
                plain = Plain::U8;
                break;
            case 2:
                plain = Plain::U16;
                break;
            case 4:
                plain = Plain::U32;
                break;
            case 8:
                plain = Plain::U64;
                break;
            default:
                break;
            }
        }
        plain_.push_back(plain);
    }
}

int TRecordComparator::ComparePlain(Plain plain, int f, uint32_t a, uint32_t b) const {
    const uint8_t* pa = store_.FixedPtr(f, a);
    const uint8_t* pb = store_.FixedPtr(f, b);
    switch (plain) {
    case Plain::I8:
        return cmp(int8_t(pa[0]), int8_t(pb[0]));
    case Plain::I16:
        return cmp(loadAt<int16_t>(pa), loadAt<int16_t>(pb));
    case Plain::I32:
        return cmp(loadAt<int32_t>(pa), loadAt<int32_t>(pb));
    case Plain::I64:
        return cmp(loadAt<int64_t>(pa), loadAt<int64_t>(pb));
    case Plain::U8:
        return cmp(pa[0], pb[0]);
    case Plain::U16:
        return cmp(loadAt<uint16_t>(pa), loadAt<uint16_t>(pb));
    case Plain::U32:
        return cmp(loadAt<uint32_t>(pa), loadAt<uint32_t>(pb));
    default:
        return cmp(loadAt<uint64_t>(pa), loadAt<uint64_t>(pb));
    }
}

int TRecordComparator::CompareValues(const TSortKey& key, Kind kind, uint32_t a, uint32_t b) const {
    const int f = key.field;
    const TFieldDef& def = store_.Defs()[size_t(f)];
    switch (kind) {
    case Kind::Signed:
    case Kind::Unsigned:
        if (kind == Kind::Unsigned && def.valueSize == 8)
            return cmp(loadAt<uint64_t>(store_.FixedPtr(f, a)),
                       loadAt<uint64_t>(store_.FixedPtr(f, b)));
        [[fallthrough]];
    case Kind::Boolean:
        return cmp(ReadIntegerColumn(def, store_.FixedPtr(f, a)),
                   ReadIntegerColumn(def, store_.FixedPtr(f, b)));
    case Kind::Double:
        return cmp(loadAt<double>(store_.FixedPtr(f, a)), loadAt<double>(store_.FixedPtr(f, b)));
    case Kind::Single:
        return cmp(loadAt<float>(store_.FixedPtr(f, a)), loadAt<float>(store_.FixedPtr(f, b)));
    case Kind::Extended:
        return cmp(codec::ExtendedToDouble(store_.FixedPtr(f, a)),
                   codec::ExtendedToDouble(store_.FixedPtr(f, b)));
    case Kind::Decimal:
    case Kind::TimeStamp:
        return cmp(codec::ToDouble(def, store_.Raw(f, a)), codec::ToDouble(def, store_.Raw(f, b)));
    case Kind::Ansi:
        return compareAnsi(store_.Raw(f, a), store_.Raw(f, b), key.caseInsensitive);
    case Kind::Wide: {
        const QString x = codec::ToText(def, store_.Raw(f, a)),
                      y = codec::ToText(def, store_.Raw(f, b));
        const int c = x.compare(y, key.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case Kind::Bytes:
        return compareAnsi(store_.Raw(f, a), store_.Raw(f, b), false);
    case Kind::Nested:
        return 0;
    }
    return 0;
}

int TRecordComparator::CompareKey(size_t k, uint32_t a, uint32_t b) const {
    const TSortKey& key = keys_[k];
    const bool na = store_.IsNull(key.field, a), nb = store_.IsNull(key.field, b);
    int c;
    if (na || nb)
        c = na == nb ? 0 : (na ? -1 : 1);
    else if (plain_[k] != Plain::None)
        c = ComparePlain(plain_[k], key.field, a, b);
    else
        c = CompareValues(key, kinds_[k], a, b);
    return key.descending ? -c : c;
}

int TRecordComparator::Compare(uint32_t a, uint32_t b) const {
    for (size_t k = 0; k < keys_.size(); ++k)
        if (const int c = CompareKey(k, a, b)) return c;
    return 0;
}

size_t TRecordComparator::FirstDifference(uint32_t a, uint32_t b) const {
    for (size_t k = 0; k < keys_.size(); ++k)
        if (CompareKey(k, a, b)) return k;
    return keys_.size();
}

namespace {

// Packs integer keys into one unsigned 64-bit word per record when their
// ranges (plus one slot for NULL) fit; answers false otherwise.  Columns are
// read in storage order, which is far kinder to the cache than the cursor's
// order; the packed words are then gathered in the cursor's order.
bool packIntegerKeys(const TRecordStore& store, const std::vector<TSortKey>& keys,
                     const std::vector<uint32_t>& rows, std::vector<uint64_t>& packed) {
    struct Range {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        int bits = 0;
    };
    const uint32_t physical = store.PhysicalCount();
    std::vector<Range> ranges(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        const TFieldDef& def = store.Defs()[size_t(keys[k].field)];
        if (!IsIntegerColumn(def)) return false;
        Range& r = ranges[k];
        withIntegerReader(def, [&](auto read) {
            for (uint32_t row = 0; row < physical; ++row) {
                if (store.IsNull(keys[k].field, row)) continue;
                const int64_t v = read(store.FixedPtr(keys[k].field, row));
                r.lo = std::min(r.lo, v);
                r.hi = std::max(r.hi, v);
            }
        });
        if (r.lo > r.hi) r.lo = r.hi = 0;
        const uint64_t span = uint64_t(r.hi) - uint64_t(r.lo) + 2; // + NULL
        if (span < 2) return false;                                // overflow: a full 64-bit range
        while (r.bits < 63 && (uint64_t(1) << r.bits) < span)
            ++r.bits;
        if ((uint64_t(1) << r.bits) < span) return false;
    }
    int total = 0;
    for (const auto& r : ranges)
        total += r.bits;
    if (total > 64) return false;
    std::vector<uint64_t> byRow(physical, 0);
    for (size_t k = 0; k < keys.size(); ++k) {
        const TFieldDef& def = store.Defs()[size_t(keys[k].field)];
        const Range& r = ranges[k];
        const uint64_t mask = (uint64_t(1) << r.bits) - 1;
        withIntegerReader(def, [&](auto read) {
            for (uint32_t row = 0; row < physical; ++row) {
                uint64_t v = store.IsNull(keys[k].field, row)
                                 ? 0
                                 : uint64_t(read(store.FixedPtr(keys[k].field, row)) - r.lo) + 1;
                if (keys[k].descending) v = mask - v;
                byRow[row] = (byRow[row] << r.bits) | v;
            }
        });
    }
    packed.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        packed[i] = byRow[rows[i]];
    return true;
}

// Stable LSD radix sort of rows by packed keys, 16 bits a pass; passes over
// digits that never vary are skipped.
void radixSort(std::vector<uint64_t>& keys, std::vector<uint32_t>& rows) {
    const size_t n = rows.size();
    std::vector<uint64_t> keys2(n);
    std::vector<uint32_t> rows2(n);
    uint64_t varying = 0;
    for (size_t i = 1; i < n; ++i)
        varying |= keys[i] ^ keys[0];
    std::vector<uint32_t> count(65537);
    for (int shift = 0; shift < 64; shift += 16) {
        if (((varying >> shift) & 0xFFFF) == 0) continue;
        std::fill(count.begin(), count.end(), 0);
        for (size_t i = 0; i < n; ++i)
            ++count[((keys[i] >> shift) & 0xFFFF) + 1];
        for (size_t d = 1; d < count.size(); ++d)
            count[d] += count[d - 1];
        for (size_t i = 0; i < n; ++i) {
            const uint32_t at = count[(keys[i] >> shift) & 0xFFFF]++;
            keys2[at] = keys[i];
            rows2[at] = rows[i];
        }
        keys.swap(keys2);
        rows.swap(rows2);
    }
}

} // namespace

void SortRecords(const TRecordStore& store, const std::vector<TSortKey>& keys,
                 std::vector<uint32_t>& rows) {
    if (keys.empty() || rows.size() < 2) return;
    const TRecordComparator comparator(store, keys);
    bool sorted = true;
    for (size_t i = 1; i < rows.size() && sorted; ++i)
        sorted = comparator.Compare(rows[i - 1], rows[i]) <= 0;
    if (sorted) return;
    std::vector<uint64_t> packed;
    if (packIntegerKeys(store, keys, rows, packed)) {
        radixSort(packed, rows);
        return;
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](uint32_t a, uint32_t b) { return comparator.Compare(a, b) < 0; });
}

} // namespace vm
