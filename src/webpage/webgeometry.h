// The places of one map layer as SVG path data, in the pixels of a map of a
// given size, for a web page that has to stay small.
//
// Coordinates are quantised to a grid of kStepsPerPixel steps per pixel and
// written as integers (the page scales the group they sit in by the inverse
// step).  Each ring then loses the points that quantising has made repeats
// and the points that lie exactly on the straight line between their
// neighbours, and a ring left with fewer than three corners is not drawn.
// Both rules look only at a point's own position and at its neighbours,
// which two places that share a border have in common, so shared borders
// stay the same line on both sides: the map keeps no gaps between
// neighbours.  Rings are written as one path per place (records that share
// a key add their rings to it), to be filled by the even-odd rule.
//
// Failure: a record whose shape does not decode throws the shape store's
// error; a record that is not a polygon is skipped.
#pragma once

#include "carto/cdsesrishape.h"
#include "carto/maparith.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <map>

namespace vm {

struct TWebView2D {
    TShapeBoundingBox Viewport; // the map area the image shows
    double Scale = 0;           // pixels per map unit
};

class TWebGeometry {
public:
    static constexpr int kStepsPerPixel = 2;

    // The whole extent of `layer` fitted into an image of `size` pixels, as
    // the thematic map fits the state.
    static TWebView2D FitView(TCDSESRIShape& layer, QSize size);
    // The path data of every place of `layer` by its key field's value.
    static std::map<int, QByteArray> Paths(TCDSESRIShape& layer, const QString& keyField,
                                           const TWebView2D& view);
};

} // namespace vm
