/*
 * Implements the preview scroll area around an owned TPages engine. The engine's page size in
 * printer pixels is turned into screen pixels at the current zoom, and the scroll bars cover that
 * page plus a border on each side. Painting replays the shown page's recording into PageRect,
 * which centres the page when it fits the viewport and otherwise shifts it by the scroll values.
 * Every zoom change goes through ApplyZoom, which resets the scroll ranges, repaints and may
 * report. Mouse presses zoom in tens on a repeat timer, while keys and the wheel scroll and turn
 * pages through TurnTo when a scroll bar is at an end.
 */
#include "pagespreview.h"

#include "core/numeric.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr int kBorder = 10; // room around the page, for the frame and shadow
const QColor kFrameColour(0x80, 0x80, 0x80);

} // namespace

// The engine's page-change callback is routed here so that a new layout or a turned page
// recomputes the scroll ranges and repaints before this widget's own subscriber is told.
TPagesPreview::TPagesPreview(QWidget* parent, TPrinterAccess* printer)
    : QAbstractScrollArea(parent), pages_(std::make_unique<TPages>(printer)) {
    resize(200, 150);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    zoomTimer_.setInterval(kRepeatMs);
    QObject::connect(&zoomTimer_, &QTimer::timeout, this, [this] {
        if (!ZoomStep(zoomIn_, zoomAt_)) zoomTimer_.stop();
    });
    pages_->OnPreviewPageChanged = [this](TPages&) {
        UpdateScrollBars();
        viewport()->update();
        if (OnPreviewPageChanged) OnPreviewPageChanged(*this);
    };
}

// Drops the engine callback that captures this before the members, the engine among them, are
// destroyed.
TPagesPreview::~TPagesPreview() {
    pages_->OnPreviewPageChanged = nullptr;
}

QSize TPagesPreview::PageScreenSize() const {
    const QSize paper = pages_->PaperSizePx();
    return QSize(pages_->PrinterPxToScreenPxX(paper.width(), zoom_),
                 pages_->PrinterPxToScreenPxY(paper.height(), zoom_));
}

// One text line of the current font in screen pixels at this zoom, taken as at least 1 mm and at
// least 1 pixel; it is the scroll bars' single step and the arrow and wheel step.
int TPagesPreview::LineStep() const {
    return std::max(1, pages_->PrinterPxToScreenPxY(
                           pages_->MmToPrinterPxY(std::max(1, pages_->LineHeight())), zoom_));
}

// Solves for the zoom at which the page plus its border fills the viewport: an A4 width of 4961 px
// at 600 dpi, a 520 px viewport and 96 ppi give 500*100*600/(4961*96) = 62.99, so 62. Only the
// whole-page result is raised to at least 10.
int TPagesPreview::FitZoom(bool widthOnly) const {
    const QSize paper = pages_->PaperSizePx();
    const double ppi = TPages::ScreenPpi();
    const int byWidth =
        int((viewport()->width() - 2 * kBorder) * 100.0 * pages_->DpiX() / (paper.width() * ppi));
    if (widthOnly) return byWidth;
    const int byHeight =
        int((viewport()->height() - 2 * kBorder) * 100.0 * pages_->DpiY() / (paper.height() * ppi));
    return std::max(std::min(byWidth, byHeight), 10);
}

// A percentage equal to the current zoom is re-applied when the status was fit or width, so
// switching mode still notifies.
void TPagesPreview::SetZoom(int zoom) {
    if (zoom >= 10 && zoom <= 200) {
        if (zoom == zoom_ && zoomStatus_ == zsPercent) return;
        ApplyZoom(zoom, zsPercent, true);
    } else if (zoom == kZoomFit) {
        ApplyZoom(FitZoom(false), zsFit, true);
    } else if (zoom == kZoomWidth) {
        ApplyZoom(std::max(1, FitZoom(true)), zsWidth, true);
    }
}

// notify is false when a resize recomputes fit or width, so that recomputation reaches no
// subscriber.
void TPagesPreview::ApplyZoom(int zoom, TZoomStatus status, bool notify) {
    zoom_ = zoom;
    zoomStatus_ = status;
    UpdateScrollBars();
    viewport()->update();
    if (notify && OnZoomChanged) OnZoomChanged(*this, zoom_, zoomStatus_);
}

// Each range is zero when the page fits that way, and PageRect then centres it instead of
// scrolling.
void TPagesPreview::UpdateScrollBars() {
    const QSize surface = PageScreenSize() + QSize(2 * kBorder, 2 * kBorder);
    const QSize client = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, surface.width() - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, surface.height() - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
    horizontalScrollBar()->setSingleStep(LineStep());
    verticalScrollBar()->setSingleStep(LineStep());
}

// With a client 800 wide and a surface 620 wide, x is 90 and the page starts at 100; a surface
// wider than the client gives x equal to minus the scroll value.
QRect TPagesPreview::PageRect() const {
    const QSize page = PageScreenSize();
    const QSize surface = page + QSize(2 * kBorder, 2 * kBorder);
    const QSize client = viewport()->size();
    const int x =
        std::max((client.width() - surface.width()) / 2, 0) - horizontalScrollBar()->value();
    const int y =
        std::max((client.height() - surface.height()) / 2, 0) - verticalScrollBar()->value();
    return QRect(QPoint(x + kBorder, y + kBorder), page);
}

// Page() below 1 means nothing to show, so only the control's colour is painted.
void TPagesPreview::PaintPage(QPainter& painter) {
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    if (pages_->Page() < 1) return;
    const QRect page = PageRect();
    painter.fillRect(page, Qt::white);
    // The shadow: 3 pixels on the right and at the bottom.
    const QRect surface = page.adjusted(-kBorder, -kBorder, kBorder, kBorder);
    const int right = surface.left() + surface.width(), bottom = surface.top() + surface.height();
    // right - kBorder is one pixel past the page's right edge, and surface.top() + 13 is 3 pixels
    // below the page's top, so the strip hangs offset outside the page; the bottom strip mirrors
    // it.
    painter.fillRect(QRect(QPoint(right - kBorder, surface.top() + 13),
                           QPoint(right - kBorder + 2, bottom - 7 - 1)),
                     kFrameColour);
    painter.fillRect(QRect(QPoint(surface.left() + 13, bottom - kBorder),
                           QPoint(right - 7 - 1, bottom - kBorder + 2)),
                     kFrameColour);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Page() counts from 1 while RenderPage takes an index from 0.
    pages_->RenderPage(painter, pages_->Page() - 1, QRectF(page));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kFrameColour, 0));
    painter.setBrush(Qt::NoBrush);
    // With antialiasing off and a cosmetic pen, drawRect covers one pixel beyond the rectangle, so
    // shrinking it by one keeps the frame on the page's last row and column.
    painter.drawRect(page.adjusted(0, 0, -1, -1));
}

void TPagesPreview::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    PaintPage(painter);
}

QImage TPagesPreview::Grab() {
    QImage image(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // 0.0254 metres to the inch turns the recording resolution into the image's dots per metre;
    // the image needs no fill because PaintPage fills the whole viewport first.
    const int dotsPerMetre = int(std::lround(TPages::RecordingDpi() / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    PaintPage(painter);
    return image;
}

void TPagesPreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Fit and width zooms follow the new viewport size without notifying.
    if (zoomStatus_ == zsFit) ApplyZoom(FitZoom(false), zsFit, false);
    if (zoomStatus_ == zsWidth) ApplyZoom(std::max(1, FitZoom(true)), zsWidth, false);
    UpdateScrollBars();
}

void TPagesPreview::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    UpdateScrollBars();
}

// The point under the pointer keeps its place on the page.
bool TPagesPreview::ZoomStep(bool zoomIn, QPoint at) {
    int zoom = zoom_;
    if (zoomIn) {
        if (zoom >= 200) return false;
        // Steps land on tens with half-even rounding: 62 goes in to 70 (7.2) and out to 50 (5.2);
        // 25 goes in to 40 (3.5) but 15 goes in to 20 (2.5).
        zoom = int(RoundHalfEven((zoom + 10) / 10.0)) * 10;
    } else {
        if (zoom <= 20) return false;
        zoom = int(RoundHalfEven((zoom - 10) / 10.0)) * 10;
    }
    zoom = std::clamp(zoom, 10, 200);
    if (zoom == zoom_) return true;
    const QRect before = PageRect();
    // The pointer's place as a fraction of the page, clamped to 0..1; after zooming, each scroll
    // bar is set to the same fraction of its new maximum.
    const double fx = before.width() > 0
                          ? std::clamp(double(at.x() - before.left()) / before.width(), 0.0, 1.0)
                          : 0;
    const double fy = before.height() > 0
                          ? std::clamp(double(at.y() - before.top()) / before.height(), 0.0, 1.0)
                          : 0;
    // Updates are held off so the zoomed page is not painted before its scroll position is set.
    setUpdatesEnabled(false);
    ApplyZoom(zoom, zsPercent, true);
    horizontalScrollBar()->setValue(int(fx * horizontalScrollBar()->maximum()));
    verticalScrollBar()->setValue(int(fy * verticalScrollBar()->maximum()));
    setUpdatesEnabled(true);
    return true;
}

void TPagesPreview::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // The left button zooms in and any other out; the timer repeats the step until release or
    // until ZoomStep reports a limit.
    zoomIn_ = event->button() == Qt::LeftButton;
    zoomAt_ = event->position().toPoint();
    if (ZoomStep(zoomIn_, zoomAt_)) zoomTimer_.start();
}

void TPagesPreview::mouseReleaseEvent(QMouseEvent*) {
    zoomTimer_.stop();
}

void TPagesPreview::TurnTo(int page, bool toBottom) {
    // Pages out of range and the page already shown are ignored.
    if (page < 1 || page > pages_->PageCount() || page == pages_->Page()) return;
    setUpdatesEnabled(false);
    pages_->SetPage(page);
    verticalScrollBar()->setValue(toBottom ? verticalScrollBar()->maximum() : 0);
    setUpdatesEnabled(true);
}

void TPagesPreview::ScrollDown(int step) {
    QScrollBar* bar = verticalScrollBar();
    // At the bottom of a page the next step turns to the top of the following page; otherwise
    // QScrollBar clamps the new value to its range.
    if (bar->value() >= bar->maximum())
        TurnTo(pages_->Page() + 1, false);
    else
        bar->setValue(bar->value() + step);
}

void TPagesPreview::ScrollUp(int step) {
    QScrollBar* bar = verticalScrollBar();
    // At the top the step turns to the bottom of the previous page.
    if (bar->value() <= bar->minimum())
        TurnTo(pages_->Page() - 1, true);
    else
        bar->setValue(bar->value() - step);
}

void TPagesPreview::keyPressEvent(QKeyEvent* event) {
    const int line = LineStep();
    // A page step keeps one line of overlap; the Control test requires Control alone.
    const int page = std::max(1, viewport()->height() - line);
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Down:
        ScrollDown(line);
        break;
    case Qt::Key_Up:
        ScrollUp(line);
        break;
    case Qt::Key_Right:
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + line);
        break;
    case Qt::Key_Left:
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - line);
        break;
    case Qt::Key_PageDown:
        if (ctrl)
            TurnTo(pages_->PageCount(), false);
        else
            ScrollDown(page);
        break;
    case Qt::Key_PageUp:
        if (ctrl)
            TurnTo(1, false);
        else
            ScrollUp(page);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TPagesPreview::wheelEvent(QWheelEvent* event) {
    // Only the sign of the vertical delta counts, one line per event; events with no vertical
    // delta are accepted without scrolling.
    if (event->angleDelta().y() < 0)
        ScrollDown(LineStep());
    else if (event->angleDelta().y() > 0)
        ScrollUp(LineStep());
    event->accept();
}

} // namespace vm
