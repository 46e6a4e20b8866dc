// Per-record drawing attributes, kept as a small tagged text beside the
// shape ("<fillcolor>...</fillcolor><thickness>...</thickness>").
//
// ExtractAttribute finds the first open and the first close tag of a name,
// case-sensitively, and answers the text between them with the escapes
// "&gt;", "&lt;" and "&amp;" undone in that order; a missing open tag, or a
// close tag that is missing or comes first, gives an empty value.
#pragma once

#include <QString>

namespace vm {

QString ExtractAttribute(const QString& attributes, const QString& name);

} // namespace vm
