/*
 * Builds the atlas footer text, sets the settings' default fonts, and places the logo on each page
 * from the engine's paper size and margins.
 */
#include "printinfo.h"

#include "print/pages.h"

namespace vm {

QString AtlasFooterText(const QString& entity, int firstYear, int lastYear) {
    return QStringLiteral("Atlas Electoral de %1, %2-%3  ~  %4")
        .arg(entity)
        .arg(firstYear)
        .arg(lastYear)
        .arg(QString::fromUtf8(kPageNumberFooter));
}

TPrintInfo::TPrintInfo() {
    SetWindowDefaults();
}

void TPrintInfo::SetWindowDefaults() {
    logoAlign_ = laLeft;
    // Faces as the windows name them; the engine draws them with the
    // installed family that stands for each.
    bodyFont_ = QFont(QStringLiteral("Arial"));
    bodyFont_.setPointSize(8);
    headFont_ = QFont(QStringLiteral("Arial"));
    headFont_.setPointSize(16);
    headFont_.setBold(true);
    headFont_.setItalic(true);
}

QRect TPrintInfo::LogoRect(int paperWidth, int leftMargin, int topMargin) const {
    if (logo_.isNull() || logo_.height() <= 0) return {};
    // The logo is scaled to 10 mm high, keeping its aspect, with integer division: a 300×150 image
    // gives a width of 20.
    const int width = logo_.width() * 10 / logo_.height();
    QRect rect(leftMargin, topMargin, width, 10);
    const int right = rect.left() + rect.width();
    // Centring shifts the logo by half the room to its right. For paper 210 wide, margin 15 and
    // width 20, right is 35, the shift is (210-35)/2 = 87, and the logo starts at 102.
    if (logoAlign_ == laCenter) rect.translate((paperWidth - right) / 2, 0);
    if (logoAlign_ == laRight) rect.translate(paperWidth - right, 0);
    return rect;
}

void TPrintInfo::DrawLogo(TPages& pages, int) const {
    const QRect rect =
        LogoRect(pages.PaperSize().width(), pages.PageMargins().left(), pages.PageMargins().top());
    // With no logo the rectangle is empty and nothing is drawn.
    if (!rect.isEmpty()) pages.DrawBMP(rect, logo_);
}

} // namespace vm
