#include "fontmap.h"

#include "core/codepage.h"
#include "core/fontfaces.h"
#include "core/numeric.h"

#include <QFontMetrics>

#include <cmath>

namespace vm {
namespace {

// Wingdings byte -> Unicode symbol, after the public Wingdings-to-Unicode
// tables, for the characters the map uses and their neighbours.
char16_t wingdingsToUnicode(uint8_t byte) {
    switch (byte) {
    case 0x6C:
        return u'\u25CF'; // black circle
    case 0x6E:
        return u'\u25A0'; // black square
    case 0x9E:
        return u'\u00B7'; // middle dot
    case 0x9F:
        return u'\u2022'; // bullet
    case 0xA1:
        return u'\u25CB'; // white circle
    case 0xA4:
        return u'\u25C9'; // fisheye
    case 0xA5:
        return u'\u25CE'; // bullseye
    case 0xA7:
        return u'\u25AA'; // small black square
    case 0xA8:
        return u'\u25FB'; // white medium square
    case 0xAA:
        return u'\u2726'; // black four-pointed star
    case 0xAB:
        return u'\u2605'; // black star
    case 0xAC:
        return u'\u2736'; // six-pointed black star
    case 0xAD:
        return u'\u2734'; // eight-pointed black star
    default:
        return char16_t(byte);
    }
}

} // namespace

QString MapFontFamily(const QString& face) {
    return InstalledFontFamily(face);
}

bool IsSymbolFace(const QString& face) {
    return face.trimmed().compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0;
}

QString MapSymbolText(const TShapeFont& font, char16_t ch) {
    if (!IsSymbolFace(font.Name)) return QString(QChar(ch));
    // Symbol faces are addressed by the byte the character has in the
    // system code page (character 376 is byte $9F there).
    const QByteArray bytes = ToWindows1252(QString(QChar(ch)));
    const uint8_t byte = bytes.size() == 1 ? uint8_t(bytes[0]) : uint8_t(ch & 0xFF);
    return QString(QChar(wingdingsToUnicode(byte)));
}

int FontPointSize(const TShapeFont& font) {
    return -MulDiv(font.Height, 72, kScreenPixelsPerInch);
}

int FontHeightOfPoints(int points) {
    return -MulDiv(points, kScreenPixelsPerInch, 72);
}

QFont ToQFont(const TShapeFont& font) {
    QFont f(MapFontFamily(font.Name));
    // Hinting snaps each glyph to whole pixels while the text still advances
    // by the outline's widths: at the small sizes of labels and legends that
    // opens gaps inside words ("P RI", "com ún") on a screen at scale 1 and
    // in pictures, where a high-resolution screen or an SVG shows none.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setBold(font.Has(TShapeFontStyle::fsBold));
    f.setItalic(font.Has(TShapeFontStyle::fsItalic));
    f.setUnderline(font.Has(TShapeFontStyle::fsUnderline));
    f.setStrikeOut(font.Has(TShapeFontStyle::fsStrikeOut));
    if (font.Height < 0) {
        f.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // A positive height is the whole cell (ascent and descent): find the
        // em size whose cell has that height.
        f.setPixelSize(font.Height);
        const int cell = QFontMetrics(f).height();
        if (cell > 0)
            f.setPixelSize(std::max(1, int(std::lround(double(font.Height) * font.Height / cell))));
    }
    return f;
}

TColorRef SysColorToColorRef(int32_t color) {
    // The classic defaults of the system colours, by index.
    static const TColorRef table[] = {
        0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xF0F0F0, 0xFFFFFF, 0x000000, 0x000000,
        0x000000, 0x000000, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x6A240A, 0xFFFFFF, 0xF0F0F0,
        0x808080, 0x808080, 0x000000, 0x000000, 0xFFFFFF, 0x404040, 0xD4D0C8, 0x000000,
        0xE1FFFF, 0x000000, 0xCC6600, 0xF0CAA6, 0xC0C0C0, 0xFF9933, 0xF0F0F0,
    };
    const uint32_t index = uint32_t(color) & 0xFF;
    return index < std::size(table) ? table[index] : 0;
}

TColor32 FontColor32(int32_t color, uint8_t alpha) {
    const TColorRef ref = color < 0 ? SysColorToColorRef(color) : TColorRef(color) & 0xFFFFFF;
    return ColorRefToColor32(ref, alpha);
}

} // namespace vm
