// The place names of the state: municipalities by official number, the
// entries for citizens abroad, and for each districting the head town of
// every district.
//
// Read from the atlas's JSON place-names file (also used by the data
// generator and the maps), and checked on reading: a damaged file throws EColumnDefinitionsError
// naming what is wrong, so no list is ever built from half the data.  Holds plain values only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vm {

struct TKeyedPlace {
    int key = 0;
    QString name;
};

struct TDistricting {
    QString name;             // "LOC2001", "FED1979", ...
    bool federal = false;     // the districting of federal elections, not local ones
    int from = 0;             // the first year of its elections (0: not said)
    bool roman = false;       // district numbers written as Roman numerals
    QList<int> headTowns;     // municipality number of the head town of district k at k - 1
    QList<TKeyedPlace> extra; // keyed entries after the districts
};

class TPlaceNames {
public:
    // Parses the resource text; `source` names it in error messages.
    static TPlaceNames FromJson(const QByteArray& json, const QString& source);
    // The place names of the current atlas (its places.json).
    static const TPlaceNames& Current();

    int MunicipalityCount() const { return int(municipalities_.size()); }
    // The name of municipality `number` (1-based).
    const QString& Municipality(int number) const { return municipalities_.at(number - 1); }
    const QList<TKeyedPlace>& Abroad() const { return abroad_; }
    const QList<TDistricting>& Districtings() const { return districtings_; }
    const TDistricting* Districting(const QString& name) const;

private:
    QStringList municipalities_;
    QList<TKeyedPlace> abroad_;
    QList<TDistricting> districtings_;
};

// The display list of municipality keys: "0=Inválido", the names at their
// numbers, then the keyed entries for citizens abroad ("999=...").
QStringList MunicipalityLookupList(const TPlaceNames& places);

// "k=name" for a keyed entry of a lookup list.
QString KeyedEntry(const TKeyedPlace& place);

} // namespace vm
