// The small table both expression fuzz targets run their input against:
// six fields of every kind (a number, a second number, a text, a boolean, a
// name with a blank and a field of undeclared kind) and three records, the
// middle one all NULL.
#pragma once

#include "dataset/expression.h"

#include <array>

namespace vm::fuzz {

inline const char* const kNames[] = {"A", "B", "NAME", "FLAG", "Two Words", "U"};
inline const TExprValue::Kind kKinds[] = {TExprValue::Number, TExprValue::Number,
                                          TExprValue::Text,   TExprValue::Boolean,
                                          TExprValue::Number, TExprValue::Null};

class Fields : public TExprFieldSource {
public:
    int ExprFieldIndex(const QString& name) const override {
        for (int i = 0; i < 6; ++i)
            if (name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    TExprValue::Kind ExprFieldKind(int field) const override { return kKinds[field]; }
};

class Record : public TExprRecord {
public:
    std::array<TExprValue, 6> values;
    TExprValue ExprValue(int field) const override { return values[size_t(field)]; }
    bool ExprNumber(int field, double& value) const override {
        if (values[size_t(field)].kind != TExprValue::Number) return false;
        value = values[size_t(field)].number;
        return true;
    }
};

// The three records; each target chooses the first field and the field of
// undeclared kind of the last one.
inline std::array<Record, 3> MakeRecords(TExprValue lastA, TExprValue lastU) {
    std::array<Record, 3> r;
    r[0].values = {TExprValue::fromNumber(1),     TExprValue::fromNumber(0),
                   TExprValue::fromText("Ana"),   TExprValue::fromBoolean(true),
                   TExprValue::fromNumber(1e308), TExprValue::fromText("7")};
    r[2].values = {lastA,
                   TExprValue::fromNumber(2.5),
                   TExprValue::fromText("O'Neil"),
                   TExprValue::fromBoolean(false),
                   TExprValue::fromNumber(-1e-300),
                   lastU};
    return r; // r[1] is all NULL
}

} // namespace vm::fuzz
