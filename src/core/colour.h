// Colour values in the two forms the program uses.
//
// Interface colours are 24-bit COLORREF values (red in the low byte, as stored
// in the column definitions); map colours are 32-bit ARGB (TColor32, alpha in
// the high byte).  Conversions between them swap red and blue.
#pragma once

#include <cstdint>

namespace vm {

using TColorRef = uint32_t; // 0x00BBGGRR
using TColor32 = uint32_t;  // 0xAARRGGBB

constexpr TColor32 ColorRefToColor32(TColorRef c, uint8_t alpha = 255) {
    return (TColor32(alpha) << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

constexpr TColorRef Color32ToColorRef(TColor32 c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

constexpr uint8_t RedOf(TColorRef c) {
    return uint8_t(c);
}
constexpr uint8_t GreenOf(TColorRef c) {
    return uint8_t(c >> 8);
}
constexpr uint8_t BlueOf(TColorRef c) {
    return uint8_t(c >> 16);
}
constexpr TColorRef RGBRef(uint8_t r, uint8_t g, uint8_t b) {
    return TColorRef(r) | (TColorRef(g) << 8) | (TColorRef(b) << 16);
}

// The one grey of a place without valid votes, on the screen, in pictures
// and in every geographic export: a neutral grey apart from every party
// colour and every ramp.
inline constexpr TColorRef kNoVotesGrey = RGBRef(200, 200, 200);

} // namespace vm
