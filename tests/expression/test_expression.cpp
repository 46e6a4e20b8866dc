// Filters and aggregate formulas over a tiny in-memory table whose four
// records hold NULLs in different fields, so each case shows which records a
// rule lets through.

#include "dataset/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace vm;

namespace {

class TestTable : public TExprFieldSource {
public:
    struct Row : TExprRecord {
        std::vector<TExprValue> values;
        TExprValue ExprValue(int field) const override { return values[size_t(field)]; }
        bool ExprNumber(int field, double& value) const override {
            const TExprValue& v = values[size_t(field)];
            if (v.kind != TExprValue::Number) return false;
            value = v.number;
            return true;
        }
    };

    std::vector<QString> names;
    std::vector<TExprValue::Kind> kinds;
    std::vector<Row> rows;

    int ExprFieldIndex(const QString& name) const override {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    TExprValue::Kind ExprFieldKind(int field) const override { return kinds[size_t(field)]; }
};

TExprValue N(double v) {
    return TExprValue::fromNumber(v);
}
TExprValue T(const char* v) {
    return TExprValue::fromText(QString::fromUtf8(v));
}
TExprValue B(bool v) {
    return TExprValue::fromBoolean(v);
}
const TExprValue Null;

// U has no declared kind: its values are a number, a numeric text, NULL and a text.
TestTable Fixture() {
    TestTable t;
    t.names = {"A", "B", "NAME", "FLAG", "Two Words", "U"};
    t.kinds = {TExprValue::Number,  TExprValue::Number, TExprValue::Text,
               TExprValue::Boolean, TExprValue::Number, TExprValue::Null};
    auto row = [&](std::vector<TExprValue> v) {
        TestTable::Row r;
        r.values = std::move(v);
        t.rows.push_back(std::move(r));
    };
    row({N(1), N(2), T("Ana"), B(true), N(10), N(5)});
    row({N(300), Null, T("bob"), B(false), Null, T("7")});
    row({Null, N(0), T("O'Neil"), Null, N(3.5), Null});
    row({N(256), N(-1.5), Null, B(true), N(0), T("x")});
    return t;
}

std::string MatchPattern(const TFilterExpression& f, const TestTable& t) {
    std::string s;
    for (const auto& r : t.rows)
        s += f.Matches(r) ? '1' : '0';
    return s;
}

std::string ParseError(const QString& text, bool aggregate, const TestTable& t) {
    try {
        if (aggregate)
            TAggregateExpression::Parse(text, t);
        else
            TFilterExpression::Parse(text, t);
    } catch (const EExpressionError& e) {
        return e.message().toStdString();
    }
    return "no error";
}

// The formula over the given records, or nullopt when it has no value.
std::optional<double> Evaluate(const TAggregateExpression& a,
                               const std::vector<const TExprRecord*>& records) {
    std::vector<TAggState> states(a.Terms().size());
    for (const TExprRecord* r : records)
        for (size_t i = 0; i < states.size(); ++i)
            a.Accumulate(i, states[i], *r);
    const TExprValue v = a.Result(states);
    if (v.isNull()) return std::nullopt;
    return v.number;
}

std::vector<const TExprRecord*> All(const TestTable& t) {
    std::vector<const TExprRecord*> out;
    for (const auto& r : t.rows)
        out.push_back(&r);
    return out;
}

} // namespace

TEST(FilterExpression, MatchesRecords) {
    const TestTable t = Fixture();
    struct Case {
        const char* text;
        const char* matches; // one digit per record
    };
    const Case cases[] = {
        {"(A >= 256) AND (A < 320)", "0101"},
        {"(a >= 256) and (A < 320)", "0101"},
        {"256 <= A AND 320 > a", "0101"},
        {"A = 1", "1000"},
        {"A <> 1", "0101"},
        {"A != 1", "0101"},
        {"NOT (A = 1)", "0111"},
        {"A = NULL", "0000"},
        {"A IS NULL", "0010"},
        {"a Is Not null", "1101"},
        {"A + B > 2", "1001"},
        {"A * 2 = 600", "0100"},
        {"A / B > 0", "1000"},
        {"B / 0 IS NULL", "1111"},
        {"-A < -255", "0101"},
        {"A = -1.5e0 * -200", "0100"},
        {"B = -1.5", "0001"},
        {"B >= -15E-1 AND B <= .5", "0011"},
        // Too small for a double is 0; too large is an error (below).
        {"A - 1 = 1e-400 OR B = -0.0000001e-999", "1010"},
        {"A - (B - 1) * 2 = -1", "1000"},
        {"NAME = 'Ana'", "1000"},
        {"NAME = 'ana'", "0000"},
        {"NAME = \"bob\"", "0100"},
        {"NAME = 'O''Neil'", "0010"},
        {"NAME > 'B'", "0110"},
        {"NAME IS NULL", "0001"},
        {"FLAG", "1001"},
        {"NOT FLAG", "0110"},
        {"FLAG = TRUE", "1001"},
        {"FLAG = 'true'", "1001"},
        {"TRUE", "1111"},
        {"false", "0000"},
        {"[Two Words] > 1", "1010"},
        {"[two words] = 0", "0001"},
        {"A = 1 OR NAME = 'bob' AND B IS NULL", "1100"},
        {"(A = 1 OR NAME = 'bob') AND B IS NULL", "0100"},
        {"NOT NOT A = 1", "1000"},
        {"A >= 1 AND A <= 300 AND B <> 0", "1001"},
        // Number against text: numeric when the text reads as a number.
        {"A = '300'", "0100"},
        {"A = ' 256.0 '", "0001"},
        {"'1' = A", "1000"},
        {"A < '1000'", "1101"},
        // ... otherwise as texts: "1" < "Ana" < "bob" and "300" < "bob".
        {"NAME > 300", "1110"},
        // A field of undeclared kind is converted when the record is read.
        {"U = 7", "0100"},
        {"U + 1 = 6", "1000"},
        {"U IS NULL", "0010"},
        {"U = 'x'", "0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const auto f = TFilterExpression::Parse(QString::fromUtf8(c.text), t);
            EXPECT_EQ(MatchPattern(*f, t), c.matches);
        } catch (const EExpressionError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(FilterExpression, ErrorsQuoteTextAndPosition) {
    const TestTable t = Fixture();
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"(A >= ", "Filter expression \"(A >= \": missing operand at position 6"},
        {"Z = 1", "Filter expression \"Z = 1\": unknown field \"Z\" at position 0"},
        {"A = 1 AND [no such] > 2", "unknown field \"no such\" at position 10"},
        {"A = 'abc", "unterminated string at position 4"},
        {"A = 1)", "unbalanced \")\" at position 5"},
        {"(A = 1", "missing \")\" at position 6"},
        {"A = 1 B", "unexpected \"B\" at position 6"},
        {"A IS 1", "expected NULL after IS, found \"1\" at position 5"},
        {"A + 1", "expected a condition, found a number at position 0"},
        {"FLAG AND NAME", "expected a condition, found a text at position 9"},
        {"NAME + 1 > 2", "arithmetic on a text at position 0"},
        {"(A = 1) * 2 > 0", "arithmetic on a condition at position 0"},
        {"FLAG = 1", "cannot compare a condition with a number at position 5"},
        {"(A < B) < 3", "cannot compare a condition with a number at position 8"},
        {"A < B < 3", "unexpected \"<\" at position 6"},
        {"A = 1e999", "number out of range at position 4"},
        {"A = 0.5e309", "number out of range at position 4"},
        {"A = 123456789e-1e", "malformed number at position 4"},
        {"A = 1.2.3", "malformed number at position 4"},
        {"A = 2e", "malformed number at position 4"},
        {"A = 12abc", "malformed number at position 4"},
        {"A # 1", "unexpected character \"#\" at position 2"},
        {"A = \x01", "unexpected character U+0001 at position 4"},
        {"", "empty expression at position 0"},
        {"   ", "empty expression at position 0"},
        {"NOT", "missing operand at position 3"},
        {"A = = 1", "missing operand at position 4"},
        {"A = NOT FLAG", "unexpected \"NOT\" at position 4"},
        {"Upper(NAME) = 'X'", "unknown function \"Upper\" at position 0"},
        {"A = [B", "missing \"]\" after field name at position 4"},
        {"A = []", "empty field name at position 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, c.message,
                            ParseError(QString::fromUtf8(c.text), false, t));
    }
}

// Filter texts come from users and files: every size of hostile text must end
// in a clean error or a working filter, never a crash or stack exhaustion.
TEST(FilterExpression, HostileTextsFailCleanly) {
    const TestTable t = Fixture();
    const QString nested = QString(150, u'(') + "A = 1" + QString(150, u')');
    EXPECT_EQ(MatchPattern(*TFilterExpression::Parse(nested, t), t), "1000");

    for (const QString& text : {QString(100000, u'('), QString("NOT ").repeated(100000) + "FLAG",
                                "A = " + QString(100000, u'-') + "1",
                                "A = " + QString(201, u'(') + "1" + QString(201, u')')})
        EXPECT_PRED_FORMAT2(testing::IsSubstring, "nested too deeply", ParseError(text, false, t));

    // Long flat chains cost no recursion, in the parser or the evaluation.
    const QString chain = QString("A = 2 OR ").repeated(50000) + "A = 300 AND B IS NULL";
    EXPECT_EQ(MatchPattern(*TFilterExpression::Parse(chain, t), t), "0100");
    const QString sum = "A" + QString(" + 0").repeated(50000) + " = 256";
    EXPECT_EQ(MatchPattern(*TFilterExpression::Parse(sum, t), t), "0001");

    // A huge number of digits, and a huge text quoted back in the message.
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "number out of range",
                        ParseError("A = " + QString(5000, u'9'), false, t));
    const std::string message = ParseError("A = 1 " + QString(500000, u'x'), false, t);
    EXPECT_LT(message.size(), 400u);
    EXPECT_NE(message.find("unexpected"), std::string::npos);
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "longer than 1000000 characters",
                        ParseError("A = 1 OR " + QString(1000000, u' ') + "A = 2", false, t));
}

TEST(AggregateExpression, Values) {
    const TestTable t = Fixture();
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"Sum(A)", 557},
        {"sum(a)", 557},
        {"SUM([two words])", 13.5},
        {"Count(*)", 4},
        {"count(A)", 3},
        {"Count(NAME)", 3},
        {"Count(FLAG)", 3},
        {"Min(B)", -1.5},
        {"Max(B)", 2},
        {"Avg(A)", 557.0 / 3},
        // Records where any operand is NULL add nothing.
        {"Sum(A+B)", 257.5},
        {"Sum(A*2 - (B + 1))", 511.5},
        {"Sum(A/B)", 0.5 + 256 / -1.5},
        {"Count(A+B)", 2},
        {"Sum(B/(A-A))", std::nullopt},
        {"Count(B/(A-A))", 0},
        {"Count(*)-Count(*)+Sum(A) + Sum(B)", 557.5},
        {"Sum(A)/Count(*)", 557.0 / 4},
        {"Sum(A)/(Count(*)-Count(*))", std::nullopt},
        {"-Sum(A) * 2 + 10", -1104},
        {"Max(A) - Min(A)", 299},
        {"2 * (Sum(A) + 1)", 1116},
        {"Sum(-A + 1e1)", -527},
        {"Sum(2 - A)", 6 - 557},
        {"Sum(A - B * 2)", -3 + 259},
        {"Sum(A * A)", 1 + 90000 + 65536},
        {"Sum(A / 0)", std::nullopt},
        {"Sum(A / (B - B))", std::nullopt},
        {"Sum(U)", 5},
        {"Count(U)", 3},
        {"Sum(A) + Sum(U * 0 + 1)", 558},
        {"42", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const auto a = TAggregateExpression::Parse(QString::fromUtf8(c.text), t);
            const std::optional<double> v = Evaluate(*a, All(t));
            ASSERT_EQ(v.has_value(), c.value.has_value());
            if (v) {
                EXPECT_DOUBLE_EQ(*v, *c.value);
            }
        } catch (const EExpressionError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(AggregateExpression, NoRecordsOrOnlyNulls) {
    const TestTable t = Fixture();
    const std::vector<const TExprRecord*> none;
    const std::vector<const TExprRecord*> nullA = {&t.rows[2]};
    for (const char* text : {"Sum(A)", "Min(A)", "Max(A)", "Avg(A)", "Count(*)-Count(*)+Sum(A)"}) {
        SCOPED_TRACE(text);
        const auto a = TAggregateExpression::Parse(text, t);
        EXPECT_FALSE(Evaluate(*a, none).has_value());
        EXPECT_FALSE(Evaluate(*a, nullA).has_value());
    }
    const auto count = TAggregateExpression::Parse("Count(*) + Count(A)", t);
    EXPECT_EQ(Evaluate(*count, none), 0);
    EXPECT_EQ(Evaluate(*count, nullA), 1);
}

TEST(AggregateExpression, TermsNameTheirPlainField) {
    const TestTable t = Fixture();
    const auto a =
        TAggregateExpression::Parse("Count(*)-Count(*)+Sum(B) + Max(A+B) + Count([Two Words])", t);
    const auto& terms = a->Terms();
    ASSERT_EQ(terms.size(), 5u);
    const std::pair<TAggKind, int> expected[] = {{TAggKind::CountStar, -1},
                                                 {TAggKind::CountStar, -1},
                                                 {TAggKind::Sum, 1},
                                                 {TAggKind::Max, -1},
                                                 {TAggKind::Count, 4}};
    for (size_t i = 0; i < terms.size(); ++i) {
        EXPECT_EQ(terms[i].kind, expected[i].first) << i;
        EXPECT_EQ(terms[i].simpleField, expected[i].second) << i;
    }
}

// Every split of the records into two parts, accumulated apart and merged,
// must give what the whole set gives; parts without values are the trap
// (their min and max are meaningless).
TEST(AggregateExpression, MergeOfDisjointPartsEqualsWhole) {
    const TestTable t = Fixture();
    for (const char* text : {"Sum(A)", "Min(B)", "Max(B)", "Max(B*B)", "Min(A)", "Avg(A+B)",
                             "Count(A)", "Count(*)", "Sum(A) - Max(B) / Count(*)"}) {
        SCOPED_TRACE(text);
        const auto a = TAggregateExpression::Parse(text, t);
        const size_t n = a->Terms().size();
        for (unsigned mask = 0; mask < 16; ++mask) {
            std::vector<TAggState> left(n), right(n);
            for (size_t r = 0; r < 4; ++r)
                for (size_t i = 0; i < n; ++i)
                    a->Accumulate(i, (mask >> r) & 1 ? left[i] : right[i], t.rows[r]);
            for (size_t i = 0; i < n; ++i)
                TAggregateExpression::Merge(a->Terms()[i].kind, left[i], right[i]);
            const TExprValue merged = a->Result(left);
            const std::optional<double> whole = Evaluate(*a, All(t));
            ASSERT_EQ(merged.isNull(), !whole.has_value()) << mask;
            if (whole) {
                EXPECT_DOUBLE_EQ(merged.number, *whole) << mask;
            }
        }
    }
}

TEST(AggregateExpression, Errors) {
    const TestTable t = Fixture();
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"A",
         "Aggregate expression \"A\": field \"A\" outside an aggregate function at position 0"},
        {"Sum(A) + B", "field \"B\" outside an aggregate function at position 9"},
        {"Sum(Sum(A))", "nested aggregate function \"Sum\" at position 4"},
        {"Sum(A + count(*))", "nested aggregate function \"count\" at position 8"},
        {"Total(A)", "unknown function \"Total\" at position 0"},
        {"Sum(Z)", "unknown field \"Z\" at position 4"},
        {"Sum(*)", "\"*\" is allowed only in Count(*) at position 4"},
        {"Sum(NAME)", "field \"NAME\" is not a number at position 4"},
        {"Count(NAME + 1)", "field \"NAME\" is not a number at position 6"},
        {"Sum(A", "missing \")\" at position 5"},
        {"Sum()", "missing operand at position 4"},
        {"Sum(A))", "unbalanced \")\" at position 6"},
        {"Sum(A) Sum(B)", "unexpected \"Sum\" at position 7"},
        {"Sum('x')", "unexpected text \"'x'\" at position 4"},
        {"Sum(A) = 1", "unexpected \"=\" at position 7"},
        {"", "empty expression at position 0"},
        {"Count(*) +", "missing operand at position 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, c.message,
                            ParseError(QString::fromUtf8(c.text), true, t));
    }
}

TEST(AggregateExpression, HostileTextsFailCleanly) {
    const TestTable t = Fixture();
    for (const QString& text : {"Sum(" + QString(100000, u'('), QString(100000, u'-') + "Count(*)",
                                "Sum(A" + QString(" + (A").repeated(300) + QString(301, u')')})
        EXPECT_PRED_FORMAT2(testing::IsSubstring, "Aggregate expression",
                            ParseError(text, true, t));

    // Many terms and long flat arguments are fine.
    const auto many =
        TAggregateExpression::Parse("Sum(A)" + QString(" + Sum(A)").repeated(20000), t);
    EXPECT_EQ(many->Terms().size(), 20001u);
    EXPECT_DOUBLE_EQ(*Evaluate(*many, All(t)), 557.0 * 20001);
    const auto flat =
        TAggregateExpression::Parse("Sum(A" + QString(" + A").repeated(20000) + ")", t);
    EXPECT_DOUBLE_EQ(*Evaluate(*flat, All(t)), 557.0 * 20001);
    // Deep enough to outgrow the evaluator's fixed stack.
    const auto deep = TAggregateExpression::Parse(
        "Sum(" + QString("A + (").repeated(150) + "A" + QString(151, u')'), t);
    EXPECT_DOUBLE_EQ(*Evaluate(*deep, All(t)), 557.0 * 151);
}
