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

#include <vector>

namespace vm {

struct TAggregateRequest {
    const TAggregateExpression* expression = nullptr;
    int level = 0;
};

class TGroupedAggregates {
public:
    void Build(const TRecordStore& store, const std::vector<uint32_t>& order, const std::vector<TSortKey>& keys,
               const std::vector<TAggregateRequest>& requests);
    void Clear();
    bool Built() const { return built_; }
    TExprValue Value(size_t request, size_t position) const;
    // The value as a number: false where Value is NULL (or not a number).
    bool NumberValue(size_t request, size_t position, double& value) const;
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
        const TAggregateExpression* expression = nullptr; // complex term: accumulated by the expression
        QByteArray argumentKey;                           // what the complex term computes
        size_t term = 0;
        bool needSum = false, needMin = false, needMax = false;
        bool needCount = false; // else NaN marks a group without values
        struct Level {
            std::vector<double> sum, min, max;
            std::vector<uint32_t> count;
        };
        std::vector<Level> levels; // by grouping level
    };
    struct Request {
        const TAggregateExpression* expression = nullptr;
        int level = 0;
        std::vector<size_t> slots; // one per term
        bool singleSum = false;    // "Sum(field)" alone: the field is the value
        std::vector<int8_t> signs; // of a formula that only adds and subtracts terms
    };
    struct LevelInfo {
        bool used = false;
        bool single = false;            // every group holds one record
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
    bool LinearOfRecord(const Request& r, uint32_t row, double& value) const;
    bool PlainNumber(const Slot& slot, uint32_t row, double& value) const;
    bool ReadPlain(int field, Reader reader, uint32_t row, double& value) const;
    bool AccumulateFieldSum(Slot& slot, Slot::Level& lv);
    static Reader ReaderFor(const TFieldDef& def);
    template <typename F> auto WithStates(size_t request, size_t position, F&& use) const;

    const TRecordStore* store_ = nullptr;
    const std::vector<uint32_t>* order_ = nullptr;
    std::vector<Slot> slots_;
    std::vector<Request> requests_;
    std::vector<LevelInfo> levels_;
    std::vector<uint32_t> finestGroup_; // by position
    std::vector<uint32_t> groupOfRow_;  // by record id, while building
    int finest_ = 0;
    bool built_ = false;
};

} // namespace vm
