/*
 * Converts ARGB colours through linear RGB into CIELAB and back, measures colour differences with
 * ΔE2000, and simulates colour-vision deficiencies. SrgbToLinear feeds both LinearToLab and the
 * deficiency matrices in SimulateVision. LeastAdjacentDeltaE chains SimulateVision, LinearToLab
 * and DeltaE2000 over each neighbouring pair of a palette. ShadeAtLightness runs the other way,
 * from polar CIELAB through labToLinear to an ARGB colour. No state is kept between calls; the
 * matrices and constants are fixed.
 */
#include "colourvision.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vm {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Machado et al. (2009), severity 1.0.
constexpr Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                 {0.114503, 0.786281, 0.099216},
                                 {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                   {0.280085, 0.672501, 0.047413},
                                   {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia = {{{1.255528, -0.076749, -0.178779},
                                 {-0.078411, 0.930809, 0.147602},
                                 {0.004733, 0.691367, 0.303900}}};

// D65 white and the sRGB primaries.
constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;
// These are the CIE thresholds where the lightness function switches between its cube-root piece
// and its straight piece; as exact ratios they make the two pieces meet.
constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;

// Channel values of 0.04045 and below lie on the linear toe, and the rest lie on the 2.4 power
// curve. For example, channel 128 gives c ≈ 0.502 and about 0.216 linear.
double toLinear(uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The value is clamped before encoding, so an out-of-gamut value becomes 0 or 255 rather than
// wrapping in the uint8_t cast, and lround rounds to the nearest channel value instead of
// truncating.
uint8_t toChannel(double linear) {
    const double v = std::clamp(linear, 0.0, 1.0);
    const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return uint8_t(std::lround(c * 255));
}

double labF(double t) {
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16) / 116;
}

// The cube is tested against the same kEpsilon that labF tests t against, so this function inverts
// labF piece by piece.
double labFInverse(double t) {
    const double cube = t * t * t;
    return cube > kEpsilon ? cube : (116 * t - 16) / kKappa;
}

// Goes from CIELAB to XYZ, scales by the D65 white, then applies the XYZ-to-linear-sRGB matrix.
// The results may fall outside [0, 1], which inGamut checks.
std::array<double, 3> labToLinear(double l, double a, double b) {
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const double x = kXn * labFInverse(fx), y = kYn * labFInverse(fy), z = kZn * labFInverse(fz);
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
            -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const std::array<double, 3>& linear) {
    // A tolerance so that values overshooting 0 or 1 only by rounding still count as in gamut;
    // without it the chroma search would treat the gamut edge itself as out of gamut.
    constexpr double slack = 1e-9;
    return std::all_of(linear.begin(), linear.end(),
                       [](double v) { return v >= -slack && v <= 1 + slack; });
}

double degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

double hueAngle(double b, double a) {
    // Grey (a = b = 0) takes hue 0. Other hues are shifted from atan2's (-180, 180] into [0, 360).
    if (a == 0 && b == 0) return 0;
    const double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
}

} // namespace

// Red comes from bits 16–23, green from bits 8–15 and blue from bits 0–7; the uint8_t casts drop
// everything above, alpha included.
std::array<double, 3> SrgbToLinear(TColor32 colour) {
    return {toLinear(uint8_t(colour >> 16)), toLinear(uint8_t(colour >> 8)),
            toLinear(uint8_t(colour))};
}

TColor32 LinearToSrgb(const std::array<double, 3>& linear, uint8_t alpha) {
    return (TColor32(alpha) << 24) | (TColor32(toChannel(linear[0])) << 16) |
           (TColor32(toChannel(linear[1])) << 8) | toChannel(linear[2]);
}

TLab LinearToLab(const std::array<double, 3>& linear) {
    // Clamping to [0, 1] before the XYZ matrix keeps simulated or out-of-range values from giving
    // negative XYZ. White (1, 1, 1) maps to L 100 with a and b near 0.
    const double r = std::clamp(linear[0], 0.0, 1.0), g = std::clamp(linear[1], 0.0, 1.0),
                 b = std::clamp(linear[2], 0.0, 1.0);
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

TLab ColourToLab(TColor32 colour) {
    return LinearToLab(SrgbToLinear(colour));
}

// Sharma, Wu and Dalal (2005), the reference formulation.
double DeltaE2000(const TLab& x, const TLab& y) {
    const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
    const double cMean7 = std::pow((c1 + c2) / 2, 7);
    // g enlarges a for colours of low chroma. At a mean chroma of 25 the root is about 0.707, so g
    // is about 0.146.
    const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
    const double cp1 = std::hypot(a1, x.b), cp2 = std::hypot(a2, y.b);
    const double hp1 = hueAngle(x.b, a1), hp2 = hueAngle(y.b, a2);
    const double dL = y.L - x.L, dC = cp2 - cp1;
    double dh = 0;
    // When either chroma is zero the hue is undefined, so dh stays 0 and the mean hue below stays
    // the plain sum.
    if (cp1 * cp2 != 0) {
        dh = hp2 - hp1;
        // Wraps the hue difference into [-180, 180]: hues 350 and 10 give 10 − 350 = −340, which
        // becomes 20.
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
    const double lMean = (x.L + y.L) / 2, cpMean = (cp1 + cp2) / 2;
    double hMean = hp1 + hp2;
    if (cp1 * cp2 != 0) {
        // Averages the hues around the circle. Hues 350 and 10 lie 340 apart and their sum, 360,
        // is not below 360, so hMean = (360 − 360) / 2 = 0, between the two hues rather than at
        // 180.
        if (std::fabs(hp1 - hp2) <= 180)
            hMean = (hp1 + hp2) / 2;
        else
            hMean = hp1 + hp2 < 360 ? (hp1 + hp2 + 360) / 2 : (hp1 + hp2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) +
                     0.24 * std::cos(radians(2 * hMean)) + 0.32 * std::cos(radians(3 * hMean + 6)) -
                     0.20 * std::cos(radians(4 * hMean - 63));
    // The rotation term is largest, 30 degrees, at a mean hue of 275 and fades within a few tens
    // of degrees either side.
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cpMean7 = std::pow(cpMean, 7);
    const double rc = 2 * std::sqrt(cpMean7 / (cpMean7 + std::pow(25.0, 7)));
    const double lShift = (lMean - 50) * (lMean - 50);
    const double sl = 1 + 0.015 * lShift / std::sqrt(20 + lShift);
    const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
    const double rt = -std::sin(radians(2 * dTheta)) * rc;
    const double l = dL / sl, c = dC / sc, h = dH / sh;
    // The weights kL, kC and kH are all 1, so the terms need no further scaling; rt couples the
    // chroma and hue differences.
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

std::array<double, 3> SimulateVision(TColor32 colour, TColourVision vision) {
    const std::array<double, 3> rgb = SrgbToLinear(colour);
    // cvNormal, or any other value, gets no matrix and returns the colour's own linear RGB.
    const Matrix* m = vision == TColourVision::cvProtanopia     ? &kProtanopia
                      : vision == TColourVision::cvDeuteranopia ? &kDeuteranopia
                      : vision == TColourVision::cvTritanopia   ? &kTritanopia
                                                                : nullptr;
    if (!m) return rgb;
    std::array<double, 3> out{};
    // Each output channel is one row of the matrix times linear RGB, clamped to [0, 1].
    for (size_t i = 0; i < 3; ++i)
        out[i] =
            std::clamp((*m)[i][0] * rgb[0] + (*m)[i][1] * rgb[1] + (*m)[i][2] * rgb[2], 0.0, 1.0);
    return out;
}

// Chroma is searched by halving: the greatest that still maps inside sRGB
// at this lightness and hue.
TColor32 ShadeAtLightness(TColor32 colour, double lightness, uint8_t alpha) {
    const TLab lab = ColourToLab(colour);
    // Works in polar CIELAB: scaling c along the fixed hue angle changes only saturation, so every
    // candidate keeps the colour's hue at the requested lightness.
    const double chroma = std::hypot(lab.a, lab.b), hue = std::atan2(lab.b, lab.a);
    auto at = [&](double c) {
        return labToLinear(lightness, c * std::cos(hue), c * std::sin(hue));
    };
    double kept = chroma;
    // The full chroma is kept when it fits. Otherwise 30 halvings narrow [lo, hi] to chroma /
    // 2^30, and lo only ever moves to values found in gamut.
    if (!inGamut(at(chroma))) {
        double lo = 0, hi = chroma;
        for (int i = 0; i < 30; ++i) {
            const double mid = (lo + hi) / 2;
            (inGamut(at(mid)) ? lo : hi) = mid;
        }
        kept = lo;
    }
    return LinearToSrgb(at(kept), alpha);
}

double LeastAdjacentDeltaE(std::span<const TColor32> palette, TColourVision vision) {
    // A palette with fewer than two entries never enters the loop and returns infinity.
    double least = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < palette.size(); ++i)
        least = std::min(least, DeltaE2000(LinearToLab(SimulateVision(palette[i - 1], vision)),
                                           LinearToLab(SimulateVision(palette[i], vision))));
    return least;
}

} // namespace vm
