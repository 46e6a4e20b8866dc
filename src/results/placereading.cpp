#include "placereading.h"

#include "placevalues.h"

#include <QLocale>

#include <cmath>

namespace vm {

QString PlaceLabel(TSourceLevel level, int key, const QString& shownName) {
    switch (level) {
    case slMunicipal:
        return QStringLiteral("Municipio %1, %2").arg(key).arg(shownName);
    case slSeccional:
        return QStringLiteral("Sección %1").arg(key);
    case slDistrital: {
        QString text = shownName;
        if (const qsizetype dot = text.indexOf(QLatin1String(". ")); dot > 0)
            text.replace(dot, 2, QStringLiteral(", "));
        return text.isEmpty() ? QStringLiteral("Distrito %1").arg(key) : text;
    }
    default:
        return shownName;
    }
}

QString PlaceReading(TRSLVResultadosServer& server, TSourceLevel level, const QString& shownName) {
    const TField* field = level == slEstatal ? nullptr : server.FieldBySourceLevel(level);
    const QString label = PlaceLabel(level, field ? field->AsInteger() : 0, shownName);
    const TRSLVColumnasItem* first = RankLugares(server, level)[0];
    const std::optional<double> valid =
        server.GetGroupAggregateValue(QStringLiteral("VotVal"), server.SourceLevelToInteger(level));
    if (!first || !valid || !std::isfinite(*valid) || *valid <= 0)
        return label + QStringLiteral(": sin votos");
    const double share = 100 * server.GetColumnAbsoluteValue(*first, level) / *valid;
    return QStringLiteral("%1: primer lugar %2, %3 %")
        .arg(label, first->Acronimo(), QLocale(QLocale::Spanish).toString(share, 'f', 1));
}

} // namespace vm
