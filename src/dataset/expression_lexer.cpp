// Tokenizer of the expression language.  Numbers are read with
// std::from_chars so that the user's locale never changes what "2.5" means;
// a number beyond the range of doubles is an error rather than an infinity.

#include "dataset/expression_lexer.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace vm::expr {

namespace {

// Messages quote at most this much of a text, so a megabyte of hostile input
// does not become a megabyte of message.
constexpr qsizetype kQuoteLimit = 120;
constexpr qsizetype kTokenQuoteLimit = 30;

QString printable(QStringView text, qsizetype limit) {
    QString out;
    const qsizetype n = std::min(text.size(), limit);
    out.reserve(n + 1);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Control characters would break the message into odd lines.
        out += (c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u' ') : c;
    }
    if (text.size() > limit) out += QChar(0x2026);
    return out;
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isNameStart(QChar c) {
    return c == u'_' || c.isLetter();
}
bool isNamePart(QChar c) {
    return c == u'_' || c.isLetterOrNumber();
}

TokenKind keywordKind(const QString& name) {
    struct Keyword {
        const char16_t* text;
        TokenKind kind;
    };
    static constexpr Keyword kKeywords[] = {
        {u"AND", TokenKind::And},     {u"OR", TokenKind::Or},     {u"NOT", TokenKind::Not},
        {u"IS", TokenKind::Is},       {u"NULL", TokenKind::Null}, {u"TRUE", TokenKind::True},
        {u"FALSE", TokenKind::False},
    };
    for (const Keyword& k : kKeywords)
        if (name.compare(QStringView(k.text), Qt::CaseInsensitive) == 0) return k.kind;
    return TokenKind::Name;
}

// The decimal order of magnitude of a number written as [-]digits[.digits]
// [e[+-]digits]: the power of ten of its first significant digit.  Only its
// sign matters to the caller, so huge exponents are clamped.
long long decimalOrder(const std::string& digits) {
    size_t i = digits[0] == '-' ? 1 : 0;
    long long order = 0;
    bool significant = false;
    bool afterPoint = false;
    for (; i < digits.size() && digits[i] != 'e'; ++i) {
        if (digits[i] == '.') {
            afterPoint = true;
        } else if (!significant && digits[i] == '0') {
            if (afterPoint) --order;
        } else {
            if (!significant) {
                significant = true;
                if (afterPoint) --order;
            } else if (!afterPoint) {
                ++order;
            }
        }
    }
    long long exponent = 0;
    if (i < digits.size()) {
        ++i;
        const bool negative = digits[i] == '-';
        if (digits[i] == '-' || digits[i] == '+') ++i;
        for (; i < digits.size(); ++i)
            exponent = std::min(exponent * 10 + (digits[i] - '0'), 1000000LL);
        if (negative) exponent = -exponent;
    }
    return order + exponent;
}

// Parses an ASCII number that the caller has already delimited.  A value too
// small for a double is 0 (a decimal that small is 0 for any purpose here);
// one too large is a failure.
bool parseDouble(const std::string& digits, double& value) {
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::general);
    if (ptr != end) return false;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike.
        if (decimalOrder(digits) >= 0) return false;
        value = digits[0] == '-' ? -0.0 : 0.0;
        return true;
    }
    return ec == std::errc();
}

} // namespace

void TExprSyntax::Fail(const QString& what, qsizetype pos) const {
    throw EExpressionError(QStringLiteral("%1 \"%2\": %3 at position %4")
                               .arg(label_, printable(text_, kQuoteLimit), what)
                               .arg(pos));
}

QString TExprSyntax::Quote(const Token& token) const {
    if (token.kind == TokenKind::End) return QStringLiteral("end of text");
    return QLatin1Char('"') +
           printable(QStringView(text_).mid(token.pos, token.length), kTokenQuoteLimit) +
           QLatin1Char('"');
}

QString TExprSyntax::QuoteName(const QString& name) const {
    return QLatin1Char('"') + printable(name, kTokenQuoteLimit) + QLatin1Char('"');
}

std::vector<Token> Tokenize(const TExprSyntax& syntax, bool keywords) {
    const QString& s = syntax.text();
    const qsizetype n = s.size();
    if (n > kMaxLength)
        syntax.Fail(QStringLiteral("expression longer than %1 characters").arg(kMaxLength),
                    kMaxLength);
    std::vector<Token> tokens;
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    while (true) {
        while (i < n && s[i].isSpace())
            ++i;
        Token t;
        t.pos = i;
        if (i >= n) {
            tokens.push_back(t);
            return tokens;
        }
        const QChar c = s[i];
        if (isDigit(c) || (c == u'.' && isDigit(at(i + 1)))) {
            std::string digits;
            while (isDigit(at(i)))
                digits += char(s[i++].unicode());
            if (at(i) == u'.') {
                digits += '.';
                ++i;
                while (isDigit(at(i)))
                    digits += char(s[i++].unicode());
            }
            if (at(i) == u'e' || at(i) == u'E') {
                digits += 'e';
                ++i;
                if (at(i) == u'+' || at(i) == u'-') digits += char(s[i++].unicode());
                if (!isDigit(at(i))) syntax.Fail(QStringLiteral("malformed number"), t.pos);
                while (isDigit(at(i)))
                    digits += char(s[i++].unicode());
            }
            if (isNamePart(at(i)) || at(i) == u'.')
                syntax.Fail(QStringLiteral("malformed number"), t.pos);
            if (!parseDouble(digits, t.number))
                syntax.Fail(QStringLiteral("number out of range"), t.pos);
            t.kind = TokenKind::Number;
        } else if (c == u'\'' || c == u'"') {
            // A doubled quote stands for one quote character inside the string.
            ++i;
            while (true) {
                if (i >= n) syntax.Fail(QStringLiteral("unterminated string"), t.pos);
                if (s[i] == c) {
                    if (at(i + 1) != c) break;
                    ++i;
                }
                t.text += s[i++];
            }
            ++i;
            t.kind = TokenKind::String;
        } else if (c == u'[') {
            ++i;
            const qsizetype start = i;
            while (i < n && s[i] != u']')
                ++i;
            if (i >= n) syntax.Fail(QStringLiteral("missing \"]\" after field name"), t.pos);
            t.text = s.mid(start, i - start).trimmed();
            if (t.text.isEmpty()) syntax.Fail(QStringLiteral("empty field name"), t.pos);
            ++i;
            t.kind = TokenKind::Name;
            t.bracketed = true;
        } else if (isNameStart(c)) {
            const qsizetype start = i;
            while (i < n && isNamePart(s[i]))
                ++i;
            t.text = s.mid(start, i - start);
            t.kind = keywords ? keywordKind(t.text) : TokenKind::Name;
        } else {
            ++i;
            switch (c.unicode()) {
            case u'(':
                t.kind = TokenKind::LParen;
                break;
            case u')':
                t.kind = TokenKind::RParen;
                break;
            case u'+':
                t.kind = TokenKind::Plus;
                break;
            case u'-':
                t.kind = TokenKind::Minus;
                break;
            case u'*':
                t.kind = TokenKind::Star;
                break;
            case u'/':
                t.kind = TokenKind::Slash;
                break;
            case u'=':
                t.kind = TokenKind::Eq;
                break;
            case u'<':
                if (at(i) == u'>') {
                    t.kind = TokenKind::Ne;
                    ++i;
                } else if (at(i) == u'=') {
                    t.kind = TokenKind::Le;
                    ++i;
                } else {
                    t.kind = TokenKind::Lt;
                }
                break;
            case u'>':
                if (at(i) == u'=') {
                    t.kind = TokenKind::Ge;
                    ++i;
                } else {
                    t.kind = TokenKind::Gt;
                }
                break;
            case u'!':
                if (at(i) == u'=') {
                    t.kind = TokenKind::Ne;
                    ++i;
                    break;
                }
                [[fallthrough]];
            default: {
                const QString shown =
                    (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate())
                        ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                        : QStringLiteral("\"%1\"").arg(c);
                syntax.Fail(QStringLiteral("unexpected character %1").arg(shown), t.pos);
            }
            }
        }
        t.length = i - t.pos;
        tokens.push_back(std::move(t));
    }
}

bool TextToNumber(const QString& text, double& value) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    std::string digits;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        if (t[i] == u'-') digits += '-';
        ++i;
    }
    // from_chars would also take "inf" and "nan"; a number starts with a digit or a point.
    if (i >= t.size() || !(isDigit(t[i]) || t[i] == u'.')) return false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c > 0x7F) return false;
        digits += char(c);
    }
    return parseDouble(digits, value);
}

TTokenCursor::TTokenCursor(const QString& label, const QString& text, bool keywords)
    : syntax_(label, text), tokens_(Tokenize(syntax_, keywords)) {
    if (peek().kind == TokenKind::End) syntax_.Fail(QStringLiteral("empty expression"), 0);
}

void TTokenCursor::Enter(qsizetype pos) {
    if (++depth_ > kMaxNesting) syntax_.Fail(QStringLiteral("expression nested too deeply"), pos);
}

void TTokenCursor::RequireEnd() const {
    if (peek().kind == TokenKind::RParen)
        syntax_.Fail(QStringLiteral("unbalanced \")\""), peek().pos);
    if (peek().kind != TokenKind::End)
        syntax_.Fail(QStringLiteral("unexpected %1").arg(syntax_.Quote(peek())), peek().pos);
}

} // namespace vm::expr
