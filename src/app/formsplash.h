// TFormSplash: the picture the atlas shows while it starts.
//
// A frameless, translucent, always-on-top window that shows the "SPLASH"
// picture of the executable (a PNG with alpha, premultiplied once when it is
// read) and fades it in: Execute blocks while the constant alpha climbs
// 8, 16, 24, 32, 39, 46 ... 253, 254, 255, one frame per change of a coarse
// tick count (the 1/64 s tick of the usual desktop clock), so the fade lasts
// about 1.3 s.  A desktop without a compositor shows a translucent window's
// clear pixels black: the splash therefore paints the desktop it covers
// (grabbed as it opens) under its picture, so its rounded corners show the
// desktop either way.  Afterwards it stays on top until its 2000 ms timer fires or
// a key reaches it, then closes and frees itself.  It can be dragged by any
// point.  It owns its picture and its timer.
//
// Failure: a picture that cannot be decoded leaves the window empty; the
// fade still runs and the program goes on.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vm {

// The constant alpha after `alpha`: the step shrinks as the window becomes
// opaque and never overshoots 255.
int NextSplashAlpha(int alpha);
// Every constant alpha the fade draws, from the first frame to 255.
std::vector<int> SplashAlphaSequence();
// Multiplies each colour channel of a straight-alpha ARGB32 picture by its
// alpha (a * c div 255, truncating) and marks the picture premultiplied.
void PremultiplySplashAlpha(QImage& image);
// The desktop's tick count: milliseconds since start-up, moving in steps of
// 1/64 s.
uint64_t SplashTickCount();

class TFormSplash : public QWidget {
    Q_OBJECT
public:
    using TTickCount = std::function<uint64_t()>;
    using TSleep = std::function<void(int milliseconds)>;
    using TFrameEvent = std::function<void(TFormSplash* sender, int constantAlpha)>;

    explicit TFormSplash(QWidget* parent = nullptr);

    // Shows the window, fades it in and arms the timer.
    void Execute();
    // Replaces the clock that paces the fade (tests drive it by hand).
    void SetClock(TTickCount tickCount, TSleep sleep);
    // Called after each frame of the fade.
    void SetOnFrame(TFrameEvent onFrame) { onFrame_ = std::move(onFrame); }
    // What the picture is painted over, in place of the desktop grabbed
    // when the window opens; a null picture leaves the ground clear.
    void SetGround(const QPixmap& ground) { ground_ = ground; }

    int ConstantAlpha() const { return constantAlpha_; }
    const QImage& Bitmap() const { return bitmap_; }
    QTimer& TimerSplash() { return timerSplash_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void LoadBitmap();
    void TimerSplashTimer();
    void Centre();

    QImage bitmap_;
    std::optional<QPixmap> ground_;
    QTimer timerSplash_;
    int constantAlpha_ = 0;
    TTickCount tickCount_;
    TSleep sleep_;
    TFrameEvent onFrame_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace vm
