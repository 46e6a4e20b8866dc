// A paint device that keeps what is drawn on it: every text with its
// baseline position and every filled rectangle, image and line, in the
// device's coordinates.  Tests replay a page recording into it to check the
// layout without looking at pixels.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QTextItem>

#include <memory>
#include <vector>

namespace vm::test {

// One text item as the engine received it.
struct TDrawnText {
    QString text;
    QPointF pos; // baseline origin, after the painter's transformation
    double pixelSize = 0;
    bool clipped = false; // drawn while a clip was in force
};

struct TDrawing {
    std::vector<TDrawnText> texts;
    std::vector<QRectF> rects;
    std::vector<QRectF> images;
    std::vector<QLineF> lines;

    // Returns the first text equal to the argument, or nullptr; the pointer aims into texts and is
    // only good while that vector is neither grown nor destroyed.
    const TDrawnText* Find(const QString& text) const {
        for (const TDrawnText& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
};

class TDrawCollector : public QPaintDevice {
public:
    // The size only feeds metric(); the engine keeps no bounds, so anything drawn beyond it is
    // still recorded.
    explicit TDrawCollector(TDrawing& owner, QSize size = {100000, 100000})
        : owner_(owner), size_(size), engine_(owner) {}
    ~TDrawCollector() override = default;

    // QPainter asks for the engine through a const method; the cast hands back the one member
    // engine, so every painter on this device records into the same TDrawing.
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&engine_); }

    // Replays a recording at its own coordinates.
    static TDrawing Play(const QPicture& picture) {
        // The engine appends to drawing while drawPicture replays at offset 0, 0, so recorded
        // coordinates stay as they were.
        TDrawing drawing;
        TDrawCollector device(drawing);
        QPainter painter(&device);
        painter.drawPicture(0, 0, picture);
        return drawing;
    }

protected:
    // Reports a 96 dpi, 32 bit device of size_. Millimetres are pixels times 254 / 960, that is
    // 25.4 / 96: the default 100000 px gives 25400000 / 960 = 26458 mm after integer division.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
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
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled ratio uses Qt's own scale factor, matching the ratio of 1 reported just
            // above.
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmWidthMM:
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // AllFeatures tells QPainter the engine handles every primitive, so rects, paths, images
        // and text reach it directly instead of being emulated through other calls.
        explicit Engine(TDrawing& owner) : QPaintEngine(AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // Only the transform and the clip flag are tracked, and each later draw call maps its
        // geometry with the last transform seen. A clip counts as in force when clipping is
        // enabled, or when a region or path is set with any operation other than Qt::NoClip.
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & DirtyTransform) transform_ = state.transform();
            if (state.state() & DirtyClipEnabled) clip_ = state.isClipEnabled();
            if (state.state() & (DirtyClipRegion | DirtyClipPath))
                clip_ = state.clipOperation() != Qt::NoClip;
        }
        // Images and pixmaps keep only the target rectangle in device coordinates; the pixels and
        // the source rectangle are dropped.
        void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
            owner_.images.push_back(transform_.mapRect(r));
        }
        void drawImage(const QRectF& r, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {
            owner_.images.push_back(transform_.mapRect(r));
        }
        // The position is the baseline origin mapped through the current transform; the clip flag
        // is the one in force at this call.
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            owner_.texts.push_back(
                {item.text(), transform_.map(p), double(item.font().pixelSize()), clip_});
        }
        void drawRects(const QRectF* rects, int count) override {
            for (int i = 0; i < count; ++i)
                owner_.rects.push_back(transform_.mapRect(rects[i]));
        }
        void drawLines(const QLineF* lines, int count) override {
            for (int i = 0; i < count; ++i)
                owner_.lines.push_back(transform_.map(lines[i]));
        }
        // Paths and polygons are reduced to their device bounding rectangles and stored in rects
        // beside plain rectangles, so a box drawn by any of these calls lands there; lines stay
        // separate.
        void drawPath(const QPainterPath& path) override {
            owner_.rects.push_back(transform_.map(path).boundingRect());
        }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
            owner_.rects.push_back(
                transform_.map(QPolygonF(QList<QPointF>(points, points + count))).boundingRect());
        }
        // User marks an engine that is none of Qt's built-in types.
        Type type() const override { return User; }

    private:
        TDrawing& owner_;
        QTransform transform_;
        bool clip_ = false;
    };

    TDrawing& owner_;
    QSize size_;
    Engine engine_;
};

} // namespace vm::test
