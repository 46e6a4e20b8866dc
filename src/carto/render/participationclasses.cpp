/*
 * Turns participation values into at most kMaxClasses whole-per-cent classes and gives each class
 * its palette colour and label; TParticipationLegend counts the painted places per class and draws
 * the legend. Compute must run before ClassOf, Colour and Label, which all read the bounds it
 * leaves. The legend holds a reference to a TParticipationClasses and reads it again on every
 * Paint, so the classes must outlive the legend and be computed before it paints. AddPlace is fed
 * the result of ClassOf, with -1 counted as undefined.
 */
#include "participationclasses.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm {
namespace {

constexpr TColor32 kBackground = 0xA0FFFFFF;
constexpr int kSwatch = 15;
constexpr int kRowHeight = 18;

// ColorBrewer YlOrBr with 3, 4 and 5 classes (Cynthia Brewer, Mark
// Harrower and The Pennsylvania State University).
const std::vector<TColor32> kYlOrBr3 = {0xFFFFF7BC, 0xFFFEC44F, 0xFFD95F0E};
const std::vector<TColor32> kYlOrBr4 = {0xFFFFFFD4, 0xFFFED98E, 0xFFFE9929, 0xFFCC4C02};
const std::vector<TColor32> kYlOrBr5 = {0xFFFFFFD4, 0xFFFED98E, 0xFFFE9929, 0xFFD95F0E, 0xFF993404};

// The q-quantile of sorted values, interpolated between neighbours.
double quantile(const std::vector<double>& sorted, double q) {
    // Needs a sorted, non-empty vector, which Compute guarantees. Example with 5 values and q =
    // 0.4: at = 1.6, i = 1, so the result is sorted[1] + 0.6 × (sorted[2] − sorted[1]).
    const double at = q * double(sorted.size() - 1);
    const size_t i = size_t(std::floor(at));
    // When q = 1, at lands exactly on the last index, and there is no right-hand neighbour to
    // interpolate with.
    if (i + 1 >= sorted.size()) return sorted.back();
    return sorted[i] + (sorted[i + 1] - sorted[i]) * (at - double(i));
}

} // namespace

// One or two classes borrow colours from the three-class scheme, so their colours stay far apart.
// Any other count, including 0, gets the five colours.
std::vector<TColor32> TParticipationClasses::Palette(int classes) {
    switch (classes) {
    case 1:
        return {kYlOrBr3[1]};
    case 2:
        return {kYlOrBr3[0], kYlOrBr3[2]};
    case 3:
        return kYlOrBr3;
    case 4:
        return kYlOrBr4;
    default:
        return kYlOrBr5;
    }
}

void TParticipationClasses::Compute(std::vector<double> values) {
    bounds_.clear();
    // Non-finite values are dropped before the emptiness test, so an input that is all NaN leaves
    // no bounds and ClassCount() is 0.
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    if (values.empty()) return;
    for (double& v : values)
        v *= 100;
    std::sort(values.begin(), values.end());
    const int lo = int(std::floor(values.front()));
    // hi is at least lo + 1, so even identical values form one class. Example: every value 0.623
    // gives 62.3, so lo = 62 and hi = 63; every rounded quantile is 62, which is not above 62, and
    // the bounds stay {62, 63}.
    const int hi = std::max(lo + 1, int(std::ceil(values.back())));
    bounds_.push_back(lo);
    for (int i = 1; i < kMaxClasses; ++i) {
        const int b = int(std::lround(quantile(values, double(i) / kMaxClasses)));
        // A break is kept only if it is strictly above the previous bound and below hi. This keeps
        // the bounds strictly increasing, and breaks that coincide drop a class.
        if (b > bounds_.back() && b < hi) bounds_.push_back(b);
    }
    bounds_.push_back(hi);
}

int TParticipationClasses::ClassOf(double value) const {
    if (!std::isfinite(value) || ClassCount() == 0) return -1;
    const double pct = value * 100;
    // Values below the first bound fall into class 0. Values at or above the last inner bound,
    // including those beyond hi, reach the last class.
    for (int k = 0; k + 1 < ClassCount(); ++k)
        if (pct < bounds_[size_t(k) + 1]) return k;
    return ClassCount() - 1;
}

TColor32 TParticipationClasses::Colour(int klass, uint8_t alpha) const {
    // The palette depends on the class count, so class k's colour changes with ClassCount(). A
    // class outside the range takes the undefined colour.
    const std::vector<TColor32> palette = Palette(ClassCount());
    const TColor32 c =
        klass >= 0 && klass < int(palette.size()) ? palette[size_t(klass)] : kUndefined;
    // The palette's own alpha is replaced by the requested one.
    return (c & 0x00FFFFFF) | (TColor32(alpha) << 24);
}

QString TParticipationClasses::Label(int klass) const {
    if (klass < 0 || klass >= ClassCount()) return {};
    return QStringLiteral("%1 – %2 %").arg(bounds_[size_t(klass)]).arg(bounds_[size_t(klass) + 1]);
}

void TParticipationLegend::Reset() {
    counts_.clear();
    special_ = undefined_ = 0;
}

void TParticipationLegend::AddPlace(int klass, bool special) {
    // The special flag wins over any class passed with it.
    if (special) {
        ++special_;
    } else if (klass < 0) {
        ++undefined_;
    } else {
        // The counts grow on demand, so classes that are never added read as 0 through Count.
        if (counts_.size() <= size_t(klass)) counts_.resize(size_t(klass) + 1);
        ++counts_[size_t(klass)];
    }
}

int TParticipationLegend::Count(int klass) const {
    return klass >= 0 && size_t(klass) < counts_.size() ? counts_[size_t(klass)] : 0;
}

// The classes from the lowest participation down, then the special-booth
// and undefined entries when they occur.
void TParticipationLegend::Paint(QPainter& painter, TPixelRect& position) {
    painter.setFont(LegendFont(8));
    const QFontMetrics fm = painter.fontMetrics();
    struct Entry {
        TColor32 colour;
        QString text;
    };
    std::vector<Entry> entries;
    for (int k = 0; k < classes_.ClassCount(); ++k)
        entries.push_back(
            {classes_.Colour(k), QStringLiteral("%1 (%2)").arg(classes_.Label(k)).arg(Count(k))});
    if (special_ > 0)
        entries.push_back({TParticipationClasses::kSpecial,
                           QStringLiteral("con casilla especial (%1)").arg(special_)});
    if (undefined_ > 0)
        entries.push_back(
            {TParticipationClasses::kUndefined, QStringLiteral("sin datos (%1)").arg(undefined_)});
    int width = 0;
    for (const Entry& e : entries)
        width = std::max(width, kSwatch + 3 + fm.horizontalAdvance(e.text));
    const int height = kRowHeight * int(entries.size()) + 7;
    position.Right = position.Left + width;
    // The legend's bottom only grows here; it never shrinks a rectangle that is already taller.
    position.Bottom = std::max(position.Bottom, position.Top + height);
    const int left = position.Left, top = position.Top;
    LegendFillRect(painter, left - 5, top, position.Right + 5, top + height, kBackground);
    LegendFrameRect(painter, left - 5, top, position.Right + 5, top + height, 0xA0000000);
    int y = top + 5;
    for (const Entry& e : entries) {
        LegendFillRect(painter, left, y, left + kSwatch, y + kSwatch, e.colour);
        LegendFrameRect(painter, left, y, left + kSwatch, y + kSwatch, 0x7F000000);
        LegendText(painter, left + kSwatch + 3, y + 1, e.text);
        y += kRowHeight;
    }
}

} // namespace vm
