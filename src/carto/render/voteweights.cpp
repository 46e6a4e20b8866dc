#include "voteweights.h"

#include <algorithm>
#include <cmath>

namespace vm {

const TPlaceBooths& TVoteWeights::Booths() {
    if (!booths_) booths_ = std::make_unique<TPlaceBooths>(server_);
    return *booths_;
}

void TVoteWeights::Measure(TSourceLevel level, int key) {
    most_ = std::max(most_, Booths().OrdinaryValidVotes(level, key));
}

uint8_t TVoteWeights::Alpha(TSourceLevel level, int key, uint8_t layerAlpha) {
    return AlphaOf(Booths().OrdinaryValidVotes(level, key), most_, layerAlpha);
}

uint8_t TVoteWeights::AlphaOf(double votes, double most, uint8_t layerAlpha) {
    if (!(most > 0)) return layerAlpha;
    const double share = std::sqrt(std::clamp(votes / most, 0.0, 1.0));
    return uint8_t(std::lround(layerAlpha * (kFloor + (1 - kFloor) * share)));
}

} // namespace vm
