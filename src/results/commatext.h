// Splitting of the comma-separated name lists of the definitions
// (member names, group names).
//
// Items are separated by commas; blanks around an item are dropped; an item
// may be quoted with double quotes (a doubled quote inside stands for one), so
// that a name holding a comma survives.  Empty items are dropped: a name list
// never names an empty column.
#pragma once

#include <QString>
#include <QStringList>

namespace vm {

QStringList SplitCommaText(const QString& text);

} // namespace vm
