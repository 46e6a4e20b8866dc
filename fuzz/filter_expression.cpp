// Fuzz target: parse arbitrary bytes (as UTF-8) as a filter over a small
// table of numeric, text, boolean and undeclared-kind fields, then run the
// filter on records that hold values, NULLs and numeric texts.  An
// EExpressionError is an accepted outcome; anything else (a crash, a
// sanitizer report, another exception type, a hang) is a finding.

#include "expressionfixture.h"

#include <array>
#include <cstddef>
#include <cstdint>

using namespace vm;
using vm::fuzz::Fields;
using vm::fuzz::Record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const Fields fields;
    static const std::array<Record, 3> records =
        vm::fuzz::MakeRecords(TExprValue::fromNumber(-0.0), TExprValue::fromBoolean(true));
    try {
        const auto filter = TFilterExpression::Parse(text, fields);
        for (const Record& r : records)
            filter->Matches(r);
    } catch (const EExpressionError&) {
    }
    return 0;
}
