#include "geofields.h"

#include "core/errors.h"

#include <QHash>

namespace vm {
namespace {

constexpr int kDbfNameLength = 10;

// Codes of the names that do not fit: one letter per party, A PAN, R PRI,
// D PRD, V PVEM, N NA, T PT, C CONV, M PMC, S PAS.  Coalitions keep "C_",
// common candidacies "CC_", their member sums become "S_"; every code holds
// eight characters at most so that its share ("P_" and the code) fits too.
const QHash<QString, QString>& codes() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const std::pair<const char*, const char*> coalitions[] = {
            {"C_PRI_PVEM", "C_RV"}, {"C_PRD_CONV", "C_DC"}, {"C_PRD_PT_CONV", "C_DTC"}};
        for (const auto& [name, code] : coalitions)
            t.insert(QString::fromLatin1(name), QString::fromLatin1(code));
        const std::pair<const char*, const char*> common[] = {
            {"CC_PAN_NA", "AN"},
            {"CC_PAN_PRI", "AR"},
            {"CC_PAN_PRI_PVEM", "ARV"},
            {"CC_PAN_PRI_PVEM_NA", "ARVN"},
            {"CC_PAN_PVEM", "AV"},
            {"CC_PAN_PRI_NA", "ARN"},
            {"CC_PAN_PVEM_NA", "AVN"},
            {"CC_PRI_PVEM", "RV"},
            {"CC_PRI_NA", "RN"},
            {"CC_PRI_PVEM_NA", "RVN"},
            {"CC_PRI_PRD_PVEM_CONV_NA", "RDVCN"},
            {"CC_PRD_PT", "DT"},
            {"CC_PRD_PT_CONV", "DTC"},
            {"CC_PRD_PT_CONV_PAS", "DTCS"},
            {"CC_PRD_CONV", "DC"},
            {"CC_PT_CONV", "TC"},
            {"CC_PRD_PT_PMC", "DTM"},
        };
        for (const auto& [name, letters] : common) {
            const QString l = QString::fromLatin1(letters);
            t.insert(QString::fromLatin1(name), QStringLiteral("CC_") + l);
            t.insert(QStringLiteral("SUMA_") + QString::fromLatin1(name), QStringLiteral("S_") + l);
        }
        t.insert(QStringLiteral("ListaNominal"), QStringLiteral("LISTA_NOM"));
        return t;
    }();
    return table;
}

QString checked(const QString& shortName, const QString& fieldName) {
    if (shortName.size() > kDbfNameLength)
        throw Exception(
            QStringLiteral("The field %1 has no short name for a shapefile").arg(fieldName));
    return shortName;
}

} // namespace

QString GeoShortVotesName(const QString& fieldName) {
    return checked(codes().value(fieldName, fieldName), fieldName);
}

QString GeoShortShareName(const QString& fieldName) {
    return checked(QStringLiteral("P_") + codes().value(fieldName, fieldName), fieldName);
}

QString GeoShareName(const QString& fieldName) {
    return fieldName + QStringLiteral("_PCT");
}

QString GeoColourText(TColorRef colour) {
    // Every exported place writes one; built by hand, it costs nothing.
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int parts[] = {RedOf(colour), GreenOf(colour), BlueOf(colour)};
    char text[8] = {'#'};
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = kHex[(parts[i] >> 4) & 15];
        text[2 + 2 * i] = kHex[parts[i] & 15];
    }
    return QString::fromLatin1(text, 7);
}

} // namespace vm
