// Shortening of polylines and polygons before they are written out as text.
//
// Along each part, runs of points that lie close to a straight line collapse
// to their end points: a run grows while the correlation coefficient of its
// coordinates (scaled by `scale`) stays at `error` or above in magnitude,
// and ends, keeping its anchor point, when it drops below.  The result never
// has more points than the input and keeps its type, part count and stored
// box; every part keeps its first and last point, so closed rings stay
// closed, and a ring that would fall below four points (a polyline part
// below two) keeps its original points instead.  Other types throw
// EShapeException "Can only reduce nodes form a Polyline or Polygon".
#pragma once

#include "shaperecord.h"

#include <QByteArray>

namespace vm {

TShapeRecord ReduceShapeNodes(const TShapeRecord& record, double scale, double error);

// The stored form of the same: the blob with its record reduced and its
// header (box, area, centre) left as it was.  A blob without a shape, one
// whose header names a type other than polyline or polygon, or one whose
// record decodes to nothing comes back unchanged.
QByteArray ReduceBlobNodes(const QByteArray& blob, double scale, double error);

} // namespace vm
