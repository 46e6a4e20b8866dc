// Deterministic randomness for the data generator: a SplitMix64 stream that
// any part of the generator can derive from the seed and a label, and a
// smooth value-noise field over the plane.
//
// Every number the generator draws comes from here, so the same seed gives
// the same bytes on every run.  Nothing here can fail.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace vm::gen {

inline uint64_t Mix64(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline uint64_t HashText(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : text)
        h = (h ^ uint8_t(c)) * 0x100000001B3ull;
    return Mix64(h);
}

inline uint64_t Combine(uint64_t a, uint64_t b) {
    return Mix64(a ^ (b * 0x9E3779B97F4A7C15ull));
}

// A uniform double in [0, 1) from a hash.
inline double UnitOf(uint64_t h) {
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

class TRandom {
public:
    TRandom(uint64_t seed, std::string_view label) : state_(Combine(seed, HashText(label))) {}
    TRandom(uint64_t seed, std::string_view label, uint64_t index)
        : state_(Combine(Combine(seed, HashText(label)), index)) {}

    uint64_t Next() { return Mix64(state_ += 0x9E3779B97F4A7C15ull); }
    double Unit() { return UnitOf(Next()); }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // An integer in [0, n).
    int Below(int n) { return n <= 0 ? 0 : int(Next() % uint64_t(n)); }
    // A standard normal deviate (Box-Muller; one of the pair is dropped).
    double Normal() {
        const double u = 1.0 - Unit();
        const double v = Unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    uint64_t state_;
};

// Smooth noise in about [-1, 1]: value noise on a unit lattice with a
// smoothstep blend, summed over octaves.  `scale` is the feature size.
class TNoise {
public:
    TNoise(uint64_t seed, std::string_view label) : key_(Combine(seed, HashText(label))) {}

    double At(double x, double y, double scale, int octaves = 3) const {
        double sum = 0, amplitude = 1, norm = 0;
        x /= scale, y /= scale;
        for (int o = 0; o < octaves; ++o) {
            sum += amplitude * Lattice(x, y, o);
            norm += amplitude;
            amplitude *= 0.5, x *= 2.0, y *= 2.0;
        }
        return sum / norm;
    }

private:
    double Corner(int64_t i, int64_t j, int octave) const {
        return 2.0 * UnitOf(Combine(Combine(key_, uint64_t(i) * 73856093u ^ uint64_t(octave)),
                                    uint64_t(j))) -
               1.0;
    }
    double Lattice(double x, double y, int octave) const {
        const double fx = std::floor(x), fy = std::floor(y);
        const int64_t i = int64_t(fx), j = int64_t(fy);
        double u = x - fx, v = y - fy;
        u = u * u * (3 - 2 * u), v = v * v * (3 - 2 * v);
        const double a = Corner(i, j, octave), b = Corner(i + 1, j, octave);
        const double c = Corner(i, j + 1, octave), d = Corner(i + 1, j + 1, octave);
        return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
    }
    uint64_t key_;
};

} // namespace vm::gen
