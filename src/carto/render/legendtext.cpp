/*
 * Reads a legend's texts by painting the layer onto a device whose engine draws nothing and
 * records each text item. LegendTexts builds the device, paints, and ends the painter before
 * returning the texts in drawing order. Layout runs exactly as on screen, so a body's text is read
 * as well.
 */
#include "legendtext.h"

#include "layeredimage.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

namespace vm {

namespace {

// A paint engine that draws nothing and keeps the texts written through it.
class TTextEngine : public QPaintEngine {
public:
    // AllFeatures keeps QPainter from emulating features through other calls; shapes and pictures
    // reach the empty overrides and are dropped.
    TTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    // Whitespace-only items are skipped, and the rest are trimmed.
    void drawTextItem(const QPointF&, const QTextItem& item) override {
        const QString text = item.text().trimmed();
        if (!text.isEmpty()) texts << text;
    }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

class TTextDevice : public QPaintDevice {
public:
    explicit TTextDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }

    mutable TTextEngine engine;

protected:
    // Fixed 96 DPI and a pixel ratio of 1 give font metrics, and so layout widths, as on a plain
    // 96 DPI image.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize size_;
};

} // namespace

QStringList LegendTexts(TPositionedLayer& legend, QSize imageSize) {
    TTextDevice device(imageSize);
    {
        QPainter painter(&device);
        legend.Paint(painter, imageSize);
    }
    return device.engine.texts;
}

} // namespace vm
