#include "districtnames.h"

#include "columnaslist.h"
#include "placenames.h"
#include "resultserrors.h"

#include <optional>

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

namespace {

// Whether an office's districts are federal ones; nullopt for offices
// elected without districts (councils) and unknown kinds.
std::optional<bool> federalDistricts(TTipoEleccion tipo) {
    switch (tipo) {
    case teDiputadosLocal:
    case teGobernador:
        return false;
    case teDiputadosFederal:
    case tePresidente:
    case teSenadores:
        return true;
    default:
        return std::nullopt;
    }
}

} // namespace

QString SelectDistrictNames(TTipoEleccion tipo, int year) {
    return SelectDistrictNames(TPlaceNames::Current(), tipo, year);
}

QString SelectDistrictNames(const TPlaceNames& places, TTipoEleccion tipo, int year) {
    const std::optional<bool> federal = federalDistricts(tipo);
    if (!federal) return {};
    // The latest districting of that kind in force by the year; a year
    // before the first takes the newest, as no older list is known.
    const TDistricting* chosen = nullptr;
    const TDistricting* newest = nullptr;
    for (const TDistricting& d : places.Districtings()) {
        if (d.federal != *federal) continue;
        if (!newest || d.from > newest->from) newest = &d;
        if (d.from <= year && (!chosen || d.from > chosen->from)) chosen = &d;
    }
    const TDistricting* picked = chosen ? chosen : newest;
    return picked ? picked->name : QString();
}

QString ElectionDistricting(const TPlaceNames& places, TTipoEleccion tipo, int year) {
    const QString named = SelectDistrictNames(places, tipo, year);
    if (!named.isEmpty()) return named;
    const std::optional<bool> federal = federalDistricts(tipo);
    if (!federal) return {};
    return QStringLiteral("%1%2")
        .arg(*federal ? QStringLiteral("FED") : QStringLiteral("LOC"))
        .arg(year);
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
