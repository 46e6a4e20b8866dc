// TQuenvaroMap: the geography of the state, built deterministically from a
// seed: the state outline, 24 local districts (2001), 113 municipalities and
// 2677 electoral sections, each level a union of cells of one THexGrid, so
// that neighbours share their boundaries point for point at every level.
//
// The map is cut top down: the state into the capital's zone and 21
// districts, each zone into its municipalities (numbered in the order of the
// district head towns of the place names), the capital into the three
// districts it heads, every municipality (or part of the capital) into
// sections, whose number follows its population.  Sixteen sections get a
// detached second piece.  Head towns sit in the seed cell of their
// municipality.
//
// Owns the grid and every label.  Building throws vm::Exception when a
// partition keeps failing its checks (a region with holes or in pieces),
// which a sound seed never does.
#pragma once

#include "hexgrid.h"

#include "results/placenames.h"

#include <QPointF>

#include <memory>
#include <vector>

namespace vm::gen {

struct TMapSection {
    int number = 0;       // 1..2677
    int municipality = 0; // 1..113
    int district = 0;     // local district of 2001, 1..24
    std::vector<int> cells;
    double population = 0; // share of the state's voters in 2012 (sums to 1)
    double urban = 0;      // 0 rural .. 1 city centre
    QPointF centre;
};

struct TMapMunicipality {
    int number = 0;
    int headCell = -1;
    QPointF headTown;
    int headOfDistrict = 0;    // lowest local district (2001) it heads, 0 for none
    std::vector<int> sections; // section numbers
};

class TQuenvaroMap {
public:
    static constexpr int kSections = 2677;
    static constexpr int kDistricts = 24;
    static constexpr int kTwoRingSections = 16;

    TQuenvaroMap(uint64_t seed, const TPlaceNames& places);

    const THexGrid& Grid() const { return *grid_; }
    const std::vector<int>& StateCells() const { return stateCells_; }
    const std::vector<TMapSection>& Sections() const { return sections_; }
    const std::vector<TMapMunicipality>& Municipalities() const { return municipalities_; }
    const TMapSection& Section(int number) const { return sections_[size_t(number - 1)]; }

    // Labels per cell for each level (-1 outside the state): section,
    // municipality and district numbers; and the state (0).
    std::vector<int> SectionLabels() const;
    std::vector<int> MunicipalityLabels() const;
    std::vector<int> DistrictLabels() const;
    std::vector<int> StateLabels() const;

private:
    void BuildMask();
    void BuildZones();
    void BuildMunicipalities();
    void SplitCapital();
    void BuildSections();
    void AddExclaves();
    void NumberSections();

    struct TUnit {
        int municipality = 0;
        int district = 0;
        double population = 0;
        int headCell = -1;
        double amplitude = 0, sigma = 1; // the bell of density around the head town
    };
    double Density(const TUnit& unit, QPointF p) const;

    uint64_t seed_;
    std::unique_ptr<THexGrid> grid_;
    std::vector<int> stateOf_; // per cell: 0 inside the state, -1 outside
    std::vector<int> zoneSeeds_;
    std::vector<int> headTowns2001_;
    int capitalDistricts_ = 0;
    std::vector<int> municipalityDistrict_; // by municipality number - 1
    std::vector<TUnit> units_;
    std::vector<int> unitOf_; // per cell
    std::vector<int> seedOf_; // per section index: its seed cell
    std::vector<int> stateCells_;
    std::vector<int> zoneOf_;         // per cell: 0 capital zone, 1..21 districts 4..24
    std::vector<int> municipalityOf_; // per cell: 1..113
    std::vector<int> districtOf_;     // per cell: 1..24
    std::vector<int> sectionOf_;      // per cell: index into sections_ (0-based)
    std::vector<TMapSection> sections_;
    std::vector<TMapMunicipality> municipalities_;
    std::vector<double> municipalityPopulation_;
    std::vector<double> districtPopulation_;
};

} // namespace vm::gen
