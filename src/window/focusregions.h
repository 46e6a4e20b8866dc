// Keyboard focus by regions: a window lists its regions in reading order
// (for the main window: side menu, search, pages, the page's tab bar, tool
// bar and content), Tab and Shift+Tab go through the widgets that take the
// focus in that order, and F6 and Shift+F6 jump from region to region, as
// in common desktop programs.
//
// A region is a widget; the widgets it holds that take Tab, are visible and
// enabled are its stops, in the window's focus chain order.  A region with
// no such stop is passed over.  Nothing is owned; nothing throws.
#pragma once

#include <QList>

class QWidget;

namespace vm {

// The stops of one region, in focus chain order.
QList<QWidget*> FocusStops(QWidget* region);
// Moves the focus to the next (or previous) stop of all the regions,
// round the ends; false when there is no stop.
bool StepFocus(const QList<QWidget*>& regions, bool next);
// Moves the focus to the first stop of the next (step 1) or previous (-1)
// region that has one, round the ends.  From outside every region the
// first (or last) region is entered.
bool StepRegion(const QList<QWidget*>& regions, int step);
// The index of the region holding the focus widget, or -1.
qsizetype FocusedRegion(const QList<QWidget*>& regions);

} // namespace vm
