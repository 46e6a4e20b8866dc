// TLabelRooms: where the labels of one picture may go.
//
// It owns the rooms taken so far, in pixels: first the marks the layers
// reserve before anything paints (head-town dots), then the labels placed.
// A label never overlaps another, and never crosses the picture's edge: it
// is drawn whole or not at all.  Over marks it moves just clear of them,
// up or down past the marks it meets, whichever way is shorter; where
// neither way leads to a free place, it is dropped.
//
// Straight labels are held rather than drawn while their layer paints, and
// placed when the run of label-making layers is done, from the top layer
// down: the layer drawn over the others names its places first, so on a
// district map the district names win over the municipality names beneath
// them, and a finer layer fills the room that is left.  Within a layer the
// places keep their drawing order.  Held labels are then drawn over every
// fill and outline of that run.  Nothing here throws; a held label's
// drawing may, as drawing it at once would have.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

namespace vm {

class TLabelRooms {
public:
    using TDraw = std::function<void(QPoint corner)>;

    // Starts a new picture of size pixels, with these rooms kept for marks.
    void Reset(QSize size, std::vector<QRectF> marks);
    // The corner where a label of that box may go, taking its room; none
    // when it is refused.
    std::optional<QPoint> Take(const QRect& text);
    // Holds a label of the layer at index rank until PlaceHeld.
    void Hold(int rank, const QRect& text, TDraw draw);
    bool HasHeld() const { return !held_.empty(); }
    // Places the held labels, higher ranks first, and draws those that fit.
    void PlaceHeld();

    const std::vector<QRectF>& Rooms() const { return rooms_; }
    size_t MarkCount() const { return marks_; }

private:
    enum class TFit { Free, OnMark, Refused };
    // Whether a label of that box fits; over marks only, adds them to marks.
    TFit Probe(const QRect& text, QRectF* marks) const;
    std::optional<int> ClearOfMarks(const QRect& text, QRectF marks, int direction) const;

    struct THeld {
        int Rank;
        QRect Text;
        TDraw Draw;
    };
    QSize size_;
    std::vector<QRectF> rooms_;
    size_t marks_ = 0;
    std::vector<THeld> held_;
};

} // namespace vm
