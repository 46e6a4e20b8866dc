// How a change map (history/changemap.h) paints: each place's fill and
// hatching, and the legend's classes and heading.  The thematic map calls
// these for its "Cambio" kind; the values themselves are the change map's.
//
// Plain functions over values; nothing here fails.  A place the change map
// does not know paints as "no data" (the map's undefined colour).
#pragma once

#include "history/changemap.h"
#include "legendlayer.h"

#include "results/sourcelevel.h"

#include <vector>

namespace vm {

// The fill of a place, with the layer's alpha (0 for a coarser layer that
// only outlines).
TColor32 ChangeFill(const TChangeMap& change, TSourceLevel level, int key, uint8_t alpha,
                    TColor32 undefined);
// The hatch colour of a place without comparison, else 0.
TColor32 ChangeHatch(const TChangeMap& change, TSourceLevel level, int key);
std::vector<TLegendClass> ChangeLegendClasses(const TChangeMap& change);
// The legend's heading: what changes, between which elections, and the
// comparisons made with another election, one per line.
QString ChangeLegendHeading(const TChangeMap& change);

} // namespace vm
