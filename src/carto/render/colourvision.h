// Colour science for map palettes: sRGB to CIELAB (D65), the CIE ΔE2000
// colour difference, shades of a colour at a chosen CIELAB lightness, and
// the simulation of the three complete colour-vision deficiencies after
// Machado, Oliveira and Fernandes (2009), whose matrices act on linear RGB.
//
// The map uses the lightness shades for its margin classes; the tests and
// the palette checks use the simulation and ΔE2000 to prove that adjacent
// classes of a palette stay apart for people with a colour-vision
// deficiency.  Everything here is pure arithmetic and cannot fail; channels
// that a simulation drives out of range are clamped to [0, 1].
#pragma once

#include "core/colour.h"

#include <array>
#include <span>

namespace vm {

struct TLab {
    double L = 0, a = 0, b = 0;
};

enum class TColourVision : uint8_t { cvNormal, cvProtanopia, cvDeuteranopia, cvTritanopia };

// Linear RGB in [0, 1] of an ARGB colour (alpha ignored), and back.
std::array<double, 3> SrgbToLinear(TColor32 colour);
TColor32 LinearToSrgb(const std::array<double, 3>& linear, uint8_t alpha = 255);

TLab LinearToLab(const std::array<double, 3>& linear);
TLab ColourToLab(TColor32 colour);
// The CIE ΔE2000 difference of two CIELAB colours (kL = kC = kH = 1).
double DeltaE2000(const TLab& x, const TLab& y);

// How a person with the given vision sees the colour, as linear RGB.
std::array<double, 3> SimulateVision(TColor32 colour, TColourVision vision);

// The colour at CIELAB lightness L with the hue of `colour`, keeping as much
// of its chroma as sRGB can show at that lightness.
TColor32 ShadeAtLightness(TColor32 colour, double lightness, uint8_t alpha = 255);

// The least ΔE2000 between neighbouring entries of a palette under the
// given vision (adjacent classes of a legend).
double LeastAdjacentDeltaE(std::span<const TColor32> palette, TColourVision vision);

} // namespace vm
