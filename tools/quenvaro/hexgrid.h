// THexGrid: the one planar subdivision every map level is cut from.
//
// The plane is tiled by rows of bricks, each row shifted half a brick
// against the next, so that exactly three cells meet at every vertex.  The
// vertices are jittered (and the bricks bent into hexagons) once, and every
// edge gets one displaced midpoint, computed once from the edge itself.
// A region is a set of cells; its rings are traced along the edges between
// cells inside and outside it, vertex and midpoint after vertex and
// midpoint, so neighbouring regions of any level share their boundary
// point for point.  Because three cells meet at each vertex, a boundary
// never touches itself: every ring is simple.
//
// Owns only the grid's coordinates; region labels belong to the caller.
// Nothing here fails: cells outside the grid are simply absent (-1).
#pragma once

#include <QPointF>

#include <cstdint>
#include <vector>

namespace vm::gen {

using TRing = std::vector<QPointF>;

class THexGrid {
public:
    // Cells of width `w` and row height `h` covering [x0, x0 + cols·w] x
    // [y0, y0 + rows·h]; `seed` drives the jitter.
    THexGrid(double x0, double y0, double w, double h, int cols, int rows, uint64_t seed);

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    int CellCount() const { return rows_ * cols_; }
    int Row(int cell) const { return cell / cols_; }
    int Col(int cell) const { return cell % cols_; }
    // The cell across edge i (0 lower left, 1 lower right, 2 right, 3 upper
    // right, 4 upper left, 5 left), or -1 outside the grid.
    int Neighbour(int cell, int edge) const;
    // Vertex i of a cell, counter-clockwise from its lower left corner.
    int Vertex(int cell, int i) const;
    QPointF VertexPoint(int vertex) const { return vertices_[size_t(vertex)]; }
    QPointF Centre(int cell) const;
    double CellArea() const { return w_ * h_; }

    // The closed rings of a region: `cells` are all the cells whose label is
    // the region's.  Clockwise for outer boundaries, counter-clockwise for
    // holes (the shapefile rule); rings start at their lowest vertex number,
    // so the result does not depend on the order of the cells.
    std::vector<TRing> Trace(const std::vector<int>& labels, const std::vector<int>& cells) const;
    // The same for every label 0..count-1 in one pass.
    std::vector<std::vector<TRing>> TraceAll(const std::vector<int>& labels, int count) const;

private:
    int VertexId(int line, int k) const { return line * (2 * cols_ + 3) + k; }
    QPointF Midpoint(int a, int b) const;
    void AddBoundary(const std::vector<int>& labels, int cell,
                     std::vector<std::pair<int, int>>& edges) const;
    void Chain(std::vector<std::pair<int, int>>& edges, std::vector<TRing>& rings) const;

    double x0_, y0_, w_, h_;
    int cols_, rows_;
    uint64_t seed_;
    std::vector<QPointF> vertices_;
};

// Signed area of a closed ring (positive when counter-clockwise).
double SignedArea(const TRing& ring);
// Whether p lies inside the closed ring (even-odd rule).
bool RingContains(const TRing& ring, QPointF p);

} // namespace vm::gen
