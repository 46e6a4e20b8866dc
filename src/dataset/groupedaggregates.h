// Aggregate values per group of an ordered cursor.
//
// Given the records of a cursor in index order and the index keys, a group
// at level L is a run of records that agree on the first L keys (level 0 is
// the whole cursor).  Build() makes one pass over the finest level that any
// aggregate needs, accumulating every aggregate term per group (terms on the
// same plain field share one accumulator), then rolls the finest groups up
// into the coarser levels.  Value() then answers an aggregate for any
// position by a lookup and one evaluation of its outer formula.  A level in
// which every group holds one record keeps no per-group data at all: its
// values come from the record itself.
// Build() throws only what the expressions throw while accumulating.
#pragma once

#include "expression.h"
#include "recordorder.h"
#include "recordstore.h"

#include <span>
#include <vector>

namespace vm {

struct TAggregateRequest {
    const TAggregateExpression* expression = nullptr;
    int level = 0;
};

class TGroupedAggregates {
public:
    void Build(const TRecordStore& store, const std::vector<uint32_t>& order,
               const std::vector<TSortKey>& keys, const std::vector<TAggregateRequest>& requests);
    void Clear();
    bool Built() const { return built_; }
    TExprValue Value(size_t request, size_t position) const;
    // The value as a number: false where Value is NULL (or not a number).
    bool NumberValue(size_t request, size_t position, double& value) const;
    // NumberValue of several requests at one position: NaN where it gives
    // false, and for a request that is negative or out of range.  A record
    // read for several requests (the booths' columns and their totals) is
    // read once.
    void NumberValues(std::span<const int> requests, size_t position,
                      std::span<double> values) const;
    // NumberValue of several requests at many positions: values holds a row
    // of requests.size() values for each position, in the order given.  One
    // request is read at every position before the next, so positions in
    // index order walk each level's per-group states in order, where reading
    // place after place would jump between the requests' states.
    void NumberValuesAt(std::span<const int> requests, std::span<const size_t> positions,
                        std::span<double> values) const;
    // Bytes held by group maps and per-group states.
    size_t MemoryBytes() const;

private:
    // Per-group accumulators of one term (or one shared plain field).
    // How a plain field is read at a level of single records, decided once.
    enum class Reader : uint8_t { Int32, Integer, Double, Other };
    struct Slot {
        int field = -1; // plain field, or -1
        Reader reader = Reader::Other;
        bool countStar = false;
        const TAggregateExpression* expression =
            nullptr;            // complex term: accumulated by the expression
        QByteArray argumentKey; // what the complex term computes
        size_t term = 0;
        bool needSum = false, needMin = false, needMax = false;
        bool needCount = false; // else NaN marks a group without values
        struct Level {
            std::vector<double> sum, min, max;
            std::vector<uint32_t> count;
        };
        std::vector<Level> levels; // by grouping level
    };
    // One term of a linear formula read from a single record, settled at
    // Build so that a read follows no slot and calls no expression.
    struct RecordTerm {
        enum class Type : uint8_t {
            One,      // Count(*)
            Present,  // Count of a plain field: 1 or 0
            Plain,    // any other kind of a plain field: the field's value
            FieldSum, // a sum of plain fields ("CC+A+B"): fields [first, first + count)
            Generic,  // anything else: through the expression
        };
        Type type = Type::Generic;
        Reader reader = Reader::Other;
        int8_t sign = 1;
        int field = -1;
        uint32_t first = 0, count = 0;
        size_t term = 0;
    };
    struct PlainRead {
        int field = -1;
        Reader reader = Reader::Other;
    };
    struct Request {
        const TAggregateExpression* expression = nullptr;
        int level = 0;
        std::vector<size_t> slots;      // one per term
        bool singleSum = false;         // "Sum(field)" alone: the field is the value
        std::vector<int8_t> signs;      // of a formula that only adds and subtracts terms
        std::vector<RecordTerm> record; // linear formulas at a level of single records
    };
    struct LevelInfo {
        bool used = false;
        bool single = false;              // every group holds one record
        std::vector<uint32_t> fromFinest; // finest group -> group at this level
        uint32_t groups = 0;
    };

    size_t SlotFor(const TAggregateExpression& expr, size_t term);
    void AccumulateFinest(Slot& slot);
    void RollUp(Slot& slot);
    static void AllocateLevel(const Slot& slot, Slot::Level& lv, uint32_t groups);
    uint32_t GroupAt(int level, size_t position) const;
    TAggState StateAt(const Slot& slot, int level, uint32_t group) const;
    void StatesAt(const Request& r, size_t position, TAggState* states) const;
    void PlanRecord(Request& r);
    // The plain fields of one record read so far (the first 64 fields).
    struct RowCache {
        uint64_t known = 0, present = 0;
        double value[64];
    };
    template <typename Read>
    bool LinearOfRecord(const Request& r, uint32_t row, double& value, Read&& read) const;
    bool CachedPlain(RowCache& cache, int field, Reader reader, uint32_t row, double& value) const;
    bool LinearOfGroup(const Request& r, uint32_t group, double& value) const;
    bool PlainNumber(const Slot& slot, uint32_t row, double& value) const;
    bool ReadPlain(int field, Reader reader, uint32_t row, double& value) const;
    bool ReadPlainFast(int field, Reader reader, uint32_t row, double& value) const;
    bool AccumulateFieldSum(Slot& slot, Slot::Level& lv);
    static Reader ReaderFor(const TFieldDef& def);
    template <typename F> auto WithStates(size_t request, size_t position, F&& use) const;

    const TRecordStore* store_ = nullptr;
    const std::vector<uint32_t>* order_ = nullptr;
    std::vector<Slot> slots_;
    std::vector<Request> requests_;
    std::vector<PlainRead> recordFields_; // the fields of FieldSum record terms
    std::vector<LevelInfo> levels_;
    std::vector<uint32_t> finestGroup_; // by position
    std::vector<uint32_t> groupOfRow_;  // by record id, while building
    int finest_ = 0;
    bool built_ = false;
};

} // namespace vm
