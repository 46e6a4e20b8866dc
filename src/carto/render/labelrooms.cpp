#include "labelrooms.h"

#include <algorithm>

namespace vm {

namespace {

// Pixels kept between a label moved off a mark and the mark.
constexpr int kMarkClearance = 6;

} // namespace

void TLabelRooms::Reset(QSize size, std::vector<QRectF> marks) {
    size_ = size;
    rooms_ = std::move(marks);
    marks_ = rooms_.size();
    held_.clear();
}

TLabelRooms::TFit TLabelRooms::Fit(const QRect& text) {
    const QRectF room = QRectF(text).adjusted(-1, -1, 1, 1);
    if (!QRectF(QPointF(0, 0), QSizeF(size_)).contains(room)) return TFit::Refused;
    bool onMark = false;
    for (size_t i = 0; i < rooms_.size(); ++i)
        if (rooms_[i].intersects(room)) {
            if (i >= marks_) return TFit::Refused;
            onMark = true;
        }
    if (onMark) return TFit::OnMark;
    rooms_.push_back(room);
    return TFit::Taken;
}

std::optional<QPoint> TLabelRooms::Take(const QRect& text) {
    const TFit first = Fit(text);
    if (first == TFit::Taken) return text.topLeft();
    if (first == TFit::Refused) return std::nullopt;
    const int shift = text.height() / 2 + kMarkClearance;
    for (int dy : {-shift, shift})
        if (Fit(text.translated(0, dy)) == TFit::Taken) return text.topLeft() + QPoint(0, dy);
    return std::nullopt;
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
