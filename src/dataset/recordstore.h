// The records of a table, shared by every cursor open on them.
//
// Storage is column-wise: a fixed-size column keeps its values back to back
// in their packet byte form; a varying column (strings, bytes, blobs) keeps
// one offset per record into a byte pool where each value is stored behind a
// variable-length size; a nested column keeps one child store per record.
// Every column has a NULL bitmap.  Records are never moved: a record id is its
// index in the columns.  Deleting takes the id out of the natural order (the
// order of a cursor without an index) and leaves the bytes in place.  Each
// change raises Version(), which tells cursors to rebuild their orders.
//
// The store also keeps the packet's dataset parameters (DEFAULT_ORDER,
// PRIMARY_KEY, LCID, ...) so that loading and saving keeps them.
// Failure: setting a value of the wrong size throws EDatabaseError.
#pragma once

#include "fielddef.h"

#include <QByteArrayView>

#include <cstring>
#include <memory>
#include <vector>

namespace vm {

class TRecordStore {
public:
    explicit TRecordStore(std::vector<TFieldDef> defs);

    const std::vector<TFieldDef>& Defs() const { return defs_; }
    int FieldCount() const { return int(defs_.size()); }
    uint32_t PhysicalCount() const { return rows_; }
    const std::vector<uint32_t>& Order() const { return order_; }
    uint64_t Version() const { return version_; }

    std::vector<TPacketParam>& Params() { return params_; }
    const std::vector<TPacketParam>& Params() const { return params_; }
    const TPacketParam* FindParam(const QString& name) const;
    void SetParam(TPacketParam param);
    void RemoveParam(const QString& name);

    bool IsNull(int col, uint32_t row) const {
        return (columns_[size_t(col)].nulls[row >> 6] >> (row & 63)) & 1;
    }
    // The NULL bitmap of a column: bit (row & 63) of word row >> 6.  Valid
    // until the next record is added.
    const uint64_t* NullWords(int col) const { return columns_[size_t(col)].nulls.data(); }
    // The stored bytes of a non-NULL value (fixed or varying columns).
    QByteArrayView Raw(int col, uint32_t row) const;
    const uint8_t* FixedPtr(int col, uint32_t row) const {
        const Column& c = columns_[size_t(col)];
        return c.fixed.data() + size_t(row) * size_t(c.width);
    }
    const std::shared_ptr<TRecordStore>& Nested(int col, uint32_t row) const;

    // Adds a record with every value NULL; it is not in the natural order yet.
    uint32_t AddRecord();
    // Takes back the record AddRecord made last, which must not have been put
    // in the natural order (a scratch copy, a rejected insert).
    void DropLastRecord();
    void Reserve(uint32_t rows);
    void SetNull(int col, uint32_t row);
    void SetRaw(int col, uint32_t row, QByteArrayView bytes);
    void SetNested(int col, uint32_t row, std::shared_ptr<TRecordStore> child);

    void SetOrder(std::vector<uint32_t> order);
    void InsertInOrder(size_t position, uint32_t row);
    void RemoveFromOrder(uint32_t row);
    void Touch() { ++version_; }

    // Frees spare capacity after a bulk load.
    void Shrink();
    // Bytes held by the records (values, offsets, pools, NULL bitmaps, order).
    size_t MemoryBytes() const;

    int64_t NextAutoInc() { return ++autoInc_; }
    void NoteAutoInc(int64_t value) {
        if (value > autoInc_) autoInc_ = value;
    }
    int64_t AutoIncValue() const { return autoInc_; }

private:
    struct Column {
        int width = 0; // bytes per fixed value
        bool varying = false;
        bool nested = false;
        std::vector<uint64_t> nulls;
        std::vector<uint8_t> fixed;
        std::vector<uint64_t> offsets;
        std::vector<char> pool;
        std::vector<std::shared_ptr<TRecordStore>> children;
    };
    std::vector<TFieldDef> defs_;
    std::vector<Column> columns_;
    std::vector<uint32_t> order_;
    std::vector<TPacketParam> params_;
    uint32_t rows_ = 0;
    uint64_t version_ = 0;
    int64_t autoInc_ = 0;
};

} // namespace vm
