// TCaptionButton: a side-menu button that shows a picture and a caption
// fitted to its size.
//
// It draws the style's tool-button panel (so skins style it), its picture at
// `margin` pixels from the left, and beside it, `spacing` pixels on, the
// caption wrapped onto as many lines as the button holds and cut with "…"
// beyond them (FitCaption); with keepLastWord the caption's last word (a
// year) always shows.  With the keyboard focus it wears the focus ring
// (carto/render/focusring.h), whatever the skin.  The section titles and
// the election buttons of the side menu are both such buttons.  It owns
// nothing beyond its settings.
#pragma once

#include "captionfit.h"

#include <QToolButton>

namespace vm {

class TCaptionButton : public QToolButton {
    Q_OBJECT
public:
    TCaptionButton(int margin, int spacing, bool keepLastWord, QWidget* parent = nullptr);
    // The caption as drawn at the button's present size.
    TFittedCaption Fitted() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The picture drawn left of the caption (none by default: the icon).
    virtual QPixmap Picture() const;

private:
    QRect CaptionBox() const;

    int margin_;
    int spacing_;
    bool keepLastWord_;
};

// Draws the lines of a fitted caption left-aligned, centred as a block in
// `box`, in the painter's font and pen.
void DrawFittedCaption(QPainter& painter, const QRect& box, const TFittedCaption& caption);

} // namespace vm
