// Filter conditions: parsed once into a flat postfix program, run per record.
//
// Grammar (keywords and field names in any letter case):
//   condition  := conjunct { OR conjunct }
//   conjunct   := negation { AND negation }
//   negation   := NOT negation | predicate
//   predicate  := sum [ (= | <> | != | < | > | <= | >=) sum | IS [NOT] NULL ]
//   sum        := product { (+ | -) product }
//   product    := unary { (* | /) unary }
//   unary      := (- | +) unary | primary
//   primary    := number | 'string' | "string" | TRUE | FALSE | NULL
//               | name | [name with blanks] | ( condition )
//
// Rules where the language has to choose:
// - Logic is two-valued.  A comparison with a NULL operand is false, so
//   NOT (A > 5) holds for a record whose A is NULL; IS NULL / IS NOT NULL test
//   for NULL explicitly.  A NULL boolean field standing alone is false.
// - Texts compare case-sensitively, character code by character code.
// - A number compared with a text: when the text reads as a number (blanks
//   around it allowed) the two compare as numbers, so Distrito = '5' finds
//   district 5; otherwise the number is written in its shortest form ("5",
//   "2.5") and the two compare as texts.
// - A boolean compared with a text compares with the text TRUE or FALSE in any
//   letter case; any other text makes the comparison false.  Booleans order
//   FALSE before TRUE.  A condition or boolean field compared with a number is
//   a parse error (it catches (A < B) < 3); a field of undeclared kind that
//   turns out boolean compares with a number as 0 or 1.
// - Arithmetic needs numbers: a field or constant known to be a text or a
//   boolean is rejected when the expression is parsed.  A field whose kind the
//   table does not declare is converted when the record is read: a text that
//   reads as a number counts as that number, any other value makes NULL.
//   Arithmetic with NULL is NULL, and so is a division by zero.
// - Operands of AND, OR, NOT and the whole filter must be conditions
//   (comparisons, IS NULL tests, TRUE, FALSE or boolean fields); a number or a
//   text there is a parse error rather than a silent truth value.
//
// - An empty or blank text is an error ("empty expression"): a dataset with no
//   filter text simply has no filter to parse.
// - Errors give positions counted in characters from 0, so the end of the
//   text is its length: Filter expression "(A >= ": missing operand at
//   position 6.
//
// The program is flat and evaluated with an explicit stack, so a very long
// chain such as A=1 OR A=2 OR ... costs no recursion; only parentheses and
// unary operators nest, and the parser bounds that nesting.

#include "dataset/expression.h"
#include "dataset/expression_lexer.h"

#include <QLocale>

#include <cmath>

namespace vm {

namespace {

using expr::Token;
using expr::TokenKind;

// The kind an operand is known to have when the filter is parsed; Any when
// only the record can tell (a NULL constant, a field of undeclared kind).
enum class SKind : uint8_t { Number, Text, Bool, Any };

enum class Op : uint8_t {
    PushNumField, // via ExprNumber: the fast path for numeric fields
    PushField,    // via ExprValue
    PushNum,      // a number constant, kept in the instruction
    PushConst,
    ToNumber, // converts an operand of undeclared kind for arithmetic
    Neg,
    Add,
    Sub,
    Mul,
    Div,
    CmpNum,         // both operands known to be numbers
    CmpFieldNumber, // a numeric field against a number constant, in one step
    Cmp,            // general comparison
    IsNull,
    IsNotNull,
    Not,
    ToCond,             // a value of undeclared kind used as a condition
    JumpIfFalseElsePop, // AND: keep a false left side as the result
    JumpIfTrueElsePop,  // OR: keep a true left side as the result
};

enum class CmpOp : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };

struct Instr {
    Op op;
    CmpOp cmp = CmpOp::Eq;
    int32_t arg = 0;     // field, constant index or jump target
    int32_t storage = 0; // PushField: which per-call text storage it fills
    double value = 0;    // PushNum
};

// One stack entry; booleans keep 0 or 1 in `number`.  A text is not owned:
// it points at a constant of the filter or at the per-call slot of the field
// instruction that read it, so entries stay trivial and cost nothing to set
// up for the many filters that never touch a text.
struct Slot {
    TExprValue::Kind kind;
    double number;
    const QString* text;

    void setNull() { kind = TExprValue::Null; }
    void setNumber(double v) {
        kind = TExprValue::Number;
        number = v;
    }
    void setBool(bool v) {
        kind = TExprValue::Boolean;
        number = v ? 1 : 0;
    }
    // `storage` keeps a text value alive for the rest of the evaluation.
    void set(TExprValue v, QString& storage) {
        kind = v.kind;
        switch (v.kind) {
        case TExprValue::Number:
            number = v.number;
            break;
        case TExprValue::Boolean:
            number = v.boolean ? 1 : 0;
            break;
        case TExprValue::Text:
            storage = std::move(v.text);
            text = &storage;
            break;
        case TExprValue::Null:
            break;
        }
    }
    void setConst(const TExprValue& v) {
        kind = v.kind;
        number = v.kind == TExprValue::Boolean ? (v.boolean ? 1 : 0) : v.number;
        text = &v.text;
    }
    bool isTrue() const { return kind == TExprValue::Boolean && number != 0; }
};

bool orderHolds(CmpOp op, int c) {
    switch (op) {
    case CmpOp::Eq:
        return c == 0;
    case CmpOp::Ne:
        return c != 0;
    case CmpOp::Lt:
        return c < 0;
    case CmpOp::Gt:
        return c > 0;
    case CmpOp::Le:
        return c <= 0;
    case CmpOp::Ge:
        return c >= 0;
    }
    return false;
}

bool compareNumbers(CmpOp op, double a, double b) {
    // Spelled out rather than through orderHolds() so that NaN compares unequal to
    // everything, as a double should.
    switch (op) {
    case CmpOp::Eq:
        return a == b;
    case CmpOp::Ne:
        return a != b;
    case CmpOp::Lt:
        return a < b;
    case CmpOp::Gt:
        return a > b;
    case CmpOp::Le:
        return a <= b;
    case CmpOp::Ge:
        return a >= b;
    }
    return false;
}

int signOf(int c) {
    return (c > 0) - (c < 0);
}

// Only the pair's kinds matter, so the mixed cases are handled once with
// the number (or boolean) on the left and the operator mirrored if needed.
CmpOp mirror(CmpOp op) {
    switch (op) {
    case CmpOp::Lt:
        return CmpOp::Gt;
    case CmpOp::Gt:
        return CmpOp::Lt;
    case CmpOp::Le:
        return CmpOp::Ge;
    case CmpOp::Ge:
        return CmpOp::Le;
    default:
        return op;
    }
}

bool compareNumberText(CmpOp op, double a, const QString& b) {
    double bn;
    if (expr::TextToNumber(b, bn)) return compareNumbers(op, a, bn);
    const QString as = QString::number(a, 'g', QLocale::FloatingPointShortest);
    return orderHolds(op, signOf(as.compare(b, Qt::CaseSensitive)));
}

bool compareBoolText(CmpOp op, double a, const QString& b) {
    const QString t = b.trimmed();
    double bn;
    if (t.compare(u"TRUE", Qt::CaseInsensitive) == 0)
        bn = 1;
    else if (t.compare(u"FALSE", Qt::CaseInsensitive) == 0)
        bn = 0;
    else
        return false;
    return compareNumbers(op, a, bn);
}

bool compareSlots(CmpOp op, const Slot& a, const Slot& b) {
    using K = TExprValue::Kind;
    if (a.kind == K::Null || b.kind == K::Null) return false;
    if (a.kind == K::Text && b.kind == K::Text)
        return orderHolds(op, signOf(a.text->compare(*b.text, Qt::CaseSensitive)));
    if (a.kind != K::Text && b.kind != K::Text) return compareNumbers(op, a.number, b.number);
    // Exactly one side is a text.
    const bool textLeft = a.kind == K::Text;
    const Slot& other = textLeft ? b : a;
    const QString& text = textLeft ? *a.text : *b.text;
    const CmpOp o = textLeft ? mirror(op) : op;
    return other.kind == K::Number ? compareNumberText(o, other.number, text)
                                   : compareBoolText(o, other.number, text);
}

class TCompiledFilter final : public TFilterExpression {
public:
    std::vector<Instr> code;
    std::vector<TExprValue> constants;
    int maxDepth = 0;
    int fieldTexts = 0; // PushField instructions, each with its own text storage

    bool Matches(const TExprRecord& record) const override;

private:
    bool Run(const TExprRecord& record, Slot* st, QString* texts) const;
};

bool TCompiledFilter::Matches(const TExprRecord& record) const {
    // Fixed arrays cover ordinary filters; only unusually deep or text-heavy
    // ones pay for heap buffers.
    constexpr int kLocalSlots = 32;
    constexpr int kLocalTexts = 4;
    Slot local[kLocalSlots];
    std::vector<Slot> heap;
    Slot* st = local;
    if (maxDepth > kLocalSlots) {
        heap.resize(size_t(maxDepth));
        st = heap.data();
    }
    if (fieldTexts == 0) return Run(record, st, nullptr);
    if (fieldTexts <= kLocalTexts) {
        QString texts[kLocalTexts];
        return Run(record, st, texts);
    }
    std::vector<QString> texts(static_cast<size_t>(fieldTexts));
    return Run(record, st, texts.data());
}

bool TCompiledFilter::Run(const TExprRecord& record, Slot* st, QString* texts) const {
    int sp = 0;
    const size_t n = code.size();
    for (size_t pc = 0; pc < n; ++pc) {
        const Instr& in = code[pc];
        switch (in.op) {
        case Op::PushNumField: {
            double v;
            if (record.ExprNumber(in.arg, v))
                st[sp].setNumber(v);
            else
                st[sp].setNull();
            ++sp;
            break;
        }
        case Op::PushField:
            st[sp++].set(record.ExprValue(in.arg), texts[in.storage]);
            break;
        case Op::PushNum:
            st[sp++].setNumber(in.value);
            break;
        case Op::PushConst:
            st[sp++].setConst(constants[size_t(in.arg)]);
            break;
        case Op::ToNumber: {
            Slot& s = st[sp - 1];
            double v;
            if (s.kind == TExprValue::Text && expr::TextToNumber(*s.text, v))
                s.setNumber(v);
            else if (s.kind != TExprValue::Number)
                s.setNull();
            break;
        }
        case Op::Neg:
            if (st[sp - 1].kind == TExprValue::Number) st[sp - 1].number = -st[sp - 1].number;
            break;
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div: {
            --sp;
            Slot& a = st[sp - 1];
            const Slot& b = st[sp];
            if (a.kind != TExprValue::Number || b.kind != TExprValue::Number) {
                a.setNull();
                break;
            }
            switch (in.op) {
            case Op::Add:
                a.number += b.number;
                break;
            case Op::Sub:
                a.number -= b.number;
                break;
            case Op::Mul:
                a.number *= b.number;
                break;
            default:
                if (b.number == 0)
                    a.setNull();
                else
                    a.number /= b.number;
                break;
            }
            break;
        }
        case Op::CmpNum: {
            --sp;
            Slot& a = st[sp - 1];
            const Slot& b = st[sp];
            const bool r = a.kind == TExprValue::Number && b.kind == TExprValue::Number &&
                           compareNumbers(in.cmp, a.number, b.number);
            a.setBool(r);
            break;
        }
        case Op::CmpFieldNumber: {
            double v;
            st[sp++].setBool(record.ExprNumber(in.arg, v) && compareNumbers(in.cmp, v, in.value));
            break;
        }
        case Op::Cmp: {
            --sp;
            const bool r = compareSlots(in.cmp, st[sp - 1], st[sp]);
            st[sp - 1].setBool(r);
            break;
        }
        case Op::IsNull:
            st[sp - 1].setBool(st[sp - 1].kind == TExprValue::Null);
            break;
        case Op::IsNotNull:
            st[sp - 1].setBool(st[sp - 1].kind != TExprValue::Null);
            break;
        case Op::Not:
            st[sp - 1].setBool(!st[sp - 1].isTrue());
            break;
        case Op::ToCond:
            st[sp - 1].setBool(st[sp - 1].isTrue());
            break;
        case Op::JumpIfFalseElsePop:
            if (!st[sp - 1].isTrue())
                pc = size_t(in.arg) - 1;
            else
                --sp;
            break;
        case Op::JumpIfTrueElsePop:
            if (st[sp - 1].isTrue())
                pc = size_t(in.arg) - 1;
            else
                --sp;
            break;
        }
    }
    return sp > 0 && st[sp - 1].isTrue();
}

// Recursive descent straight to postfix code.  Recursion happens only for
// parentheses, NOT and unary signs, and the cursor bounds its depth.
class TFilterParser : private expr::TTokenCursor {
public:
    TFilterParser(const QString& text, const TExprFieldSource& fields)
        : TTokenCursor(QStringLiteral("Filter expression"), text, true), fields_(fields) {}

    std::unique_ptr<TFilterExpression> Run() {
        out_ = std::make_unique<TCompiledFilter>();
        const qsizetype start = peek().pos;
        RequireCondition(Condition(), start);
        RequireEnd();
        return std::move(out_);
    }

private:
    const TExprFieldSource& fields_;
    int sp_ = 0;
    std::unique_ptr<TCompiledFilter> out_;

    size_t Emit(Op op, int32_t arg = 0, CmpOp cmp = CmpOp::Eq) {
        switch (op) {
        case Op::PushNumField:
        case Op::PushField:
        case Op::PushNum:
        case Op::PushConst:
            ++sp_;
            break;
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
        case Op::CmpNum:
        case Op::Cmp:
        case Op::JumpIfFalseElsePop: // falls through with the left side popped
        case Op::JumpIfTrueElsePop:
            --sp_;
            break;
        default:
            break;
        }
        out_->maxDepth = std::max(out_->maxDepth, sp_);
        std::vector<Instr>& code = out_->code;
        // Field-against-constant is what most filters are made of; one
        // instruction instead of three.  Nothing jumps between the two pushes.
        if (op == Op::CmpNum && code.size() >= 2) {
            Instr& a = code[code.size() - 2];
            const Instr& b = code.back();
            const bool fieldFirst = a.op == Op::PushNumField && b.op == Op::PushNum;
            if (fieldFirst || (a.op == Op::PushNum && b.op == Op::PushNumField)) {
                a = fieldFirst ? Instr{Op::CmpFieldNumber, cmp, a.arg, 0, b.value}
                               : Instr{Op::CmpFieldNumber, mirror(cmp), b.arg, 0, a.value};
                code.pop_back();
                return code.size() - 1;
            }
        }
        code.push_back({op, cmp, arg, 0, 0});
        return code.size() - 1;
    }

    void EmitField(int field) {
        Emit(Op::PushField, field);
        out_->code.back().storage = out_->fieldTexts++;
    }

    void PushConst(const TExprValue& v) {
        if (v.kind == TExprValue::Number) {
            Emit(Op::PushNum);
            out_->code.back().value = v.number;
            return;
        }
        out_->constants.push_back(v);
        Emit(Op::PushConst, int32_t(out_->constants.size() - 1));
    }

    void RequireCondition(SKind kind, qsizetype pos) {
        if (kind == SKind::Any)
            Emit(Op::ToCond);
        else if (kind != SKind::Bool)
            syntax().Fail(kind == SKind::Number
                              ? QStringLiteral("expected a condition, found a number")
                              : QStringLiteral("expected a condition, found a text"),
                          pos);
    }

    void RequireNumber(SKind kind, qsizetype pos) {
        if (kind == SKind::Any)
            Emit(Op::ToNumber);
        else if (kind != SKind::Number)
            syntax().Fail(kind == SKind::Text ? QStringLiteral("arithmetic on a text")
                                              : QStringLiteral("arithmetic on a condition"),
                          pos);
    }

    SKind Condition() {
        qsizetype pos = peek().pos;
        SKind kind = Conjunct();
        if (peek().kind != TokenKind::Or) return kind;
        while (peek().kind == TokenKind::Or) {
            RequireCondition(kind, pos);
            next();
            const size_t jump = Emit(Op::JumpIfTrueElsePop);
            pos = peek().pos;
            kind = Conjunct();
            RequireCondition(kind, pos);
            kind = SKind::Bool;
            out_->code[jump].arg = int32_t(out_->code.size());
        }
        return SKind::Bool;
    }

    SKind Conjunct() {
        qsizetype pos = peek().pos;
        SKind kind = Negation();
        if (peek().kind != TokenKind::And) return kind;
        while (peek().kind == TokenKind::And) {
            RequireCondition(kind, pos);
            next();
            const size_t jump = Emit(Op::JumpIfFalseElsePop);
            pos = peek().pos;
            kind = Negation();
            RequireCondition(kind, pos);
            kind = SKind::Bool;
            out_->code[jump].arg = int32_t(out_->code.size());
        }
        return SKind::Bool;
    }

    SKind Negation() {
        if (peek().kind != TokenKind::Not) return Predicate();
        const Token& notToken = next();
        Enter(notToken.pos);
        const qsizetype pos = peek().pos;
        const SKind kind = Negation();
        RequireCondition(kind, pos);
        Emit(Op::Not);
        Leave();
        return SKind::Bool;
    }

    static bool IsComparison(TokenKind k, CmpOp& op) {
        switch (k) {
        case TokenKind::Eq:
            op = CmpOp::Eq;
            return true;
        case TokenKind::Ne:
            op = CmpOp::Ne;
            return true;
        case TokenKind::Lt:
            op = CmpOp::Lt;
            return true;
        case TokenKind::Gt:
            op = CmpOp::Gt;
            return true;
        case TokenKind::Le:
            op = CmpOp::Le;
            return true;
        case TokenKind::Ge:
            op = CmpOp::Ge;
            return true;
        default:
            return false;
        }
    }

    SKind Predicate() {
        const SKind left = Sum();
        CmpOp op;
        if (IsComparison(peek().kind, op)) {
            const Token& opToken = next();
            const SKind right = Sum();
            // Catches (A < B) < 3, which would otherwise compare a truth value with 3.
            if ((left == SKind::Bool && right == SKind::Number) ||
                (left == SKind::Number && right == SKind::Bool))
                syntax().Fail(QStringLiteral("cannot compare a condition with a number"),
                              opToken.pos);
            Emit(left == SKind::Number && right == SKind::Number ? Op::CmpNum : Op::Cmp, 0, op);
            return SKind::Bool;
        }
        if (peek().kind == TokenKind::Is) {
            next();
            bool negated = false;
            if (peek().kind == TokenKind::Not) {
                next();
                negated = true;
            }
            if (peek().kind != TokenKind::Null)
                syntax().Fail(
                    QStringLiteral("expected NULL after IS, found %1").arg(syntax().Quote(peek())),
                    peek().pos);
            next();
            Emit(negated ? Op::IsNotNull : Op::IsNull);
            return SKind::Bool;
        }
        return left;
    }

    SKind Sum() {
        qsizetype pos = peek().pos;
        SKind kind = Product();
        while (peek().kind == TokenKind::Plus || peek().kind == TokenKind::Minus) {
            RequireNumber(kind, pos);
            const Op op = next().kind == TokenKind::Plus ? Op::Add : Op::Sub;
            pos = peek().pos;
            RequireNumber(Product(), pos);
            Emit(op);
            kind = SKind::Number;
        }
        return kind;
    }

    SKind Product() {
        qsizetype pos = peek().pos;
        SKind kind = Unary();
        while (peek().kind == TokenKind::Star || peek().kind == TokenKind::Slash) {
            RequireNumber(kind, pos);
            const Op op = next().kind == TokenKind::Star ? Op::Mul : Op::Div;
            pos = peek().pos;
            RequireNumber(Unary(), pos);
            Emit(op);
            kind = SKind::Number;
        }
        return kind;
    }

    SKind Unary() {
        if (peek().kind != TokenKind::Minus && peek().kind != TokenKind::Plus) return Primary();
        const Token& sign = next();
        const bool minus = sign.kind == TokenKind::Minus;
        Enter(sign.pos);
        const qsizetype pos = peek().pos;
        RequireNumber(Unary(), pos);
        if (minus) Emit(Op::Neg);
        Leave();
        return SKind::Number;
    }

    SKind Primary() {
        const Token& t = next();
        switch (t.kind) {
        case TokenKind::Number:
            PushConst(TExprValue::fromNumber(t.number));
            return SKind::Number;
        case TokenKind::String:
            PushConst(TExprValue::fromText(t.text));
            return SKind::Text;
        case TokenKind::True:
            PushConst(TExprValue::fromBoolean(true));
            return SKind::Bool;
        case TokenKind::False:
            PushConst(TExprValue::fromBoolean(false));
            return SKind::Bool;
        case TokenKind::Null:
            PushConst(TExprValue::null());
            return SKind::Any;
        case TokenKind::Name:
            return Field(t);
        case TokenKind::LParen: {
            Enter(t.pos);
            const SKind kind = Condition();
            if (peek().kind != TokenKind::RParen)
                syntax().Fail(
                    peek().kind == TokenKind::End
                        ? QStringLiteral("missing \")\"")
                        : QStringLiteral("expected \")\", found %1").arg(syntax().Quote(peek())),
                    peek().pos);
            next();
            Leave();
            return kind;
        }
        case TokenKind::End:
        case TokenKind::RParen:
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::Eq:
        case TokenKind::Ne:
        case TokenKind::Lt:
        case TokenKind::Gt:
        case TokenKind::Le:
        case TokenKind::Ge:
        case TokenKind::And:
        case TokenKind::Or:
        case TokenKind::Is:
            syntax().Fail(QStringLiteral("missing operand"), t.pos);
        case TokenKind::Not:
            break;
        }
        // NOT where a value belongs, as in A = NOT B.
        syntax().Fail(QStringLiteral("unexpected %1").arg(syntax().Quote(t)), t.pos);
    }

    SKind Field(const Token& t) {
        if (peek().kind == TokenKind::LParen && !t.bracketed)
            syntax().Fail(QStringLiteral("unknown function %1").arg(syntax().QuoteName(t.text)),
                          t.pos);
        const int field = fields_.ExprFieldIndex(t.text);
        if (field < 0)
            syntax().Fail(QStringLiteral("unknown field %1").arg(syntax().QuoteName(t.text)),
                          t.pos);
        switch (fields_.ExprFieldKind(field)) {
        case TExprValue::Number:
            Emit(Op::PushNumField, field);
            return SKind::Number;
        case TExprValue::Text:
            EmitField(field);
            return SKind::Text;
        case TExprValue::Boolean:
            EmitField(field);
            return SKind::Bool;
        case TExprValue::Null:
            break;
        }
        EmitField(field);
        return SKind::Any;
    }
};

} // namespace

std::unique_ptr<TFilterExpression> TFilterExpression::Parse(const QString& text,
                                                            const TExprFieldSource& fields) {
    return TFilterParser(text, fields).Run();
}

} // namespace vm
