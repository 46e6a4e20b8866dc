// What a column's text handlers read from the field they are bound to.
//
// The handlers only need the field's value as text and as an integer, so
// they see it through this small interface: the results server hands in its
// bound table field, tests and the spreadsheet export hand in a plain value.
// AsInteger answers 0 for a value that is no integer, as the table fields do
// for NULL: a text handler never fails on a strange value.
#pragma once

#include <QString>

#include <cstdint>

namespace vm {

class TRSLVFieldValue {
public:
    virtual ~TRSLVFieldValue() = default;
    virtual QString AsString() const = 0;
    virtual int64_t AsInteger() const = 0;
};

// A value held as text; the form a table field's value takes on its way to the
// display text.
class TRSLVTextFieldValue : public TRSLVFieldValue {
public:
    explicit TRSLVTextFieldValue(QString text) : text_(std::move(text)) {}
    explicit TRSLVTextFieldValue(int64_t value) : text_(QString::number(value)) {}
    QString AsString() const override { return text_; }
    int64_t AsInteger() const override {
        bool ok = false;
        const int64_t value = text_.trimmed().toLongLong(&ok);
        return ok ? value : 0;
    }

private:
    QString text_;
};

} // namespace vm
