// What a screen reader finds in a chart view (chartview.h): the chart, with
// its title as name and its bars as description, and under it one child per
// bar, named as TChartView::BarReadings reads it, with the bar's place on
// the screen, and focused when the keyboard stands on it.
//
// A bar's role is a graphic: it is a drawn mark that stands for a value,
// not a control.  The children are made when first asked for and live as
// long as the chart's own interface; a child whose bar the chart no longer
// draws is no longer valid.  Nothing here throws.
#pragma once

namespace vm {

// Makes chart views answer with that interface; call it before a chart view
// is first asked for its interface.  Installing twice does nothing more.
void InstallChartAccessible();

} // namespace vm
