/*
 * Builds a jittered brick grid once and traces region boundaries over it. The constructor fixes
 * every vertex position from the seed. Neighbour and Vertex map a cell's sides and corners by row
 * parity, with side i running from corner i to corner i + 1. Trace and TraceAll collect, for each
 * region, the sides whose neighbour has another label (AddBoundary). Chain then links those sides
 * into closed rings of alternating vertices and edge midpoints, so two regions sharing a side
 * produce identical points.
 */
#include "hexgrid.h"

#include "random.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vm::gen {

namespace {

// Whole centimetres: shared points are computed once anyway, this only
// keeps the numbers in the files short.
double toCentimetres(double v) {
    return std::round(v * 100.0) / 100.0;
}

} // namespace

THexGrid::THexGrid(double x0, double y0, double w, double h, int cols, int rows, uint64_t seed)
    : x0_(x0), y0_(y0), w_(w), h_(h), cols_(cols), rows_(rows), seed_(seed) {
    const int perLine = 2 * cols_ + 3;
    vertices_.resize(size_t((rows_ + 1) * perLine));
    for (int line = 0; line <= rows_; ++line)
        for (int k = 0; k < perLine; ++k) {
            // A vertex that is a lower corner of the row above moves up, the
            // tip of that row's brick below it moves down: bricks turn into
            // pointed hexagons.  Then each vertex wanders a little.
            const bool lowerCorner = (k & 1) == (line & 1);
            // The jitter is hashed from the seed and the vertex id alone, so a vertex's position
            // does not depend on loop order and equal arguments give equal grids.
            const uint64_t hash = Combine(seed_, uint64_t(VertexId(line, k)));
            const double jx = (UnitOf(hash) - 0.5) * 0.26 * w_;
            const double jy = (UnitOf(Mix64(hash)) - 0.5) * 0.22 * h_;
            const double x = x0_ + k * w_ / 2.0 + jx;
            const double y = y0_ + line * h_ + (lowerCorner ? 0.17 : -0.17) * h_ + jy;
            vertices_[size_t(VertexId(line, k))] = QPointF(toCentimetres(x), toCentimetres(y));
        }
}

int THexGrid::Neighbour(int cell, int edge) const {
    // Odd rows sit half a cell to the right. Row 1, column 2 thus has lower neighbours (0, 2) and
    // (0, 3) and upper ones (2, 3) and (2, 2).
    const int r = Row(cell), c = Col(cell), o = r & 1;
    int nr = r, nc = c;
    switch (edge) {
    case 0:
        nr = r - 1, nc = c - 1 + o;
        break;
    case 1:
        nr = r - 1, nc = c + o;
        break;
    case 2:
        nc = c + 1;
        break;
    case 3:
        nr = r + 1, nc = c + o;
        break;
    case 4:
        nr = r + 1, nc = c - 1 + o;
        break;
    default:
        nc = c - 1;
        break;
    }
    if (nr < 0 || nr >= rows_ || nc < 0 || nc >= cols_) return -1;
    return nr * cols_ + nc;
}

int THexGrid::Vertex(int cell, int i) const {
    // k is 2·c, plus 1 in odd rows, which gives the half-cell shift. Corners 0–2 lie on line r and
    // 3–5 on line r + 1, so the side from corner i to corner i + 1 is the side that
    // Neighbour(cell, i) crosses.
    const int r = Row(cell), c = Col(cell), k = 2 * c + (r & 1);
    switch (i) {
    case 0:
        return VertexId(r, k);
    case 1:
        return VertexId(r, k + 1);
    case 2:
        return VertexId(r, k + 2);
    case 3:
        return VertexId(r + 1, k + 2);
    case 4:
        return VertexId(r + 1, k + 1);
    default:
        return VertexId(r + 1, k);
    }
}

QPointF THexGrid::Centre(int cell) const {
    QPointF sum;
    for (int i = 0; i < 6; ++i)
        sum += VertexPoint(Vertex(cell, i));
    return sum / 6.0;
}

// The displaced midpoint is a function of the unordered edge, so both
// cells that share the edge draw the same point.
QPointF THexGrid::Midpoint(int a, int b) const {
    // Ordering the pair makes Midpoint(a, b) and Midpoint(b, a) hash the same key and return the
    // same point.
    if (a > b) std::swap(a, b);
    const QPointF pa = VertexPoint(a), pb = VertexPoint(b);
    const QPointF d = pb - pa;
    const double offset =
        (UnitOf(Combine(Combine(seed_ ^ 0x5bd1e995u, uint64_t(a)), uint64_t(b))) - 0.5) * 0.3;
    const QPointF m = (pa + pb) / 2.0 + QPointF(-d.y(), d.x()) * offset;
    return QPointF(toCentimetres(m.x()), toCentimetres(m.y()));
}

void THexGrid::AddBoundary(const std::vector<int>& labels, int cell,
                           std::vector<std::pair<int, int>>& edges) const {
    const int label = labels[size_t(cell)];
    for (int i = 0; i < 6; ++i) {
        const int n = Neighbour(cell, i);
        // Kept sides run from corner i to corner i + 1, counter-clockwise around the cell, so a
        // region's outer boundary comes out counter-clockwise and its holes clockwise until Chain
        // reverses them.
        if (n >= 0 && labels[size_t(n)] == label) continue;
        edges.emplace_back(Vertex(cell, i), Vertex(cell, (i + 1) % 6));
    }
}

// Links the directed boundary edges into rings.  Three cells meet at every
// vertex, so each vertex starts at most one boundary edge of a region.
void THexGrid::Chain(std::vector<std::pair<int, int>>& edges, std::vector<TRing>& rings) const {
    std::unordered_map<int, int> next;
    next.reserve(edges.size() * 2);
    for (const auto& [from, to] : edges)
        next.emplace(from, to);
    // Sorting makes each ring start at the smallest unused start vertex, independent of cell
    // order. The caller's vector is reordered as a side effect.
    std::sort(edges.begin(), edges.end());
    for (const auto& [start, unused] : edges) {
        // Start vertices already consumed by an earlier ring are skipped, so each ring is emitted
        // once.
        if (!next.count(start)) continue;
        TRing ring;
        int v = start;
        do {
            const int w = next.at(v);
            next.erase(v);
            ring.push_back(VertexPoint(v));
            ring.push_back(Midpoint(v, w));
            v = w;
        } while (v != start);
        // The closing point repeats the first, so after the reverse the ring still begins at the
        // same vertex.
        ring.push_back(ring.front());
        std::reverse(ring.begin(),
                     ring.end()); // cells run counter-clockwise; shapefiles want clockwise
        rings.push_back(std::move(ring));
    }
}

std::vector<TRing> THexGrid::Trace(const std::vector<int>& labels,
                                   const std::vector<int>& cells) const {
    std::vector<std::pair<int, int>> edges;
    for (int cell : cells)
        AddBoundary(labels, cell, edges);
    std::vector<TRing> rings;
    Chain(edges, rings);
    return rings;
}

std::vector<std::vector<TRing>> THexGrid::TraceAll(const std::vector<int>& labels,
                                                   int count) const {
    std::vector<std::vector<std::pair<int, int>>> edges(size_t(std::max(count, 0)));
    for (int cell = 0; cell < CellCount(); ++cell) {
        const int label = labels[size_t(cell)];
        if (label >= 0 && label < count) AddBoundary(labels, cell, edges[size_t(label)]);
    }
    std::vector<std::vector<TRing>> rings(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        Chain(edges[i], rings[i]);
    return rings;
}

double SignedArea(const TRing& ring) {
    double sum = 0;
    // This is the shoelace sum over consecutive points, and it needs the repeated closing point
    // that Chain adds. Rings from Trace therefore have negative area for outer boundaries.
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        sum += ring[i].x() * ring[i + 1].y() - ring[i + 1].x() * ring[i].y();
    return sum / 2.0;
}

bool RingContains(const TRing& ring, QPointF p) {
    bool inside = false;
    // A ray is cast to the right of p, flipping at each crossing. The straddle test ensures a.y ≠
    // b.y before dividing, and an empty ring returns false.
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const QPointF a = ring[i], b = ring[j];
        if ((a.y() > p.y()) != (b.y() > p.y()) &&
            p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

} // namespace vm::gen
