// The margin map: every place in the colour of its first place, as light or
// dark as its lead over the second place is small or large.
//
// The margin is measured over the competing units the place maps rank (a
// common candidacy's member sum, not its members) in percentage points of
// the place's valid votes, and classed in integers from the absolute sums:
// 100 × (v1 − v2) ≥ k × valid for k = 5, 10 and 20, so that a difference of
// floating shares never moves a place across a class bound.  Exact ties and
// places without valid votes are classes of their own.  The four classes are
// four CIELAB lightness levels of the party's hue, evenly spaced around the
// party's own lightness, far enough apart that neighbours stay apart in
// every simulated colour-vision deficiency.
//
// TMarginLegend is the legend body: a grid of party × margin class, each
// party row with its number of places and its share of the state's valid
// votes, then the tie and no-vote rows.  It references the parties (column
// definitions) without owning them; nothing here throws.
#pragma once

#include "legendlayer.h"

#include "results/columnasitem.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vm {

enum class TMarginClass : uint8_t { mcMenos5, mc5a10, mc10a20, mc20oMas, mcEmpate, mcSinVotos };

inline constexpr int kMarginClassCount = 4; // the shaded classes
inline constexpr std::array<int, 3> kMarginBreaks = {5, 10, 20};
// Places without valid votes: a neutral grey, apart from every party shade.
inline constexpr TColor32 kMarginSinVotos = ColorRefToColor32(kNoVotesGrey);

// The class of a lead of first − second votes among valid votes.
TMarginClass ClassifyMargin(int64_t first, int64_t second, int64_t valid);
// The lead in percentage points (NaN without valid votes).
double MarginPoints(double first, double second, double valid);
// The short legend text of a class ("< 5", "5–10", ...).
QString MarginClassText(TMarginClass c);
// The names --describe prints ("0-5", "5-10", "10-20", "20+", "empate", "sin votos").
QString MarginClassName(TMarginClass c);

// The colours of the four shaded classes of a party, lightest (smallest
// lead) first, at the given alpha.
std::array<TColor32, kMarginClassCount> MarginShades(TColorRef party, uint8_t alpha = 255);

// How one place is painted: its fill and, for a tie, the stripes over it.
struct TMarginPaint {
    TColor32 Fill = 0;
    TColor32 Hatch = 0;
};
// first and second are the places' first and second columns (null when
// none); a tie shows the first's lightest shade striped with the second's
// darkest.
TMarginPaint MarginPaint(TMarginClass c, const TRSLVColumnasItem* first,
                         const TRSLVColumnasItem* second, uint8_t alpha);

class TMarginLegend : public TLegendBody {
public:
    struct TRow {
        TRSLVColumnasItem* Column = nullptr;
        std::array<int, kMarginClassCount> Counts{};
        double Share = 0; // of the state's valid votes, a fraction
        int Places() const;
    };

    void Reset();
    // One place painted: a shaded class counts in its first party's row
    // (whose share is taken from the first place that brings the party).
    void AddPlace(TRSLVColumnasItem* first, TMarginClass c, double share);
    // Whether a party has its row already (its share is then not needed).
    bool HasRow(const TRSLVColumnasItem* column) const;
    // Weighted maps say so under the grid.
    void SetWeighted(bool weighted) { weighted_ = weighted; }

    // Rows by places held, most first (in first-seen order on equal counts).
    std::vector<TRow> SortedRows() const;
    int Ties() const { return ties_; }
    int NoVotes() const { return noVotes_; }

    void Paint(QPainter& painter, TPixelRect& position) override;

private:
    std::vector<TRow> rows_;
    int ties_ = 0;
    int noVotes_ = 0;
    bool weighted_ = false;
};

// The note weighted legends carry.
QString WeightedLegendNote();

} // namespace vm
