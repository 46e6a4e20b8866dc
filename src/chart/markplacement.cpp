/*
 * Places mark boxes in descending priority through a placer that remembers every box already
 * placed. For each mark it tries columns sideways from the natural box, in growing steps
 * alternating right and left. In each column it looks for the smallest vertical shift that frees
 * the box. A candidate costs three times its sideways shift plus its vertical shift, and the
 * search stops once no farther column can beat the best cost.
 */
#include "markplacement.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>

namespace vm {

namespace {

constexpr int kSideCost = 3;

class TPlacer {
public:
    TPlacer(const QRect& area, int gap) : area_(area), gap_(gap) {}

    // The free box nearest `natural`, or an empty one.
    QRect Place(const QRect& natural, int sideStep) {
        // A box larger than the area in either direction can never fit, so it is rejected before
        // the search and not recorded.
        if (natural.width() > area_.width() || natural.height() > area_.height()) return {};
        QRect best;
        long bestCost = std::numeric_limits<long>::max();
        for (int k = 0;; ++k) {
            // With a step of 4 the shifts run 0, +4, -4, +8, -8, and so on.
            const int dx = (k + 1) / 2 * sideStep * (k % 2 ? 1 : -1);
            if (long(kSideCost) * std::abs(dx) >= bestCost) break;
            // This bounds the search when nothing has been found yet and the cost limit is still
            // at its maximum.
            if (std::abs(dx) > area_.width() + natural.width()) break;
            const QRect column = ClampedSideways(natural.translated(dx, 0));
            // Clamping can shorten the shift, so the cost uses the shift actually made; near an
            // edge, several values of k give the same column.
            const int movedX = std::abs(column.left() - natural.left());
            const long sideCost = long(kSideCost) * movedX;
            if (sideCost >= bestCost) continue;
            const std::optional<int> dy = NearestFreeOffset(column, bestCost - sideCost);
            if (!dy) continue;
            const long cost = sideCost + std::abs(*dy);
            // Only a strictly lower cost replaces the best, so on a tie the column tried first
            // wins.
            if (cost < bestCost) {
                bestCost = cost;
                best = column.translated(0, *dy);
            }
        }
        if (!best.isEmpty()) placed_.push_back(best);
        return best;
    }

private:
    QRect ClampedSideways(QRect box) const {
        if (box.left() < area_.left()) box.moveLeft(area_.left());
        if (box.right() > area_.right()) box.moveRight(area_.right());
        return box;
    }

    bool Free(const QRect& box) const {
        if (!area_.contains(box)) return false;
        // Only the candidate is padded, so a gap of 1 leaves at least one free pixel between it
        // and each placed box.
        const QRect padded = box.adjusted(-gap_, -gap_, gap_, gap_);
        return std::none_of(placed_.begin(), placed_.end(),
                            [&](const QRect& other) { return padded.intersects(other); });
    }

    // The vertical offset of least size (below `limit`) that frees the box:
    // staying, meeting the area's edge, or standing just above or below a
    // box already placed in the same columns.
    std::optional<int> NearestFreeOffset(const QRect& box, long limit) const {
        std::vector<int> offsets{0};
        if (box.top() < area_.top()) offsets.push_back(area_.top() - box.top());
        if (box.bottom() > area_.bottom()) offsets.push_back(area_.bottom() - box.bottom());
        for (const QRect& other : placed_) {
            if (other.right() + gap_ < box.left() || other.left() - gap_ > box.right()) continue;
            // This puts the box's bottom gap+1 above the other's top: with bottom 50, top 55 and
            // gap 1 the offset is 3, moving the bottom to 53.
            offsets.push_back(other.top() - gap_ - 1 - box.bottom());
            offsets.push_back(other.bottom() + gap_ + 1 - box.top());
        }
        // The sort puts the smallest shift first, and upward before downward when sizes are equal.
        // So the first free offset is the nearest, and the limit check can end the loop.
        std::sort(offsets.begin(), offsets.end(), [](int a, int b) {
            return std::abs(a) != std::abs(b) ? std::abs(a) < std::abs(b) : a < b;
        });
        for (int dy : offsets) {
            if (std::abs(dy) >= limit) break;
            if (Free(box.translated(0, dy))) return dy;
        }
        return std::nullopt;
    }

    QRect area_;
    int gap_;
    std::vector<QRect> placed_;
};

} // namespace

std::vector<QRect> PlaceMarks(const std::vector<TMarkRequest>& requests, const QRect& area, int gap,
                              int sideStep) {
    std::vector<size_t> order(requests.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return requests[a].Priority > requests[b].Priority;
    });
    // Clamping the step to at least 1 keeps the sideways shifts growing; with 0, every column
    // would be the same and the search bounds would never be reached.
    TPlacer placer(area, std::max(0, gap));
    std::vector<QRect> boxes(requests.size());
    for (size_t i : order)
        boxes[i] = placer.Place(requests[i].Natural, std::max(1, sideStep));
    return boxes;
}

} // namespace vm
