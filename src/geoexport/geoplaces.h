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
// Places come in ascending key order.  An export reads them while it writes
// them: made "later", the object finds the places and their order at once,
// Read then reads their values on the thread that owns the server, and
// another thread may take each place as soon as it is read (Wait).
//
// The object owns the values it read and the whole-municipality server it
// made; it leaves the election's server on the record it found it on.
// Failure: a level the table does not group by throws; the server's own
// errors pass through Read, after which Wait answers null for the places
// not read.
#pragma once

#include "geofields.h"

#include "core/colour.h"
#include "results/resultsserver.h"
#include "results/sourcelevel.h"

#include <QVariant>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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
    // Every place, read at once.
    TGeoPlaces(TRSLVResultadosServer& server, TSourceLevel level);
    struct TLater {};
    // The fields and the places to read, but no values yet.
    TGeoPlaces(TRSLVResultadosServer& server, TSourceLevel level, TLater);
    ~TGeoPlaces();
    TGeoPlaces(const TGeoPlaces&) = delete;
    TGeoPlaces& operator=(const TGeoPlaces&) = delete;

    // Reads the values of every place, in order, calling `each` after each
    // one; once only.
    void Read(const std::function<void(const TGeoPlace&)>& each = {});
    // How many places there are to read.
    size_t Count() const { return runs_.size(); }
    // Place `index` once it is read; null when reading failed before it.
    const TGeoPlace* Wait(size_t index) const;

    TSourceLevel Level() const { return level_; }
    const TGeoFields& Fields() const { return fields_; }
    // The places read so far: all of them once Read has returned.
    const std::vector<TGeoPlace>& Places() const { return places_; }
    int FieldIndex(const QString& name) const;

private:
    struct TRun {
        int Key;
        int RecNo; // the place's first record in the server
    };
    TRSLVResultadosServer& Server() const;
    void FindPlaces();
    void MakeFields(TRSLVResultadosServer& server);
    TGeoPlace ReadPlace(TRSLVResultadosServer& server, int key);

    TRSLVResultadosServer& election_;
    TSourceLevel level_;
    int grouping_ = -1;
    TField* keyField_ = nullptr;
    TField* municipio_ = nullptr; // a section's municipality, where the table has it
    std::vector<TRun> runs_;      // ascending keys
    TGeoFields fields_;
    std::vector<TRSLVColumnasItem*> votes_;      // votes with a share
    std::vector<TRSLVColumnasItem*> counts_;     // votes without one (NoReg, Nulos)
    std::vector<TRSLVColumnasItem*> registered_; // ListaNominal, Padron
    TRSLVColumnasItem* votTot_ = nullptr;
    std::vector<TGeoPlace> places_; // reserved for every run: never moves
    bool failed_ = false;
    mutable std::mutex mutex_; // guards the size of places_ and failed_
    mutable std::condition_variable read_;
    std::unique_ptr<TRSLVResultadosServer> wholeServer_;
};

} // namespace vm
