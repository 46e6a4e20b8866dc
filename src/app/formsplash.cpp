/*
 * Fades in a translucent splash window over a desktop background grabbed before it is shown. The
 * constant alpha steps by NextSplashAlpha once per change of the coarse SplashTickCount clock, and
 * each frame repaints the premultiplied picture at that opacity. The 2000 ms close timer starts
 * only after the fade. The clock and sleep are std::functions, so SetClock can replace them, and
 * SetGround can supply the ground before Execute.
 */
#include "formsplash.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <array>
#include <chrono>

namespace vm {

namespace {

const char* const kSplashResource = ":/res/RCDATA/SPLASH";

} // namespace

int NextSplashAlpha(int alpha) {
    // The +1 keeps the steps going near the top. For example, 0→8 (0+7+1), 8→16, 32→39 (32+6+1),
    // and 254→255, since 1/32 is 0.
    return alpha + (255 - alpha) / 32 + 1;
}

std::vector<int> SplashAlphaSequence() {
    std::vector<int> sequence;
    // The loop stops once 255 is reached. The sequence starts at 8, not 0.
    for (int alpha = 0; alpha < 255;) {
        alpha = NextSplashAlpha(alpha);
        sequence.push_back(alpha);
    }
    return sequence;
}

void PremultiplySplashAlpha(QImage& image) {
    // The picture is converted first, so each scan line can be read as QRgb values.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // The table is built for every call: 64 KiB, cheaper than a division
    // per channel of a full-screen picture.
    std::array<std::array<uchar, 256>, 256> table;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            table[a][c] = uchar(a * c / 255);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(row[x]);
            row[x] =
                qRgba(table[a][qRed(row[x])], table[a][qGreen(row[x])], table[a][qBlue(row[x])], a);
        }
    }
    // reinterpretAsFormat relabels the bits without converting them, so the computed channels are
    // kept as they are.
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

uint64_t SplashTickCount() {
    using namespace std::chrono;
    const auto since = steady_clock::now().time_since_epoch();
    // Time is truncated to whole 15625 µs periods, then turned into ms. For example, 40000 µs is 2
    // periods, which gives 31 ms.
    const uint64_t periods = uint64_t(duration_cast<microseconds>(since).count()) / 15625;
    return periods * 15625 / 1000;
}

TFormSplash::TFormSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      tickCount_(SplashTickCount), sleep_([](int ms) { QThread::msleep(ms); }) {
    setObjectName(QStringLiteral("FormSplash"));
    setWindowTitle(QStringLiteral("Splash!"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(200, 200);
    timerSplash_.setInterval(2000);
    connect(&timerSplash_, &QTimer::timeout, this, &TFormSplash::TimerSplashTimer);
}

void TFormSplash::SetClock(TTickCount tickCount, TSleep sleep) {
    tickCount_ = std::move(tickCount);
    sleep_ = std::move(sleep);
}

void TFormSplash::LoadBitmap() {
    QImage decoded(QString::fromLatin1(kSplashResource));
    // An undecodable picture leaves bitmap_ null and the window at 200×200.
    if (decoded.isNull()) return;
    PremultiplySplashAlpha(decoded);
    bitmap_ = decoded;
}

void TFormSplash::Centre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TFormSplash::Execute() {
    LoadBitmap();
    // The window is resized before centring and grabbing, so both use the picture's size.
    if (!bitmap_.isNull()) resize(bitmap_.size());
    Centre();
    // The grab happens only when no ground was set, and before show(), so the window itself is not
    // captured.
    if (!ground_) {
        QScreen* shown = screen();
        ground_ = shown ? shown->grabWindow(0, x(), y(), width(), height()) : QPixmap();
    }
    constantAlpha_ = 0;
    show();
    uint64_t lastTick = 0;
    while (constantAlpha_ < 255) {
        // This waits in 10 ms sleeps for the tick to change, giving about one frame per 1/64 s
        // tick.
        while (tickCount_() == lastTick)
            sleep_(10);
        lastTick = tickCount_();
        constantAlpha_ = NextSplashAlpha(constantAlpha_);
        // repaint paints at once, because this loop blocks the event loop; an update() would wait
        // until the fade ends.
        repaint();
        if (onFrame_) onFrame_(this, constantAlpha_);
    }
    // Starting the timer here makes its 2000 ms count from full opacity.
    timerSplash_.start();
}

// The premultiplied picture over a clear ground, scaled by the constant
// alpha: what a layered window shows with per-pixel and constant alpha.
void TFormSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode makes the transparent fill replace the old pixels instead of blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (ground_ && !ground_->isNull()) painter.drawPixmap(0, 0, *ground_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The opacity scales the whole picture by the constant alpha.
    painter.setOpacity(constantAlpha_ / 255.0);
    painter.drawImage(0, 0, bitmap_);
}

void TFormSplash::TimerSplashTimer() {
    // Stopping the timer first keeps it from firing again. close() then frees the window through
    // WA_DeleteOnClose.
    timerSplash_.stop();
    close();
}

void TFormSplash::keyPressEvent(QKeyEvent*) {
    close();
}

// Any point drags the window: the window manager moves it when it can,
// else the window follows the mouse itself.
void TFormSplash::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // When startSystemMove is not available, the window falls back to dragging itself.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    // The press's offset from the top-left corner is kept, so the window follows the mouse without
    // jumping.
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void TFormSplash::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void TFormSplash::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

} // namespace vm
