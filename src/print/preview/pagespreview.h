// TPagesPreview: the scroll area that shows the pages of a TPages, one at a
// time, zoomed.
//
// The page is drawn white in a grey frame with a shadow, centred on the
// control's colour, replayed from its recording at the zoom in force: a
// percentage from 10 to 200, "fit" (the whole page) or "width" (the page's
// width).  A mouse button held on the page zooms one step at the pointer
// (left in, others out) and repeats every 200 ms; the arrow, page and wheel
// keys scroll and turn pages at the ends.  Owns its engine (Pages()) and the
// repeat timer; the printer access given to it must outlive it.  Nothing
// here fails: without pages the control shows its colour.
#pragma once

#include "print/pages.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <functional>
#include <memory>

namespace vm {

enum TZoomStatus { zsPercent, zsFit, zsWidth };

class TPagesPreview : public QAbstractScrollArea {
public:
    static constexpr int kZoomFit = -2;
    static constexpr int kZoomWidth = -1;
    static constexpr int kRepeatMs = 200;
    using TZoomChangedEvent =
        std::function<void(TPagesPreview& sender, int zoom, TZoomStatus status)>;

    explicit TPagesPreview(QWidget* parent = nullptr, TPrinterAccess* printer = nullptr);
    ~TPagesPreview() override;

    TPages& Pages() { return *pages_; }
    const TPages& Pages() const { return *pages_; }

    int Zoom() const { return zoom_; }
    TZoomStatus ZoomStatus() const { return zoomStatus_; }
    // 10..200 a percentage, kZoomFit, kZoomWidth; other values are ignored.
    void SetZoom(int zoom);
    // One zoom step at a point of the viewport; answers whether to go on.
    bool ZoomStep(bool zoomIn, QPoint at);
    TZoomChangedEvent OnZoomChanged;
    // The engine's page changed (a new layout, a page turned).
    std::function<void(TPagesPreview& sender)> OnPreviewPageChanged;

    // The page's rectangle in viewport coordinates.
    QRect PageRect() const;
    // The page being shown, drawn into an image of the viewport's size.
    QImage Grab();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSize PageScreenSize() const;
    int LineStep() const;
    void ApplyZoom(int zoom, TZoomStatus status, bool notify);
    int FitZoom(bool widthOnly) const;
    void UpdateScrollBars();
    void TurnTo(int page, bool toBottom);
    void ScrollDown(int step);
    void ScrollUp(int step);
    void PaintPage(QPainter& painter);

    std::unique_ptr<TPages> pages_;
    QTimer zoomTimer_;
    bool zoomIn_ = true;
    QPoint zoomAt_;
    int zoom_ = 100;
    TZoomStatus zoomStatus_ = zsPercent;
};

} // namespace vm
