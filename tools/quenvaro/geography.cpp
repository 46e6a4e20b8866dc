/*
 * Builds a synthetic state map on a hexagonal grid: an organic outline, zones around a capital,
 * municipalities, the capital's districts, voting sections with voters, a few two-piece sections,
 * and finally the section numbers. The constructor runs these steps in a fixed order, and each
 * step reads the per-cell label arrays the earlier steps filled (stateOf_, zoneOf_,
 * municipalityOf_, districtOf_, unitOf_, sectionOf_). Every partition goes through cutDomain. It
 * draws seeds by weighted best-candidate sampling and grows regions by a least-cost search with
 * noisy step costs. It retries with fresh random streams until every region is one ring, and
 * throws after kMaxAttempts failures. The label accessors at the end hand these arrays to callers,
 * with sections renumbered from 1.
 */
#include "geography.h"

#include "random.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

namespace vm::gen {

namespace {

// Viewport B of the shipped shapes: the state lies inside it.
constexpr double kXmin = 7884.94347901031, kYmin = 1988527.87092968;
constexpr double kXmax = 378129.621844445, kYmax = 2252591.55492394;
// The grid's column and row counts are derived from these sizes and the margin in the constructor.
constexpr double kCellWidth = 900.0, kCellHeight = 780.0, kMargin = 2500.0;
// Number of tries cutDomain and SplitCapital make before they throw.
constexpr int kMaxAttempts = 60;

// Squared distance, enough for the nearest and farthest comparisons below without a square root.
double distance2(QPointF a, QPointF b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

// Clockwise from north, as places are listed around a centre.
double bearing(QPointF from, QPointF to) {
    // Passing x first and y second measures the angle from the +y axis toward +x, so a point due
    // east gives atan2(1, 0) = π/2; negative angles are moved into [0, 2π) so that sorting by
    // bearing runs once around the circle.
    const double a = std::atan2(to.x() - from.x(), to.y() - from.y());
    return a < 0 ? a + 6.283185307179586 : a;
}

// Holds references only, so the grid, domain and noise must outlive the grow call; cutDomain
// builds it from locals for a single call.
struct TGrowth {
    const THexGrid& grid;
    const std::vector<int>& domain; // per cell: domain id
    int domainId;
    const TNoise& noise;
};

// Every cell of the domain goes to the seed that reaches it at the least
// cost; steps cost more or less by a smooth noise, so borders wander, and a
// faster seed claims more land.  Each cell is reached from a neighbour of the
// same region, so every region is connected.
void grow(const TGrowth& g, const std::vector<int>& seeds, const std::vector<double>& speeds,
          std::vector<int>& labels) {
    // Least-cost search with several sources; HUGE_VAL marks cells not reached yet, and `labels`
    // must already hold -1 for cells no seed may claim.
    std::vector<double> dist(size_t(g.grid.CellCount()), HUGE_VAL);
    using TItem = std::tuple<double, int, int>;
    // Min-heap on (cost, cell, region), so the cheapest frontier entry is expanded first; equal
    // costs are ordered by cell index, then region.
    std::priority_queue<TItem, std::vector<TItem>, std::greater<>> queue;
    for (size_t i = 0; i < seeds.size(); ++i) {
        // Each seed starts at cost zero and owns its own cell; region i is the i-th seed, which
        // the callers rely on when they map labels to numbers.
        dist[size_t(seeds[i])] = 0;
        labels[size_t(seeds[i])] = int(i);
        queue.emplace(0.0, seeds[i], int(i));
    }
    while (!queue.empty()) {
        const auto [d, cell, region] = queue.top();
        queue.pop();
        // Lazy deletion: an entry is stale if its cell has since been reached more cheaply or
        // claimed by another region, and it is dropped instead of expanded.
        if (d > dist[size_t(cell)] || labels[size_t(cell)] != region) continue;
        for (int e = 0; e < 6; ++e) {
            const int n = g.grid.Neighbour(cell, e);
            // Cells off the grid or in another domain act as walls, so no region ever leaves its
            // domain.
            if (n < 0 || g.domain[size_t(n)] != g.domainId) continue;
            const QPointF c = g.grid.Centre(n);
            // The cost of entering a cell depends only on that cell's position, through the noise,
            // divided by the region's speed; where the noise is 0, a region of speed 1.25 pays 0.8
            // per step and so reaches farther than one of speed 0.8, which pays 1.25.
            const double step =
                (1.0 + 0.5 * g.noise.At(c.x(), c.y(), 9000.0)) / speeds[size_t(region)];
            // Strictly less: on an equal cost the region that arrived first keeps the cell.
            if (d + step < dist[size_t(n)]) {
                dist[size_t(n)] = d + step;
                labels[size_t(n)] = region;
                queue.emplace(d + step, n, region);
            }
        }
    }
}

// Best-candidate seeding: of a few cells drawn by weight, the one farthest
// from the seeds so far (distances stretched by the square root of the
// weight, so that dense places get seeds closer together).
void pickSeeds(const THexGrid& grid, const std::vector<int>& cells,
               const std::vector<double>& weight, int count, TRandom& rng,
               std::vector<int>& seeds) {
    // Running sums of the weights; a uniform draw times the total, looked up with lower_bound,
    // picks a cell with probability proportional to its weight. For weights {1, 3} the sums are
    // {1, 4}, and a draw of 2.5 lands on index 1.
    std::vector<double> cumulative(cells.size());
    double total = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        cumulative[i] = total += weight[i];
    while (int(seeds.size()) < count) {
        int best = -1;
        double bestScore = -1;
        // Twelve candidates per new seed; the best-scored one is kept.
        for (int t = 0; t < 12; ++t) {
            const size_t i =
                size_t(std::lower_bound(cumulative.begin(), cumulative.end(), rng.Unit() * total) -
                       cumulative.begin());
            // The clamp keeps the index inside the tables should the draw land past the last
            // running sum.
            const int cell = cells[std::min(i, cells.size() - 1)];
            if (std::find(seeds.begin(), seeds.end(), cell) != seeds.end()) continue;
            // With no seeds yet, every candidate scores infinite and the comparison below is
            // strict, so the first candidate drawn is kept.
            double nearest = HUGE_VAL;
            for (int s : seeds)
                nearest = std::min(nearest, distance2(grid.Centre(s), grid.Centre(cell)));
            const double score =
                std::sqrt(nearest) * std::sqrt(weight[std::min(i, cells.size() - 1)]);
            if (score > bestScore) bestScore = score, best = cell;
        }
        // If every candidate was already a seed, nothing is added and the outer loop draws again.
        if (best >= 0) seeds.push_back(best);
    }
}

// A sound region of the map is one ring: connected and without holes.
bool allSimple(const THexGrid& grid, const std::vector<int>& labels, const std::vector<int>& cells,
               int count) {
    // One cell list per label; cells labelled -1 are left out.
    std::vector<std::vector<int>> members(static_cast<size_t>(count));
    for (int c : cells)
        if (labels[size_t(c)] >= 0) members[size_t(labels[size_t(c)])].push_back(c);
    for (const auto& m : members)
        if (m.empty() || grid.Trace(labels, m).size() != 1) return false;
    return true;
}

// Cell indices come out in ascending order.
std::vector<int> cellsWhere(const std::vector<int>& labels, int value) {
    std::vector<int> cells;
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == value) cells.push_back(int(i));
    return cells;
}

// The result of a partition: a label per cell (-1 outside the domain) and
// the seed cell of every region.
struct TCut {
    std::vector<int> labels;
    std::vector<int> seeds;
};

// Splits the domain's cells into `count` simple regions, drawing new seeds
// and noise until every region is one ring.
TCut cutDomain(const THexGrid& grid, const std::vector<int>& domain, int domainId, uint64_t seed,
               const char* what, int index, const std::vector<int>& fixedSeeds, int count,
               const std::vector<double>& cellWeight, const std::vector<double>& speeds) {
    const std::vector<int> cells = cellsWhere(domain, domainId);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // The stream key index * 1000 + attempt keeps every attempt and every index distinct, for
        // example index 3 and attempt 5 give 3005.
        TRandom rng(seed, what, uint64_t(index) * 1000 + uint64_t(attempt));
        TCut cut;
        // The fixed seeds come first, so region 0 is always the first fixed seed; BuildZones and
        // BuildMunicipalities depend on this to find the capital and head-town regions.
        cut.seeds = fixedSeeds;
        pickSeeds(grid, cells, cellWeight, count, rng, cut.seeds);
        // The noise is keyed like the random stream, so each attempt also gets borders that wander
        // differently.
        const TNoise noise(Combine(seed, uint64_t(index) * 1000 + uint64_t(attempt)), what);
        cut.labels.assign(size_t(grid.CellCount()), -1);
        grow(TGrowth{grid, domain, domainId, noise}, cut.seeds, speeds, cut.labels);
        // The first attempt that gives `count` one-ring regions wins; the throw below is reached
        // only when all attempts fail.
        if (allSimple(grid, cut.labels, cells, count)) return cut;
    }
    throw Exception(QStringLiteral("The generator could not cut %1 %2 into simple regions")
                        .arg(QLatin1String(what))
                        .arg(index));
}

// The cell of a region farthest (in steps) from its border, the one
// nearest `near` among equals: a head town sits well inside its
// municipality.
int interiorCell(const THexGrid& grid, const std::vector<int>& labels, int label, int near) {
    // Depth is the number of steps in from the region's border, found by a breadth-first search
    // from all border cells at once.
    const std::vector<int> cells = cellsWhere(labels, label);
    std::vector<int> depth(size_t(grid.CellCount()), -1);
    std::vector<int> frontier;
    for (int cell : cells)
        for (int e = 0; e < 6; ++e) {
            const int n = grid.Neighbour(cell, e);
            // A cell is on the border if any neighbour is off the grid or carries another label;
            // the depth check makes sure it is queued only once.
            if ((n < 0 || labels[size_t(n)] != label) && depth[size_t(cell)] < 0) {
                depth[size_t(cell)] = 0;
                frontier.push_back(cell);
            }
        }
    // Indexed loop because push_back grows the frontier while it is read, which would invalidate
    // iterators.
    for (size_t i = 0; i < frontier.size(); ++i)
        for (int e = 0; e < 6; ++e) {
            const int n = grid.Neighbour(frontier[i], e);
            if (n >= 0 && labels[size_t(n)] == label && depth[size_t(n)] < 0) {
                depth[size_t(n)] = depth[size_t(frontier[i])] + 1;
                frontier.push_back(n);
            }
        }
    // Starts at `near`, which callers pass as the region's seed, so the result is a cell of the
    // region. Among the deepest cells, the one closest to `near` wins: of two cells at depth 4,
    // the nearer one to the seed is taken.
    int best = near;
    for (int cell : cells)
        if (depth[size_t(cell)] > depth[size_t(best)] ||
            (depth[size_t(cell)] == depth[size_t(best)] &&
             distance2(grid.Centre(cell), grid.Centre(near)) <
                 distance2(grid.Centre(best), grid.Centre(near))))
            best = cell;
    return best;
}

} // namespace

TQuenvaroMap::TQuenvaroMap(uint64_t seed, const TPlaceNames& places) : seed_(seed) {
    const TDistricting* loc2001 = places.Districting(QStringLiteral("LOC2001"));
    // The place names must give LOC2001 with kDistricts head towns, and exactly 113
    // municipalities; later steps index arrays by these counts.
    if (!loc2001 || loc2001->headTowns.size() != kDistricts || places.MunicipalityCount() != 113)
        throw Exception(QStringLiteral(
            "The place names lack the 24 districts of 2001 or the 113 municipalities"));
    // Columns and rows that fit inside the margins; with these constants, cols = int(365244.68 /
    // 900) = 405 and rows = int(259063.68 / 780) = 332.
    const int cols = int((kXmax - kXmin - 2 * kMargin) / kCellWidth);
    const int rows = int((kYmax - kYmin - 2 * kMargin) / kCellHeight);
    grid_ = std::make_unique<THexGrid>(kXmin + kMargin, kYmin + kMargin, kCellWidth, kCellHeight,
                                       cols, rows, seed);
    headTowns2001_.assign(loc2001->headTowns.begin(), loc2001->headTowns.end());
    // capitalDistricts_ counts the leading districts whose head town is municipality 1; head towns
    // {1, 1, 1, 5, 9, …} give 3.
    while (capitalDistricts_ < kDistricts && headTowns2001_[size_t(capitalDistricts_)] == 1)
        ++capitalDistricts_;
    // The remaining head towns must strictly increase, so that BuildMunicipalities can take each
    // district's municipalities as one run of numbers ending before the next head town.
    for (int d = capitalDistricts_ + 1; d < kDistricts; ++d)
        if (headTowns2001_[size_t(d)] <= headTowns2001_[size_t(d - 1)])
            throw Exception(
                QStringLiteral("The head towns of 2001 must follow the municipal numbers"));
    // There must be at least one capital district and at least one other, or the zone count and
    // the capital split below make no sense.
    if (capitalDistricts_ == 0 || capitalDistricts_ == kDistricts)
        throw Exception(QStringLiteral("The capital must head some districts of 2001, not all"));
    // The order matters: each step reads the labels the step before it filled.
    BuildMask();
    BuildZones();
    BuildMunicipalities();
    SplitCapital();
    BuildSections();
    AddExclaves();
    NumberSections();
}

// An organic blob: an ellipse whose radius swings with a few harmonics and
// a smooth noise, kept off the edges of the viewport; then only its largest
// piece, with any enclosed gaps filled.
void TQuenvaroMap::BuildMask() {
    const THexGrid& g = *grid_;
    TRandom rng(seed_, "outline");
    const double phase2 = rng.Uniform(0, 6.28), phase3 = rng.Uniform(0, 6.28),
                 phase5 = rng.Uniform(0, 6.28);
    const TNoise noise(seed_, "outline-noise");
    const QPointF centre((kXmin + kXmax) / 2, (kYmin + kYmax) / 2);
    // Semi-axes in map units, 4000 short of half the viewport; dx and dy below are measured in
    // them, so a radius of 1 would touch the shrunk box.
    const double a = (kXmax - kXmin) / 2 - 4000, b = (kYmax - kYmin) / 2 - 4000;
    std::vector<int> inside(size_t(g.CellCount()), -1);
    for (int cell = 0; cell < g.CellCount(); ++cell) {
        const int r = g.Row(cell), c = g.Col(cell);
        // Leaving out a two-cell rim of the grid keeps the outer flood fill below free to go all
        // the way around the blob.
        if (r < 2 || c < 2 || r >= g.Rows() - 2 || c >= g.Cols() - 2) continue;
        const QPointF p = g.Centre(cell);
        const double dx = (p.x() - centre.x()) / a, dy = (p.y() - centre.y()) / b;
        const double theta = std::atan2(dy, dx);
        // Radius in the normalized units: a base of 0.80 swung by three harmonics and by noise,
        // and capped at 0.96. A cell at dx = dy = 0.5 lies at 0.707 and is inside unless the
        // swings there push the radius below that.
        double radius = 0.80 + 0.07 * std::sin(2 * theta + phase2) +
                        0.05 * std::sin(3 * theta + phase3) + 0.03 * std::sin(5 * theta + phase5) +
                        0.07 * noise.At(p.x(), p.y(), 30000.0, 4);
        if (std::hypot(dx, dy) < std::min(radius, 0.96)) inside[size_t(cell)] = 0;
    }
    // The largest connected piece.
    std::vector<int> piece(size_t(g.CellCount()), -1);
    int best = -1;
    size_t bestSize = 0;
    // Flood fill that tags each piece with its start cell and keeps the one with the most cells in
    // `best`.
    for (int start = 0; start < g.CellCount(); ++start) {
        if (inside[size_t(start)] != 0 || piece[size_t(start)] >= 0) continue;
        std::vector<int> stack{start};
        piece[size_t(start)] = start;
        size_t size = 0;
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            ++size;
            for (int e = 0; e < 6; ++e) {
                const int n = g.Neighbour(cell, e);
                if (n >= 0 && inside[size_t(n)] == 0 && piece[size_t(n)] < 0) {
                    piece[size_t(n)] = start;
                    stack.push_back(n);
                }
            }
        }
        if (size > bestSize) bestSize = size, best = start;
    }
    // Everything the outside cannot reach belongs to the state.
    std::vector<char> outside(size_t(g.CellCount()), 0);
    // Floods from cell 0 through every cell not in the kept piece; smaller pieces are reached and
    // dropped, while holes enclosed by the kept piece stay unreached and so join the state.
    std::vector<int> stack{0};
    outside[0] = 1;
    while (!stack.empty()) {
        const int cell = stack.back();
        stack.pop_back();
        for (int e = 0; e < 6; ++e) {
            const int n = g.Neighbour(cell, e);
            if (n >= 0 && !outside[size_t(n)] && piece[size_t(n)] != best) {
                outside[size_t(n)] = 1;
                stack.push_back(n);
            }
        }
    }
    // stateCells_ ends up in ascending cell order; BuildZones falls back on its first cell.
    stateOf_.assign(size_t(g.CellCount()), -1);
    for (int cell = 0; cell < g.CellCount(); ++cell)
        if (!outside[size_t(cell)]) {
            stateOf_[size_t(cell)] = 0;
            stateCells_.push_back(cell);
        }
}

// The capital's zone (the districts the capital heads and the
// municipalities between them) and one zone per other district, numbered
// clockwise from the north around the capital.
void TQuenvaroMap::BuildZones() {
    const THexGrid& g = *grid_;
    const QPointF centre((kXmin + kXmax) / 2, (kYmin + kYmax) / 2);
    // The capital point is offset from the viewport centre by a fixed fraction of each
    // half-extent.
    const QPointF capital =
        centre + QPointF(-0.12 * (kXmax - kXmin) / 2, 0.08 * (kYmax - kYmin) / 2);
    // The state cell nearest that point becomes the capital zone's fixed seed.
    int capitalCell = stateCells_.front();
    for (int cell : stateCells_)
        if (distance2(g.Centre(cell), capital) < distance2(g.Centre(capitalCell), capital))
            capitalCell = cell;
    // One zone for the capital's districts together, plus one per other district.
    const int zones = 1 + kDistricts - capitalDistricts_;
    TRandom rng(seed_, "zone-speeds");
    // The capital zone gets speed 0.85 and the others 0.8 to 1.2, so zone 0 is not especially
    // large.
    std::vector<double> speeds{0.85};
    while (int(speeds.size()) < zones)
        speeds.push_back(rng.Uniform(0.8, 1.2));
    const std::vector<double> weights(stateCells_.size(), 1.0);
    // Uniform weights, so the other zone seeds are spread by distance alone.
    TCut cut = cutDomain(g, stateOf_, 0, seed_, "zone", 0, {capitalCell}, zones, weights, speeds);
    std::vector<int> order(static_cast<size_t>(zones - 1));
    std::iota(order.begin(), order.end(), 1);
    // Zones 1 and up are ordered by bearing from the capital; zone 0 keeps rank 0.
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        return bearing(capital, g.Centre(cut.seeds[size_t(x)])) <
               bearing(capital, g.Centre(cut.seeds[size_t(y)]));
    });
    std::vector<int> rank(static_cast<size_t>(zones), 0);
    for (size_t i = 0; i < order.size(); ++i)
        rank[size_t(order[i])] = int(i) + 1;
    zoneOf_.assign(size_t(g.CellCount()), -1);
    for (int cell : stateCells_)
        zoneOf_[size_t(cell)] = rank[size_t(cut.labels[size_t(cell)])];
    // zoneSeeds_ is indexed by the ranked zone number, so BuildMunicipalities can use a zone's
    // seed as its head town's seed.
    zoneSeeds_.assign(size_t(zones), -1);
    for (int z = 0; z < zones; ++z)
        zoneSeeds_[size_t(rank[size_t(z)])] = cut.seeds[size_t(z)];
}

// Each zone is cut into the municipalities its district lists, the head
// town's first and largest; the others are numbered clockwise around it.
// Voters: the districts are about equal, the head towns hold a large share.
void TQuenvaroMap::BuildMunicipalities() {
    const THexGrid& g = *grid_;
    const int zones = int(zoneSeeds_.size());
    TRandom rng(seed_, "municipal-population");
    // Index 0 stays 0; the division below makes districts 1 to kDistricts sum to 1.
    districtPopulation_.assign(kDistricts + 1, 0);
    double total = 0;
    for (int d = 1; d <= kDistricts; ++d)
        total += districtPopulation_[size_t(d)] = 1 + 0.1 * rng.Normal();
    for (double& p : districtPopulation_)
        p /= total;
    municipalityOf_.assign(size_t(g.CellCount()), -1);
    districtOf_.assign(size_t(g.CellCount()), -1);
    municipalities_.assign(113, {});
    municipalityPopulation_.assign(114, 0);
    municipalityDistrict_.assign(113, 0);
    for (int z = 0; z < zones; ++z) {
        // Zone z > 0 holds district capitalDistricts_ + z. With three capital districts, zone 1 is
        // district 4 and runs from headTowns2001_[3] up to headTowns2001_[4] - 1; zone 0 runs from
        // 1 up to before the first non-capital head town.
        const int district = z == 0 ? 0 : capitalDistricts_ + z;
        const int first = z == 0 ? 1 : headTowns2001_[size_t(district - 1)];
        const int last = district == kDistricts
                             ? 113
                             : headTowns2001_[size_t(z == 0 ? capitalDistricts_ : district)] - 1;
        const int count = last - first + 1;
        // The head town's region grows faster (1.9 in the capital zone, 1.5 elsewhere) than the
        // rest (0.8 to 1.2), so it ends up the largest.
        std::vector<double> speeds{z == 0 ? 1.9 : 1.5};
        while (int(speeds.size()) < count)
            speeds.push_back(rng.Uniform(0.8, 1.2));
        const std::vector<int> cells = cellsWhere(zoneOf_, z);
        TCut cut = cutDomain(g, zoneOf_, z, seed_, "municipality", z, {zoneSeeds_[size_t(z)]},
                             count, std::vector<double>(cells.size(), 1.0), speeds);
        // Other regions are ordered by bearing from the head town's seed; after the insert, region
        // 0 keeps the district's first number.
        std::vector<int> order(static_cast<size_t>(count - 1));
        std::iota(order.begin(), order.end(), 1);
        const QPointF head = g.Centre(cut.seeds[0]);
        std::sort(order.begin(), order.end(), [&](int x, int y) {
            return bearing(head, g.Centre(cut.seeds[size_t(x)])) <
                   bearing(head, g.Centre(cut.seeds[size_t(y)]));
        });
        order.insert(order.begin(), 0);
        std::vector<int> number(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            number[size_t(order[size_t(i)])] = first + i;
        for (int cell : cells) {
            municipalityOf_[size_t(cell)] = number[size_t(cut.labels[size_t(cell)])];
            // Capital-zone cells keep districtOf_ at -1 here; SplitCapital fills them in.
            if (district) districtOf_[size_t(cell)] = district;
        }
        for (int i = 0; i < count; ++i) {
            // municipalities_ is indexed by number - 1, municipalityPopulation_ by the number
            // itself (size 114).
            TMapMunicipality& m = municipalities_[size_t(number[size_t(i)] - 1)];
            m.number = number[size_t(i)];
            // The head town moves from the seed to the deepest interior cell nearest it.
            m.headCell = interiorCell(g, municipalityOf_, m.number, cut.seeds[size_t(i)]);
            m.headTown = g.Centre(m.headCell);
        }
        // Voters: a district's head town holds a third to a half of them.
        if (z == 0) {
            // The capital zone's other municipalities are dealt round-robin to the capital
            // districts: with three, m = 2, 3, 4 go to 1, 2, 3 and m = 5 to 1 again. Municipality
            // 1's own share is left at 0; BuildSections derives it.
            for (int m = 2; m <= last; ++m) {
                const int d = (m - 2) % capitalDistricts_ + 1;
                municipalityDistrict_[size_t(m - 1)] = d;
                municipalityPopulation_[size_t(m)] =
                    districtPopulation_[size_t(d)] * rng.Uniform(0.15, 0.28);
            }
        } else {
            // Head-town share of the district's voters; a district with one municipality gives it
            // everything.
            const double headShare = count == 1 ? 1.0 : rng.Uniform(0.32, 0.52);
            std::vector<double> share(size_t(count), headShare);
            double rest = 0;
            for (int i = 1; i < count; ++i)
                rest += share[size_t(i)] = std::exp(0.5 * rng.Normal());
            for (int i = 0; i < count; ++i) {
                const double p = i == 0 ? headShare : (1 - headShare) * share[size_t(i)] / rest;
                municipalityPopulation_[size_t(first + i)] =
                    districtPopulation_[size_t(district)] * p;
                municipalityDistrict_[size_t(first + i - 1)] = district;
            }
        }
    }
    // A municipality heading several districts keeps the lowest one, so the capital ends with
    // headOfDistrict 1.
    for (int d = 1; d <= kDistricts; ++d)
        for (int m = 1; m <= 113; ++m)
            if (headTowns2001_[size_t(d - 1)] == m &&
                !municipalities_[size_t(m - 1)].headOfDistrict)
                municipalities_[size_t(m - 1)].headOfDistrict = d;
}

// The capital is cut into the districts it heads, each grown from the
// capital's border with the municipality that completes the district, so
// that every district is one piece.
void TQuenvaroMap::SplitCapital() {
    const THexGrid& g = *grid_;
    const std::vector<int> cells = cellsWhere(municipalityOf_, 1);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        std::vector<int> seeds;
        for (int d = 1; d <= capitalDistricts_; ++d) {
            // The partner is the first municipality of district d whose head cell lies in the
            // capital zone, i.e. one of those dealt out above; if there is none, any capital cell
            // may seed.
            int partner = 0;
            for (int m = 2; m <= 113 && !partner; ++m)
                if (municipalityDistrict_[size_t(m - 1)] == d &&
                    municipalities_[size_t(m - 1)].headCell >= 0 &&
                    zoneOf_[size_t(municipalities_[size_t(m - 1)].headCell)] == 0)
                    partner = m;
            int best = -1;
            TRandom rng(seed_, "capital-seed", uint64_t(attempt * 100 + d));
            for (int cell : cells) {
                if (std::find(seeds.begin(), seeds.end(), cell) != seeds.end()) continue;
                bool touches = !partner;
                for (int e = 0; e < 6 && !touches; ++e) {
                    const int n = g.Neighbour(cell, e);
                    touches = n >= 0 && municipalityOf_[size_t(n)] == partner;
                }
                // The first touching cell is taken, and each later touching cell replaces it with
                // probability 0.08, which varies the seed from attempt to attempt.
                if (touches && (best < 0 || rng.Unit() < 0.08)) best = cell;
            }
            if (best < 0)
                throw Exception(
                    QStringLiteral("The capital does not touch municipality %1").arg(partner));
            seeds.push_back(best);
        }
        // As many fixed seeds as regions, so pickSeeds adds none; labels 0 to capitalDistricts_ -
        // 1 become districts 1 and up.
        TCut cut = cutDomain(g, municipalityOf_, 1, seed_, "capital", attempt, seeds,
                             capitalDistricts_, std::vector<double>(cells.size(), 1.0),
                             std::vector<double>(size_t(capitalDistricts_), 1.0));
        for (int cell : cells)
            districtOf_[size_t(cell)] = cut.labels[size_t(cell)] + 1;
        // Capital-zone municipalities other than 1 take the district they were dealt to.
        for (int cell = 0; cell < g.CellCount(); ++cell) {
            const int m = municipalityOf_[size_t(cell)];
            if (m > 1 && zoneOf_[size_t(cell)] == 0)
                districtOf_[size_t(cell)] = municipalityDistrict_[size_t(m - 1)];
        }
        // Success needs each capital district, its piece of the capital plus its partner
        // municipalities, to form one ring; otherwise new seeds are tried.
        std::vector<int> zoneCells = cellsWhere(zoneOf_, 0);
        std::vector<int> labels(size_t(g.CellCount()), -1);
        for (int cell : zoneCells)
            labels[size_t(cell)] = districtOf_[size_t(cell)] - 1;
        if (allSimple(g, labels, zoneCells, capitalDistricts_)) {
            // The capital itself is recorded under district 1.
            municipalityDistrict_[0] = 1;
            return;
        }
    }
    throw Exception(QStringLiteral("The generator could not cut the capital into its districts"));
}

// One plus a Gaussian bump at the unit's head cell. With amplitude 40 and sigma 6500, the value is
// 41 at the head and 1 + 40·e^-0.5 ≈ 25.3 at 6500 units away.
double TQuenvaroMap::Density(const TUnit& unit, QPointF p) const {
    const double d2 = distance2(p, grid_->Centre(unit.headCell));
    return 1.0 + unit.amplitude * std::exp(-d2 / (2 * unit.sigma * unit.sigma));
}

// Units of sections: every municipality, the capital once per district it
// heads.  Each unit gets sections in proportion to its voters; seeds
// crowd around the head town, so city sections are small and rural ones
// large.
void TQuenvaroMap::BuildSections() {
    const THexGrid& g = *grid_;
    unitOf_.assign(size_t(g.CellCount()), -1);
    units_.clear();
    const TMapMunicipality& capital = municipalities_[0];
    // One unit per capital district, whose voters are the district's share minus the capital-zone
    // municipalities dealt to it.
    for (int d = 1; d <= capitalDistricts_; ++d) {
        TUnit unit{1, d, districtPopulation_[size_t(d)], capital.headCell, 40.0, 6500.0};
        for (int m = 2; m <= 113; ++m)
            if (zoneOf_[size_t(municipalities_[size_t(m - 1)].headCell)] == 0 &&
                municipalityDistrict_[size_t(m - 1)] == d)
                unit.population -= municipalityPopulation_[size_t(m)];
        units_.push_back(unit);
    }
    for (int m = 2; m <= 113; ++m) {
        const TMapMunicipality& mun = municipalities_[size_t(m - 1)];
        const bool head = mun.headOfDistrict != 0;
        units_.push_back(TUnit{m, municipalityDistrict_[size_t(m - 1)],
                               municipalityPopulation_[size_t(m)], mun.headCell, head ? 12.0 : 5.0,
                               head ? 3200.0 : 2200.0});
    }
    std::vector<std::vector<int>> unitCells(units_.size());
    for (int cell : stateCells_) {
        const int m = municipalityOf_[size_t(cell)];
        // Unit index: capital cells by district - 1, others at capitalDistricts_ + m - 2, which
        // matches the push order above; with three capital districts, municipality 2 is unit 3.
        const int u = m == 1 ? districtOf_[size_t(cell)] - 1 : capitalDistricts_ + m - 2;
        unitOf_[size_t(cell)] = u;
        unitCells[size_t(u)].push_back(cell);
    }
    // Sections per unit: at least three, at most half the unit's cells,
    // largest remainders first, 2677 in all.
    std::vector<int> count(units_.size());
    std::vector<std::pair<double, size_t>> remainders;
    int sum = 0;
    for (size_t u = 0; u < units_.size(); ++u) {
        // Unit populations are fractions of the whole, so multiplying by kSections gives an ideal
        // count; an ideal of 7.6 starts at 7 with remainder 0.6.
        const double ideal = units_[u].population * kSections;
        count[u] = std::max(3, int(ideal));
        sum += count[u];
        // The remainder is negated so an ascending sort puts the largest remainders first.
        remainders.emplace_back(-(ideal - std::floor(ideal)), u);
    }
    std::sort(remainders.begin(), remainders.end());
    // Adds one section at a time from the largest remainder down, wrapping around, until the total
    // reaches kSections.
    for (size_t i = 0; sum < kSections; i = (i + 1) % remainders.size(), ++sum)
        ++count[remainders[i].second];
    // Removes sections starting from the smallest remainder, never taking a unit below three.
    for (size_t i = 0; sum > kSections; i = (i + 1) % remainders.size())
        if (count[remainders[remainders.size() - 1 - i].second] > 3)
            --count[remainders[remainders.size() - 1 - i].second], --sum;
    sectionOf_.assign(size_t(g.CellCount()), -1);
    sections_.clear();
    seedOf_.clear();
    TRandom rng(seed_, "section-speeds");
    for (size_t u = 0; u < units_.size(); ++u) {
        const std::vector<int>& cells = unitCells[u];
        // A unit needs at least two cells per section, or it throws.
        const int n = std::min(count[u], int(cells.size()) / 2);
        if (n != count[u])
            throw Exception(QStringLiteral("Municipality %1 is too small for its sections")
                                .arg(units_[u].municipality));
        std::vector<double> weights;
        // Density weights make seeds denser near the head town, so sections there are smaller.
        for (int cell : cells)
            weights.push_back(Density(units_[u], g.Centre(cell)));
        std::vector<double> speeds;
        for (int i = 0; i < n; ++i)
            speeds.push_back(rng.Uniform(0.85, 1.15));
        TCut cut = cutDomain(g, unitOf_, int(u), seed_, "sections", int(u), {}, n, weights, speeds);
        // Position of this unit's first section in sections_; cut labels are offsets from it.
        const size_t base = sections_.size();
        for (int i = 0; i < n; ++i) {
            TMapSection s;
            s.municipality = units_[u].municipality;
            s.district = units_[u].district;
            sections_.push_back(s);
            seedOf_.push_back(cut.seeds[size_t(i)]);
        }
        for (int cell : cells) {
            sectionOf_[size_t(cell)] = int(base) + cut.labels[size_t(cell)];
            sections_[base + size_t(cut.labels[size_t(cell)])].cells.push_back(cell);
        }
        // Voters: the density a section covers, tempered, with some spread.
        double total = 0;
        std::vector<double> raw(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            double density = 0;
            for (int cell : sections_[base + size_t(i)].cells)
                density += Density(units_[u], g.Centre(cell));
            // Raw weight: the summed density to the power 0.35, times a log-normal spread;
            // normalized below so the unit's sections add up to its population.
            total += raw[size_t(i)] = std::pow(density, 0.35) * std::exp(0.3 * rng.Normal());
        }
        for (int i = 0; i < n; ++i) {
            TMapSection& s = sections_[base + size_t(i)];
            s.population = units_[u].population * raw[size_t(i)] / total;
            const QPointF c = g.Centre(seedOf_[base + size_t(i)]);
            // Urban degree from the density at the seed, scaled by the unit's amplitude and capped
            // at 1. At the head of an amplitude-12 unit the density is 13, giving 12 / 40 × 1 =
            // 0.3; at the head of an amplitude-40 unit it comes to 3.33 and is capped at 1.
            s.urban =
                std::min(1.0, (Density(units_[u], c) - 1.0) / 40.0 * (units_[u].amplitude / 12.0));
        }
    }
}

// Sixteen sections get a detached piece: one cell of a neighbouring section
// of the same unit, at that section's edge and not touching the receiving
// section, so the giver stays one simple ring.
void TQuenvaroMap::AddExclaves() {
    const THexGrid& g = *grid_;
    std::vector<int> order(sections_.size());
    std::iota(order.begin(), order.end(), 0);
    TRandom rng(seed_, "exclaves");
    // Fisher–Yates shuffle, so the receiving sections are tried in a random order.
    for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[size_t(rng.Below(int(i)))]);
    std::vector<char> used(sections_.size(), 0);
    auto touches = [&](int cell, int section) {
        for (int e = 0; e < 6; ++e) {
            const int n = g.Neighbour(cell, e);
            if (n >= 0 && sectionOf_[size_t(n)] == section) return true;
        }
        return false;
    };
    // True if the section's cells other than `removed` still form one connected piece; the search
    // starts from a cell other than `removed`, so the section needs at least two cells.
    auto connectedWithout = [&](int section, int removed) {
        const std::vector<int>& cells = sections_[size_t(section)].cells;
        std::vector<int> stack{cells[0] == removed ? cells[1] : cells[0]};
        std::vector<int> seen{stack[0]};
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            for (int e = 0; e < 6; ++e) {
                const int n = g.Neighbour(cell, e);
                if (n >= 0 && n != removed && sectionOf_[size_t(n)] == section &&
                    std::find(seen.begin(), seen.end(), n) == seen.end()) {
                    seen.push_back(n);
                    stack.push_back(n);
                }
            }
        }
        return seen.size() + 1 == cells.size();
    };
    int made = 0;
    for (int s : order) {
        // Stops once kTwoRingSections receivers have been made.
        if (made == kTwoRingSections) break;
        if (used[size_t(s)]) continue;
        bool done = false;
        for (int cell : sections_[size_t(s)].cells) {
            for (int e = 0; e < 6 && !done; ++e) {
                const int n = g.Neighbour(cell, e);
                if (n < 0) continue;
                const int t = sectionOf_[size_t(n)];
                // The giver must be another section of the same unit, not yet used, with at least
                // six cells.
                if (t < 0 || t == s || used[size_t(t)] ||
                    unitOf_[size_t(n)] != unitOf_[size_t(cell)] ||
                    sections_[size_t(t)].cells.size() < 6)
                    continue;
                for (int f = 0; f < 6 && !done; ++f) {
                    const int a = g.Neighbour(n, f);
                    // The moved cell must belong to the giver, must not be the giver's seed
                    // (seedOf_ is later used for numbering), and must not touch the receiver, so
                    // that it forms a detached piece.
                    if (a < 0 || sectionOf_[size_t(a)] != t || a == seedOf_[size_t(t)] ||
                        touches(a, s))
                        continue;
                    bool edge = false;
                    for (int k = 0; k < 6 && !edge; ++k) {
                        const int b = g.Neighbour(a, k);
                        edge = b >= 0 && sectionOf_[size_t(b)] != t;
                    }
                    // The cell must lie on the giver's edge, and removing it must leave the giver
                    // connected.
                    if (!edge || !connectedWithout(t, a)) continue;
                    std::vector<int>& giver = sections_[size_t(t)].cells;
                    giver.erase(std::find(giver.begin(), giver.end(), a));
                    sections_[size_t(s)].cells.push_back(a);
                    sectionOf_[size_t(a)] = s;
                    // The move is made tentatively and kept only if the receiver now traces two
                    // rings and the giver one; otherwise all three changes are undone.
                    if (g.Trace(sectionOf_, sections_[size_t(s)].cells).size() == 2 &&
                        g.Trace(sectionOf_, giver).size() == 1) {
                        done = true;
                    } else {
                        sections_[size_t(s)].cells.pop_back();
                        giver.push_back(a);
                        sectionOf_[size_t(a)] = t;
                    }
                }
            }
            if (done) break;
        }
        // Marking the receiver and every section next to it as used keeps later moves from
        // breaking the rings just checked.
        if (done) {
            // The receiver and all its neighbours (the giver among them) are done.
            used[size_t(s)] = 1;
            ++made;
            for (int cell : sections_[size_t(s)].cells)
                for (int e = 0; e < 6; ++e) {
                    const int n = g.Neighbour(cell, e);
                    if (n >= 0 && sectionOf_[size_t(n)] >= 0)
                        used[size_t(sectionOf_[size_t(n)])] = 1;
                }
        }
    }
    // Fails the whole map if too few pairs qualified.
    if (made != kTwoRingSections)
        throw Exception(QStringLiteral("The generator found too few detached sections"));
}

// Sections are numbered through the municipalities in order, within each
// from north to south and west to east.
void TQuenvaroMap::NumberSections() {
    const THexGrid& g = *grid_;
    std::vector<int> order(sections_.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts by municipality, then by the seed's row with higher rows first, then by column
    // ascending.
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        const TMapSection &a = sections_[size_t(x)], &b = sections_[size_t(y)];
        if (a.municipality != b.municipality) return a.municipality < b.municipality;
        const int sa = seedOf_[size_t(x)], sb = seedOf_[size_t(y)];
        if (g.Row(sa) != g.Row(sb)) return g.Row(sa) > g.Row(sb);
        return g.Col(sa) < g.Col(sb);
    });
    std::vector<TMapSection> sorted;
    std::vector<int> seeds;
    for (int i : order) {
        sorted.push_back(std::move(sections_[size_t(i)]));
        seeds.push_back(seedOf_[size_t(i)]);
    }
    sections_ = std::move(sorted);
    seedOf_ = std::move(seeds);
    // Sections are renumbered from 1; sectionOf_ is rewritten to the new positions, cells are
    // sorted, and the centre is the mean of the cell centres.
    for (size_t i = 0; i < sections_.size(); ++i) {
        TMapSection& s = sections_[i];
        s.number = int(i) + 1;
        std::sort(s.cells.begin(), s.cells.end());
        QPointF sum;
        for (int cell : s.cells) {
            sectionOf_[size_t(cell)] = int(i);
            sum += g.Centre(cell);
        }
        s.centre = sum / double(s.cells.size());
        // Sections are appended in number order, so each municipality's list is ascending.
        municipalities_[size_t(s.municipality - 1)].sections.push_back(s.number);
    }
}

// Section numbers from 1, -1 outside the state.
std::vector<int> TQuenvaroMap::SectionLabels() const {
    std::vector<int> labels(sectionOf_.size(), -1);
    for (size_t c = 0; c < labels.size(); ++c)
        if (sectionOf_[c] >= 0) labels[c] = sectionOf_[c] + 1;
    return labels;
}

std::vector<int> TQuenvaroMap::MunicipalityLabels() const {
    return municipalityOf_;
}

// District of each cell, taken from its section; cells outside any section get -1.
std::vector<int> TQuenvaroMap::DistrictLabels() const {
    std::vector<int> labels(sectionOf_.size(), -1);
    for (size_t c = 0; c < labels.size(); ++c)
        if (sectionOf_[c] >= 0) labels[c] = sections_[size_t(sectionOf_[c])].district;
    return labels;
}

std::vector<int> TQuenvaroMap::StateLabels() const {
    return stateOf_;
}

} // namespace vm::gen
