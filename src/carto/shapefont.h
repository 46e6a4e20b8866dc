// TShapeFont: the description of the font a shape dataset labels and marks
// its records with (family, height, style, character set, colour).
//
// The store keeps it as plain values so that it needs no windowing system;
// the renderer turns it into a real font.  Heights follow the platform's
// convention: a negative height is the character height in pixels, a
// positive one the cell height.  The colour is an interface colour
// (COLORREF, red in the low byte) or, when negative, a system colour whose
// index is the low byte.
#pragma once

#include "core/colour.h"

#include <QString>

#include <cstdint>

namespace vm {

enum class TShapeFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TShapeFont {
    // Character sets of the platform's fonts.
    static constexpr uint8_t kAnsiCharset = 0;
    static constexpr uint8_t kDefaultCharset = 1;
    // The system's window-text colour, and two plain ones the shipped maps use.
    static constexpr int32_t kWindowText = int32_t(0xFF000008u);
    static constexpr int32_t kBlack = 0x000000;
    static constexpr int32_t kMaroon = 0x000080;

    QString Name = QStringLiteral("Tahoma");
    int Height = -11;
    uint8_t Style = 0; // TShapeFontStyle bits
    uint8_t Charset = kDefaultCharset;
    int32_t Color = kWindowText;

    bool Has(TShapeFontStyle s) const { return (Style & uint8_t(s)) != 0; }
    void Set(TShapeFontStyle s, bool on) {
        Style = on ? uint8_t(Style | uint8_t(s)) : uint8_t(Style & ~uint8_t(s));
    }
    friend bool operator==(const TShapeFont&, const TShapeFont&) = default;
};

} // namespace vm
