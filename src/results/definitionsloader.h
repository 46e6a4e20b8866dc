// Reading the stored column definitions from their JSON resource.
//
// The definitions are data, not code: one JSON object per definition, in
// list order, with every stored property; lookup lists are either given as
// texts or built from the place names; handlers are named and resolved
// against a table of registered handlers.  The whole resource is read and
// checked before the first definition is added, so a damaged resource throws
// EColumnDefinitionsError (naming the row and the property) and leaves the
// list as it was.  Checked besides the shapes of the values: unique names and
// field names, and members that name party definitions whose name is their
// field name (the totals use member names as field names).
#pragma once

#include "columnasitem.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

namespace vm {

class TPlaceNames;
class TRSLVColumnasList;

struct TColumnHandlers {
    QHash<QString, TRSLVOnFieldGetTextEvent> getText;
    QHash<QString, TRSLVOnFieldSetTextEvent> setText;
    QHash<QString, TRSLVOnGetGraphValue> relativeValue;

    // The key-text and participation handlers the stored definitions name.
    static TColumnHandlers KeyTexts();
};

// Appends the definitions of `json` to `list`; `source` names the resource in
// error messages.
void LoadColumnDefinitions(TRSLVColumnasList& list, const QByteArray& json, const QString& source,
                           const TPlaceNames& places, const TColumnHandlers& handlers);

// The program's global definitions: the stored ones of the current atlas's
// columns.json, completed by the member sums of the common candidacies.
std::unique_ptr<TRSLVColumnasList> CreateGlobalColumnDefinitions();

} // namespace vm
