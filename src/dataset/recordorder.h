// Ordering records by index keys.
//
// A TRecordComparator compares two records of a store on a list of keys
// (field, descending, case-insensitive); NULL sorts before every value.  It
// decides once per key how to read the column, so a comparison is a few
// loads, not a conversion.  SortRecords orders record ids stably: integer
// keys whose ranges fit together in 64 bits go through a radix sort on packed
// keys, everything else through a merge sort with the comparator.
#pragma once

#include "recordstore.h"

#include <vector>

namespace vm {

struct TSortKey {
    int field = 0;
    bool descending = false;
    bool caseInsensitive = false;
};

class TRecordComparator {
public:
    TRecordComparator(const TRecordStore& store, std::vector<TSortKey> keys);
    // <0, 0, >0 on key k only.
    int CompareKey(size_t k, uint32_t a, uint32_t b) const;
    int Compare(uint32_t a, uint32_t b) const;
    // The first key on which a and b differ, or KeyCount() when none.
    size_t FirstDifference(uint32_t a, uint32_t b) const;
    size_t KeyCount() const { return keys_.size(); }

    enum class Kind : uint8_t {
        Signed,
        Unsigned,
        Boolean,
        Double,
        Single,
        Extended,
        Decimal,
        TimeStamp,
        Ansi,
        Wide,
        Bytes,
        Nested
    };

private:
    // How a key is read when it is a plain integer of 1, 2, 4 or 8 bytes,
    // which compares by one load and no conversion.
    enum class Plain : uint8_t { None, I8, I16, I32, I64, U8, U16, U32, U64 };
    int CompareValues(const TSortKey& key, Kind kind, uint32_t a, uint32_t b) const;
    int ComparePlain(Plain plain, int field, uint32_t a, uint32_t b) const;
    const TRecordStore& store_;
    std::vector<TSortKey> keys_;
    std::vector<Kind> kinds_;
    std::vector<Plain> plain_;
};

void SortRecords(const TRecordStore& store, const std::vector<TSortKey>& keys,
                 std::vector<uint32_t>& rows);

// Integer value of a fixed integer-like column (also dates and times); false
// for any other column kind.
bool IsIntegerColumn(const TFieldDef& def);
int64_t ReadIntegerColumn(const TFieldDef& def, const uint8_t* p);

} // namespace vm
