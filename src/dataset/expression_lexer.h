// Tokens and error reporting shared by the filter and aggregate parsers.
//
// TExprLexer turns the whole text into a token list up front, so the parsers
// can look ahead freely and every token knows where it started; the list is
// linear in the text's length.  TExprSyntax carries the text and the kind of
// expression ("Filter expression", "Aggregate expression") and builds the
// error messages, so every failure reads the same way:
//   Filter expression "(A >= ": missing operand at position 6
// Positions count UTF-16 characters from 0; the end of the text is its length.
// Failures throw EExpressionError; nothing here keeps state beyond the text.
#pragma once

#include "dataset/expression.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace vm::expr {

// Deepest parenthesis / unary nesting the parsers accept.  Recursion depth of
// the parsers is proportional to it, so hostile texts cannot exhaust the stack.
inline constexpr int kMaxNesting = 200;
// Longest text accepted.  Tokens take several times the text's size, so a
// bound keeps a hostile text from turning into gigabytes of tokens.
inline constexpr qsizetype kMaxLength = 1000000;

enum class TokenKind : uint8_t {
    End,
    Number,
    String,
    Name,
    LParen,
    RParen,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    And,
    Or,
    Not,
    Is,
    Null,
    True,
    False,
};

struct Token {
    TokenKind kind = TokenKind::End;
    bool bracketed = false; // a [name]: never a keyword or a function
    qsizetype pos = 0;
    qsizetype length = 0;
    double number = 0;
    QString text; // the name, or the string without its quotes
};

class TExprSyntax {
public:
    TExprSyntax(const QString& label, const QString& text) : label_(label), text_(text) {}
    const QString& text() const { return text_; }
    [[noreturn]] void Fail(const QString& what, qsizetype pos) const;
    // The token as written, shortened and quoted, for messages.
    QString Quote(const Token& token) const;
    // A field or function name, shortened and quoted, for messages.
    QString QuoteName(const QString& name) const;

private:
    QString label_;
    const QString& text_;
};

// Splits the text into tokens; keywords (AND, OR, NOT, IS, NULL, TRUE, FALSE,
// any letter case) are recognised only when `keywords` is set.
std::vector<Token> Tokenize(const TExprSyntax& syntax, bool keywords);

// Where a recursive-descent parser stands in the tokens of one expression:
// the current token, stepping on, the bound on nesting, and the checks that
// open and close a whole expression.  The filter and the aggregate parsers
// both read through it; the syntax it carries makes their messages.
class TTokenCursor {
public:
    // Tokenizes `text` (keywords recognised when `keywords` is set); fails
    // with the syntax error of the first bad token, or on an empty text.
    TTokenCursor(const QString& label, const QString& text, bool keywords);

    const TExprSyntax& syntax() const { return syntax_; }
    const Token& peek() const { return tokens_[at_]; }
    // The current token; the cursor stays on the final End token.
    const Token& next() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
    // One level deeper into parentheses, NOT or a sign: fails beyond
    // kMaxNesting, so hostile input cannot exhaust the stack.
    void Enter(qsizetype pos);
    void Leave() { --depth_; }
    // After the whole expression: fails on an unbalanced ")" or on anything
    // left over.
    void RequireEnd() const;

private:
    TExprSyntax syntax_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
    int depth_ = 0;
};

// Numbers as written in a text value that is compared with a number: blanks
// around it allowed, nothing else.  False when the text is not a number.
bool TextToNumber(const QString& text, double& value);

} // namespace vm::expr
