// Aggregate formulas: a list of terms, each with a per-record program over
// doubles, and an outer program over the terms' results.
//
// Grammar (function names in any letter case):
//   formula  := product { (+ | -) product }
//   product  := unary { (* | /) unary }
//   unary    := (- | +) unary | number | ( formula )
//             | Count(*) | (Sum | Count | Min | Max | Avg) ( arith )
//   arith    := the same arithmetic over numbers, fields and parentheses,
//               with no function inside
//
// Rules:
// - Per record, arithmetic with a NULL operand is NULL and so is a division by
//   zero; a record whose argument is NULL adds nothing to Sum, Min, Max, Avg or
//   Count(X).  Count(*) counts every record.
// - Sum, Min, Max and Avg over no values have no value; a Count is 0 then.
// - The formula has no value when a term it uses has none, or on a division by
//   zero, so Count(*)-Count(*)+Sum(A) has no value when every A is NULL.
// - Fields appear only inside a function; a text or boolean field may be
//   counted but not summed or used in arithmetic.
//
// Accumulate is the hot loop of grouping (records x aggregates).  How a term
// reads a record is settled at parse time: Count(*) reads nothing, a plain
// field is one ExprNumber call, and any other argument reads its distinct
// fields once and runs a flat program of fused accumulator instructions over
// them.  Nothing is allocated per record.

#include "dataset/expression.h"
#include "dataset/expression_lexer.h"

#include <algorithm>

namespace vm {

namespace {

using expr::Token;
using expr::TokenKind;

enum class Op : uint8_t {
    Field,
    Const,
    Term,
    Neg,
    Add,
    Sub,
    Mul,
    Div,
    // Argument programs only: a field or a constant as the right operand of
    // the operation, fused so that A+B+C runs as three instructions.
    FieldAdd,
    FieldSub,
    FieldMul,
    FieldDiv,
    ConstAdd,
    ConstSub,
    ConstMul,
    ConstDiv,
};

struct Instr {
    Op op;
    int32_t arg = 0; // field or term index
    double value = 0;
};

// Neither program may need more stack than this; the parser rejects texts
// that would (only absurd nesting gets there).
constexpr int kMaxStack = 256;
// Distinct fields one argument may read.
constexpr int kMaxFields = 256;
// Longest A+B+C... run without the program.
constexpr size_t kFieldSumMax = 32;

int stackEffect(Op op) {
    switch (op) {
    case Op::Field:
    case Op::Const:
    case Op::Term:
        return 1;
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
    case Op::Div:
        return -1;
    default:
        return 0;
    }
}

// The fused form of a binary operation whose right operand is `push`.
Op fusedOp(Op push, Op binary) {
    const int offset = int(binary) - int(Op::Add);
    return Op(int(push == Op::Field ? Op::FieldAdd : Op::ConstAdd) + offset);
}

// a := a op b; false on a division by zero.
inline bool combine(Op op, double& a, double b) {
    switch (op) {
    case Op::Add:
        a += b;
        return true;
    case Op::Sub:
        a -= b;
        return true;
    case Op::Mul:
        a *= b;
        return true;
    default:
        if (b == 0) return false;
        a /= b;
        return true;
    }
}

// One operation of the formula program, which has no fused instructions.
bool apply(Op op, double* st, int& sp) {
    if (op == Op::Neg) {
        st[sp - 1] = -st[sp - 1];
        return true;
    }
    --sp;
    return combine(op, st[sp - 1], st[sp]);
}

// How a term reads a record; decided once so Accumulate takes one switch.
enum class Path : uint8_t {
    CountAll,   // Count(*)
    CountValue, // Count of a plain field of any kind: only its presence matters
    Field,      // a plain numeric field: one ExprNumber call
    FieldSum,   // A+B+C with distinct fields, the shape of member sums
    Program,    // arithmetic: fetch `fields`, then run `code` over them
};

struct CompiledTerm {
    TAggKind kind = TAggKind::Sum;
    Path path = Path::Program;
    int field = -1;          // the plain field
    std::vector<int> fields; // the distinct fields of the arithmetic, in slot order
    std::vector<Instr> code; // field instructions name a slot of `fields`
    int stackNeed = 0;       // deepest stack `code` reaches
};

class TCompiledAggregate final : public TAggregateExpression {
public:
    std::vector<Term> terms;
    std::vector<CompiledTerm> compiled;
    std::vector<Instr> formula;

    const std::vector<Term>& Terms() const override { return terms; }
    void Accumulate(size_t term, TAggState& state, const TExprRecord& record) const override;
    TExprValue Result(std::span<const TAggState> states) const override;
    bool ResultNumber(std::span<const TAggState> states, double& value) const override;
    QByteArray ArgumentKey(size_t term) const override;
    std::vector<int8_t> LinearSigns() const override;
    std::span<const int> SummedFields(size_t term) const override {
        if (term >= compiled.size() || compiled[term].path != Path::FieldSum) return {};
        return compiled[term].fields;
    }
    bool IsSingleTerm() const override {
        return terms.size() == 1 && formula.size() == 1 && formula[0].op == Op::Term;
    }

private:
    static bool Run(const CompiledTerm& t, const TExprRecord& record, double& value);
};

// All fields are read before any arithmetic: a double cannot stay in a
// register across a call, so interleaving calls and arithmetic would chain
// every step through a spill.  Reading first gives the same answer, since a
// single NULL makes the whole argument NULL whatever the order.  The top of
// the stack lives in `acc`, so fused instructions touch only the slots.
bool TCompiledAggregate::Run(const CompiledTerm& t, const TExprRecord& record, double& value) {
    // Small arrays on the stack cover every argument of real formulas; only
    // an argument with more than kLocal distinct fields or nesting pays for a
    // heap buffer (a per-thread one would break if ExprNumber itself ever
    // evaluated an aggregate).
    constexpr size_t kLocal = 64;
    double localSlots[kLocal];
    double localStack[kLocal];
    double* slot = localSlots;
    double* st = localStack;
    const size_t n = t.fields.size();
    std::unique_ptr<double[]> big;
    if (n > kLocal || size_t(t.stackNeed) > kLocal) {
        big = std::make_unique<double[]>(n + size_t(t.stackNeed));
        slot = big.get();
        st = slot + n;
    }
    for (size_t i = 0; i < n; ++i)
        if (!record.ExprNumber(t.fields[i], slot[i])) return false;
    int sp = 0;
    double acc = 0;
    for (const Instr& in : t.code) {
        switch (in.op) {
        case Op::Field:
            st[sp++] = acc;
            acc = slot[in.arg];
            break;
        case Op::Const:
            st[sp++] = acc;
            acc = in.value;
            break;
        case Op::FieldAdd:
            acc += slot[in.arg];
            break;
        case Op::FieldSub:
            acc -= slot[in.arg];
            break;
        case Op::FieldMul:
            acc *= slot[in.arg];
            break;
        case Op::FieldDiv:
            if (slot[in.arg] == 0) return false;
            acc /= slot[in.arg];
            break;
        case Op::ConstAdd:
            acc += in.value;
            break;
        case Op::ConstSub:
            acc -= in.value;
            break;
        case Op::ConstMul:
            acc *= in.value;
            break;
        case Op::ConstDiv:
            if (in.value == 0) return false;
            acc /= in.value;
            break;
        case Op::Neg:
            acc = -acc;
            break;
        default: {
            // Add, Sub, Mul, Div with both operands computed: left on the stack.
            double left = st[--sp];
            if (!combine(in.op, left, acc)) return false;
            acc = left;
            break;
        }
        }
    }
    value = acc;
    return true;
}

void TCompiledAggregate::Accumulate(size_t term, TAggState& state,
                                    const TExprRecord& record) const {
    if (term >= compiled.size()) return;
    const CompiledTerm& t = compiled[term];
    double v;
    switch (t.path) {
    case Path::CountAll:
        ++state.count;
        return;
    case Path::CountValue:
        if (!record.ExprValue(t.field).isNull()) ++state.count;
        return;
    case Path::Field:
        if (!record.ExprNumber(t.field, v)) return;
        break;
    case Path::FieldSum: {
        // Read every field before adding: see Run.
        double x[kFieldSumMax];
        const size_t n = t.fields.size();
        for (size_t i = 0; i < n; ++i)
            if (!record.ExprNumber(t.fields[i], x[i])) return;
        v = 0;
        for (size_t i = 0; i < n; ++i)
            v += x[i];
        break;
    }
    case Path::Program:
        if (!Run(t, record, v)) return;
        break;
    }
    switch (t.kind) {
    case TAggKind::Sum:
    case TAggKind::Avg:
        state.sum += v;
        break;
    case TAggKind::Min:
        if (state.count == 0 || v < state.min) state.min = v;
        break;
    case TAggKind::Max:
        if (state.count == 0 || v > state.max) state.max = v;
        break;
    default:
        break;
    }
    ++state.count;
}

QByteArray TCompiledAggregate::ArgumentKey(size_t term) const {
    QByteArray key;
    if (term >= compiled.size()) return key;
    const CompiledTerm& t = compiled[term];
    auto put = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(uint8_t(t.path));
    put(t.field);
    for (int f : t.fields)
        put(f);
    for (const Instr& in : t.code) {
        put(uint8_t(in.op));
        put(in.arg);
        put(in.value);
    }
    return key;
}

// The postfix of t0 ± t1 ± t2 … is "t0 t1 ± t2 ± …".
std::vector<int8_t> TCompiledAggregate::LinearSigns() const {
    std::vector<int8_t> signs;
    if (formula.empty() || formula[0].op != Op::Term || formula[0].arg != 0) return {};
    signs.push_back(1);
    for (size_t i = 1; i + 1 < formula.size(); i += 2) {
        const Instr& term = formula[i];
        const Instr& op = formula[i + 1];
        if (term.op != Op::Term || term.arg != int32_t(signs.size()) ||
            (op.op != Op::Add && op.op != Op::Sub))
            return {};
        signs.push_back(op.op == Op::Add ? 1 : -1);
    }
    if (formula.size() % 2 == 0 || signs.size() != terms.size()) return {};
    return signs;
}

TExprValue TCompiledAggregate::Result(std::span<const TAggState> states) const {
    double value;
    return ResultNumber(states, value) ? TExprValue::fromNumber(value) : TExprValue::null();
}

bool TCompiledAggregate::ResultNumber(std::span<const TAggState> states, double& value) const {
    if (states.size() < terms.size()) return false;
    double st[kMaxStack];
    int sp = 0;
    for (const Instr& in : formula) {
        switch (in.op) {
        case Op::Const:
            st[sp++] = in.value;
            break;
        case Op::Term: {
            const TAggState& s = states[size_t(in.arg)];
            const TAggKind kind = terms[size_t(in.arg)].kind;
            if (kind == TAggKind::Count || kind == TAggKind::CountStar) {
                st[sp++] = double(s.count);
                break;
            }
            if (s.count == 0) return false;
            switch (kind) {
            case TAggKind::Sum:
                st[sp++] = s.sum;
                break;
            case TAggKind::Min:
                st[sp++] = s.min;
                break;
            case TAggKind::Max:
                st[sp++] = s.max;
                break;
            default:
                st[sp++] = s.sum / double(s.count);
                break;
            }
            break;
        }
        default:
            if (!apply(in.op, st, sp)) return false;
            break;
        }
    }
    if (sp != 1) return false;
    value = st[0];
    return true;
}

bool aggregateKind(const QString& name, TAggKind& kind) {
    struct Function {
        const char16_t* name;
        TAggKind kind;
    };
    static constexpr Function kFunctions[] = {
        {u"Sum", TAggKind::Sum}, {u"Count", TAggKind::Count}, {u"Min", TAggKind::Min},
        {u"Max", TAggKind::Max}, {u"Avg", TAggKind::Avg},
    };
    for (const Function& f : kFunctions)
        if (name.compare(QStringView(f.name), Qt::CaseInsensitive) == 0) {
            kind = f.kind;
            return true;
        }
    return false;
}

// Recursive descent to postfix code, once for the formula and once per
// argument; `inArgument_` tells which program is being written.
class TAggregateParser : private expr::TTokenCursor {
public:
    TAggregateParser(const QString& text, const TExprFieldSource& fields)
        : TTokenCursor(QStringLiteral("Aggregate expression"), text, false), fields_(fields) {}

    std::unique_ptr<TAggregateExpression> Run() {
        out_ = std::make_unique<TCompiledAggregate>();
        code_ = &out_->formula;
        Sum();
        RequireEnd();
        return std::move(out_);
    }

private:
    const TExprFieldSource& fields_;
    std::unique_ptr<TCompiledAggregate> out_;
    std::vector<Instr>* code_ = nullptr;
    int sp_ = 0;
    int maxSp_ = 0;
    bool inArgument_ = false;
    // The first text or boolean field of the argument being parsed: fine for
    // Count of that field alone, an error anywhere else.
    const Token* textField_ = nullptr;

    void Emit(Instr in, qsizetype pos) {
        sp_ += stackEffect(in.op);
        maxSp_ = std::max(maxSp_, sp_);
        if (sp_ > kMaxStack) syntax().Fail(QStringLiteral("expression too complex"), pos);
        const bool binary =
            in.op == Op::Add || in.op == Op::Sub || in.op == Op::Mul || in.op == Op::Div;
        if (inArgument_ && binary &&
            (code_->back().op == Op::Field || code_->back().op == Op::Const)) {
            code_->back().op = fusedOp(code_->back().op, in.op);
            return;
        }
        code_->push_back(in);
    }

    void Sum() {
        Product();
        while (peek().kind == TokenKind::Plus || peek().kind == TokenKind::Minus) {
            const Token& op = next();
            Product();
            Emit({op.kind == TokenKind::Plus ? Op::Add : Op::Sub}, op.pos);
        }
    }

    void Product() {
        Unary();
        while (peek().kind == TokenKind::Star || peek().kind == TokenKind::Slash) {
            const Token& op = next();
            Unary();
            Emit({op.kind == TokenKind::Star ? Op::Mul : Op::Div}, op.pos);
        }
    }

    void Unary() {
        if (peek().kind != TokenKind::Minus && peek().kind != TokenKind::Plus) return Primary();
        const Token& sign = next();
        Enter(sign.pos);
        Unary();
        if (sign.kind == TokenKind::Minus) Emit({Op::Neg}, sign.pos);
        Leave();
    }

    void Primary() {
        const Token& t = next();
        switch (t.kind) {
        case TokenKind::Number:
            Emit({Op::Const, 0, t.number}, t.pos);
            return;
        case TokenKind::LParen:
            Enter(t.pos);
            Sum();
            Expect(TokenKind::RParen);
            Leave();
            return;
        case TokenKind::Name:
            if (!t.bracketed && peek().kind == TokenKind::LParen) return Function(t);
            return Field(t);
        case TokenKind::String:
            syntax().Fail(QStringLiteral("unexpected text %1").arg(syntax().Quote(t)), t.pos);
        case TokenKind::Star:
            // Count(*) is handled by Function; a star anywhere else is a missing operand.
        default:
            syntax().Fail(QStringLiteral("missing operand"), t.pos);
        }
    }

    void Expect(TokenKind kind) {
        if (peek().kind == kind) {
            next();
            return;
        }
        syntax().Fail(peek().kind == TokenKind::End
                          ? QStringLiteral("missing \")\"")
                          : QStringLiteral("expected \")\", found %1").arg(syntax().Quote(peek())),
                      peek().pos);
    }

    void Field(const Token& t) {
        const int field = fields_.ExprFieldIndex(t.text);
        if (field < 0)
            syntax().Fail(QStringLiteral("unknown field %1").arg(syntax().QuoteName(t.text)),
                          t.pos);
        if (!inArgument_)
            syntax().Fail(QStringLiteral("field %1 outside an aggregate function")
                              .arg(syntax().QuoteName(t.text)),
                          t.pos);
        const TExprValue::Kind kind = fields_.ExprFieldKind(field);
        if ((kind == TExprValue::Text || kind == TExprValue::Boolean) && textField_ == nullptr)
            textField_ = &t;
        Emit({Op::Field, field}, t.pos);
    }

    void Function(const Token& name) {
        TAggKind kind;
        if (!aggregateKind(name.text, kind))
            syntax().Fail(QStringLiteral("unknown function %1").arg(syntax().QuoteName(name.text)),
                          name.pos);
        if (inArgument_)
            syntax().Fail(
                QStringLiteral("nested aggregate function %1").arg(syntax().QuoteName(name.text)),
                name.pos);
        const Token& open = next();
        Enter(open.pos);

        const size_t index = out_->terms.size();
        TAggregateExpression::Term term{kind, -1};
        CompiledTerm compiled;
        if (peek().kind == TokenKind::Star) {
            if (kind != TAggKind::Count)
                syntax().Fail(QStringLiteral("\"*\" is allowed only in Count(*)"), peek().pos);
            next();
            term.kind = TAggKind::CountStar;
            compiled.path = Path::CountAll;
        } else {
            std::vector<Instr>* outer = code_;
            const int outerSp = sp_;
            code_ = &compiled.code;
            sp_ = 0;
            maxSp_ = 0;
            inArgument_ = true;
            textField_ = nullptr;
            Sum();
            inArgument_ = false;
            code_ = outer;
            sp_ = outerSp;
            compiled.stackNeed = maxSp_;
            const bool plainField = compiled.code.size() == 1 && compiled.code[0].op == Op::Field;
            if (textField_ != nullptr && (kind != TAggKind::Count || !plainField))
                syntax().Fail(QStringLiteral("field %1 is not a number")
                                  .arg(syntax().QuoteName(textField_->text)),
                              textField_->pos);
            if (!plainField) {
                // Field instructions get slots: each distinct field is read once.
                for (Instr& in : compiled.code) {
                    if (in.op != Op::Field && (in.op < Op::FieldAdd || in.op > Op::FieldDiv))
                        continue;
                    const int field = in.arg;
                    const auto found =
                        std::find(compiled.fields.begin(), compiled.fields.end(), field);
                    in.arg = int32_t(found - compiled.fields.begin());
                    if (found != compiled.fields.end()) continue;
                    if (compiled.fields.size() >= size_t(kMaxFields))
                        syntax().Fail(QStringLiteral("too many fields in one argument"), open.pos);
                    compiled.fields.push_back(field);
                }
                bool fieldSum = compiled.fields.size() <= kFieldSumMax;
                for (size_t i = 0; i < compiled.code.size() && fieldSum; ++i)
                    fieldSum = compiled.code[i].op == (i == 0 ? Op::Field : Op::FieldAdd) &&
                               compiled.code[i].arg == int32_t(i);
                if (fieldSum) compiled.path = Path::FieldSum;
            }
            if (plainField) {
                compiled.field = compiled.code[0].arg;
                compiled.code.clear();
                term.simpleField = compiled.field;
                // Count asks only whether a value is there, so any field kind
                // goes; ExprNumber would miss a text value.
                compiled.path = kind == TAggKind::Count &&
                                        fields_.ExprFieldKind(compiled.field) != TExprValue::Number
                                    ? Path::CountValue
                                    : Path::Field;
            }
        }
        compiled.kind = term.kind;
        Expect(TokenKind::RParen);
        Leave();
        out_->terms.push_back(term);
        out_->compiled.push_back(std::move(compiled));
        Emit({Op::Term, int32_t(index)}, name.pos);
    }
};

} // namespace

std::unique_ptr<TAggregateExpression> TAggregateExpression::Parse(const QString& text,
                                                                  const TExprFieldSource& fields) {
    return TAggregateParser(text, fields).Run();
}

void TAggregateExpression::Merge(TAggKind kind, TAggState& into, const TAggState& from) {
    if (from.count == 0) return;
    switch (kind) {
    case TAggKind::Min:
        if (into.count == 0 || from.min < into.min) into.min = from.min;
        break;
    case TAggKind::Max:
        if (into.count == 0 || from.max > into.max) into.max = from.max;
        break;
    default:
        break;
    }
    into.sum += from.sum;
    into.count += from.count;
}

} // namespace vm
