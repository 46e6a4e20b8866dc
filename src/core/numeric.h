// Integer and rounding helpers shared by every layer.
//
// MulDiv scales an integer by a fraction with a 64-bit intermediate and rounds
// halves away from zero, the way the layout and drawing code expects; it
// answers -1 when the divisor is zero.  RoundHalfEven is the rounding of
// floating-point values to integers used for shares and coordinates.
#pragma once

#include <cmath>
#include <cstdint>

namespace vm {

inline int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    const int64_t product = int64_t(number) * numerator;
    int64_t quotient = product / denominator;
    const int64_t remainder = product % denominator;
    // |2r| >= |d| means the fraction is a half or more: round away from zero.
    if (2 * (remainder < 0 ? -remainder : remainder) >=
        (denominator < 0 ? -int64_t(denominator) : denominator))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    if (quotient > INT32_MAX || quotient < INT32_MIN) return -1;
    return int32_t(quotient);
}

// Rounds to the nearest integer, halves to the even neighbour (banker's rounding).
// Below 2^52 adding and taking away 2^52 leaves exactly that rounding (the
// default mode) without a library call; map drawing rounds every point so.
inline int64_t RoundHalfEven(double value) {
    constexpr double kBig = 4503599627370496.0; // 2^52
    const double magnitude = std::fabs(value);
    if (magnitude < kBig) return int64_t(std::copysign((magnitude + kBig) - kBig, value));
    return int64_t(std::nearbyint(value));
}

} // namespace vm
