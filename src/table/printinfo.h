// TPrintInfo: the print settings of a results table.
//
// Holds the logo and its alignment, the fonts of the rows and of the page
// header (copies: assigning a font or a picture copies it), the page-header
// text (carriage returns separate its lines), the page-footer text (the
// engine's <<pagenumber>> tag stands for the page number) and a reference to the page
// layout engine that the print preview dialog lays the table out into.
// DrawLogo is the engine's new-page handler: it draws the logo 10 mm high
// at the top margin of every page.  Owns its fonts and picture; the engine is
// only referenced and must outlive the settings or be unset first.  Nothing
// here fails: an empty logo draws nothing.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

namespace vm {

class TPages;

enum TLogoAlign { laLeft, laCenter, laRight };

// The footer of a page where the atlas is not named: the page number alone.
inline constexpr const char* kPageNumberFooter = "Página <<pagenumber>>";

// "Atlas Electoral de ENTITY, FIRST-LAST  ~  Página <<pagenumber>>": the
// footer of every printed page, the years those of the catalogue's oldest
// and newest elections.
QString AtlasFooterText(const QString& entity, int firstYear, int lastYear);

class TPrintInfo {
public:
    TPrintInfo();

    TLogoAlign LogoAlign() const { return logoAlign_; }
    void SetLogoAlign(TLogoAlign value) { logoAlign_ = value; }
    const QFont& PrintBodyFont() const { return bodyFont_; }
    void SetPrintBodyFont(const QFont& font) { bodyFont_ = font; }
    const QString& PrintHeader() const { return header_; }
    void SetPrintHeader(const QString& text) { header_ = text; }
    const QString& PrintFooter() const { return footer_; }
    void SetPrintFooter(const QString& text) { footer_ = text; }
    const QFont& PrintHeadFont() const { return headFont_; }
    void SetPrintHeadFont(const QFont& font) { headFont_ = font; }
    const QImage& PrintLogo() const { return logo_; }
    void SetPrintLogo(const QImage& picture) { logo_ = picture.copy(); }
    TPages* PrintPreview() const { return preview_; }
    void SetPrintPreview(TPages* pages) { preview_ = pages; }

    // The results window's settings: logo on the left, rows in Arial 8,
    // page header in Arial 16 bold italic.
    void SetWindowDefaults();

    // New-page handler of the engine.
    void DrawLogo(TPages& pages, int pageNumber) const;
    // The logo's rectangle in millimetres on a page `paperWidth` mm wide with
    // the given left and top margins.
    QRect LogoRect(int paperWidth, int leftMargin, int topMargin) const;

private:
    TLogoAlign logoAlign_ = laLeft;
    QFont bodyFont_;
    QString header_;
    QString footer_ = QString::fromUtf8(kPageNumberFooter);
    QFont headFont_;
    QImage logo_;
    TPages* preview_ = nullptr;
};

} // namespace vm
