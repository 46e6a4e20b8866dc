// Fuzz target: parse arbitrary bytes (as UTF-8) as a filter over a small
// table of numeric, text, boolean and undeclared-kind fields, then run the
// filter on records that hold values, NULLs and numeric texts.  An
// EExpressionError is an accepted outcome; anything else (a crash, a
// sanitizer report, another exception type, a hang) is a finding.

#include "dataset/expression.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

using namespace vm;

const char* const kNames[] = {"A", "B", "NAME", "FLAG", "Two Words", "U"};
const TExprValue::Kind kKinds[] = {TExprValue::Number,  TExprValue::Number, TExprValue::Text,
                                   TExprValue::Boolean, TExprValue::Number, TExprValue::Null};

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const Fields fields;
    static const std::array<Record, 3> records = [] {
        std::array<Record, 3> r;
        r[0].values = {TExprValue::fromNumber(1),     TExprValue::fromNumber(0),
                       TExprValue::fromText("Ana"),   TExprValue::fromBoolean(true),
                       TExprValue::fromNumber(1e308), TExprValue::fromText("7")};
        r[2].values = {TExprValue::fromNumber(-0.0),    TExprValue::fromNumber(2.5),
                       TExprValue::fromText("O'Neil"),  TExprValue::fromBoolean(false),
                       TExprValue::fromNumber(-1e-300), TExprValue::fromBoolean(true)};
        return r; // r[1] is all NULL
    }();
    try {
        const auto filter = TFilterExpression::Parse(text, fields);
        for (const Record& r : records)
            filter->Matches(r);
    } catch (const EExpressionError&) {
    }
    return 0;
}
