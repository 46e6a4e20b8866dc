// TSimplifiedShapes: coarser copies of a polygon layer's records, for
// painting at scales where most of their vertices fall within a pixel.
//
// The copies keep the layer's topology: every ring is cut at its nodes
// (vertices where three or more places meet, or where the neighbours along
// a border change) into arcs, and each arc is simplified (Douglas-Peucker)
// the same way whichever record walks it, so two neighbours always draw
// their shared border with the same points and no gap or sliver opens
// between them.  There are kLevels copies, level 0 the coarsest, each with
// a quarter of the tolerance of the one before; LevelFor picks the coarsest
// whose tolerance stays under half a pixel.
//
// Built once from every record (Add, then Finish); it owns the vertices,
// the per-vertex weights and the copies it has made, a level's records
// being made on first use.  A record is known by its id and a hash of the
// blob it was built from: a record edited since (another blob) gets no copy
// and is drawn from its full geometry.  Points and multipoints take no part
// and get no copy.
#pragma once

#include "shaperecord.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vm {

class TSimplifiedShapes {
public:
    static constexpr int kLevels = 5;

    static uint64_t BlobHash(QByteArrayView blob);

    void Add(uint32_t id, uint64_t blobHash, const TShapeRecord& record);
    // Finds the nodes and weighs every vertex; no Add after it.
    void Finish();
    bool Finished() const { return finished_; }
    bool Empty() const { return records_.empty(); }

    // Tolerance of a level in map units.
    double Tolerance(int level) const;
    // The coarsest level whose tolerance is at most half a pixel at scale
    // (pixels per map unit), or -1 when even the finest is too coarse.
    int LevelFor(double scale) const;

    struct TCopy {
        bool Known = false;                   // false: draw the full record
        const TShapeRecord* Record = nullptr; // null when it shrinks to nothing
    };
    TCopy Get(uint32_t id, uint64_t blobHash, int level);

    void Clear();

private:
    struct TRing {
        int32_t First = 0; // into vertices_ and weights_
        int32_t Count = 0;
    };
    struct TRecordRings {
        uint64_t Hash = 0;
        int32_t Type = 0;
        std::vector<TRing> Rings;
        std::optional<TShapeRecord> Copies[kLevels];
        bool Made[kLevels] = {};
    };

    int32_t PointId(const TShapePoint& p);
    void WeighRing(const TRing& ring, const std::vector<bool>& node);
    void WeighArc(std::vector<int32_t>& ids, std::vector<float>& weights) const;
    std::optional<TShapeRecord> MakeCopy(const TRecordRings& rings, int level) const;

    std::vector<TShapePoint> points_; // distinct vertices
    std::vector<int32_t> vertices_;   // ring vertices as point ids, rings one after another
    std::vector<float> weights_;      // the tolerance under which a vertex is kept
    std::unordered_map<uint32_t, TRecordRings> records_;
    std::unordered_map<uint64_t, int32_t> pointIds_; // only while adding
    double extent_ = 0;
    bool finished_ = false;
};

} // namespace vm
