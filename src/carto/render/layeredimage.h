// TLayeredImage and TPositionedLayer: a picture made of layers painted one
// over the other, the way the map tab stacks its shape layers and legend.
//
// The image owns its layers, in order from the bottom (index 0) to the top.
// Painting fills the background and lets every visible layer paint itself,
// bottom to top, through one QPainter, so the widget, printing, export and
// tests all share the same drawing; Render makes a QImage of the image's
// size.  A hit test asks the layers that take mouse events from the top
// down: each is asked in turn, fires its hit-test event with its answer, and
// the first that reports a hit ends the search.  Layers tell the image when
// their location, visibility or order changes (OnChange), so a widget knows
// to repaint.  Nothing here throws; a layer's paint may, and the exception
// leaves the painter in the state the layer left it.
#pragma once

#include "carto/render/labelrooms.h"
#include "carto/shapelayerseam.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace vm {

class TLayeredImage;
class TPositionedLayer;

using TLayerHitEvent = std::function<void(TPositionedLayer& sender, int x, int y, bool passed)>;

class TPositionedLayer {
public:
    // Appends the layer to image, which owns it from then on.
    explicit TPositionedLayer(TLayeredImage& image);
    virtual ~TPositionedLayer();
    TPositionedLayer(const TPositionedLayer&) = delete;
    TPositionedLayer& operator=(const TPositionedLayer&) = delete;

    // The image the layer belongs to; null once it has been taken out.
    TLayeredImage* Image() const { return image_; }
    int Index() const;
    void SetIndex(int index);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const QRectF& Location() const { return location_; }
    virtual void SetLocation(const QRectF& location);
    // Whether the image asks this layer in its hit tests.
    bool MouseEvents() const { return mouseEvents_; }
    void SetMouseEvents(bool on) { mouseEvents_ = on; }

    // Paints the layer onto the whole image (of imageSize pixels).
    virtual void Paint(QPainter& painter, QSize imageSize) = 0;
    // Adds the rectangles (in pixels) that this layer's marks take and that
    // no label of any layer may cover, whichever layer paints first.
    virtual void ReserveLabelRooms(QSize imageSize, std::vector<QRectF>& rooms);
    // Whether the layer holds labels in the image's label rooms while it
    // paints; the held labels are placed before the next layer that does not.
    virtual bool HoldsLabels() const { return false; }
    // Asks DoHitTest, fires OnHitTest with the answer and returns it.
    bool HitTest(int x, int y);
    TLayerHitEvent OnHitTest;

protected:
    // By default a pixel inside the location hits.
    virtual bool DoHitTest(int x, int y);
    void Changed();

private:
    friend class TLayeredImage;
    TLayeredImage* image_;
    QRectF location_;
    bool visible_ = true;
    bool mouseEvents_ = false;
};

class TLayeredImage : public TShapeImageSeam {
public:
    explicit TLayeredImage(QSize size = {});
    ~TLayeredImage() override;
    TLayeredImage(const TLayeredImage&) = delete;
    TLayeredImage& operator=(const TLayeredImage&) = delete;

    QSize Size() const { return size_; }
    void SetSize(QSize size);
    QColor Background() const { return background_; }
    void SetBackground(QColor colour) { background_ = colour; }

    int Count() const { return int(layers_.size()); }
    TPositionedLayer* Layer(int index) const { return layers_.at(size_t(index)).get(); }
    int IndexOf(const TPositionedLayer* layer) const;
    void Move(TPositionedLayer* layer, int index);
    // Takes the layer out and destroys it.
    void Delete(TPositionedLayer* layer);
    void Clear();

    // The background, then the visible layers from the bottom up.
    void PaintTo(QPainter& painter);
    // Where the labels of the painting in progress (or the last one) go:
    // the rooms the visible layers reserve for their marks, then those the
    // labels took.
    TLabelRooms& Labels() { return labels_; }
    QImage Render();
    // The topmost layer taking mouse events that reports a hit, or null.
    TPositionedLayer* HitTest(int x, int y);

    // Fired when a layer's location, visibility or order changes.
    std::function<void()> OnChange;
    void Changed() {
        if (OnChange) OnChange();
    }

private:
    friend class TPositionedLayer;
    void Adopt(TPositionedLayer* layer);
    std::unique_ptr<TPositionedLayer> Release(TPositionedLayer* layer);

    QSize size_;
    QColor background_ = Qt::white;
    std::vector<std::unique_ptr<TPositionedLayer>> layers_;
    TLabelRooms labels_;
};

} // namespace vm
