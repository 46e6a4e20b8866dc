/*
 * Keeps the layers in a vector of owning pointers, bottom first, and paints, hit-tests and
 * reorders them. A layer joins from its own constructor through Adopt and leaves through Release,
 * which clears its back pointer. SetSize, Move, Delete and the layer setters report through
 * Changed, which fires OnChange. PaintTo works in two passes: first every visible layer reserves
 * its mark rooms, then the layers paint from the bottom up, with held labels placed between runs.
 */
#include "layeredimage.h"

#include "core/painterstate.h"

#include <QPainter>

#include <algorithm>

namespace vm {

// Adopt stores this pointer in a unique_ptr, so the layer must be allocated with new and is
// destroyed by the image, not by its creator.
TPositionedLayer::TPositionedLayer(TLayeredImage& image) : image_(&image) {
    image.Adopt(this);
}

TPositionedLayer::~TPositionedLayer() = default;

// Returns -1 once the layer has been released.
int TPositionedLayer::Index() const {
    return image_ ? image_->IndexOf(this) : -1;
}

void TPositionedLayer::SetIndex(int index) {
    if (image_) image_->Move(this, index);
}

void TPositionedLayer::SetVisible(bool visible) {
    // Writing the current value returns early, so OnChange fires only on a real change.
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

void TPositionedLayer::SetLocation(const QRectF& location) {
    if (location_ == location) return;
    location_ = location;
    Changed();
}

bool TPositionedLayer::HitTest(int x, int y) {
    // The event observes DoHitTest's answer and cannot alter what is returned.
    const bool passed = DoHitTest(x, y);
    if (OnHitTest) OnHitTest(*this, x, y, passed);
    return passed;
}

void TPositionedLayer::ReserveLabelRooms(QSize, std::vector<QRectF>&) {}

bool TPositionedLayer::DoHitTest(int x, int y) {
    return x >= location_.left() && x < location_.right() && y >= location_.top() &&
           y < location_.bottom();
}

void TPositionedLayer::Changed() {
    if (image_) image_->Changed();
}

TLayeredImage::TLayeredImage(QSize size) : size_(size) {}

TLayeredImage::~TLayeredImage() {
    Clear();
}

void TLayeredImage::SetSize(QSize size) {
    if (size_ == size) return;
    size_ = size;
    Changed();
}

void TLayeredImage::Adopt(TPositionedLayer* layer) {
    layers_.emplace_back(layer);
    Changed();
}

int TLayeredImage::IndexOf(const TPositionedLayer* layer) const {
    for (size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].get() == layer) return int(i);
    return -1;
}

void TLayeredImage::Move(TPositionedLayer* layer, int index) {
    const int from = IndexOf(layer);
    if (from < 0) return;
    // The index is clamped, so Move(layer, 99) with three layers puts the layer at index 2 (the
    // top), and a negative index puts it at 0.
    const int to = std::clamp(index, 0, Count() - 1);
    if (from == to) return;
    std::unique_ptr<TPositionedLayer> held = std::move(layers_[size_t(from)]);
    layers_.erase(layers_.begin() + from);
    layers_.insert(layers_.begin() + to, std::move(held));
    Changed();
}

std::unique_ptr<TPositionedLayer> TLayeredImage::Release(TPositionedLayer* layer) {
    const int at = IndexOf(layer);
    if (at < 0) return nullptr;
    std::unique_ptr<TPositionedLayer> held = std::move(layers_[size_t(at)]);
    layers_.erase(layers_.begin() + at);
    // Once image_ is cleared, the released layer's Changed, Index and SetIndex no longer reach
    // this image.
    held->image_ = nullptr;
    return held;
}

void TLayeredImage::Delete(TPositionedLayer* layer) {
    std::unique_ptr<TPositionedLayer> held = Release(layer);
    if (!held) return;
    // Changed fires after the layer is destroyed, so OnChange handlers no longer find it among the
    // layers.
    held.reset();
    Changed();
}

// Unlike Delete, Clear fires no OnChange.
void TLayeredImage::Clear() {
    // From the top down, each layer leaving the collection before it is
    // destroyed, so that its destructor sees no image.
    while (!layers_.empty())
        Release(layers_.back().get()).reset();
}

void TLayeredImage::PaintTo(QPainter& painter) {
    std::vector<QRectF> marks;
    // Every visible layer reserves its rooms before any layer paints, so no label can cover a mark
    // of a layer higher up.
    for (const auto& layer : layers_)
        if (layer->Visible()) layer->ReserveLabelRooms(size_, marks);
    labels_.Reset(size_, std::move(marks));
    painter.fillRect(QRect(QPoint(0, 0), size_), background_);
    for (size_t i = 0; i < layers_.size(); ++i) {
        TPositionedLayer& layer = *layers_[i];
        if (!layer.Visible()) continue;
        // A layer that does not hold labels first places the labels held by the run below it,
        // drawing them over that run's fills and under this layer.
        if (!layer.HoldsLabels()) labels_.PlaceHeld();
        // Each layer starts from the painter's state before it, also when a
        // layer below gave up with an exception.
        TPainterStateScope saved(painter);
        layer.Paint(painter, size_);
    }
    // Places whatever the topmost run of label-holding layers still holds.
    labels_.PlaceHeld();
}

QImage TLayeredImage::Render() {
    QImage image(size_, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    PaintTo(painter);
    return image;
}

TPositionedLayer* TLayeredImage::HitTest(int x, int y) {
    // Counting down from the top makes the first hit found the topmost. Hidden layers and layers
    // without mouse events are skipped and never fire their event.
    for (size_t i = layers_.size(); i-- > 0;) {
        TPositionedLayer* layer = layers_[i].get();
        if (layer->Visible() && layer->MouseEvents() && layer->HitTest(x, y)) return layer;
    }
    return nullptr;
}

} // namespace vm
