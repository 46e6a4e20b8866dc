// Per-record drawing attributes, kept as a small tagged text beside the
// shape ("<fillcolor>...</fillcolor><thickness>...</thickness>").
//
// ExtractAttribute finds the first open and the first close tag of a name,
// case-sensitively, and answers the text between them with the escapes
// "&gt;", "&lt;" and "&amp;" undone in that order; a missing open tag, or a
// close tag that is missing or comes first, gives an empty value.
//
// ReadDrawingAttributes reads the ones a renderer honours: "fillcolor" and
// "framecolor" as 32-bit integers (decimal, or hexadecimal after "$" or
// "0x"), "thickness" as a decimal number with the given decimal separator,
// and "fontface".  A value that is empty or unreadable is left unset, so the
// dataset's own setting stays.
#pragma once

#include "core/colour.h"

#include <QString>

#include <optional>

namespace vm {

QString ExtractAttribute(const QString& attributes, const QString& name);

struct TShapeDrawingAttributes {
    std::optional<TColor32> FillColor;
    std::optional<TColor32> FrameColor;
    std::optional<double> Thickness;
    QString FontFace; // empty: keep the font
};

TShapeDrawingAttributes ReadDrawingAttributes(const QString& attributes, QChar decimalSeparator);

} // namespace vm
