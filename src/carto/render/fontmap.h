// The font map: the one place where the face names of the map data
// (Windows faces: Arial, Tahoma, Verdana, Times New Roman, Wingdings) become
// faces installed here, and where font colours become map colours.
//
// Which installed family draws a face comes from the shared face table
// (core/fontfaces.h).  The symbol face Wingdings has no installed twin: its
// characters are mapped here to the Unicode symbols they show.  Nothing here
// fails; every function answers a usable value.
#pragma once

#include "carto/shapefont.h"

#include "core/colour.h"

#include <QFont>
#include <QString>

namespace vm {

// The installed family that draws a face of the map data.
QString MapFontFamily(const QString& face);
// Whether the face is a symbol face whose characters are remapped.
bool IsSymbolFace(const QString& face);
// The text that draws character ch of the font: the Unicode symbol for a
// character of a symbol face, else the character itself.
QString MapSymbolText(const TShapeFont& font, char16_t ch);

// Pixels per inch of the screen the font heights and point sizes relate to.
inline constexpr int kScreenPixelsPerInch = 96;
// The size in points of a font height, rounded as the platform rounds it,
// and the height of a size in points.
int FontPointSize(const TShapeFont& font);
int FontHeightOfPoints(int points);

// A drawing font: the mapped family at the pixel size the signed height
// gives (see TShapeFont: negative heights are em sizes, positive ones cell heights), with the
// font's style.
QFont ToQFont(const TShapeFont& font);

// A system colour index (the low byte of a negative colour) resolved to the
// classic defaults; 0 (black) for an index without one.
TColorRef SysColorToColorRef(int32_t color);
// The font colour as a map colour: a negative value resolved to its system
// colour, red and blue swapped, and the given alpha.
TColor32 FontColor32(int32_t color, uint8_t alpha = 255);

} // namespace vm
