// Fuzz target: parse arbitrary bytes (as UTF-8) as an aggregate formula, feed
// every term a few records (values, NULLs, zeros for divisions), merge the
// states of two parts and take the result.  An EExpressionError is an
// accepted outcome; anything else is a finding.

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
        vm::fuzz::MakeRecords(TExprValue::fromNumber(-3), TExprValue::fromNumber(4));
    try {
        const auto aggregate = TAggregateExpression::Parse(text, fields);
        const auto& terms = aggregate->Terms();
        std::vector<TAggState> first(terms.size()), second(terms.size());
        for (size_t i = 0; i < terms.size(); ++i) {
            aggregate->Accumulate(i, first[i], records[0]);
            aggregate->Accumulate(i, second[i], records[1]);
            aggregate->Accumulate(i, second[i], records[2]);
            TAggregateExpression::Merge(terms[i].kind, first[i], second[i]);
        }
        aggregate->Result(first);
        aggregate->Result(second);
    } catch (const EExpressionError&) {
    }
    return 0;
}
