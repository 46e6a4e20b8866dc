// TPlaceIndex: the places of an election a reader can look for by name or
// number: its districts and municipalities by name (case and accents
// ignored, any part of the name) and by number, its sections by number.
//
// A query of digits alone is a number and matches whole numbers exactly
// ("12" is section 12, not every section whose number holds 12); any other
// query is a piece of a name.  Names that start with the query come
// before the rest; within each group districts come first, then
// municipalities, then sections, each in number order.
//
// Built once from a results server (it walks the server's records and puts
// its cursor back); it copies the names and keeps no reference to the
// server.  Building and searching cannot fail; a server without a level
// gives no places of that level.
#pragma once

#include "resultsserver.h"
#include "sourcelevel.h"

#include <QString>

#include <vector>

namespace vm {

class TPlaceIndex {
public:
    struct TPlace {
        TSourceLevel Level = slUndef;
        int Key = 0;
        QString Name; // as the results table shows it ("Distrito 1. Quenvaro", "Sección 12")
    };

    TPlaceIndex() = default;
    explicit TPlaceIndex(TRSLVResultadosServer& server);

    const std::vector<TPlace>& Places() const { return places_; }
    // At most `limit` matches of the query; none for an empty one.
    std::vector<TPlace> Find(const QString& query, int limit = 50) const;
    // Lower case without accents (and without the marks of other letters).
    static QString Fold(const QString& text);

private:
    std::vector<TPlace> places_;
    std::vector<QString> folded_; // parallel to places_
};

} // namespace vm
