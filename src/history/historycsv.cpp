#include "historycsv.h"

#include "core/csvtext.h"

#include <QStringList>

namespace vm {

// Writes a header line, then one line per row. Each column gives its votes and its share of the
// valid votes (NaN where the column was not on the ballot). The last field is the first-ranked
// party's field, empty when nothing ranked.
QString HistoryCsv(const THistory& h) {
    QString text;
    QStringList line{QStringLiteral("Anio"), QStringLiteral("Clave")};
    for (const THistoryColumn& column : h.columns)
        line << csvField(column.field) << csvField(column.field + QStringLiteral("/VotVal"));
    line << QStringLiteral("Participacion") << QStringLiteral("MasVotos");
    text += line.join(u',') + u'\n';
    for (const THistoryRow& row : h.rows) {
        line = {QString::number(row.election.year), QString::number(row.election.key)};
        for (size_t c = 0; c < h.columns.size(); ++c)
            line << numberText(row.votes[c]) << numberText(row.Share(c));
        line << numberText(row.participation) << csvField(row.ranks[0].field);
        text += line.join(u',') + u'\n';
    }
    return text;
}

} // namespace vm
