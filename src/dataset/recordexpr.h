// The expression language's view of stored records: one record of a store
// as a TExprRecord, and the kind of each field as a TExprFieldSource sees it.
#pragma once

#include "expression.h"
#include "recordstore.h"

namespace vm {

TExprValue::Kind ExprKindOf(const TFieldDef& def);

class TStoreRecord : public TExprRecord {
public:
    explicit TStoreRecord(const TRecordStore& store, uint32_t row = 0) : store_(store), row_(row) {}
    void SetRow(uint32_t row) { row_ = row; }
    TExprValue ExprValue(int field) const override;
    bool ExprNumber(int field, double& value) const override;

private:
    const TRecordStore& store_;
    uint32_t row_;
};

} // namespace vm
