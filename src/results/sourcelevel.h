// The geographic level of a row, a value or a map layer.
//
// A results server maps these levels to its grouping levels (0 the whole
// state, k the first k key fields it has) and back; a level the table lacks
// maps to -1.
#pragma once

#include <QString>

namespace vm {

enum TSourceLevel { slUndef, slEstatal, slDistrital, slMunicipal, slSeccional, slCasilla };

inline constexpr int kSourceLevelCount = slCasilla + 1;

} // namespace vm
