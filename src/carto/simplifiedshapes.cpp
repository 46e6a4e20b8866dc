#include "simplifiedshapes.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vm {
namespace {

constexpr float kAlways = std::numeric_limits<float>::infinity();
// The coarsest copy fits the layer's extent in 256 tolerances; each next one
// has a quarter of the tolerance before it.
constexpr double kCoarsestDivisions = 256.0;
constexpr double kLevelFactor = 4.0;

uint64_t bitsOf(double v) {
    if (v == 0) v = 0; // -0 and +0 are the same vertex
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Distance from p to the segment ab.
double segmentDistance(const TShapePoint& p, const TShapePoint& a, const TShapePoint& b) {
    const double dx = b.Fx - a.Fx, dy = b.Fy - a.Fy;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.Fx - a.Fx) * dx + (p.Fy - a.Fy) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.Fx - (a.Fx + t * dx), p.Fy - (a.Fy + t * dy));
}

bool pointLess(const TShapePoint& a, const TShapePoint& b) {
    return a.Fx < b.Fx || (a.Fx == b.Fx && a.Fy < b.Fy);
}

} // namespace

uint64_t TSimplifiedShapes::BlobHash(QByteArrayView blob) {
    return uint64_t(qHashBits(blob.data(), size_t(blob.size()), 0x5eed));
}

int32_t TSimplifiedShapes::PointId(const TShapePoint& p) {
    // Exact coordinates name a vertex: neighbours that share a border share
    // its points bit for bit.  Collisions of the mixed key are resolved by
    // probing the next key.
    uint64_t key = bitsOf(p.Fx) * 0x9E3779B97F4A7C15ull ^ bitsOf(p.Fy);
    for (;; ++key) {
        const auto [found, added] = pointIds_.try_emplace(key, int32_t(points_.size()));
        if (added) {
            points_.push_back(p);
            return found->second;
        }
        if (points_[size_t(found->second)] == p) return found->second;
    }
}

void TSimplifiedShapes::Add(uint32_t id, uint64_t blobHash, const TShapeRecord& record) {
    if (finished_ || record.EsriType() != esriPolygon) return;
    TRecordRings& rings = records_[id];
    rings.Hash = blobHash;
    rings.Type = record.EsriType();
    rings.Rings.clear();
    std::vector<TShapePoint> part;
    for (int32_t p = 0; p < std::max(record.NumParts(), 1); ++p) {
        const TShapeRecord::TPartRange range = record.PartRange(p);
        part.resize(size_t(std::max(range.Count(), 0)));
        if (part.empty()) continue;
        record.ReadPoints(range.First, range.Count(), part.data());
        // Rings are kept without their closing point: they are walked round.
        size_t n = part.size();
        while (n > 1 && part[n - 1] == part[0])
            --n;
        if (n < 3) continue;
        TRing ring{int32_t(vertices_.size()), int32_t(n)};
        for (size_t i = 0; i < n; ++i)
            vertices_.push_back(PointId(part[i]));
        rings.Rings.push_back(ring);
    }
}

void TSimplifiedShapes::Finish() {
    if (finished_) return;
    finished_ = true;
    pointIds_ = {};
    // Every distinct edge with the number of ring sides that walk it.
    std::unordered_map<uint64_t, int32_t> edges;
    edges.reserve(vertices_.size());
    for (const auto& [id, rings] : records_)
        for (const TRing& ring : rings.Rings)
            for (int32_t i = 0; i < ring.Count; ++i) {
                uint32_t a = uint32_t(vertices_[size_t(ring.First + i)]);
                uint32_t b = uint32_t(vertices_[size_t(ring.First + (i + 1) % ring.Count)]);
                if (a == b) continue;
                if (a > b) std::swap(a, b);
                ++edges[(uint64_t(a) << 32) | b];
            }
    // A node: a vertex with other than two neighbours, or one where the
    // number of places along the border changes.
    std::vector<int32_t> degree(points_.size(), 0), uses(points_.size(), 0);
    std::vector<bool> node(points_.size(), false);
    for (const auto& [edge, count] : edges)
        for (const uint32_t end : {uint32_t(edge >> 32), uint32_t(edge & 0xffffffffu)}) {
            if (degree[end]++ > 0 && uses[end] != count) node[end] = true;
            uses[end] = count;
        }
    for (size_t i = 0; i < points_.size(); ++i)
        if (degree[i] != 2) node[i] = true;
    edges = {};
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (size_t i = 0; i < points_.size(); ++i) {
        const TShapePoint& p = points_[i];
        if (i == 0 || p.Fx < xmin) xmin = p.Fx;
        if (i == 0 || p.Fx > xmax) xmax = p.Fx;
        if (i == 0 || p.Fy < ymin) ymin = p.Fy;
        if (i == 0 || p.Fy > ymax) ymax = p.Fy;
    }
    extent_ = std::max(xmax - xmin, ymax - ymin);
    weights_.assign(vertices_.size(), 0.0f);
    for (const auto& [id, rings] : records_)
        for (const TRing& ring : rings.Rings)
            WeighRing(ring, node);
}

// Cuts a ring at its nodes and weighs each arc.  A ring with no node (an
// island, or a hole filled by one neighbour) takes its least vertex as its
// node, which every ring along the same loop takes too.
void TSimplifiedShapes::WeighRing(const TRing& ring, const std::vector<bool>& node) {
    const int32_t* ids = vertices_.data() + ring.First;
    std::vector<int32_t> cuts;
    for (int32_t i = 0; i < ring.Count; ++i)
        if (node[size_t(ids[i])]) cuts.push_back(i);
    if (cuts.empty()) {
        int32_t least = 0;
        for (int32_t i = 1; i < ring.Count; ++i)
            if (pointLess(points_[size_t(ids[i])], points_[size_t(ids[least])])) least = i;
        cuts.push_back(least);
    }
    std::vector<int32_t> arc;
    std::vector<float> weights;
    for (size_t c = 0; c < cuts.size(); ++c) {
        const int32_t from = cuts[c];
        const int32_t to = c + 1 < cuts.size() ? cuts[c + 1] : cuts[0] + ring.Count;
        arc.clear();
        for (int32_t i = from; i <= to; ++i)
            arc.push_back(ids[i % ring.Count]);
        WeighArc(arc, weights);
        for (int32_t i = from + 1; i < to; ++i)
            weights_[size_t(ring.First + i % ring.Count)] = weights[size_t(i - from)];
        weights_[size_t(ring.First + from % ring.Count)] = kAlways;
    }
}

// Douglas-Peucker weights of one arc (ends included): a vertex's weight is
// the largest tolerance at which the simplification keeps it, that is its
// distance from the chord that found it, capped by the weight of the vertex
// that made that chord.  The arc is weighed in one direction whichever way
// the ring walks it, so both neighbours get the same weights.
void TSimplifiedShapes::WeighArc(std::vector<int32_t>& ids, std::vector<float>& weights) const {
    const size_t n = ids.size();
    const bool closed = ids.front() == ids.back();
    const bool reversed = closed ? n > 3 && ids[1] > ids[n - 2] : ids.front() > ids.back();
    if (reversed) std::reverse(ids.begin(), ids.end());
    weights.assign(n, 0.0f);
    weights.front() = weights.back() = kAlways;
    struct TSpan {
        size_t First, Last;
        float Cap;
    };
    std::vector<TSpan> spans;
    auto split = [&](size_t first, size_t last, float cap, const TShapePoint& a,
                     const TShapePoint& b) {
        size_t far = first;
        double distance = -1;
        for (size_t i = first + 1; i < last; ++i) {
            const double d = segmentDistance(points_[size_t(ids[i])], a, b);
            if (d > distance) distance = d, far = i;
        }
        return std::pair{far, std::min(float(distance), cap)};
    };
    if (closed && n > 3) {
        // A loop has no chord: the vertex farthest from its node splits it.
        const TShapePoint& start = points_[size_t(ids[0])];
        const auto [far, weight] = split(0, n - 1, kAlways, start, start);
        weights[far] = weight;
        spans.push_back({0, far, weight});
        spans.push_back({far, n - 1, weight});
    } else {
        spans.push_back({0, n - 1, kAlways});
    }
    while (!spans.empty()) {
        const TSpan span = spans.back();
        spans.pop_back();
        if (span.Last <= span.First + 1) continue;
        const auto [far, weight] =
            split(span.First, span.Last, span.Cap, points_[size_t(ids[span.First])],
                  points_[size_t(ids[span.Last])]);
        weights[far] = weight;
        spans.push_back({span.First, far, weight});
        spans.push_back({far, span.Last, weight});
    }
    if (reversed) {
        std::reverse(ids.begin(), ids.end());
        std::reverse(weights.begin(), weights.end());
    }
}

double TSimplifiedShapes::Tolerance(int level) const {
    return extent_ / (kCoarsestDivisions * std::pow(kLevelFactor, level));
}

int TSimplifiedShapes::LevelFor(double scale) const {
    if (!finished_ || extent_ <= 0 || scale <= 0) return -1;
    const double halfPixel = 0.5 / scale;
    for (int level = 0; level < kLevels; ++level)
        if (Tolerance(level) <= halfPixel) return level;
    return -1;
}

std::optional<TShapeRecord> TSimplifiedShapes::MakeCopy(const TRecordRings& rings,
                                                        int level) const {
    const float tolerance = float(Tolerance(level));
    std::vector<std::vector<int32_t>> kept;
    int32_t points = 0;
    for (const TRing& ring : rings.Rings) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < ring.Count; ++i)
            if (weights_[size_t(ring.First + i)] > tolerance)
                ids.push_back(vertices_[size_t(ring.First + i)]);
        if (ids.size() < 3) continue; // shrunk to a line: its neighbours meet along it
        ids.push_back(ids.front());
        points += int32_t(ids.size());
        kept.push_back(std::move(ids));
    }
    if (kept.empty()) return std::nullopt;
    TShapeRecord copy =
        TShapeRecord::MakePoly(ShapeTypeOfEsri(rings.Type), int32_t(kept.size()), points);
    int32_t at = 0;
    TShapeBoundingBox box{points_[size_t(kept[0][0])].Fx, points_[size_t(kept[0][0])].Fy,
                          points_[size_t(kept[0][0])].Fx, points_[size_t(kept[0][0])].Fy};
    for (size_t part = 0; part < kept.size(); ++part) {
        copy.SetPartStart(int32_t(part), at);
        for (int32_t id : kept[part]) {
            const TShapePoint& p = points_[size_t(id)];
            box.FBoundXmin = std::min(box.FBoundXmin, p.Fx);
            box.FBoundYmin = std::min(box.FBoundYmin, p.Fy);
            box.FBoundXmax = std::max(box.FBoundXmax, p.Fx);
            box.FBoundYmax = std::max(box.FBoundYmax, p.Fy);
            copy.SetPoint(at++, p);
        }
    }
    copy.SetStoredBox(box);
    return copy;
}

TSimplifiedShapes::TCopy TSimplifiedShapes::Get(uint32_t id, uint64_t blobHash, int level) {
    if (!finished_ || level < 0 || level >= kLevels) return {};
    const auto found = records_.find(id);
    if (found == records_.end() || found->second.Hash != blobHash) return {};
    TRecordRings& rings = found->second;
    if (!rings.Made[level]) {
        rings.Copies[level] = MakeCopy(rings, level);
        rings.Made[level] = true;
    }
    return {true, rings.Copies[level] ? &*rings.Copies[level] : nullptr};
}

void TSimplifiedShapes::Clear() {
    *this = TSimplifiedShapes();
}

} // namespace vm
