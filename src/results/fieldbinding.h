// Binding a column definition to a field of an election table.
//
// When a results server finds the field that a definition names, the field
// takes the definition's header as display label, shows itself, and hands
// its display and edit texts to the definition (FieldGetText, FieldSetText),
// so every view of the table shows the key texts and lookup names.  The
// installed handlers reference the definition: it must outlive the field's
// use of them (the global definitions live until the program ends).
#pragma once

#include "columnasitem.h"
#include "fieldvalue.h"

namespace vm {

class TField;

// A table field seen by the text handlers.  A value that is no integer
// (text, or out of range) reads as 0 rather than failing while a table paints.
class TRSLVTableFieldValue : public TRSLVFieldValue {
public:
    explicit TRSLVTableFieldValue(const TField& field) : field_(field) {}
    QString AsString() const override;
    int64_t AsInteger() const override;
    const TField& Field() const { return field_; }

private:
    const TField& field_;
};

// The definition's text handler applied to a table field.
void FieldGetText(TRSLVColumnasItem& column, const TField& field, QString& text, bool displayText);
void FieldSetText(TRSLVColumnasItem& column, TField& field, const QString& text);

// Label, visibility and text handlers of `field` from `column`.
void BindColumnToField(TRSLVColumnasItem& column, TField& field);

} // namespace vm
