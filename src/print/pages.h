// TPages: the page layout engine.
//
// A caller opens a document (BeginDoc), writes into it with a moving vertical
// cursor (flowing, wrapped, justified and tabbed text, rows of column cells,
// rules, boxes, pictures, arrows, angled text), closes it (EndDoc) and then
// previews, prints (PrintPages) or saves the pages as a PDF (SavePdf).  Each
// page is recorded once as a QPicture in printer pixels and replayed at any
// scale for the preview, the printer and the PDF alike.  Header and footer
// lines repeat on every page, column headers after every page break, and a
// group of lines can be kept on one page.
//
// Callers give positions and sizes in whole millimetres; the engine works in
// printer pixels.  The metrics come from the printer in use (through a
// TPrinterAccess); without a printer the engine lays out on A4 at screen
// resolution and only printing fails, with "No hay ninguna impresora
// instalada.".  Misuse raises EPagesError with the engine's own messages;
// a document whose header leaves no room for a line raises instead of
// breaking pages for ever.
//
// Owns its page recordings, header, footer and column lists; references the
// printer access, which must outlive it.  The preview control lives in the
// widget library and reads the pages through RenderPage.
#pragma once

#include "core/errors.h"
#include "printeraccess.h"

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMargins>
#include <QPicture>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace vm {

class EPagesError : public Exception {
public:
    using Exception::Exception;
};

enum TColAlign { caLeft, caRight, caCurrency };
enum TLineSpacing { lsSingle, lsOneAndHalf, lsDouble };
enum TTextAlign { taLeft, taRight, taCenter, taJustified };

// The format word of header, footer and column-header lines: size in points
// (bits 0-7), alignment (8-9), bold (10), underline (11), italic (12), double
// rule (14), single rule (15), position in millimetres (16-31).
inline constexpr int kFormatDoubleRule = 0x4000;
inline constexpr int kFormatSingleRule = 0x8000;

struct THdrFtrRec {
    int Format = 0;
    QString FontName;
    int LeftMargin = 0; // printer pixels
    int RightMargin = 0;
};

struct TColRec {
    int ColLeft = 0; // printer pixels inside; millimetres from GetColumnInfo
    int ColRight = 0;
    TColAlign ColAlign = caLeft;
};

class TPages {
public:
    static constexpr int kTabCount = 20;
    using TNewPageEvent = std::function<void(TPages& sender, int pageNumber)>;
    using TPageChangedEvent = std::function<void(TPages& sender)>;

    // Takes the printer's metrics at once (or A4 at screen resolution).
    explicit TPages(TPrinterAccess* printer = nullptr);
    ~TPages();
    TPages(const TPages&) = delete;
    TPages& operator=(const TPages&) = delete;

    // --- properties
    bool NegsToParenthesesInCurrCols() const { return negsToParentheses_; }
    void SetNegsToParenthesesInCurrCols(bool value) { negsToParentheses_ = value; }
    int HangIndent() const { return hangIndent_; }
    void SetHangIndent(int mm) { hangIndent_ = mm; }
    TLineSpacing LineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(TLineSpacing value) { lineSpacing_ = value; }
    // Landscape exactly when the paper in use is wider than high; writing
    // keeps the orientation for the next BeginDoc.
    QPageLayout::Orientation Orientation() const;
    void SetOrientation(QPageLayout::Orientation value) { orientation_ = value; }
    QPageLayout::Orientation RequestedOrientation() const { return orientation_; }
    TTextAlign TextAlign() const { return align_; }
    void SetTextAlign(TTextAlign value) { align_ = value; }
    // The font by its face name ("Arial"); drawn with the installed family
    // that stands for the face.
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& font);
    void SetFontSize(int points);
    void SetFontStyle(bool bold, bool italic, bool underline = false);
    void SetBrush(const QBrush& brush);
    QPainter* Canvas() const { return canvas_; }
    int ColumnCount() const { return int(columns_.size()); }
    int CurrentYPos() const; // millimetres
    void SetCurrentYPos(int mm);
    int LineHeight() const; // millimetres, with line spacing
    const QString& PrinterName() const { return currentPrinter_; }
    int Page() const { return currPreviewPage_; }
    void SetPage(int page);
    int PageCount() const { return int(pages_.size()); }
    QMargins PageMargins() const; // millimetres
    void SetPageMargins(const QMargins& mm);
    QSize PaperSize() const; // millimetres
    int VirtualPageNum() const { return virtualPageNum_; }
    void SetVirtualPageNum(int value) { virtualPageNum_ = value; }
    bool InGroup() const { return group_ != nullptr; }
    bool HasPrinterInstalled() const { return hasPrinter_; }
    QSize PaperSizePx() const { return physicalSize_; }
    int DpiX() const { return dpiX_; }
    int DpiY() const { return dpiY_; }

    TNewPageEvent OnNewPage;
    TPageChangedEvent OnPreviewPageChanged;

    // --- document
    void BeginDoc();
    void EndDoc();
    void Clear();
    void ClearHeaders();
    void ClearFooters();
    void ClearColumns();
    void ClearColumnHeaders();

    // --- writing
    void DrawText(const QString& text);
    void DrawTextAt(const QString& text, int xMm);
    void DrawAngledTextAt(const QString& text, int xMm, int angle);
    void DrawBox(int left, int top, int right, int bottom);
    void DrawBox(const QRect& mm) { DrawBox(mm.left(), mm.top(), mm.right(), mm.bottom()); }
    void DrawBMP(const QRect& mm, const QImage& image);
    void DrawArrow(QPoint from, QPoint to, int headSize, bool solidHead);
    void DrawLine(bool doubleLine);
    void NewLine(int count = 1);
    void NewPage();
    void BeginGroup();
    void EndGroup();
    void SetTabStops(const std::vector<int>& tabs);
    bool HasSpaceForLines(int count) const;
    // The width of a text in the current font, in printer pixels.
    int TextWidth(const QString& text) const;
    // The metrics of the current font at the printer's resolution.
    QFontMetrics CurrentFontMetrics() const;
    // The 20 tab stops in millimetres from the left margin.
    const std::array<int, kTabCount>& TabStops() const { return tabs_; }

    // --- header and footer lines
    void AddLineToHeader(bool doubleLine);
    void AddLineToFooter(bool doubleLine);
    void AddTextToHeader(const QString& text);
    void AddTextToFooter(const QString& text);
    void AddTextToHeaderAt(const QString& text, int xMm);
    void AddTextToFooterAt(const QString& text, int xMm);
    int HeaderLineCount() const { return int(headerLines_.size()); }
    QString HeaderLineText(int index) const { return headerLines_.at(size_t(index)).text; }
    int FooterLineCount() const { return int(footerLines_.size()); }

    // --- columns
    TColRec GetColumnInfo(int index) const;
    void AddColumn(int left, int right, TColAlign align);
    void AddColumns(const std::vector<int>& pct, const std::vector<TColAlign>& aligns);
    void AddColumnHeaders(const QStringList& headers);
    int ColumnHeaderLineCount() const { return int(columnHeaders_.size()); }
    void DrawTextAcrossCols(const QStringList& cells);
    void DrawMultilineCols(const QStringList& cells);
    void DrawLinesInCurrencyCols(bool doubleLines);
    void ColumnHeadersNeeded() { columnHeaderPrinted_ = false; }

    // --- format word
    int EncodeFormat() const;
    void DecodeFormat(int format);

    // --- conversions
    int MmToPrinterPxX(int mm) const;
    int MmToPrinterPxY(int mm) const;
    int PrinterPxToMmX(int px) const;
    int PrinterPxToMmY(int px) const;
    int PrinterPxToScreenPxX(int px, int zoom = 100) const;
    int PrinterPxToScreenPxY(int px, int zoom = 100) const;
    static int ScreenPpi();
    // The resolution page recordings are replayed at without scaling their
    // fonts: printers and PDF writers are set to it.
    static int RecordingDpi();

    // --- output
    // The recording of page `index` (from 0); null outside the range.
    const QPicture* PageRecording(int index) const;
    // Replays page `index` scaled into `target` (device units of the painter).
    void RenderPage(QPainter& painter, int index, const QRectF& target) const;
    // Page `index` drawn on white at `scale` screen pixels per printer pixel.
    QImage PageImage(int index, double scale = 1.0) const;
    // Prints pages printFrom..printTo (from 1; printTo 0 means to the end).
    void PrintPages(int printFrom, int printTo);
    // Writes every page to a PDF file: vector pages of the layout's paper
    // size and orientation.  The old file stays when writing fails.
    void SavePdf(const QString& fileName) const;
    // The same into an open device (the benchmark and tests use a buffer).
    void WritePdf(QIODevice& device) const;

private:
    struct TLine {
        QString text;
        THdrFtrRec rec;
    };
    struct TSavedFormat {
        int flags = 0;
        QString fontName;
        TTextAlign align = taLeft;
        int left = 0, right = 0;
    };

    void SetupPrinterMetrics();
    QFont CanvasFont() const;
    void SetupCanvas(QPainter& painter) const;
    void ApplyFont();
    int SingleLineHeightPx() const;
    int LineHeightPx() const;
    bool HasSpaceForLinesPx(int count) const;
    int BodyBottomPx() const;
    void CheckPageBreak();
    void StartNewPage();
    void AddPage();
    void FinishPage();
    void PrintHeader();
    void PrintFooter();
    void PrintColumnHeaders();
    void DueColumnHeaders();
    void SaveFormat(TSavedFormat& saved) const;
    void RestoreFormat(const TSavedFormat& saved);
    void DrawLines(const std::vector<TLine>& lines);
    void DrawTextLine(const QString& text, int format);
    void DrawRule(bool doubleLine);
    int RulePenWidth(bool withBold) const;
    QString FitTextToWidth(const QString& text, QString& rest, int width) const;
    void DrawWrappedText(const QString& text);
    void DrawTabbedLine(QString line, QString& rest, int right, int left);
    void DrawAlignedText(QString text);
    void DrawJustified(const QString& text, int left, int width);
    void DrawTextPx(int x, int y, const QString& text);
    void DrawCell(const TColRec& column, QString text);
    QString WithPageNumber(QString text) const;
    void AddHeaderFooterLine(std::vector<TLine>& lines, const QString& text, int format,
                             bool footer, bool counts);
    void RequireDocument() const;

    TPrinterAccess* printer_;
    std::vector<std::unique_ptr<QPicture>> pages_;
    std::unique_ptr<QPainter> pagePainter_;
    std::unique_ptr<QPicture> group_;
    std::unique_ptr<QPainter> groupPainter_;
    QPainter* canvas_ = nullptr;
    std::vector<TLine> headerLines_, footerLines_;
    std::vector<TColRec> columns_;
    std::vector<std::pair<QString, int>> columnHeaders_;
    std::array<int, kTabCount> tabs_{};
    QString currentPrinter_;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
    int defaultLineWidth_ = 1;
    int virtualPageNum_ = 0;
    int currPreviewPage_ = 0;
    mutable int lineHeight_ = 0; // single line height of the font; 0 = to be measured
    TLineSpacing lineSpacing_ = lsSingle;
    int cursor_ = 0;
    int hangIndent_ = 0;
    TTextAlign align_ = taLeft;
    QMargins marginsPx_;
    bool hasPrinter_ = false;
    bool printerFailed_ = false;
    int dpiX_ = 96, dpiY_ = 96;
    QSize physicalSize_;
    QPoint physicalOffset_;
    bool negsToParentheses_ = false;
    bool headerDone_ = false;
    int bodyTop_ = 0; // the cursor right after the header of the current page
    int footerHeight_ = 0, footerGap_ = 0;
    bool inHeaderOrFooter_ = false;
    bool inNewPageEvent_ = false;
    bool columnHeaderPrinted_ = false, columnHeaderInGroup_ = false, columnsUsedInGroup_ = false;
    int groupVerticalSpace_ = 0, groupVerticalPos_ = 0;
    QFont font_;
    QBrush brush_;
};

} // namespace vm
