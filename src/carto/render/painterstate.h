// TPainterStateScope: saves a painter's state and restores it when the
// scope ends, also when the drawing in between throws, so that whatever a
// layer or a shape changed (pen, brush, font, transformation, clip) never
// reaches what is drawn after it.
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
