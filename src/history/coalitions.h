// TCoalitions: which coalition columns fold into which party.
//
// A coalition that ran as a column of its own (AC in 2000, C_PAN_NA in
// 2010) hides its parties' lines across the years.  The coalitions data file
// of the atlas, beside the column definitions, names, for each such column,
// the party that leads it and its other parties; a folded history credits
// the coalition's votes to its leading party.  Columns the file does not
// list are never folded.  Common candidacies are not listed: their members
// come from the column definitions.
//
// Holds plain values.  Failure: a text that is not the expected JSON, an
// entry without a field name or a leader, or a field listed twice throws
// EHistoryError naming the source and what is wrong.
#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace vm {

class EHistoryError : public Exception {
public:
    using Exception::Exception;
};

struct TCoalition {
    QString fieldName;  // the coalition's column
    QString leader;     // the field name of its leading party
    QStringList others; // the field names of its other parties
};

class TCoalitions {
public:
    TCoalitions() = default;
    // Parses the data file's text; `source` names it in error messages.
    static TCoalitions FromJson(const QByteArray& json, const QString& source);
    // The coalitions of the current atlas (its coalitions.json).
    static const TCoalitions& Current();

    const std::vector<TCoalition>& Items() const { return items_; }
    // The entry of a column (field names compared ignoring case), or null.
    const TCoalition* Find(const QString& fieldName) const;
    // A copy without the entry of `fieldName`.
    TCoalitions Without(const QString& fieldName) const;

private:
    std::vector<TCoalition> items_;
};

} // namespace vm
