// The places the keyboard goes through on a thematic map, and the outline
// drawn round the one it stands on.
//
// PlaceStops: the places of the finest layer shown (the layer a click falls
// on: sections over municipalities over districts) that are drawn, ordered
// by district, then municipality, then section, as far as the layer carries
// those keys, so Tab goes through a district's places before the next
// district's.  PlaceOutline: the place's contours in image pixels at the
// map's present view, empty when the layer lacks the place.
//
// Both walk the layer's dataset and put its cursor back; nothing is kept.
// A damaged shape blob throws what the shape codec throws.
#pragma once

#include "results/sourcelevel.h"

#include <QPainterPath>

#include <functional>
#include <vector>

namespace vm {

class TThematicMap;

struct TPlaceStop {
    TSourceLevel Level = slUndef;
    int Key = 0;
    friend bool operator==(const TPlaceStop&, const TPlaceStop&) = default;
};

// drawn: whether filter mode draws a place (null: all are).
std::vector<TPlaceStop> PlaceStops(TThematicMap& map,
                                   const std::function<bool(TSourceLevel, int)>& drawn);
QPainterPath PlaceOutline(TThematicMap& map, TSourceLevel level, int key);

} // namespace vm
