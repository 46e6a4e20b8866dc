// Placing the marks of a chart so that none covers another.
//
// Each mark asks for a box at its natural place (over the end of its bar
// segment).  Marks are placed one by one, the most important first; each
// takes the free place nearest its natural one inside the given area, where
// moving sideways costs three times as much as moving along the bar, and
// keeps a gap to every box placed before it.  A mark that finds no room at
// all (an area too small for all of them) is left out with an empty box.
#pragma once

#include <QRect>

#include <vector>

namespace vm {

struct TMarkRequest {
    QRect Natural;   // the box where the mark would stand by itself
    double Priority; // higher places first; equal ones in request order
};

// The placed boxes, in request order; an empty QRect for a mark left out.
// `sideStep` is the step of the sideways search, in pixels.
std::vector<QRect> PlaceMarks(const std::vector<TMarkRequest>& requests, const QRect& area,
                              int gap = 1, int sideStep = 4);

} // namespace vm
