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
// Accumulate is the hot loop of grouping (records x aggregates), so the
// per-record program is a flat array run over a fixed stack of doubles, with
// plain-field arguments short-circuited to one ExprNumber call.

#include "dataset/expression.h"
#include "dataset/expression_lexer.h"

namespace vm {

namespace {

using expr::Token;
using expr::TokenKind;

enum class Op : uint8_t { Field, Const, Term, Neg, Add, Sub, Mul, Div };

struct Instr {
    Op op;
    int32_t arg = 0; // field or term index
    double value = 0;
};

// Neither program may need more stack than this; the parser rejects texts
// that would (only absurd nesting gets there).
constexpr int kMaxStack = 256;

int StackEffect(Op op) {
    switch (op) {
    case Op::Field:
    case Op::Const:
    case Op::Term:
        return 1;
    case Op::Neg:
        return 0;
    default:
        return -1;
    }
}

bool Apply(Op op, double* st, int& sp) {
    if (op == Op::Neg) {
        st[sp - 1] = -st[sp - 1];
        return true;
    }
    --sp;
    const double b = st[sp];
    double& a = st[sp - 1];
    switch (op) {
    case Op::Add:
        a += b;
        break;
    case Op::Sub:
        a -= b;
        break;
    case Op::Mul:
        a *= b;
        break;
    case Op::Div:
        if (b == 0) return false;
        a /= b;
        break;
    default:
        break;
    }
    return true;
}

struct CompiledTerm {
    std::vector<Instr> code;   // empty when the argument is a plain field or *
    int field = -1;            // the plain field
    bool countByValue = false; // Count of a non-numeric plain field
};

class TCompiledAggregate final : public TAggregateExpression {
public:
    std::vector<Term> terms;
    std::vector<CompiledTerm> compiled;
    std::vector<Instr> formula;

    const std::vector<Term>& Terms() const override { return terms; }
    void Accumulate(size_t term, TAggState& state, const TExprRecord& record) const override;
    TExprValue Result(const std::vector<TAggState>& states) const override;

private:
    static bool Evaluate(const CompiledTerm& t, const TExprRecord& record, double& value);
};

bool TCompiledAggregate::Evaluate(const CompiledTerm& t, const TExprRecord& record, double& value) {
    if (t.code.empty()) return record.ExprNumber(t.field, value);
    double st[kMaxStack];
    int sp = 0;
    for (const Instr& in : t.code) {
        switch (in.op) {
        case Op::Field:
            if (!record.ExprNumber(in.arg, st[sp])) return false;
            ++sp;
            break;
        case Op::Const:
            st[sp++] = in.value;
            break;
        default:
            if (!Apply(in.op, st, sp)) return false;
            break;
        }
    }
    value = st[0];
    return true;
}

void TCompiledAggregate::Accumulate(size_t term, TAggState& state,
                                    const TExprRecord& record) const {
    if (term >= terms.size()) return;
    const TAggKind kind = terms[term].kind;
    if (kind == TAggKind::CountStar) {
        ++state.count;
        return;
    }
    const CompiledTerm& t = compiled[term];
    if (t.countByValue) {
        if (!record.ExprValue(t.field).isNull()) ++state.count;
        return;
    }
    double v;
    if (!Evaluate(t, record, v)) return;
    switch (kind) {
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

TExprValue TCompiledAggregate::Result(const std::vector<TAggState>& states) const {
    if (states.size() < terms.size()) return TExprValue::null();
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
            if (s.count == 0) return TExprValue::null();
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
            if (!Apply(in.op, st, sp)) return TExprValue::null();
            break;
        }
    }
    return sp == 1 ? TExprValue::fromNumber(st[0]) : TExprValue::null();
}

bool AggregateKind(const QString& name, TAggKind& kind) {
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
class TAggregateParser {
public:
    TAggregateParser(const QString& text, const TExprFieldSource& fields)
        : syntax_(QStringLiteral("Aggregate expression"), text), fields_(fields) {}

    std::unique_ptr<TAggregateExpression> Run() {
        tokens_ = expr::Tokenize(syntax_, false);
        out_ = std::make_unique<TCompiledAggregate>();
        if (peek().kind == TokenKind::End) syntax_.Fail(QStringLiteral("empty expression"), 0);
        code_ = &out_->formula;
        Sum();
        if (peek().kind == TokenKind::RParen)
            syntax_.Fail(QStringLiteral("unbalanced \")\""), peek().pos);
        if (peek().kind != TokenKind::End)
            syntax_.Fail(QStringLiteral("unexpected %1").arg(syntax_.Quote(peek())), peek().pos);
        return std::move(out_);
    }

private:
    expr::TExprSyntax syntax_;
    const TExprFieldSource& fields_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
    int depth_ = 0;
    std::unique_ptr<TCompiledAggregate> out_;
    std::vector<Instr>* code_ = nullptr;
    int sp_ = 0;
    bool inArgument_ = false;
    // The first text or boolean field of the argument being parsed: fine for
    // Count of that field alone, an error anywhere else.
    const Token* textField_ = nullptr;

    const Token& peek() const { return tokens_[at_]; }
    const Token& next() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }

    void Enter(qsizetype pos) {
        if (++depth_ > expr::kMaxNesting)
            syntax_.Fail(QStringLiteral("expression nested too deeply"), pos);
    }
    void Leave() { --depth_; }

    void Emit(Instr in, qsizetype pos) {
        sp_ += StackEffect(in.op);
        if (sp_ > kMaxStack) syntax_.Fail(QStringLiteral("expression too complex"), pos);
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
            syntax_.Fail(QStringLiteral("unexpected text %1").arg(syntax_.Quote(t)), t.pos);
        case TokenKind::Star:
            // Count(*) is handled by Function; a star anywhere else is a missing operand.
        default:
            syntax_.Fail(QStringLiteral("missing operand"), t.pos);
        }
    }

    void Expect(TokenKind kind) {
        if (peek().kind == kind) {
            next();
            return;
        }
        syntax_.Fail(peek().kind == TokenKind::End
                         ? QStringLiteral("missing \")\"")
                         : QStringLiteral("expected \")\", found %1").arg(syntax_.Quote(peek())),
                     peek().pos);
    }

    void Field(const Token& t) {
        const int field = fields_.ExprFieldIndex(t.text);
        if (field < 0)
            syntax_.Fail(QStringLiteral("unknown field %1").arg(syntax_.QuoteName(t.text)), t.pos);
        if (!inArgument_)
            syntax_.Fail(QStringLiteral("field %1 outside an aggregate function")
                             .arg(syntax_.QuoteName(t.text)),
                         t.pos);
        const TExprValue::Kind kind = fields_.ExprFieldKind(field);
        if ((kind == TExprValue::Text || kind == TExprValue::Boolean) && textField_ == nullptr) {
            textField_ = &t;
        }
        Emit({Op::Field, field}, t.pos);
    }

    void Function(const Token& name) {
        TAggKind kind;
        if (!AggregateKind(name.text, kind))
            syntax_.Fail(QStringLiteral("unknown function %1").arg(syntax_.QuoteName(name.text)),
                         name.pos);
        if (inArgument_)
            syntax_.Fail(
                QStringLiteral("nested aggregate function %1").arg(syntax_.QuoteName(name.text)),
                name.pos);
        const Token& open = next();
        Enter(open.pos);

        const size_t index = out_->terms.size();
        TAggregateExpression::Term term{kind, -1};
        CompiledTerm compiled;
        if (peek().kind == TokenKind::Star) {
            if (kind != TAggKind::Count)
                syntax_.Fail(QStringLiteral("\"*\" is allowed only in Count(*)"), peek().pos);
            next();
            term.kind = TAggKind::CountStar;
        } else {
            std::vector<Instr>* outer = code_;
            const int outerSp = sp_;
            code_ = &compiled.code;
            sp_ = 0;
            inArgument_ = true;
            textField_ = nullptr;
            Sum();
            inArgument_ = false;
            code_ = outer;
            sp_ = outerSp;
            const bool plainField = compiled.code.size() == 1 && compiled.code[0].op == Op::Field;
            // Count asks only whether a value is there, so any field kind
            // goes; ExprNumber would miss a text value.
            if (plainField && kind == TAggKind::Count &&
                fields_.ExprFieldKind(compiled.code[0].arg) != TExprValue::Number)
                compiled.countByValue = true;
            if (textField_ != nullptr) {
                if (kind != TAggKind::Count || !plainField)
                    syntax_.Fail(QStringLiteral("field %1 is not a number")
                                     .arg(syntax_.QuoteName(textField_->text)),
                                 textField_->pos);
            }
            if (plainField) {
                compiled.field = compiled.code[0].arg;
                compiled.code.clear();
                term.simpleField = compiled.field;
            }
        }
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
