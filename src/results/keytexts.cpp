#include "keytexts.h"

#include "fieldvalue.h"
#include "valuesource.h"

#include <cmath>
#include <limits>

namespace vm {

namespace {

const QString kIndefinida = QStringLiteral("Indefinida");

QString specialBoothText(int low) {
    if (low < 32) return QStringLiteral("Especial %1").arg(low + 1);
    if (low < 64) return QStringLiteral("Especial RP%1").arg(low - 32 + 1);
    if (low < 96) return QStringLiteral("Especial MR%1").arg(low - 64 + 1);
    // Special booths beyond the majority range have no meaning of their own.
    return kIndefinida;
}

QString extraordinaryBoothText(int high, int low) {
    QString text = QStringLiteral("Extraordinaria %1").arg(high - 1);
    if (low > 0) text += QStringLiteral(" - Contígua %1").arg(low);
    return text;
}

} // namespace

QString CasillaText(int64_t cveCasilla) {
    if (cveCasilla < 0 || cveCasilla > 0xFFFF) return kIndefinida;
    const int high = int(cveCasilla >> 8);
    const int low = int(cveCasilla & 0xFF);
    if (high == 0)
        return low == 0 ? QStringLiteral("Básica") : QStringLiteral("Contígua %1").arg(low);
    if (high == 1) return specialBoothText(low);
    if (high < 255) return extraordinaryBoothText(high, low);
    if (low < 8) return QStringLiteral("Mesa de escrutinio y cómputo %1").arg(low + 1);
    return kIndefinida;
}

QString CveCasillaAsString(int64_t cveCasilla, bool compact) {
    if (cveCasilla < 0 || cveCasilla > 0xFFFF) return kIndefinida;
    const int high = int(cveCasilla >> 8);
    const int low = int(cveCasilla & 0xFF);
    const QString basic = compact ? QStringLiteral("B") : QStringLiteral("Básica");
    const QString contiguous = compact ? QStringLiteral("C") : QStringLiteral("Contígua ");
    const QString special = compact ? QStringLiteral("S") : QStringLiteral("Especial ");
    const QString extra = compact ? QStringLiteral("X") : QStringLiteral("Extraordinaria ");
    if (high == 0) return low == 0 ? basic : contiguous + QString::number(low);
    if (high == 1) return special + QString::number(low + 1);
    if (high == 255) return kIndefinida;
    QString text = extra + QString::number(high - 1);
    if (low > 0)
        text += (compact ? QString() : QStringLiteral(" - ")) + contiguous + QString::number(low);
    return text;
}

void colListGlobalDefsRSLVColumnas2GetText(TRSLVColumnasItem&, const TRSLVFieldValue& field,
                                           QString& text, bool) {
    if (field.AsInteger() == -1)
        text = QStringLiteral("Circunscripción uninominal");
    else
        text = QStringLiteral("Sección ") + text;
}

void colListGlobalDefsRSLVColumnas3GetText(TRSLVColumnasItem&, const TRSLVFieldValue& field,
                                           QString& text, bool) {
    text = CasillaText(field.AsInteger());
}

void colListGlobalDefsRSLVColumnas4GetText(TRSLVColumnasItem&, const TRSLVFieldValue& field,
                                           QString& text, bool) {
    text = field.AsInteger() != 0 ? QStringLiteral("Sí") : QStringLiteral("No");
}

// Special booths count towards participation like any other: the votes of
// the row, special booths included, over the row's nominal list.
void colListGlobalDefsRSLVColumnas46GetRelativeValue(TRSLVValueSource& server, int groupLevel,
                                                     double& value) {
    std::optional<double> voters =
        server.GetAggregateValue(QStringLiteral("LISTANOMINAL"), groupLevel);
    if (!voters) voters = server.GetAggregateValue(QStringLiteral("PADRON"), groupLevel);
    if (!voters) {
        value = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    if (std::isnan(value)) return;
    if (std::isnan(*voters) || *voters == 0)
        value = std::numeric_limits<double>::infinity();
    else
        value /= *voters;
}

} // namespace vm
