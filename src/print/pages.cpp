/*
 * Lays out a printable document page by page and keeps each page as a QPicture recorded in printer
 * pixels, or in screen pixels on a 210 × 297 mm sheet when no printer answers. BeginDoc opens the
 * first page. Each drawing call checks the page break, prints the header lazily on the page's
 * first body line, draws through canvas_ at cursor_ and advances cursor_. Between BeginGroup and
 * EndGroup, canvas_ and cursor_ point into a separate group recording that StartNewPage can carry
 * whole onto the next page. EndDoc closes the last page, and RenderPage then replays the
 * recordings for preview, PageImage, PrintPages and WritePdf.
 */
#include "pages.h"

#include "core/filemessages.h"
#include "core/filereplace.h"
#include "core/fontfaces.h"
#include "core/numeric.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

// WithPageNumber replaces only the first occurrence of this token in a line, matching it without
// regard to case.
const char* const kPageNumberToken = "<<pagenumber>>";

// Counts every code unit up to and including the space as blank: tabs, line breaks and other
// control characters as well as spaces.
bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

// Strips only trailing spaces and tabs. Other characters that isBlank accepts are kept.
QString trimRight(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && (text[n - 1] == u' ' || text[n - 1] == u'\t'))
        --n;
    return text.left(n);
}

// Returns the text after any blanks that start at `from`. A `from` at the end gives an empty
// string.
QString skipBlanks(const QString& text, qsizetype from) {
    while (from < text.size() && isBlank(text[from]))
        ++from;
    return text.mid(from);
}

// An empty side yields the other side unchanged, so rebuilding carried text never adds a stray
// blank.
QString joinBlank(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + u' ' + b;
}

// The painter's state while a block of drawing runs, also when it fails.
class TPainterSave {
public:
    // The destructor runs during unwinding too, so every save() is paired with a restore() even
    // when drawing throws.
    explicit TPainterSave(QPainter& painter) : painter_(painter) { painter_.save(); }
    ~TPainterSave() { painter_.restore(); }
    TPainterSave(const TPainterSave&) = delete;
    TPainterSave& operator=(const TPainterSave&) = delete;

private:
    QPainter& painter_;
};

} // namespace

// Metrics are read before the margins are set, because converting millimetres to pixels needs
// dpiX_ and dpiY_. SetTabStops({}) puts a stop every 20 mm.
TPages::TPages(TPrinterAccess* printer) : printer_(printer) {
    font_ = QFont(QStringLiteral("Courier New"));
    font_.setPointSize(12);
    SetTabStops({});
    SetupPrinterMetrics();
    marginsPx_ =
        QMargins(MmToPrinterPxX(10), MmToPrinterPxY(10), MmToPrinterPxX(10), MmToPrinterPxY(10));
}

// Clear resets the painters before the recordings they paint on.
TPages::~TPages() {
    Clear();
}

// --- printer metrics ---------------------------------------------------------

int TPages::ScreenPpi() {
    // The primary screen is queried only when the application object is a QGuiApplication.
    // Otherwise 96 ppi is assumed.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    // Rounded logical dpi, never below 1, because callers divide by it.
    return screen ? std::max(1, int(std::lround(screen->logicalDotsPerInchY()))) : 96;
}

// A failed metrics read sets printerFailed_, and later calls then skip the printer and use the
// screen fallback.
void TPages::SetupPrinterMetrics() {
    hasPrinter_ = printer_ && !printerFailed_ && printer_->HasPrinter();
    currentPrinter_ = hasPrinter_ ? printer_->CurrentPrinterName() : QString();
    if (hasPrinter_) {
        TPrinterMetrics m;
        if (printer_->ReadMetrics(orientation_, m) && m.dpiX > 0 && m.dpiY > 0 &&
            !m.physicalSize.isEmpty()) {
            dpiX_ = m.dpiX;
            dpiY_ = m.dpiY;
            physicalSize_ = m.physicalSize;
            physicalOffset_ = m.physicalOffset;
            // A 0.25 mm rule at printer resolution: at 600 dpi, 600/25.4*0.25 = 5.91, which rounds
            // to 6 px.
            defaultLineWidth_ = int(RoundHalfEven(dpiY_ / 25.4 * 0.25));
        } else {
            printerFailed_ = true;
            hasPrinter_ = false;
        }
    }
    if (!hasPrinter_) {
        const int ppi = ScreenPpi();
        dpiX_ = dpiY_ = ppi;
        // The fallback sheet is 210 × 297 mm at screen ppi, about 794 × 1123 px at 96 ppi, with a
        // 6 mm unprintable offset. Landscape swaps the sides.
        physicalSize_ = QSize(MulDiv(2100, ppi, 254), MulDiv(2970, ppi, 254));
        physicalOffset_ = QPoint(MulDiv(60, ppi, 254), MulDiv(60, ppi, 254));
        // A 0.3 mm rule: at 96 ppi that is 1.13, which rounds to 1 px.
        defaultLineWidth_ = int(RoundHalfEven(ppi / 25.4 * 0.3));
        if (orientation_ == QPageLayout::Landscape) physicalSize_.transpose();
    }
    // At least one pixel, so rules never vanish.
    defaultLineWidth_ = std::max(1, defaultLineWidth_);
    // The cached line height depends on dpiY_ through CanvasFont, so it is dropped here.
    lineHeight_ = 0;
}

// Derived from the sheet's shape rather than orientation_. A square sheet counts as portrait.
QPageLayout::Orientation TPages::Orientation() const {
    return physicalSize_.height() < physicalSize_.width() ? QPageLayout::Landscape
                                                          : QPageLayout::Portrait;
}

// --- conversions ---------------------------------------------------------------

int TPages::MmToPrinterPxX(int mm) const {
    // Rounds half to even: 10 mm at 600 dpi is 236.2, which gives 236 px.
    return int(RoundHalfEven(mm * dpiX_ / 25.4));
}
int TPages::MmToPrinterPxY(int mm) const {
    return int(RoundHalfEven(mm * dpiY_ / 25.4));
}
int TPages::PrinterPxToMmX(int px) const {
    return int(RoundHalfEven(px * 25.4 / dpiX_));
}
int TPages::PrinterPxToMmY(int px) const {
    return int(RoundHalfEven(px * 25.4 / dpiY_));
}
// Scales by screen ppi over printer dpi and by zoom in percent: 600 px at 600 dpi, 96 ppi and zoom
// 100 gives 96 px.
int TPages::PrinterPxToScreenPxX(int px, int zoom) const {
    return int(RoundHalfEven(double(px) * ScreenPpi() / dpiX_ * zoom / 100.0));
}
int TPages::PrinterPxToScreenPxY(int px, int zoom) const {
    return int(RoundHalfEven(double(px) * ScreenPpi() / dpiY_ * zoom / 100.0));
}

// px*254/(dpi*10) is px*25.4/dpi, so the size comes out in whole millimetres.
QSize TPages::PaperSize() const {
    return QSize(MulDiv(physicalSize_.width(), 254, dpiX_ * 10),
                 MulDiv(physicalSize_.height(), 254, dpiY_ * 10));
}

// Measured from the sheet's top edge, not from the top margin.
int TPages::CurrentYPos() const {
    return MulDiv(cursor_, 254, dpiY_ * 10);
}

// A cursor already past the sheet's bottom starts a new page first. The new position is absolute
// from the sheet's top.
void TPages::SetCurrentYPos(int mm) {
    RequireDocument();
    if (cursor_ >= physicalSize_.height()) StartNewPage();
    cursor_ = MmToPrinterPxY(mm);
}

QMargins TPages::PageMargins() const {
    return QMargins(PrinterPxToMmX(marginsPx_.left()), PrinterPxToMmY(marginsPx_.top()),
                    PrinterPxToMmX(marginsPx_.right()), PrinterPxToMmY(marginsPx_.bottom()));
}

void TPages::SetPageMargins(const QMargins& mm) {
    marginsPx_ = QMargins(MmToPrinterPxX(mm.left()), MmToPrinterPxY(mm.top()),
                          MmToPrinterPxX(mm.right()), MmToPrinterPxY(mm.bottom()));
    // Until the header is printed, moving the top margin also moves the first line; after that the
    // cursor stays put.
    if (!headerDone_ && canvas_) cursor_ = marginsPx_.top();
}

// --- fonts ---------------------------------------------------------------------

QFont TPages::CanvasFont() const {
    // Points become pixels at dpiY_ (points*dpi/72), so 12 pt at 600 dpi is 100 px and every
    // measurement is in page pixels.
    QFont font(InstalledFontFamily(font_.family()));
    font.setPixelSize(std::max(1, MulDiv(std::max(1, font_.pointSize()), dpiY_, 72)));
    font.setBold(font_.bold());
    font.setItalic(font_.italic());
    font.setUnderline(font_.underline());
    // Unhinted outlines scale evenly, so a page measured at the printer's
    // resolution replays true on the screen and in a PDF.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// Copies only family, point size and the three styles. A font sized in pixels reports no point
// size and gets 8 pt.
void TPages::SetFont(const QFont& font) {
    font_ = QFont(font.family());
    font_.setPointSize(font.pointSize() > 0 ? font.pointSize() : 8);
    font_.setBold(font.bold());
    font_.setItalic(font.italic());
    font_.setUnderline(font.underline());
    ApplyFont();
}

void TPages::SetFontSize(int points) {
    // Clamped to 1..255 so the size fits the low byte of the format word.
    font_.setPointSize(std::clamp(points, 1, 255));
    ApplyFont();
}

void TPages::SetFontStyle(bool bold, bool italic, bool underline) {
    font_.setBold(bold);
    font_.setItalic(italic);
    font_.setUnderline(underline);
    ApplyFont();
}

void TPages::SetBrush(const QBrush& brush) {
    brush_ = brush;
    if (canvas_) canvas_->setBrush(brush_);
}

// Invalidates the cached line height. With no open page, the font reaches the next canvas through
// SetupCanvas.
void TPages::ApplyFont() {
    lineHeight_ = 0;
    if (canvas_) canvas_->setFont(CanvasFont());
}

void TPages::SetupCanvas(QPainter& painter) const {
    painter.setFont(CanvasFont());
    // The pen is about one screen pixel wide in page pixels: 600 dpi over 96 ppi gives 6.
    painter.setPen(QPen(Qt::black, std::max(1, dpiY_ / ScreenPpi())));
    painter.setBrush(brush_);
    painter.setBackgroundMode(Qt::TransparentMode);
}

// Uses the open canvas's metrics when a page is open, otherwise fresh metrics of the same canvas
// font.
int TPages::TextWidth(const QString& text) const {
    if (canvas_) return canvas_->fontMetrics().horizontalAdvance(text);
    return QFontMetrics(CanvasFont()).horizontalAdvance(text);
}

QFontMetrics TPages::CurrentFontMetrics() const {
    return QFontMetrics(CanvasFont());
}

// Cached until ApplyFont or SetupPrinterMetrics clears it; includes the font's leading.
int TPages::SingleLineHeightPx() const {
    if (lineHeight_ == 0) {
        const QFontMetrics metrics(CanvasFont());
        lineHeight_ = std::max(1, metrics.height() + metrics.leading());
    }
    return lineHeight_;
}

// Header and footer lines are always single spaced. With 1.5 spacing a 37 px line gives 55.5,
// which rounds half to even to 56.
int TPages::LineHeightPx() const {
    const int single = SingleLineHeightPx();
    if (inHeaderOrFooter_) return single;
    switch (lineSpacing_) {
    case lsOneAndHalf:
        return int(RoundHalfEven(1.5 * single));
    case lsDouble:
        return 2 * single;
    default:
        return single;
    }
}

int TPages::LineHeight() const {
    return PrinterPxToMmY(LineHeightPx());
}

// --- format word -------------------------------------------------------------

int TPages::EncodeFormat() const {
    int format = std::clamp(font_.pointSize(), 4, 255);
    format |= int(align_) << 8;
    if (font_.bold()) format |= 1 << 10;
    if (font_.underline()) format |= 1 << 11;
    if (font_.italic()) format |= 1 << 12;
    return format;
}

void TPages::DecodeFormat(int format) {
    // Only two bits of align are read. A size byte of 0 becomes 1, and strike-out is always
    // cleared.
    font_.setPointSize(std::max(1, format & 0xFF));
    align_ = TTextAlign((format >> 8) & 3);
    font_.setBold(format & (1 << 10));
    font_.setUnderline(format & (1 << 11));
    font_.setItalic(format & (1 << 12));
    font_.setStrikeOut(false);
    ApplyFont();
}

// The word has no font family and no margins, so these are saved beside it. Margins stay in
// pixels.
void TPages::SaveFormat(TSavedFormat& saved) const {
    saved.flags = EncodeFormat();
    saved.fontName = font_.family();
    saved.align = align_;
    saved.left = marginsPx_.left();
    saved.right = marginsPx_.right();
}

void TPages::RestoreFormat(const TSavedFormat& saved) {
    font_.setFamily(saved.fontName);
    DecodeFormat(saved.flags);
    // Set again after DecodeFormat, so the saved field wins over the decoded bits.
    align_ = saved.align;
    marginsPx_.setLeft(saved.left);
    marginsPx_.setRight(saved.right);
}

// --- document ------------------------------------------------------------------

void TPages::RequireDocument() const {
    // canvas_ is non-null only while a page or group painter is open, so after EndDoc every
    // drawing call throws.
    if (!canvas_) throw EPagesError(QStringLiteral("No document is open: call BeginDoc first."));
}

// Rereads the metrics so that a printer change applies to the new document. virtualPageNum_ starts
// at 0 and StartNewPage raises it to 1.
void TPages::BeginDoc() {
    Clear();
    SetupPrinterMetrics();
    hangIndent_ = 0;
    align_ = taLeft;
    marginsPx_ =
        QMargins(MmToPrinterPxX(10), MmToPrinterPxY(10), MmToPrinterPxX(10), MmToPrinterPxY(10));
    virtualPageNum_ = 0;
    StartNewPage();
}

void TPages::EndDoc() {
    // An open group is first replayed onto the page.
    if (!canvas_) return;
    EndGroup();
    PrintFooter();
    FinishPage();
    // A last page on which nothing brought out the header is dropped, unless it is the only page.
    if (pages_.size() > 1 && !headerDone_) pages_.pop_back();
    currPreviewPage_ = pages_.empty() ? 0 : 1;
    if (OnPreviewPageChanged) OnPreviewPageChanged(*this);
}

// Painters are reset before the pictures they record into. A preview page of 0 means none.
void TPages::Clear() {
    groupPainter_.reset();
    group_.reset();
    pagePainter_.reset();
    canvas_ = nullptr;
    pages_.clear();
    currPreviewPage_ = 0;
    headerDone_ = false;
    ClearHeaders();
    ClearFooters();
    ClearColumns();
    SetTabStops({});
}

void TPages::ClearHeaders() {
    headerLines_.clear();
}

void TPages::ClearFooters() {
    footerLines_.clear();
    // With no footer, the body reaches down to the bottom margin.
    footerHeight_ = footerGap_ = 0;
}

void TPages::ClearColumns() {
    columns_.clear();
    ClearColumnHeaders();
}

void TPages::ClearColumnHeaders() {
    columnHeaders_.clear();
}

void TPages::SetPage(int page) {
    // Clamped to 1..PageCount. The listener hears only of a real change.
    if (pages_.empty()) return;
    page = std::clamp(page, 1, PageCount());
    if (page == currPreviewPage_) return;
    currPreviewPage_ = page;
    if (OnPreviewPageChanged) OnPreviewPageChanged(*this);
}

void TPages::AddPage() {
    // Each page gets a fresh picture and painter, set up with the current font, pen and brush.
    pages_.push_back(std::make_unique<QPicture>());
    pagePainter_ = std::make_unique<QPainter>(pages_.back().get());
    SetupCanvas(*pagePainter_);
    canvas_ = pagePainter_.get();
}

void TPages::FinishPage() {
    if (!pagePainter_) return;
    pagePainter_->end();
    pagePainter_.reset();
    canvas_ = nullptr;
    // The bounding rect covers the whole sheet, so RenderPage scales the full page rather than
    // just the drawn area.
    pages_.back()->setBoundingRect(QRect(QPoint(0, 0), physicalSize_));
}

// A group that started at the top of the page body would not fit on any page
// either: it stays where it is and the page breaks inside it.
void TPages::StartNewPage() {
    // Holds a group interrupted by the break, to be replayed below the new page's header.
    std::unique_ptr<QPicture> moved;
    int movedHeight = 0;
    bool usedColumns = false, heldHeaders = false;
    if (group_ && groupVerticalPos_ <= bodyTop_) EndGroup();
    if (group_) {
        groupPainter_->end();
        groupPainter_.reset();
        moved = std::move(group_);
        // Inside a group cursor_ counts from 0, so it equals the height drawn so far. cursor_
        // returns to the group's start before the footer is drawn.
        movedHeight = cursor_;
        usedColumns = columnsUsedInGroup_;
        heldHeaders = columnHeaderInGroup_;
        canvas_ = pagePainter_.get();
        cursor_ = groupVerticalPos_;
    }
    // No page is open on the first call from BeginDoc, so there is no footer then.
    if (pagePainter_) {
        PrintFooter();
        FinishPage();
    }
    AddPage();
    // Counts every page started since BeginDoc, including one EndDoc later drops. WithPageNumber
    // prints this count.
    ++virtualPageNum_;
    cursor_ = marginsPx_.top();
    bodyTop_ = cursor_;
    headerDone_ = false;
    columnHeaderPrinted_ = false;
    if (OnNewPage) {
        // While the callback runs, DrawBox, DrawBMP and DrawArrow leave the header due. The flag
        // is cleared on an exception too.
        inNewPageEvent_ = true;
        try {
            OnNewPage(*this, PageCount());
        } catch (...) {
            inNewPageEvent_ = false;
            throw;
        }
        inNewPageEvent_ = false;
    }
    // Without a carried group, the header waits for the first body drawing call.
    if (!moved) return;
    PrintHeader();
    if (usedColumns) {
        groupVerticalSpace_ = physicalSize_.height();
        // Column headers already inside the group are marked printed and not repeated. Otherwise
        // they go above the group.
        if (heldHeaders)
            columnHeaderPrinted_ = true;
        else
            PrintColumnHeaders();
    }
    // The group keeps its layout. The cursor moves past its recorded height.
    canvas_->drawPicture(QPoint(0, cursor_), *moved);
    cursor_ += movedHeight;
}

// --- header and footer ---------------------------------------------------------

void TPages::DrawLines(const std::vector<TLine>& lines) {
    // Each stored line brings its own family and margins. inHeaderOrFooter_ forces single spacing
    // and suppresses page breaks, and the caller's format comes back even on an exception.
    TSavedFormat saved;
    SaveFormat(saved);
    inHeaderOrFooter_ = true;
    try {
        for (const TLine& line : lines) {
            font_.setFamily(line.rec.FontName);
            marginsPx_.setLeft(line.rec.LeftMargin);
            marginsPx_.setRight(line.rec.RightMargin);
            DrawTextLine(line.text, line.rec.Format);
        }
    } catch (...) {
        inHeaderOrFooter_ = false;
        RestoreFormat(saved);
        throw;
    }
    inHeaderOrFooter_ = false;
    RestoreFormat(saved);
}

void TPages::PrintHeader() {
    // Set first, so nothing drawn below tries to print the header again.
    headerDone_ = true;
    if (!headerLines_.empty()) {
        QPainter* body = canvas_;
        // Header lines go onto the page itself even while a group is recording. Half a line of
        // space follows them.
        canvas_ = pagePainter_.get();
        DrawLines(headerLines_);
        cursor_ += SingleLineHeightPx() / 2;
        canvas_ = body;
    }
    bodyTop_ = cursor_;
}

void TPages::PrintFooter() {
    if (footerLines_.empty() || !pagePainter_) return;
    QPainter* body = canvas_;
    canvas_ = pagePainter_.get();
    const int saved = cursor_;
    // footerHeight_ includes footerGap_, so the footer starts exactly its lines' height above the
    // bottom margin. With 40 px lines, a gap of 10 and two lines, footerHeight_ is 90: the body
    // ends 90 px above the margin and the footer starts 80 px above it.
    cursor_ = physicalSize_.height() + footerGap_ - marginsPx_.bottom() - footerHeight_;
    DrawLines(footerLines_);
    cursor_ = saved;
    canvas_ = body;
}

void TPages::AddHeaderFooterLine(std::vector<TLine>& lines, const QString& text, int format,
                                 bool footer, bool counts) {
    // The first footer line sets the gap, a quarter line, into both the gap and the height. Lines
    // that don't count, the positioned ones, add no height.
    if (footer && lines.empty()) footerGap_ = footerHeight_ = SingleLineHeightPx() / 4;
    // Stores the current family and pixel margins at the time the line is added, not when it is
    // drawn.
    lines.push_back({text, {format, font_.family(), marginsPx_.left(), marginsPx_.right()}});
    if (footer && counts) footerHeight_ += SingleLineHeightPx();
}

void TPages::AddLineToHeader(bool doubleLine) {
    AddHeaderFooterLine(headerLines_, {},
                        EncodeFormat() | (doubleLine ? kFormatDoubleRule : kFormatSingleRule),
                        false, true);
}

void TPages::AddLineToFooter(bool doubleLine) {
    AddHeaderFooterLine(footerLines_, {},
                        EncodeFormat() | (doubleLine ? kFormatDoubleRule : kFormatSingleRule), true,
                        true);
}

void TPages::AddTextToHeader(const QString& text) {
    AddHeaderFooterLine(headerLines_, text, EncodeFormat(), false, true);
}

void TPages::AddTextToFooter(const QString& text) {
    AddHeaderFooterLine(footerLines_, text, EncodeFormat(), true, true);
}

void TPages::AddTextToHeaderAt(const QString& text, int xMm) {
    // The x position in millimetres rides in bits 16 and up of the format word. DrawTextLine takes
    // 0 to mean not positioned.
    AddHeaderFooterLine(headerLines_, text, EncodeFormat() | (xMm << 16), false, false);
}

void TPages::AddTextToFooterAt(const QString& text, int xMm) {
    AddHeaderFooterLine(footerLines_, text, EncodeFormat() | (xMm << 16), true, false);
}

// --- page breaks ---------------------------------------------------------------

int TPages::BodyBottomPx() const {
    return physicalSize_.height() - marginsPx_.bottom() - footerHeight_;
}

bool TPages::HasSpaceForLinesPx(int count) const {
    // The comparison is strict. Inside a group, cursor_ is relative to the group and is compared
    // with the room left below the group's start.
    const int needed = count * LineHeightPx() + cursor_;
    return group_ ? needed < groupVerticalSpace_ : needed < BodyBottomPx();
}

bool TPages::HasSpaceForLines(int count) const {
    return HasSpaceForLinesPx(count);
}

// Breaks the page until a line fits; a line that does not fit below the
// header of an empty page never will, and says so.
void TPages::CheckPageBreak() {
    RequireDocument();
    // Header and footer lines never break the page.
    if (inHeaderOrFooter_) return;
    // The header is printed first so that its height is counted.
    if (!headerDone_) PrintHeader();
    while (!HasSpaceForLinesPx(1)) {
        // A group may force a break from the body's top, because the break carries the group
        // along.
        if (!group_ && cursor_ <= bodyTop_)
            throw EPagesError(QStringLiteral("El encabezado y el pie de página no dejan lugar para "
                                             "una sola línea del cuerpo de la página."));
        StartNewPage();
        if (!headerDone_) PrintHeader();
    }
}

void TPages::NewLine(int count) {
    // Only moves the cursor. The next drawing call checks for a page break.
    if (count <= 0) return;
    RequireDocument();
    if (!headerDone_ && !inHeaderOrFooter_) PrintHeader();
    cursor_ += count * LineHeightPx();
}

void TPages::NewPage() {
    RequireDocument();
    if (group_) throw EPagesError(QStringLiteral("Cannot call NewPage within a group block."));
    StartNewPage();
}

void TPages::BeginGroup() {
    RequireDocument();
    if (!headerDone_) PrintHeader();
    // Only one group can be open at a time.
    if (group_) throw EPagesError(QStringLiteral("Group already started!"));
    // With less than two lines of room, a new page starts and no group opens, so the matching
    // EndGroup does nothing.
    if (!HasSpaceForLinesPx(2)) {
        StartNewPage();
        return;
    }
    // Room from the group's start down to the top of the footer.
    groupVerticalSpace_ = physicalSize_.height() - cursor_ - marginsPx_.bottom() - footerHeight_;
    group_ = std::make_unique<QPicture>();
    groupPainter_ = std::make_unique<QPainter>(group_.get());
    SetupCanvas(*groupPainter_);
    canvas_ = groupPainter_.get();
    groupVerticalPos_ = cursor_;
    cursor_ = 0;
    columnsUsedInGroup_ = columnHeaderInGroup_ = false;
}

// Replays the group at its start. Adding that start makes cursor_ absolute again.
void TPages::EndGroup() {
    if (!group_) return;
    groupPainter_->end();
    groupPainter_.reset();
    canvas_ = pagePainter_.get();
    canvas_->drawPicture(QPoint(0, groupVerticalPos_), *group_);
    group_.reset();
    cursor_ += groupVerticalPos_;
}

// --- text ----------------------------------------------------------------------

QString TPages::WithPageNumber(QString text) const {
    const qsizetype at = text.indexOf(QLatin1String(kPageNumberToken), 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, qsizetype(qstrlen(kPageNumberToken)), QString::number(virtualPageNum_));
    return text;
}

void TPages::DrawTextPx(int x, int y, const QString& text) {
    // y is the top of the line, and the baseline sits one ascent below it.
    canvas_->drawText(x, y + canvas_->fontMetrics().ascent(), text);
}

void TPages::DrawText(const QString& text) {
    RequireDocument();
    // Empty text still takes a line.
    if (text.isEmpty()) {
        CheckPageBreak();
        NewLine(1);
        return;
    }
    QString normal = text;
    // CR LF and lone CR both become line breaks. Format 0 keeps the current format for every line.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(u'\r', u'\n');
    CheckPageBreak();
    for (const QString& line : normal.split(u'\n'))
        DrawTextLine(line, 0);
}

// A non-zero format word is decoded into the current font and alignment and stays in effect.
// DrawLines and PrintColumnHeaders restore their own formats afterwards.
void TPages::DrawTextLine(const QString& text, int format) {
    const QString line = WithPageNumber(trimRight(text));
    if (format != 0) DecodeFormat(format);
    if (format & (kFormatSingleRule | kFormatDoubleRule)) {
        CheckPageBreak();
        DrawRule(format & kFormatDoubleRule);
        NewLine(1);
        return;
    }
    if (line.isEmpty()) {
        NewLine(1);
        return;
    }
    // A positioned piece goes through DrawTextAt, which neither wraps nor advances the line.
    const int position = int(unsigned(format) >> 16);
    if (position != 0)
        DrawTextAt(line, position);
    else if (align_ == taRight || align_ == taCenter)
        DrawAlignedText(line);
    else
        DrawWrappedText(line);
}

// x is measured from the sheet's left edge, not from the margin. With right alignment, x is where
// the text ends.
void TPages::DrawTextAt(const QString& text, int xMm) {
    if (text.isEmpty()) return;
    CheckPageBreak();
    const QString line = WithPageNumber(text);
    int x = MmToPrinterPxX(xMm);
    if (align_ == taRight) x -= TextWidth(line);
    DrawTextPx(x, cursor_, line);
}

void TPages::DrawAngledTextAt(const QString& text, int xMm, int angle) {
    CheckPageBreak();
    TPainterSave save(*canvas_);
    // Rotates about the text's top-left point. The line does not advance.
    canvas_->translate(MmToPrinterPxX(xMm), cursor_);
    canvas_->rotate(-angle); // counter-clockwise, as an escapement turns
    DrawTextPx(0, 0, WithPageNumber(text));
}

int TPages::RulePenWidth(bool withBold) const {
    // Scales the default rule by point size over 8: a default of 6 px at 12 pt gives 9, plus 1
    // when bold counts.
    return std::max(1, MulDiv(defaultLineWidth_, font_.pointSize(), 8)) +
           (withBold && font_.bold() ? 1 : 0);
}

// Filled rectangles centred on the line. With pen 4 and middle 100, a single rule covers 98..102,
// and a double covers 96..100 and 104..108.
void TPages::DrawRule(bool doubleLine) {
    const int pen = RulePenWidth(true);
    const int left = marginsPx_.left();
    const int width = physicalSize_.width() - marginsPx_.right() - left;
    const int middle = cursor_ + LineHeightPx() / 2;
    if (!doubleLine) {
        canvas_->fillRect(QRect(left, middle - pen / 2, width, pen), Qt::black);
        return;
    }
    canvas_->fillRect(QRect(left, middle - pen, width, pen), Qt::black);
    canvas_->fillRect(QRect(left, middle + pen, width, pen), Qt::black);
}

void TPages::DrawLine(bool doubleLine) {
    RequireDocument();
    if (!headerDone_ && !inHeaderOrFooter_) PrintHeader();
    DrawRule(doubleLine);
    NewLine(1);
}

// The longest head of the text that fits, broken at a blank where there is
// one; at least one character, so that a line always makes progress.
QString TPages::FitTextToWidth(const QString& text, QString& rest, int width) const {
    if (TextWidth(text) <= width) {
        rest.clear();
        return text;
    }
    // Binary search for the largest prefix that fits, assuming the width grows with the length.
    qsizetype low = 0, high = text.size();
    while (low < high) { // the largest count whose head fits
        const qsizetype mid = (low + high + 1) / 2;
        if (TextWidth(text.left(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    const qsizetype fit = std::max<qsizetype>(low, 1);
    qsizetype cut = fit;
    // Looks back from the first character that does not fit. A blank there means the prefix ends
    // exactly at a word. In "alpha beta gamma" with 12 characters fitting, the scan stops at the
    // blank at index 10, giving "alpha beta" and leaving "gamma".
    for (qsizetype i = fit; i >= 1; --i)
        if (isBlank(text[i])) {
            cut = i;
            break;
        }
    rest = skipBlanks(text, cut);
    return trimRight(text.left(cut));
}

void TPages::DrawWrappedText(const QString& text) {
    // hangIndent_ is in millimetres. A negative value indents only the first line. A positive
    // value indents the following lines, but only when it leaves some width.
    const int hang = MmToPrinterPxX(hangIndent_);
    QString remaining = text;
    for (bool first = true;; first = false) {
        CheckPageBreak();
        int left = marginsPx_.left();
        const int right = physicalSize_.width() - marginsPx_.right();
        if (first && hang < 0) left -= hang;
        if (!first && hang > 0 && hang < right - left) left += hang;
        QString rest;
        const QString line = FitTextToWidth(remaining, rest, right - left);
        DrawTabbedLine(line, rest, right, left);
        if (rest.isEmpty()) break;
        NewLine(1);
        remaining = rest;
    }
    NewLine(1);
}

// Each tab moves the text after it to the next stop beyond the text before
// it; what no longer fits on the line goes in front of the rest.
void TPages::DrawTabbedLine(QString line, QString& rest, int right, int left) {
    // Text pushed past the line by tabs, which goes in front of the caller's rest.
    QString carried;
    for (qsizetype tab = line.indexOf(u'\t'); tab >= 0; tab = line.indexOf(u'\t')) {
        const QString before = line.left(tab);
        carried = joinBlank(line.mid(tab + 1), carried);
        // The next stop must lie beyond the preceding text plus one space.
        const int need = left + TextWidth(before + u' ');
        int stop = -1;
        for (int t : tabs_) {
            // Stops count from the left margin. Zero entries are unused slots and are skipped.
            const int px = marginsPx_.left() + MmToPrinterPxX(t);
            if (t > 0 && px > need) {
                stop = px;
                break;
            }
        }
        // With no stop, or one within 5 px of the right edge, this tab and the text after it stay
        // on the line as blank-joined text.
        if (stop < 0 || stop > right - 5) {
            line = joinBlank(before, carried);
            carried.clear();
            break;
        }
        DrawTextPx(left, cursor_, before);
        left = stop;
        QString over;
        line = FitTextToWidth(carried, over, right - left);
        carried = over;
    }
    if (line.contains(u'\t')) line.replace(u'\t', u' ');
    QString over;
    const QString piece = FitTextToWidth(line, over, std::max(1, right - left));
    carried = joinBlank(over, carried);
    rest = joinBlank(carried, rest);
    // Justified only when more text follows, so a paragraph's last line stays ragged.
    if (align_ == taJustified && !rest.isEmpty())
        DrawJustified(piece, left, right - left);
    else
        DrawTextPx(left, cursor_, piece);
}

// Widens the blanks so that the text fills the width exactly.
void TPages::DrawJustified(const QString& text, int left, int width) {
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2) {
        DrawTextPx(left, cursor_, text);
        return;
    }
    int wordsWidth = 0;
    for (const QString& word : words)
        wordsWidth += TextWidth(word);
    const int gaps = int(words.size()) - 1;
    // The spare width is shared among the gaps so that the parts sum exactly: 10 px over 3 gaps
    // gives 3, 3, 4.
    const int space = std::max(0, width - wordsWidth);
    int x = left;
    for (int i = 0; i < words.size(); ++i) {
        DrawTextPx(x, cursor_, words[i]);
        x += TextWidth(words[i]) + (i < gaps ? space * (i + 1) / gaps - space * i / gaps : 0);
    }
}

void TPages::DrawAlignedText(QString text) {
    // Tabs become four spaces. Right-aligned text ends one pixel inside the right margin, and
    // centred text halves the spare width.
    text.replace(u'\t', QLatin1String("    "));
    const int left = marginsPx_.left();
    const int right = physicalSize_.width() - marginsPx_.right();
    for (;;) {
        QString rest;
        const QString line = FitTextToWidth(text, rest, right - left);
        const int width = TextWidth(line);
        const int x = align_ == taRight ? right - width - 1 : left + (right - left - width) / 2;
        CheckPageBreak();
        DrawTextPx(x, cursor_, line);
        if (rest.isEmpty()) break;
        NewLine(1);
        text = rest;
    }
    NewLine(1);
}

// --- tab stops -----------------------------------------------------------------

void TPages::SetTabStops(const std::vector<int>& tabs) {
    // Only the first kTabCount values are used, and trailing zeros are dropped. Two or more values
    // are taken as they are, and the slots after them are zeroed. One value or none gives even
    // steps: {15} gives 15, 30, 45…, and {} gives 20, 40….
    std::vector<int> values(tabs.begin(), tabs.begin() + std::min<size_t>(tabs.size(), kTabCount));
    while (!values.empty() && values.back() == 0)
        values.pop_back();
    if (values.size() >= 2) {
        if (values[0] <= 0) throw EPagesError(QStringLiteral("Tabs stops must be greater than 0."));
        for (size_t i = 1; i < values.size(); ++i)
            if (values[i] <= values[i - 1])
                throw EPagesError(QStringLiteral("Tabs stops must be in ascending order"));
        tabs_.fill(0);
        std::copy(values.begin(), values.end(), tabs_.begin());
        return;
    }
    const int step = values.size() == 1 ? values[0] : 20;
    if (step <= 0) throw EPagesError(QStringLiteral("Tabs stops must be greater than 0."));
    for (int i = 0; i < kTabCount; ++i)
        tabs_[size_t(i)] = step * (i + 1);
}

// --- columns -------------------------------------------------------------------

TColRec TPages::GetColumnInfo(int index) const {
    if (index < 0 || index >= ColumnCount())
        throw EPagesError(QStringLiteral("GetColumnInfo: index out of range"));
    // Columns are stored in pixels and returned in millimetres.
    TColRec column = columns_[size_t(index)];
    column.ColLeft = PrinterPxToMmX(column.ColLeft);
    column.ColRight = PrinterPxToMmX(column.ColRight);
    return column;
}

void TPages::AddColumn(int left, int right, TColAlign align) {
    const int leftPx = MmToPrinterPxX(left);
    // A column may touch the previous one but not start before its right edge. The right edge
    // itself is not checked.
    if (!columns_.empty() && leftPx < columns_.back().ColRight)
        throw EPagesError(QStringLiteral("Columns overlap!"));
    columns_.push_back({leftPx, MmToPrinterPxX(right), align});
}

void TPages::AddColumns(const std::vector<int>& pct, const std::vector<TColAlign>& aligns) {
    const int paper = PaperSize().width();
    const int left = PageMargins().left();
    for (size_t i = 0; i < pct.size(); ++i) {
        // Percentages give each column's start within the paper width, offset by the left margin.
        // The last column runs to the paper's right edge: with 210 mm paper, a 10 mm margin and
        // {0, 50}, the columns are 10..115 and 115..210.
        const int from = left + pct[i] * paper / 100;
        const int to = i + 1 < pct.size() ? left + pct[i + 1] * paper / 100 : paper;
        AddColumn(from, to, i < aligns.size() ? aligns[i] : caLeft);
    }
}

void TPages::AddColumnHeaders(const QStringList& headers) {
    QString joined;
    for (const QString& header : headers)
        joined += header + QChar(0);
    columnHeaders_.emplace_back(joined, EncodeFormat());
    columnHeaderPrinted_ = false;
}

void TPages::DueColumnHeaders() {
    if (columnHeaders_.empty() || columnHeaderPrinted_) return;
    // Needs room for the header rows plus two lines, so the headers never stand alone at a page's
    // foot.
    if (!HasSpaceForLinesPx(int(columnHeaders_.size()) + 2)) StartNewPage();
    PrintColumnHeaders();
}

void TPages::PrintColumnHeaders() {
    CheckPageBreak();
    columnHeaderPrinted_ = true;
    TSavedFormat saved;
    SaveFormat(saved);
    // Each header row uses its own stored format. A third of a line of space follows, and the
    // caller's format comes back afterwards.
    for (const auto& [text, format] : columnHeaders_) {
        DecodeFormat(format);
        QStringList cells = text.split(QChar(0));
        if (!cells.isEmpty() && cells.back().isEmpty()) cells.removeLast();
        DrawTextAcrossCols(cells.mid(0, kTabCount));
    }
    cursor_ += SingleLineHeightPx() / 3;
    RestoreFormat(saved);
    // Records that the headers are inside the group, so a carried group does not print them twice.
    if (group_) columnHeaderInGroup_ = true;
}

void TPages::DrawCell(const TColRec& column, QString text) {
    const int top = cursor_, height = LineHeightPx();
    // The brush fills from the column's left to the sheet's right edge.
    if (brush_.style() != Qt::NoBrush)
        canvas_->fillRect(
            QRect(column.ColLeft, top, physicalSize_.width() - column.ColLeft, height), brush_);
    if (column.ColAlign == caCurrency && negsToParentheses_ && text.startsWith(u'-'))
        text = u'(' + text.mid(1) + u')';
    const int width = TextWidth(text);
    int x = column.ColLeft, clipRight = physicalSize_.width() - marginsPx_.right();
    if (column.ColAlign != caLeft) {
        x = column.ColRight - 1 - width;
        clipRight = column.ColRight;
        // The closing parenthesis hangs one ")" width past the column, so the digits of negative
        // amounts line up with positive ones.
        if (column.ColAlign == caCurrency && text.endsWith(u')')) {
            const int shift = TextWidth(QStringLiteral(")"));
            x += shift;
            clipRight += shift;
        }
    }
    // Clipping is recorded only where the text runs over its edge.
    if (x >= column.ColLeft && x + width <= clipRight) {
        DrawTextPx(x, top, text);
        return;
    }
    TPainterSave save(*canvas_);
    canvas_->setClipRect(
        QRect(column.ColLeft, top, std::max(0, clipRight - column.ColLeft), height));
    DrawTextPx(x, top, text);
}

// Cells beyond the defined columns are ignored. Empty cells are skipped, brush fill included.
void TPages::DrawTextAcrossCols(const QStringList& cells) {
    CheckPageBreak();
    if (!headerDone_) PrintHeader();
    DueColumnHeaders();
    if (group_) columnsUsedInGroup_ = true;
    const qsizetype count = std::min<qsizetype>(cells.size(), qsizetype(columns_.size()));
    for (qsizetype i = 0; i < count; ++i)
        if (!cells[i].isEmpty()) DrawCell(columns_[size_t(i)], cells[i]);
    NewLine(1);
}

// Splits cells on CR LF only and draws one row per line. Shorter cells get empty cells.
void TPages::DrawMultilineCols(const QStringList& cells) {
    std::vector<QStringList> lines;
    size_t rows = 0;
    for (const QString& cell : cells) {
        lines.push_back(cell.split(QLatin1String("\r\n")));
        rows = std::max(rows, size_t(lines.back().size()));
    }
    for (size_t r = 0; r < rows; ++r) {
        QStringList row;
        for (const QStringList& cell : lines)
            row << (r < size_t(cell.size()) ? cell[qsizetype(r)] : QString());
        DrawTextAcrossCols(row);
    }
}

// Rules only across currency columns, each as wide as its column, and then moves down one line.
void TPages::DrawLinesInCurrencyCols(bool doubleLines) {
    CheckPageBreak();
    DueColumnHeaders();
    const int pen = RulePenWidth(true);
    const int middle = cursor_ + LineHeightPx() / 2;
    for (const TColRec& column : columns_) {
        if (column.ColAlign != caCurrency) continue;
        const int width = column.ColRight - column.ColLeft;
        if (doubleLines) {
            canvas_->fillRect(QRect(column.ColLeft, middle - pen, width, pen), Qt::black);
            canvas_->fillRect(QRect(column.ColLeft, middle + pen, width, pen), Qt::black);
        } else {
            canvas_->fillRect(QRect(column.ColLeft, middle - pen / 2, width, pen), Qt::black);
        }
    }
    NewLine(1);
}

// --- shapes --------------------------------------------------------------------

void TPages::DrawBox(int left, int top, int right, int bottom) {
    // Coordinates are millimetres from the sheet's top-left and do not depend on the cursor, which
    // stays where it is. Miter joins give square corners.
    RequireDocument();
    if (!headerDone_ && !inNewPageEvent_) PrintHeader();
    TPainterSave save(*canvas_);
    QPen pen(Qt::black, RulePenWidth(true));
    pen.setJoinStyle(Qt::MiterJoin);
    canvas_->setPen(pen);
    canvas_->setBrush(Qt::NoBrush);
    canvas_->drawRect(QRect(QPoint(MmToPrinterPxX(left), MmToPrinterPxY(top)),
                            QPoint(MmToPrinterPxX(right), MmToPrinterPxY(bottom))));
}

// The picture belongs to the page, not to its body: drawn from the new-page
// event (a logo), it leaves the header due so that the header lines still
// come out on that page.
void TPages::DrawBMP(const QRect& mm, const QImage& image) {
    RequireDocument();
    if (!headerDone_ && !inNewPageEvent_) PrintHeader();
    const QRect target(
        QPoint(MmToPrinterPxX(mm.left()), MmToPrinterPxY(mm.top())),
        QPoint(MmToPrinterPxX(mm.left() + mm.width()), MmToPrinterPxY(mm.top() + mm.height())));
    TPainterSave save(*canvas_);
    canvas_->setRenderHint(QPainter::SmoothPixmapTransform);
    canvas_->drawImage(QRect(target.topLeft(), QSize(target.width() - 1, target.height() - 1)),
                       image);
}

void TPages::DrawArrow(QPoint from, QPoint to, int headSize, bool solidHead) {
    RequireDocument();
    if (!headerDone_ && !inNewPageEvent_) PrintHeader();
    const QPointF a(MmToPrinterPxX(from.x()), MmToPrinterPxY(from.y()));
    const QPointF b(MmToPrinterPxX(to.x()), MmToPrinterPxY(to.y()));
    // The head size converts at the horizontal resolution.
    const double head = MmToPrinterPxX(std::max(headSize, 0));
    TPainterSave save(*canvas_);
    const QPen pen(Qt::black, RulePenWidth(false));
    canvas_->setPen(pen);
    canvas_->drawLine(a, b);
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (length <= 0 || head <= 0) return;
    // The tip sits at `to`, with the base the head length back along the line and half-widths of
    // the head length on either side: a head twice as wide as it is long. A zero-length line or
    // head draws the line alone.
    const QPointF unit((b.x() - a.x()) / length, (b.y() - a.y()) / length);
    const QPointF base = b - unit * head;
    const QPointF normal(-unit.y() * head, unit.x() * head);
    QPainterPath triangle;
    triangle.moveTo(b);
    triangle.lineTo(base + normal);
    triangle.lineTo(base - normal);
    triangle.closeSubpath();
    canvas_->setBrush(solidHead ? QBrush(pen.color()) : brush_);
    canvas_->drawPath(triangle);
}

// --- output --------------------------------------------------------------------

// A recording replays its fonts scaled by the device's resolution over its
// own, so the devices that replay it (printer, PDF) are set to the
// recording's resolution and the page is scaled onto them instead; text then
// keeps its size.
int TPages::RecordingDpi() {
    // Read once from a default picture.
    static const int dpi = QPicture().logicalDpiY();
    return dpi;
}

const QPicture* TPages::PageRecording(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return pages_[size_t(index)].get();
}

// Scales the whole sheet onto `target` and clips to the sheet, so drawing past its edges stays
// hidden. With an 800 px target and a 4800 px page, the scale is 1/6.
void TPages::RenderPage(QPainter& painter, int index, const QRectF& target) const {
    const QPicture* page = PageRecording(index);
    if (!page || physicalSize_.isEmpty()) return;
    TPainterSave save(painter);
    painter.translate(target.topLeft());
    painter.scale(target.width() / physicalSize_.width(), target.height() / physicalSize_.height());
    painter.setClipRect(QRect(QPoint(0, 0), physicalSize_), Qt::IntersectClip);
    painter.drawPicture(QPoint(0, 0), *page);
}

QImage TPages::PageImage(int index, double scale) const {
    // scale is relative to page pixels, at least 1×1 px, on a white background.
    const QSize size(std::max(1, int(std::lround(physicalSize_.width() * scale))),
                     std::max(1, int(std::lround(physicalSize_.height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // At the recordings' resolution, so that text replays at its size.
    const int dotsPerMetre = int(std::lround(RecordingDpi() / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    RenderPage(painter, index, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

void TPages::PrintPages(int printFrom, int printTo) {
    if (!hasPrinter_ || !printer_)
        throw EPagesError(QStringLiteral("No hay ninguna impresora instalada."));
    // A printer changed since the last read makes the metrics be read again, and that read can
    // fail.
    if (printer_->CurrentPrinterName() != currentPrinter_) SetupPrinterMetrics();
    if (!hasPrinter_) throw EPagesError(QStringLiteral("No hay ninguna impresora instalada."));
    // Pages are numbered from 1, inclusive. printTo 0 means up to the last page.
    const int first = std::max(printFrom - 1, 0);
    const int last = printTo == 0 ? PageCount() - 1 : std::min(printTo - 1, PageCount() - 1);
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty()) title = QCoreApplication::applicationName();
    QPagedPaintDevice* device =
        printer_->BeginJob(title + QStringLiteral(" document"), Orientation(), RecordingDpi());
    if (!device) throw EPagesError(QStringLiteral("No se pudo iniciar la impresión."));
    QPainter painter;
    if (!painter.begin(device)) {
        printer_->EndJob();
        throw EPagesError(QStringLiteral("No se pudo iniciar la impresión."));
    }
    // Each page is scaled to fill the device's sheet.
    const QRectF sheet(0, 0, device->width(), device->height());
    for (int i = first; i <= last; ++i) {
        if (i > first && !device->newPage()) {
            painter.end();
            printer_->EndJob();
            throw EPagesError(
                QStringLiteral("No se pudo pasar a la página siguiente al imprimir."));
        }
        RenderPage(painter, i, sheet);
    }
    painter.end();
    if (!printer_->EndJob())
        throw EPagesError(QStringLiteral("La impresora no aceptó el trabajo de impresión."));
}

void TPages::WritePdf(QIODevice& device) const {
    if (pages_.empty()) throw EPagesError(QStringLiteral("No hay páginas que guardar."));
    QPdfWriter writer(&device);
    const double widthMm = physicalSize_.width() * 25.4 / dpiX_;
    const double heightMm = physicalSize_.height() * 25.4 / dpiY_;
    const bool landscape = Orientation() == QPageLayout::Landscape;
    // The page size is given in portrait sides, and the orientation in the layout turns it. A
    // landscape 297 × 210 mm sheet becomes 210 × 297 plus Landscape.
    const QPageSize size(QSizeF(landscape ? heightMm : widthMm, landscape ? widthMm : heightMm),
                         QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    writer.setPageLayout(QPageLayout(size, Orientation(), QMarginsF()));
    writer.setResolution(RecordingDpi());
    writer.setCreator(QStringLiteral("Velmarin"));
    QPainter painter;
    if (!painter.begin(&writer))
        throw EPagesError(QStringLiteral("No se pudo escribir el documento PDF."));
    const QRectF sheet(0, 0, writer.width(), writer.height());
    for (int i = 0; i < PageCount(); ++i) {
        if (i > 0 && !writer.newPage()) {
            painter.end();
            throw EPagesError(QStringLiteral("No se pudo escribir el documento PDF."));
        }
        RenderPage(painter, i, sheet);
    }
    if (!painter.end()) throw EPagesError(QStringLiteral("No se pudo escribir el documento PDF."));
}

void TPages::SavePdf(const QString& fileName) const {
    // The file appears only after commit. If WritePdf throws, the uncommitted QSaveFile discards
    // its data and leaves an older file of that name as it was.
    CheckReplaceable(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) throw EFCreateError(FileCreateMessage(fileName, file));
    WritePdf(file);
    if (!file.commit()) throw EFCreateError(FileCreateMessage(fileName, file));
}

} // namespace vm
