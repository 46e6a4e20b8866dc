#include "districtnames.h"

#include "columnaslist.h"
#include "resultserrors.h"

namespace vm {

QString RomanNumeral(int value) {
    static const struct {
        int value;
        const char* digits;
    } kSteps[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                  {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                  {5, "V"},    {4, "IV"},   {1, "I"}};
    if (value <= 0) return QString::number(value);
    QString text;
    for (const auto& step : kSteps)
        while (value >= step.value) {
            text += QLatin1String(step.digits);
            value -= step.value;
        }
    return text;
}

QStringList DistrictNames(const TDistricting& districting, const TPlaceNames& places,
                          bool withExtra) {
    QStringList names{QStringLiteral("Distrito inválido")};
    for (int k = 1; k <= districting.headTowns.size(); ++k) {
        const QString number = districting.roman ? RomanNumeral(k) : QString::number(k);
        names.append(QStringLiteral("Distrito %1. %2")
                         .arg(number, places.Municipality(districting.headTowns[k - 1])));
    }
    if (withExtra)
        for (const TKeyedPlace& place : districting.extra)
            names.append(KeyedEntry(place));
    return names;
}

TDistrictNamesHolder TDistrictNamesHolder::FromPlaces(const TPlaceNames& places) {
    TDistrictNamesHolder holder;
    for (const TDistricting& districting : places.Districtings())
        holder.Add(districting.name, DistrictNames(districting, places, true));
    return holder;
}

void TDistrictNamesHolder::Add(const QString& name, const QStringList& strings) {
    for (auto& entry : lists_)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = strings;
            return;
        }
    lists_.append({name, strings});
}

bool TDistrictNamesHolder::Contains(const QString& name) const {
    for (const auto& entry : lists_)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

const QStringList& TDistrictNamesHolder::StringsByName(const QString& name) const {
    for (const auto& entry : lists_)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return entry.second;
    throw EListError(QStringLiteral("No district names named \"%1\"").arg(name));
}

QStringList TDistrictNamesHolder::Names() const {
    QStringList names;
    for (const auto& entry : lists_)
        names.append(entry.first);
    return names;
}

QString SelectDistrictNames(TTipoEleccion tipo, int year) {
    switch (tipo) {
    case teDiputadosLocal:
    case teGobernador:
        if (year >= 1977 && year <= 1979) return QStringLiteral("LOC1977");
        if (year >= 1980 && year <= 2000) return QStringLiteral("LOC1980");
        return QStringLiteral("LOC2001");
    case teDiputadosFederal:
    case tePresidente:
    case teSenadores:
        if (year >= 1979 && year <= 1996) return QStringLiteral("FED1979");
        if (year >= 1997 && year <= 2004) return QStringLiteral("FED1997");
        return QStringLiteral("FED2005");
    default:
        return {};
    }
}

void ApplyDistrictNames(const TDistrictNamesHolder& holder, TRSLVColumnasList& columns,
                        const QString& listName) {
    if (listName.isEmpty()) return;
    TRSLVColumnasItem* distrito = columns.GetRSLVColumnasByFieldName(QStringLiteral("Distrito"));
    if (!distrito) return;
    try {
        distrito->SetLookupList(holder.StringsByName(listName));
    } catch (const Exception&) {
        distrito->SetLookupList({});
    }
}

} // namespace vm
