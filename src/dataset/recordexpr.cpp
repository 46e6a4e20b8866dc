/*
 * Reads a field of one stored record for expressions. ExprKindOf picks the value kind from the
 * field type, and ExprValue converts the raw value through the codec. ExprNumber reads integer and
 * floating columns straight from fixed storage, and sends other numeric kinds through the codec.
 */
#include "recordexpr.h"

#include "recordorder.h"
#include "valuecodec.h"

#include <cstring>

namespace vm {

TExprValue::Kind ExprKindOf(const TFieldDef& def) {
    switch (def.type) {
    case TFieldType::ftBoolean:
        return TExprValue::Boolean;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        // Dates and times reach expressions as numbers.
        return TExprValue::Number;
    case TFieldType::ftDataSet:
        return TExprValue::Null;
    default:
        return def.IsNumeric() ? TExprValue::Number : TExprValue::Text;
    }
}

TExprValue TStoreRecord::ExprValue(int field) const {
    // An out-of-range field number and a NULL value both give NULL.
    if (field < 0 || field >= store_.FieldCount() || store_.IsNull(field, row_))
        return TExprValue::null();
    const TFieldDef& def = store_.Defs()[size_t(field)];
    switch (ExprKindOf(def)) {
    case TExprValue::Number:
        return TExprValue::fromNumber(codec::ToDouble(def, store_.Raw(field, row_)));
    case TExprValue::Boolean:
        return TExprValue::fromBoolean(codec::ToBool(def, store_.Raw(field, row_)));
    case TExprValue::Text:
        return TExprValue::fromText(codec::ToText(def, store_.Raw(field, row_)));
    default:
        return TExprValue::null();
    }
}

bool TStoreRecord::ExprNumber(int field, double& value) const {
    if (field < 0 || field >= store_.FieldCount() || store_.IsNull(field, row_)) return false;
    const TFieldDef& def = store_.Defs()[size_t(field)];
    // Integer columns skip the codec and decode the fixed bytes directly.
    if (def.IsNumeric() && IsIntegerColumn(def)) {
        value = double(ReadIntegerColumn(def, store_.FixedPtr(field, row_)));
        return true;
    }
    if (def.type == TFieldType::ftFloat || def.type == TFieldType::ftCurrency) {
        // Float and currency columns store a double, copied out byte for byte.
        std::memcpy(&value, store_.FixedPtr(field, row_), sizeof value);
        return true;
    }
    // Text, Boolean and nested fields give false instead of a number.
    if (ExprKindOf(def) != TExprValue::Number) return false;
    value = codec::ToDouble(def, store_.Raw(field, row_));
    return true;
}

} // namespace vm
