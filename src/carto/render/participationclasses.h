// The classed participation map: opaque fills from a sequential palette
// (ColorBrewer YlOrBr) with breaks at quantiles of the places, rounded to
// whole per cent.
//
// Participation is wide and thin (a few places far out at both ends, most
// in a narrow middle), so the breaks follow quantiles, not equal steps.  The
// breaks are taken over the places without special booths: a special booth
// takes voters from anywhere, and its place's participation (up to several
// hundred per cent) says nothing about the place; those places form a class
// of their own, "con casilla especial", decided by the booths' type.  The
// classes cover the observed range of the other places, from its floor to
// its ceiling in whole per cent; at most kMaxClasses (more would bring
// neighbouring colours too close for colour-blind readers), fewer where the
// rounded breaks coincide on a narrow range.
//
// TParticipationLegend is the legend body: one entry per class with its
// bounds and number of places, then the special-booth and undefined ones.
// Nothing here throws.
#pragma once

#include "legendlayer.h"

#include <QString>

#include <span>
#include <vector>

namespace vm {

class TParticipationClasses {
public:
    static constexpr int kMaxClasses = 5;
    static constexpr TColor32 kSpecial = 0xFF6A51A3;   // con casilla especial
    static constexpr TColor32 kUndefined = 0xFF000000; // sin datos, as on the participation map

    // The breaks for participation values (fractions; non-finite ones are
    // ignored).  Without values there are no classes.
    void Compute(std::vector<double> values);
    int ClassCount() const { return bounds_.empty() ? 0 : int(bounds_.size()) - 1; }
    // The class bounds in whole per cent, lowest first: class k runs from
    // Bounds()[k] up to, not including, Bounds()[k + 1]; the last one
    // includes its upper bound.
    const std::vector<int>& Bounds() const { return bounds_; }
    // The class of a value (values beyond the range join the end classes);
    // -1 for a non-finite value or without classes.
    int ClassOf(double value) const;
    TColor32 Colour(int klass, uint8_t alpha = 255) const;
    QString Label(int klass) const;

    // The palette of a number of classes (1 to kMaxClasses), lightest first.
    static std::vector<TColor32> Palette(int classes);

private:
    std::vector<int> bounds_;
};

class TParticipationLegend : public TLegendBody {
public:
    explicit TParticipationLegend(const TParticipationClasses& classes) : classes_(classes) {}
    void Reset();
    // A place painted: its class, or -1 undefined, or special.
    void AddPlace(int klass, bool special);
    int Count(int klass) const;
    int Special() const { return special_; }
    int Undefined() const { return undefined_; }
    void Paint(QPainter& painter, TPixelRect& position) override;

private:
    const TParticipationClasses& classes_;
    std::vector<int> counts_;
    int special_ = 0;
    int undefined_ = 0;
};

} // namespace vm
