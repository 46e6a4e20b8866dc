// The expression language of the table engine: filter conditions and
// aggregate formulas.
//
// A filter is a condition over one record: comparisons (= <> < > <= >=) of
// field names, numbers and quoted strings, IS NULL / IS NOT NULL, AND, OR, NOT
// and parentheses; field names ignore letter case, for example
// "(CVECASILLA >= 256) AND (CVECASILLA < 320)".  An aggregate formula combines
// Sum, Count, Min, Max and Avg of field arithmetic (+ - * / and parentheses)
// with + - * / and numbers, for example "Count(*)-Count(*)+Sum(A) + Sum(B)".
//
// Expressions are parsed once against a field source and then evaluated on
// records through two small interfaces that the dataset implements, so the
// language knows nothing of how records are stored.  Parse errors throw
// EExpressionError with a message that quotes the text and says where it went
// wrong.  Evaluation never throws for NULLs: arithmetic with a NULL operand is
// NULL, a comparison with a NULL operand is false, a sum skips NULL values and
// an aggregate over no non-NULL values has no value (NULL).
#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vm {

class EExpressionError : public Exception {
public:
    using Exception::Exception;
};

// A value as the expressions see it: numbers (integers, floats, BCD and
// date-times as the platform's date-time double) are doubles.
struct TExprValue {
    enum Kind : uint8_t { Null, Number, Text, Boolean };
    Kind kind = Null;
    double number = 0;
    QString text;
    bool boolean = false;

    static TExprValue null() { return {}; }
    static TExprValue fromNumber(double v) { return {Number, v, {}, false}; }
    static TExprValue fromText(QString v) { return {Text, 0, std::move(v), false}; }
    static TExprValue fromBoolean(bool v) { return {Boolean, 0, {}, v}; }
    bool isNull() const { return kind == Null; }
};

// What a parser needs to know of the fields: their index by name (ignoring
// letter case; -1 when there is no such field) and the kind of their values.
class TExprFieldSource {
public:
    virtual ~TExprFieldSource() = default;
    virtual int ExprFieldIndex(const QString& name) const = 0;
    virtual TExprValue::Kind ExprFieldKind(int field) const = 0;
};

// One record as the expressions read it.
class TExprRecord {
public:
    virtual ~TExprRecord() = default;
    virtual TExprValue ExprValue(int field) const = 0;
    // The fast path for numeric fields: false when the value is NULL.
    virtual bool ExprNumber(int field, double& value) const = 0;
};

// A filter condition.
class TFilterExpression {
public:
    virtual ~TFilterExpression() = default;
    // Throws EExpressionError for a malformed text or an unknown field.
    static std::unique_ptr<TFilterExpression> Parse(const QString& text,
                                                    const TExprFieldSource& fields);
    virtual bool Matches(const TExprRecord& record) const = 0;
};

enum class TAggKind : uint8_t { Sum, Count, CountStar, Min, Max, Avg };

// Running state of one aggregate term over a set of records.  States of two
// disjoint sets merge into the state of their union, so a dataset can sum
// fine groups once and roll them up to coarser levels.
struct TAggState {
    double sum = 0;
    double min = 0;
    double max = 0;
    int64_t count = 0; // non-NULL values seen (all records for Count(*))
};

// An aggregate formula: a list of terms (one per Sum/Count/Min/Max/Avg call)
// and an outer arithmetic over the terms' results and numbers.
class TAggregateExpression {
public:
    virtual ~TAggregateExpression() = default;
    // Throws EExpressionError for a malformed text, an unknown field, or a
    // field reference outside an aggregate function.
    static std::unique_ptr<TAggregateExpression> Parse(const QString& text,
                                                       const TExprFieldSource& fields);

    struct Term {
        TAggKind kind;
        // The field index when the argument is a plain field, else -1 (also
        // for Count(*)).  Lets the dataset share per-field sums between
        // aggregates.
        int simpleField;
    };
    virtual const std::vector<Term>& Terms() const = 0;

    // Feeds one record to the state of term i.
    virtual void Accumulate(size_t term, TAggState& state, const TExprRecord& record) const = 0;
    static void Merge(TAggKind kind, TAggState& into, const TAggState& from);
    // The formula's value from one state per term; NULL when a term it needs
    // has no value, or on a division by zero.
    virtual TExprValue Result(std::span<const TAggState> states) const = 0;
    // The same formula for callers that only want a number: false where
    // Result would give NULL or a value that is not a number.
    virtual bool ResultNumber(std::span<const TAggState> states, double& value) const = 0;
    // True when the formula is its only term and nothing else ("Sum(PRI)"):
    // its value is then the term's own, which lets callers skip the formula.
    virtual bool IsSingleTerm() const = 0;
    // Bytes that are equal for two terms exactly when their arguments compute
    // the same value from a record ("Sum(A+B)" and "Max(A+B)" agree), so
    // callers can accumulate such terms once for several formulas.
    virtual QByteArray ArgumentKey(size_t term) const = 0;
    // The fields of an argument that is a plain sum of distinct fields
    // ("A+B+C"), in order; empty for any other argument.
    virtual std::span<const int> SummedFields(size_t term) const = 0;
    // When the formula only adds and subtracts its terms, each once and in
    // order ("Count(*)-Count(*)+Sum(A)+Sum(B)"), the sign of every term
    // (+1 or -1); otherwise an empty list.
    virtual std::vector<int8_t> LinearSigns() const = 0;
};

} // namespace vm
