// TElectionButton: a button of an opened year section, one per election.
//
// It carries the election's catalogue key in Tag and draws, left-aligned, a
// 5-pixel margin, its glyph (with the glyph's reflection), 5 more pixels and
// its caption (on two lines when it must, cut with "…" beyond them); its hint is rich text (so
// "<br>" breaks the line) and stays up for 10 s.  The panel behind them is the style's tool-button
// panel, so skins style it.  It owns nothing beyond its glyph.
#pragma once

#include "captionbutton.h"

#include <QPixmap>

namespace vm {

class TElectionButton : public TCaptionButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kMargin = 5;
    static constexpr int kSpacing = 5;

    explicit TElectionButton(QWidget* parent = nullptr);
    // The catalogue key of the election.
    int Tag = 0;
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph) { glyph_ = glyph; }

    // How long a hint stays up.
    static constexpr int kHintMs = 10000;

protected:
    QPixmap Picture() const override { return glyph_; }
    bool event(QEvent* event) override;

private:
    QPixmap glyph_;
};

} // namespace vm
