// Weighting a map by votes: each place's fill opacity follows the square
// root of its valid votes, so that a dense urban place is not outweighed by
// a large rural one.
//
// The votes are those of the place's ordinary booths: special booths take
// voters from anywhere, and the place that hosts them would otherwise be the
// heaviest of almost every election.  The opacity is the layer's alpha times
// kFloor + (1 − kFloor) × √(v / vmax), vmax the most votes among the places
// measured, so the heaviest place has the layer's full alpha, opacities
// order as the square roots of the votes do, and the smallest places keep
// kFloor of it and stay visible.
//
// Owns the booth summary of its election (built on first use); references
// the results server, which must outlive it.  Nothing here throws.
#pragma once

#include "results/placebooths.h"

#include <memory>

namespace vm {

class TVoteWeights {
public:
    static constexpr double kFloor = 0.15;

    explicit TVoteWeights(TRSLVResultadosServer& server) : server_(server) {}

    const TPlaceBooths& Booths();
    // Starts measuring the places of a level anew, then takes each one.
    void BeginMeasure() { most_ = 0; }
    void Measure(TSourceLevel level, int key);
    double Most() const { return most_; }
    // The alpha of a place on a layer of the given alpha.
    uint8_t Alpha(TSourceLevel level, int key, uint8_t layerAlpha);
    // The same rule for a number of votes.
    static uint8_t AlphaOf(double votes, double most, uint8_t layerAlpha);

private:
    TRSLVResultadosServer& server_;
    std::unique_ptr<TPlaceBooths> booths_;
    double most_ = 0;
};

} // namespace vm
