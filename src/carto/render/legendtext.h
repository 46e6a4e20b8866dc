// The legend of the map as text, for screen readers: every text the legend
// layer writes when it paints (title, subtitle, parties, scale marks,
// classes, note, source), in the order it writes them.
//
// The layer is painted onto a device that draws nothing and keeps the texts,
// so whatever a legend shows (its own lists or a body's) is read the same
// way it is drawn.  Nothing is kept; a layer's paint error passes on.
#pragma once

#include <QSize>
#include <QStringList>

namespace vm {

class TPositionedLayer;

QStringList LegendTexts(TPositionedLayer& legend, QSize imageSize);

} // namespace vm
