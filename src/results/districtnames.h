// The district names of every districting of the state, and the choice of
// the districting that fits an election.
//
// Each list has "Distrito inválido" at position 0 and the name of district k
// at position k ("Distrito 3. <head town>", or "Distrito III. <head town>"
// for districtings numbered in Roman numerals), then keyed extra entries
// ("999=Voto en el extranjero").  The lists are built once from the place
// names and never change.  Asking for a list that does not exist throws
// EListError; choosing names for the Distrito column turns that failure into
// an empty lookup list, so district rows fall back to their bare numbers.
#pragma once

#include "placenames.h"
#include "tipoeleccion.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

class TRSLVColumnasList;

QString RomanNumeral(int value);

// The district names of one districting; `withExtra` adds its keyed entries.
QStringList DistrictNames(const TDistricting& districting, const TPlaceNames& places,
                          bool withExtra);

class TDistrictNamesHolder {
public:
    static TDistrictNamesHolder FromPlaces(const TPlaceNames& places);

    void Add(const QString& name, const QStringList& strings);
    const QStringList& StringsByName(const QString& name) const;
    bool Contains(const QString& name) const;
    QStringList Names() const;

private:
    QList<QPair<QString, QStringList>> lists_;
};

// The name of the districting of the current atlas's place names whose
// district names fit an election of that kind (local or federal) and year:
// the one of its kind in force since the latest year not after it; empty
// when the kind keeps whatever names are in place (council elections and
// unknown kinds) or the atlas has no districting of that kind.
QString SelectDistrictNames(TTipoEleccion tipo, int year);
// The same choice among the districtings of `places`.
QString SelectDistrictNames(const TPlaceNames& places, TTipoEleccion tipo, int year);

// The districting an election's districts belong to: the choice above; in
// an atlas whose place names know no districting of the election's kind
// (one made by importing results, which has none), a districting named
// after the kind and the election's year ("LOC2018", "FED2021"), under
// which the geography import files the districts its booths draw.  Empty
// for offices elected without districts.
QString ElectionDistricting(const TPlaceNames& places, TTipoEleccion tipo, int year);

// Gives the Distrito definition of `columns` the list `listName` of
// `holder`.  An empty name changes nothing; a list that cannot be had
// empties the Distrito lookup list.
void ApplyDistrictNames(const TDistrictNamesHolder& holder, TRSLVColumnasList& columns,
                        const QString& listName);

} // namespace vm
