// TWebElection: what a web page of an election shows, read from the
// thematic map engine: the places of one layer with their first three
// places (votes and shares), participation and margin, and for every kind
// of map the page offers (first, second and third place, participation,
// margin, classed participation) the colour the map engine fills each place
// with and that view's legend.
//
// Colours are the engine's fills laid over the image's background, so a
// page shows a place in the colour the map tab paints it.  Shares and
// participation are read from the results server as the table shows them;
// nothing is worked out again here.  Reading the views switches the map
// through its kinds and puts its own kind back before returning.
//
// Failure: the results server's and the shape store's errors pass through.
#pragma once

#include "carto/render/thematicmap.h"

#include <QColor>
#include <QLocale>
#include <QString>

#include <array>
#include <vector>

namespace vm {

struct TWebPlace {
    int Key = 0;
    QString Name;
    std::array<int, 3> Party{-1, -1, -1}; // index into TWebElection::Parties
    std::array<double, 3> Votes{};
    std::array<double, 3> Share{}; // fractions; NaN when undefined
    double TotalVotes = 0;
    double Participation = 0; // NaN when undefined
    double MarginPts = 0;     // NaN without valid votes
};

struct TWebParty {
    QString Acronym;
    TColor32 Colour = 0; // opaque
};

struct TWebLegendRow {
    TColor32 Colour = 0;
    QString Text;
    int Places = 0; // -1 when the row counts nothing (a scale mark)
};

struct TWebView {
    QString Id;                     // "primero", "margen", ...
    QString Name;                   // "Primer lugar", ...
    std::vector<TColor32> Fill;     // by place, opaque
    std::vector<TColor32> Hatch;    // by place: stripes over the fill (ties), 0 for none
    std::vector<QString> ClassName; // by place, on classed views; else empty
    QString LegendHeading;
    std::vector<TWebLegendRow> Legend;
};

struct TWebElection {
    TSourceLevel Level = slMunicipal;
    std::vector<TWebParty> Parties;
    std::vector<TWebPlace> Places; // in the layer's order, one per key
    std::vector<TWebView> Views;
    // The view ids in the order the page offers them.
    static const std::array<const char*, 6>& ViewIds();
};

// Reads the places of `level` and every view from the map; the map's own
// kind is back when it returns.  Places are blended over background.
// The participation scale's marks are written in locale's numbers.
TWebElection ReadWebElection(TThematicMap& map, TSourceLevel level, QColor background,
                             const QLocale& locale);

// Shows the map kind a view id names; false for an unknown id.
bool ApplyWebView(TThematicMap& map, const QString& id);
// The view id of the kind the map shows ("primero" for kinds no view has).
QString WebViewOf(const TThematicMap& map);

} // namespace vm
