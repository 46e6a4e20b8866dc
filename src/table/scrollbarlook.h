// The look of the results table's scroll bars: a dark handle on a light
// groove, so that the handle reads as the part that moves.  The platform's
// default look draws a near-white handle on a grey groove, and a reader
// takes the groove beside the handle for the handle: it seems to sit at the
// wrong end, at the wrong size, and to move against the drag.  Nothing here
// fails or owns anything.
#pragma once

class QAbstractScrollArea;

namespace vm {

// Gives both scroll bars of area the dark-handle look.
void UseDarkHandleScrollBars(QAbstractScrollArea& area);

} // namespace vm
