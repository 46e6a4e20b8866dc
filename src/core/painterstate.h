// TPainterStateScope: saves a painter's state and restores it when the
// scope ends, also when the drawing in between throws, so that whatever a
// layer, a shape or a chart part changed (pen, brush, font, transformation,
// clip) never reaches what is drawn after it.  Header only: the core library
// itself draws nothing, the renderers (map, chart) that include it link Gui.
#pragma once

#include <QPainter>

namespace vm {

class TPainterStateScope {
public:
    explicit TPainterStateScope(QPainter& painter) : painter_(painter) { painter_.save(); }
    ~TPainterStateScope() { painter_.restore(); }
    TPainterStateScope(const TPainterStateScope&) = delete;
    TPainterStateScope& operator=(const TPainterStateScope&) = delete;

private:
    QPainter& painter_;
};

} // namespace vm
