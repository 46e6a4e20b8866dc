// TGeoPlaces: the places of one level of an election with the values a
// geographic export writes for each, read from the results server: key,
// name, every party's, coalition's and common candidacy's votes (member
// sums included) with its share of valid votes, votes for non-registered
// candidates and void votes, valid and total votes, registered voters,
// participation, the acronyms in first, second and third place and the
// first place's colour.
//
// Municipalities that several districts share are read whole, from the
// server that groups by municipality alone (the one the map uses).  Shares
// are each column's votes divided by the place's valid votes, both from the
// absolute sums; shares in one row add to more than 100 % because a member
// sum and its members overlap.  A place without valid votes gets no shares,
// places or colour (NULL); a value the table lacks for a place is NULL too.
//
// The object owns the values it read and the whole-municipality server it
// made; it leaves the election's server on the record it found it on.
// Failure: a level the table does not group by throws; the server's own
// errors pass through.
#pragma once

#include "geofields.h"

#include "core/colour.h"
#include "results/resultsserver.h"
#include "results/sourcelevel.h"

#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace vm {

struct TGeoPlace {
    int Key = 0;
    QVariantList Values;                // one per field, a null QVariant for NULL
    std::optional<TColorRef> FillColor; // the first place's colour
    QString Primero;                    // its acronym, empty when none
};

class TGeoPlaces {
public:
    TGeoPlaces(TRSLVResultadosServer& server, TSourceLevel level);
    ~TGeoPlaces();
    TGeoPlaces(const TGeoPlaces&) = delete;
    TGeoPlaces& operator=(const TGeoPlaces&) = delete;

    TSourceLevel Level() const { return level_; }
    const TGeoFields& Fields() const { return fields_; }
    const std::vector<TGeoPlace>& Places() const { return places_; }
    int FieldIndex(const QString& name) const;

private:
    void MakeFields(TRSLVResultadosServer& server);
    TGeoPlace ReadPlace(TRSLVResultadosServer& server, int key);

    TSourceLevel level_;
    int grouping_ = -1;
    TGeoFields fields_;
    std::vector<TRSLVColumnasItem*> votes_;      // votes with a share
    std::vector<TRSLVColumnasItem*> counts_;     // votes without one (NoReg, Nulos)
    std::vector<TRSLVColumnasItem*> registered_; // ListaNominal, Padron
    TRSLVColumnasItem* votTot_ = nullptr;
    std::vector<TGeoPlace> places_;
    std::unique_ptr<TRSLVResultadosServer> wholeServer_;
};

} // namespace vm
