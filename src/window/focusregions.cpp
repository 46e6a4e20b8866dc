/*
 * Works out the keyboard stops of each region by walking the focus chain from the region itself,
 * and moves the focus among them. FocusedRegion finds the innermost region that holds the focus
 * widget. StepFocus joins the stops of all regions into one ring and moves one place along it.
 * StepRegion goes round the regions from the focused one and focuses the first stop that no nested
 * region owns. No state is kept between calls.
 */
#include "focusregions.h"

#include <QApplication>
#include <QWidget>

namespace vm {

namespace {

bool takesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
           !w->focusProxy();
}

bool holds(const QWidget* region, const QWidget* w) {
    return region && w && (region == w || region->isAncestorOf(w));
}

} // namespace

QList<QWidget*> FocusStops(QWidget* region) {
    QList<QWidget*> stops;
    if (!region || !region->isVisible()) return stops;
    QWidget* w = region;
    // The walk stops when the chain comes back to the region or breaks off. The region itself
    // counts as a stop when it takes Tab.
    do {
        if (holds(region, w) && takesTab(w)) stops << w;
        w = w->nextInFocusChain();
    } while (w && w != region);
    return stops;
}

qsizetype FocusedRegion(const QList<QWidget*>& regions) {
    const QWidget* focus = QApplication::focusWidget();
    // The innermost region wins: a page's tool bar lies inside the page.
    qsizetype found = -1;
    for (qsizetype i = 0; i < regions.size(); ++i)
        if (holds(regions[i], focus) && (found < 0 || holds(regions[found], regions[i]))) found = i;
    return found;
}

bool StepFocus(const QList<QWidget*>& regions, bool next) {
    QList<QWidget*> stops;
    for (QWidget* region : regions)
        for (QWidget* stop : FocusStops(region))
            if (!stops.contains(stop)) stops << stop;
    if (stops.isEmpty()) return false;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype count = stops.size();
    // With five stops, moving on from stop 2 gives 3, and moving back gives (2+4)%5 = 1; moving on
    // from stop 4 wraps to 0. A focus outside every stop enters at the first or the last stop.
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool StepRegion(const QList<QWidget*>& regions, int step) {
    const qsizetype count = regions.size();
    if (!count) return false;
    qsizetype at = FocusedRegion(regions);
    // Starting at the last region (or the first) makes the first step land on region 0 (or
    // count-1).
    if (at < 0) at = step > 0 ? count - 1 : 0;
    for (qsizetype n = 0; n < count; ++n) {
        // Adding count keeps the sum non-negative for step -1. The loop tries at most count
        // regions, so it ends even when none has a stop.
        at = (at + step + count) % count;
        const QList<QWidget*> stops = FocusStops(regions[at]);
        // Stops of a region nested in this one belong to that region.
        for (QWidget* stop : stops) {
            bool nested = false;
            for (QWidget* other : regions)
                nested = nested ||
                         (other != regions[at] && holds(regions[at], other) && holds(other, stop));
            if (nested) continue;
            stop->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace vm
