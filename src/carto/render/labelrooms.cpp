#include "labelrooms.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vm {

namespace {

// Pixels kept between a label moved off a mark and the mark.
constexpr int kMarkClearance = 2;
// A label gives up after passing this many runs of marks.
constexpr int kMaxMoves = 4;

// A label's room: its box and a pixel around it.
QRectF roomOf(const QRect& text) {
    return QRectF(text).adjusted(-1, -1, 1, 1);
}

} // namespace

void TLabelRooms::Reset(QSize size, std::vector<QRectF> marks) {
    size_ = size;
    rooms_ = std::move(marks);
    marks_ = rooms_.size();
    held_.clear();
}

TLabelRooms::TFit TLabelRooms::Probe(const QRect& text, QRectF* marks) const {
    const QRectF room = roomOf(text);
    if (!QRectF(QPointF(0, 0), QSizeF(size_)).contains(room)) return TFit::Refused;
    bool onMark = false;
    for (size_t i = 0; i < rooms_.size(); ++i)
        if (rooms_[i].intersects(room)) {
            if (i >= marks_) return TFit::Refused;
            onMark = true;
            *marks |= rooms_[i];
        }
    return onMark ? TFit::OnMark : TFit::Free;
}

// Moves the label off the marks it covers, up (direction -1) or down (1),
// past each run of marks it meets, until it is free or refused.
std::optional<int> TLabelRooms::ClearOfMarks(const QRect& text, QRectF marks, int direction) const {
    int dy = 0;
    for (int moves = 0; moves < kMaxMoves; ++moves) {
        const QRect at = text.translated(0, dy);
        dy += direction < 0 ? int(std::floor(marks.top())) - kMarkClearance - (at.bottom() + 1)
                            : int(std::ceil(marks.bottom())) + kMarkClearance - at.top();
        marks = QRectF();
        const TFit fit = Probe(text.translated(0, dy), &marks);
        if (fit == TFit::Free) return dy;
        if (fit == TFit::Refused) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QPoint> TLabelRooms::Take(const QRect& text) {
    QRectF marks;
    const TFit fit = Probe(text, &marks);
    if (fit == TFit::Refused) return std::nullopt;
    std::optional<int> dy = 0;
    if (fit == TFit::OnMark) {
        const std::optional<int> up = ClearOfMarks(text, marks, -1);
        const std::optional<int> down = ClearOfMarks(text, marks, 1);
        dy = !up ? down : !down ? up : -*up <= *down ? up : down;
        if (!dy) return std::nullopt;
    }
    const QRect placed = text.translated(0, *dy);
    rooms_.push_back(roomOf(placed));
    return placed.topLeft();
}

void TLabelRooms::Hold(int rank, const QRect& text, TDraw draw) {
    held_.push_back({rank, text, std::move(draw)});
}

void TLabelRooms::PlaceHeld() {
    std::vector<THeld> held;
    held.swap(held_);
    std::stable_sort(held.begin(), held.end(),
                     [](const THeld& a, const THeld& b) { return a.Rank > b.Rank; });
    for (THeld& label : held)
        if (const std::optional<QPoint> corner = Take(label.Text)) label.Draw(*corner);
}

} // namespace vm
