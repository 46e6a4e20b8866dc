// The page layout engine: page breaks, text, tab stops, columns, groups,
// header and footer, conversions and printing, checked on the recordings.

#include "drawcollector.h"
#include "print/pages.h"

#include <QBuffer>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <map>

namespace vm::test {
namespace {

// Everything drawn on page `index` (from 0).
TDrawing Drawn(const TPages& pages, int index) {
    // Replays the page's recording into a fresh collector, so each call returns a new TDrawing for
    // page index, counted from 0.
    return TDrawCollector::Play(*pages.PageRecording(index));
}

// Texts in the order the engine received them.
QStringList Texts(const TDrawing& drawn) {
    QStringList texts;
    for (const TDrawnText& t : drawn.texts)
        texts << t.text;
    return texts;
}

// A document with Arial 10 and nothing else.
void Begin(TPages& pages) {
    // BeginDoc comes first, so the font set here applies to the new document; tests reuse one
    // TPages by calling Begin again after EndDoc.
    pages.BeginDoc();
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    pages.SetFont(font);
}

// Lines until the page breaks; answers how many went on the first page.
int FillPage(TPages& pages) {
    int lines = 0;
    // Stops at whichever comes first, the page breaking or no room left for another line, so the
    // count is the number of lines page 1 holds.
    while (pages.PageCount() == 1 && pages.HasSpaceForLines(1)) {
        pages.DrawText(QStringLiteral("line %1").arg(lines));
        ++lines;
    }
    return lines;
}

// Without a printer the pages fall back to A4 in millimetres at screen resolution.
TEST(Pages, WithoutPrinterLaysOutOnA4AtScreenResolution) {
    TPages pages;
    EXPECT_FALSE(pages.HasPrinterInstalled());
    EXPECT_EQ(pages.PaperSize(), QSize(210, 297));
    EXPECT_EQ(pages.DpiX(), TPages::ScreenPpi());
    EXPECT_EQ(pages.Orientation(), QPageLayout::Portrait);
    // 254 mm is ten inches, so it must come to ten times the horizontal dpi.
    EXPECT_EQ(pages.MmToPrinterPxX(254), 10 * pages.DpiX());
    pages.SetOrientation(QPageLayout::Landscape);
    pages.BeginDoc();
    // Landscape swaps the paper to 297 by 210 once BeginDoc has run.
    EXPECT_EQ(pages.PaperSize(), QSize(297, 210));
    EXPECT_EQ(pages.Orientation(), QPageLayout::Landscape);
    pages.EndDoc();
    try {
        // PrintPages(1, 0) must fail with EPagesError while no printer is installed.
        pages.PrintPages(1, 0);
        FAIL() << "printing without a printer";
    } catch (const EPagesError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No hay ninguna impresora instalada."));
    }
}

// A page replayed into a picture at twice its size: the text's ink sits
// where the layout put it, at twice the size.
TEST(Pages, PageImageReplaysTheRecordingToScale) {
    TPages pages;
    Begin(pages);
    pages.DrawText(QStringLiteral("HHHH"));
    pages.EndDoc();
    // Scale 2.0 doubles the image, so every position in the recording maps to twice its value in
    // the picture.
    const QImage image = pages.PageImage(0, 2.0);
    EXPECT_EQ(image.width(), 2 * pages.PaperSizePx().width());
    QRect ink;
    // Ink is the bounding box of every pixel darker than mid grey.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    const TDrawing drawn = Drawn(pages, 0);
    const TDrawnText* text = drawn.Find(QStringLiteral("HHHH"));
    ASSERT_TRUE(text && !ink.isEmpty());
    // The cap height used as the expected ink height comes from Liberation Sans at the recorded
    // pixel size.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(text->pixelSize));
    const QFontMetricsF m(font);
    // bottom() + 1 is the first row under the ink, which for capital H lies on the baseline,
    // within 2 px of twice the recorded y.
    EXPECT_NEAR(ink.bottom() + 1, 2 * text->pos.y(), 2) << "the baseline";
    EXPECT_NEAR(ink.height(), 2 * m.capHeight(), 3);
    // The left edge of the ink lies within 4 px of twice the 10 mm left margin.
    EXPECT_NEAR(ink.left(), 2 * pages.MmToPrinterPxX(10), 4);
}

TEST(Pages, EmptyLastPageIsDroppedButALoneEmptyPageKept) {
    TPages pages;
    // An empty document still keeps its one page, and that page is current.
    pages.BeginDoc();
    pages.EndDoc();
    EXPECT_EQ(pages.PageCount(), 1);
    EXPECT_EQ(pages.Page(), 1);

    Begin(pages);
    pages.DrawText(QStringLiteral("first"));
    // A NewPage with nothing drawn after it leaves an empty last page that EndDoc drops.
    pages.NewPage();
    pages.EndDoc();
    EXPECT_EQ(pages.PageCount(), 1);

    Begin(pages);
    FillPage(pages);
    // The line drawn after FillPage found no room is the one that opens page 2.
    pages.DrawText(QStringLiteral("breaks"));
    pages.EndDoc();
    EXPECT_EQ(pages.PageCount(), 2) << "the line that broke the page is on page 2";
}

TEST(Pages, TabStopRules) {
    TPages pages;
    // A single stop of 15 is expected to yield stops from 15 up to 300.
    pages.SetTabStops({15});
    EXPECT_EQ(pages.TabStops().front(), 15);
    EXPECT_EQ(pages.TabStops().back(), 300);
    // A trailing 0 after 10 is expected to give 20 as the second stop and 200 as the last.
    pages.SetTabStops({10, 0});
    EXPECT_EQ(pages.TabStops()[1], 20);
    EXPECT_EQ(pages.TabStops().back(), 200);
    // Four explicit stops are kept as given and followed by a 0 entry.
    pages.SetTabStops({2, 4, 6, 8});
    EXPECT_EQ(pages.TabStops()[3], 8);
    EXPECT_EQ(pages.TabStops()[4], 0);
    // An empty list is expected to start at 20.
    pages.SetTabStops({});
    EXPECT_EQ(pages.TabStops()[0], 20);
    const struct {
        std::vector<int> tabs;
        const char* message;
    } bad[] = {{{10, 5}, "Tabs stops must be in ascending order"},
               {{0, 5}, "Tabs stops must be greater than 0."}};
    // Descending stops and a first stop of 0 must each be rejected with exactly these messages.
    for (const auto& c : bad) {
        try {
            pages.SetTabStops(c.tabs);
            ADD_FAILURE() << c.message;
        } catch (const EPagesError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(Pages, TabMovesTextToTheNextStop) {
    TPages pages;
    Begin(pages);
    pages.SetTabStops({30});
    pages.DrawText(QStringLiteral("a\tb"));
    pages.EndDoc();
    const TDrawing drawn = Drawn(pages, 0);
    ASSERT_NE(drawn.Find(QStringLiteral("b")), nullptr);
    // Tab stops are measured from the 10 mm left margin, so the stop at 30 puts b at 40 mm.
    EXPECT_EQ(drawn.Find(QStringLiteral("b"))->pos.x(), pages.MmToPrinterPxX(10 + 30));
}

TEST(Pages, LongWordBreaksAfterTheLastCharacterThatFits) {
    TPages pages;
    Begin(pages);
    // Three hundred W cannot fit on one line, so the word must be split over several lines.
    const QString word(300, QLatin1Char('W'));
    pages.DrawText(QStringLiteral("short ") + word);
    pages.EndDoc();
    const QStringList texts = Texts(Drawn(pages, 0));
    ASSERT_GE(texts.size(), 3);
    // "short" stays alone on the first line rather than sharing it with part of the word.
    EXPECT_EQ(texts[0], QStringLiteral("short"));
    // Joining the remaining pieces must give the word back, with no character lost or repeated.
    EXPECT_EQ(texts.mid(1).join(QString()), word);
    // More than 10 characters on the second line rules out breaking after every character.
    EXPECT_GT(texts[1].size(), 10) << "each line holds as many characters as fit";
}

TEST(Pages, JustifiedLinesFillTheWidthButTheLastDoesNot) {
    TPages pages;
    Begin(pages);
    pages.SetTextAlign(taJustified);
    QString paragraph;
    // Sixty words of seven shapes make a paragraph several lines long.
    for (int i = 0; i < 60; ++i)
        paragraph += QStringLiteral("palabra%1 ").arg(i % 7);
    pages.DrawText(paragraph.trimmed());
    pages.EndDoc();
    const TDrawing drawn = Drawn(pages, 0);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(drawn.texts.front().pixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    const QFontMetricsF m(font);
    // Keys each line by its rounded baseline y and keeps its right end; operator[] starts a new
    // line at 0, which max then replaces.
    std::map<int, double> rightEnds;
    for (const TDrawnText& t : drawn.texts) {
        double& end = rightEnds[int(std::lround(t.pos.y()))];
        end = std::max(end, t.pos.x() + m.horizontalAdvance(t.text));
    }
    ASSERT_GE(rightEnds.size(), 3u);
    // The body's right edge: paper width minus the 10 mm right margin, in pixels.
    const double right = pages.PaperSizePx().width() - pages.MmToPrinterPxX(10);
    // Every line but the last must end within 2 px of that edge.
    for (auto it = rightEnds.begin(); std::next(it) != rightEnds.end(); ++it)
        EXPECT_NEAR(it->second, right, 2);
    // The last line ends at least 20 px short of the edge.
    EXPECT_LT(rightEnds.rbegin()->second, right - 20) << "the last line is not widened";
}

TEST(Pages, LineSpacingAndShapesLeaveTheCursorAlone) {
    TPages pages;
    Begin(pages);
    pages.DrawText(QStringLiteral("a"));
    pages.DrawText(QStringLiteral("b"));
    // From here on lines are double spaced, while a and b above stay single.
    pages.SetLineSpacing(lsDouble);
    pages.DrawText(QStringLiteral("c"));
    pages.DrawText(QStringLiteral("d"));
    // The box, arrow, angled text and DrawTextAt below are all expected to leave this y unchanged.
    const int y = pages.CurrentYPos();
    pages.DrawBox(20, 20, 60, 40);
    pages.DrawArrow({20, 50}, {60, 50}, 3, true);
    pages.DrawAngledTextAt(QStringLiteral("vertical"), 100, 90);
    pages.DrawTextAt(QStringLiteral("at"), 150);
    EXPECT_EQ(pages.CurrentYPos(), y);
    pages.EndDoc();
    const TDrawing drawn = Drawn(pages, 0);
    const double single = drawn.Find("b")->pos.y() - drawn.Find("a")->pos.y();
    // The step from c to d must be twice the step from a to b, within 1 px.
    EXPECT_NEAR(drawn.Find("d")->pos.y() - drawn.Find("c")->pos.y(), 2 * single, 1);
    EXPECT_GE(drawn.rects.size() + drawn.lines.size(), 3u) << "the box, the shaft and the head";
    ASSERT_TRUE(drawn.Find("at"));
    // DrawTextAt takes x in millimetres from the paper's left edge, not from the margin as tab
    // stops do, so 150 mm becomes MmToPrinterPxX(150).
    EXPECT_EQ(drawn.Find("at")->pos.x(), pages.MmToPrinterPxX(150));
    EXPECT_TRUE(drawn.Find("vertical"));
}

TEST(Pages, HugeHangIndentStillEnds) {
    TPages pages;
    Begin(pages);
    pages.SetHangIndent(-400); // the first line starts beyond the paper
    // The text must still be drawn and the call must return.
    pages.DrawText(QStringLiteral("abc def"));
    // Reset so that nothing after this draws with the huge indent.
    pages.SetHangIndent(0);
    pages.EndDoc();
    const QStringList texts = Texts(Drawn(pages, 0));
    // Two pieces that join back into the original text.
    EXPECT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.join(QString()), QStringLiteral("abc def"));
}

TEST(Pages, CurrencyColumnKeepsDigitsAlignedAndParenthesisOutside) {
    TPages pages;
    Begin(pages);
    // Negative amounts in currency columns are drawn inside parentheses.
    pages.SetNegsToParenthesesInCurrCols(true);
    pages.AddColumn(10, 60, caLeft);
    // The currency column spans 60 to 100 mm, so its right edge is MmToPrinterPxX(100).
    pages.AddColumn(60, 100, caCurrency);
    pages.DrawTextAcrossCols({QStringLiteral("a"), QStringLiteral("1,234.50")});
    pages.DrawTextAcrossCols({QStringLiteral("b"), QStringLiteral("-1,234.50")});
    pages.EndDoc();
    const TDrawing drawn = Drawn(pages, 0);
    const TDrawnText* positive = drawn.Find(QStringLiteral("1,234.50"));
    const TDrawnText* negative = drawn.Find(QStringLiteral("(1,234.50)"));
    ASSERT_TRUE(positive && negative);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(positive->pixelSize));
    // Hinting and kerning are turned off so that the advances are measured without them.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    const QFontMetrics m(font);
    const int right = pages.MmToPrinterPxX(100);
    // The last digit of each amount ends 1 px left of the column edge, so the digits line up and
    // the closing parenthesis of the negative amount hangs past the edge.
    EXPECT_EQ(positive->pos.x() + m.horizontalAdvance(QStringLiteral("1,234.50")), right - 1);
    EXPECT_EQ(negative->pos.x() + m.horizontalAdvance(QStringLiteral("(1,234.50")), right - 1);
    EXPECT_GT(negative->pos.x() + m.horizontalAdvance(QStringLiteral("(1,234.50)")), right);
    // The positive amount fits, so no clip was in force.
    EXPECT_FALSE(positive->clipped);
}

TEST(Pages, TextWiderThanItsColumnIsClippedToIt) {
    TPages pages;
    Begin(pages);
    // A 4 mm column is too narrow for 2,700,180, so drawing it must set the clip.
    pages.AddColumn(10, 14, caRight);
    pages.DrawTextAcrossCols({QStringLiteral("2,700,180")});
    pages.EndDoc();
    const TDrawing drawn = Drawn(pages, 0);
    const TDrawnText* text = drawn.Find(QStringLiteral("2,700,180"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->clipped);
}

TEST(Pages, ColumnsAndTheirErrors) {
    TPages pages;
    Begin(pages);
    pages.AddColumn(10, 50, caLeft);
    EXPECT_EQ(pages.GetColumnInfo(0).ColRight, 50);
    // Column 40 to 80 overlaps 10 to 50, and index 1 does not exist while there is one column;
    // each must throw one of the two messages.
    for (auto bad : {std::function<void()>([&] { pages.AddColumn(40, 80, caRight); }),
                     std::function<void()>([&] { pages.GetColumnInfo(1); })}) {
        try {
            bad();
            ADD_FAILURE();
        } catch (const EPagesError& e) {
            EXPECT_TRUE(e.message() == QStringLiteral("Columns overlap!") ||
                        e.message() == QStringLiteral("GetColumnInfo: index out of range"));
        }
    }
    pages.ClearColumns();
    // The first column is expected to start at the 10 mm margin and end at 115, and the second to
    // end at 210; with no alignment given for it, the second is expected to be left aligned.
    pages.AddColumns({0, 50}, {caRight});
    EXPECT_EQ(pages.GetColumnInfo(0).ColLeft, 10);
    EXPECT_EQ(pages.GetColumnInfo(0).ColRight, 10 + 105);
    EXPECT_EQ(pages.GetColumnInfo(1).ColRight, 210);
    EXPECT_EQ(pages.GetColumnInfo(1).ColAlign, caLeft);
    // A CR LF inside a cell splits it over two lines, so "one" and "two" come out as separate
    // texts after "x".
    pages.DrawMultilineCols({QStringLiteral("x"), QStringLiteral("one\r\ntwo")});
    pages.EndDoc();
    EXPECT_EQ(Texts(Drawn(pages, 0)),
              QStringList({QStringLiteral("x"), QStringLiteral("one"), QStringLiteral("two")}));
}

TEST(Pages, ColumnHeadersRepeatAfterAPageBreak) {
    TPages pages;
    Begin(pages);
    pages.AddColumn(10, 100, caLeft);
    pages.AddColumnHeaders({QStringLiteral("Lugar")});
    // Two hundred rows are more than a page holds, which forces at least one break.
    for (int i = 0; i < 200; ++i)
        pages.DrawTextAcrossCols({QStringLiteral("row %1").arg(i)});
    pages.EndDoc();
    ASSERT_GT(pages.PageCount(), 1);
    // Lugar is expected as the first text of every page, including each page after the first.
    for (int p = 0; p < pages.PageCount(); ++p)
        EXPECT_EQ(Texts(Drawn(pages, p)).front(), QStringLiteral("Lugar")) << p;
}

TEST(Pages, GroupMovesWholeAndShortRoomStartsANewPage) {
    TPages pages;
    Begin(pages);
    FillPage(pages);
    pages.NewPage();
    // Leave room for exactly three lines, then a group of five.
    while (pages.HasSpaceForLines(4))
        pages.NewLine(1);
    // Five lines do not fit in that room, so the group is expected to move whole to the next page.
    pages.BeginGroup();
    ASSERT_TRUE(pages.InGroup());
    for (int i = 0; i < 5; ++i)
        pages.DrawText(QStringLiteral("g%1").arg(i));
    pages.EndGroup();
    // Page count after the group; the group sits on the page at index groupPage - 1.
    const int groupPage = pages.PageCount();
    // Less than two lines left: no group, a new page.
    while (pages.HasSpaceForLines(2))
        pages.NewLine(1);
    pages.BeginGroup();
    EXPECT_FALSE(pages.InGroup());
    EXPECT_EQ(pages.PageCount(), groupPage + 1);
    pages.DrawText(QStringLiteral("after"));
    pages.EndDoc();
    const QStringList moved = Texts(Drawn(pages, groupPage - 1));
    EXPECT_EQ(moved, QStringList({"g0", "g1", "g2", "g3", "g4"}));
    EXPECT_NEAR(Drawn(pages, groupPage - 1).Find(QStringLiteral("g0"))->pos.y(),
                Drawn(pages, 0).Find(QStringLiteral("line 0"))->pos.y(), 1)
        << "the moved group starts at the top of the body";
    // A second BeginGroup while one is open must throw.
    EXPECT_THROW(
        {
            pages.BeginDoc();
            pages.BeginGroup();
            pages.BeginGroup();
        },
        EPagesError);
    // Clear resets the pages, so the BeginGroup that follows is not nested.
    pages.Clear();
    pages.BeginDoc();
    pages.BeginGroup();
    // NewPage inside a group must throw.
    EXPECT_THROW(pages.NewPage(), EPagesError);
}

TEST(Pages, GroupTallerThanThePageEnds) {
    TPages pages;
    Begin(pages);
    // A group taller than a page cannot move whole; the test expects it to spread over at least
    // three pages and EndGroup to return.
    pages.BeginGroup();
    for (int i = 0; i < 300; ++i)
        pages.DrawText(QStringLiteral("tall %1").arg(i));
    pages.EndGroup();
    pages.EndDoc();
    EXPECT_GE(pages.PageCount(), 3);
    int total = 0;
    for (int p = 0; p < pages.PageCount(); ++p)
        total += int(Drawn(pages, p).texts.size());
    // Each of the 300 lines is drawn exactly once across all pages.
    EXPECT_EQ(total, 300);
}

TEST(Pages, HeaderFooterAndPageNumberOnEveryPage) {
    TPages pages;
    Begin(pages);
    pages.SetTextAlign(taCenter);
    pages.AddTextToHeader(QStringLiteral("Title"));
    pages.AddLineToFooter(false);
    // <<PageNumber>> is replaced page by page, so page index p shows Página p + 1.
    pages.AddTextToFooter(QStringLiteral("Página <<PageNumber>>"));
    pages.SetTextAlign(taLeft);
    for (int i = 0; i < 120; ++i)
        pages.DrawText(QStringLiteral("body %1").arg(i));
    pages.EndDoc();
    ASSERT_GE(pages.PageCount(), 2);
    for (int p = 0; p < pages.PageCount(); ++p) {
        const TDrawing drawn = Drawn(pages, p);
        EXPECT_TRUE(drawn.Find(QStringLiteral("Página %1").arg(p + 1))) << p;
        // The header title is expected as the first text drawn on every page.
        EXPECT_EQ(drawn.texts.front().text, QStringLiteral("Title"));
        // The line added with AddLineToFooter is expected to show up as a filled rect.
        EXPECT_FALSE(drawn.rects.empty()) << "the footer rule";
        const double footerY = drawn.Find(QStringLiteral("Página %1").arg(p + 1))->pos.y();
        for (const TDrawnText& t : drawn.texts)
            if (t.text.startsWith(QStringLiteral("body"))) {
                // Body lines must stay above the footer's baseline.
                EXPECT_LT(t.pos.y(), footerY);
            }
    }
}

TEST(Pages, HeaderThatFillsThePageRaisesInsteadOfLooping) {
    TPages pages;
    Begin(pages);
    // Five header lines at 200 pt leave no room for the body.
    pages.SetFontSize(200);
    for (int i = 0; i < 5; ++i)
        pages.AddTextToHeader(QStringLiteral("H"));
    pages.SetFontSize(10);
    try {
        // Drawing the body must raise EPagesError instead of breaking pages forever.
        pages.DrawText(QStringLiteral("body"));
        ADD_FAILURE() << "no error";
    } catch (const EPagesError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("El encabezado y el pie de página no dejan lugar "
                                              "para una sola línea del cuerpo de la página."));
    }
}

TEST(Pages, PageChangesAndConversions) {
    TPages pages;
    int changes = 0;
    // Counts the calls of the preview page callback.
    pages.OnPreviewPageChanged = [&](TPages&) { ++changes; };
    pages.SetPage(3);
    // SetPage with no pages does not call back.
    EXPECT_EQ(changes, 0) << "no pages";
    Begin(pages);
    for (int i = 0; i < 3; ++i)
        pages.NewPage();
    pages.DrawText(QStringLiteral("last"));
    pages.EndDoc();
    // EndDoc calls back once.
    EXPECT_EQ(changes, 1);
    pages.SetPage(9);
    // A page past the end is clamped to the last one, 4.
    EXPECT_EQ(pages.Page(), 4);
    pages.SetPage(4);
    // SetPage(9) and SetPage(4) together add one call.
    EXPECT_EQ(changes, 2);
    pages.SetPageMargins(QMargins(20, 15, 20, 15));
    EXPECT_EQ(pages.PageMargins(), QMargins(20, 15, 20, 15));
    // Converting 123 mm to pixels and back must give 123.
    EXPECT_EQ(pages.PrinterPxToMmX(pages.MmToPrinterPxX(123)), 123);
}

// A printer that prints into a PDF in memory and counts what it is asked.
class TPdfPrinter : public TPrinterAccess {
public:
    bool HasPrinter() const override { return true; }
    QString CurrentPrinterName() const override { return QStringLiteral("PDF"); }
    bool ReadMetrics(QPageLayout::Orientation orientation, TPrinterMetrics& m) override {
        m.dpiX = m.dpiY = 300;
        m.physicalSize =
            orientation == QPageLayout::Portrait ? QSize(2480, 3508) : QSize(3508, 2480);
        m.physicalOffset = QPoint(50, 50);
        return true;
    }
    QPagedPaintDevice* BeginJob(const QString& title, QPageLayout::Orientation,
                                int resolution) override {
        ++jobs;
        lastTitle = title;
        // Each job opens the buffer and a new QPdfWriter on it at the resolution asked; the counts
        // and the title are kept for the test.
        buffer.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&buffer);
        writer->setResolution(resolution);
        return writer.get();
    }
    bool EndJob() override {
        ++ended;
        // The writer is destroyed before the buffer closes; the written bytes stay readable
        // through buffer.data() afterwards.
        writer.reset();
        buffer.close();
        return true;
    }
    int jobs = 0, ended = 0;
    QString lastTitle;
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
};

TEST(Pages, PrintPagesRangeRules) {
    TPdfPrinter printer;
    TPages pages(&printer);
    EXPECT_TRUE(pages.HasPrinterInstalled());
    // With this printer the layout uses its 300 dpi instead of screen resolution.
    EXPECT_EQ(pages.DpiX(), 300);
    Begin(pages);
    for (int i = 0; i < 3; ++i) {
        pages.DrawText(QStringLiteral("page %1").arg(i + 1));
        pages.NewPage();
    }
    pages.DrawText(QStringLiteral("page 4"));
    pages.EndDoc();
    ASSERT_EQ(pages.PageCount(), 4);
    // A range whose start lies past its end is expected to still open and end one job.
    pages.PrintPages(3, 2);
    EXPECT_EQ(printer.jobs, 1);
    EXPECT_EQ(printer.ended, 1);
    EXPECT_TRUE(printer.lastTitle.endsWith(QStringLiteral(" document")));
    // Size of the buffer after that job, kept to compare with a full print.
    const qsizetype empty = printer.buffer.data().size();
    // 0 as the last page is expected to print through to the end.
    pages.PrintPages(1, 0);
    EXPECT_EQ(printer.ended, 2);
    EXPECT_GT(printer.buffer.data().size(), empty);
    const QByteArray& pdf = printer.buffer.data();
    // "/Type /Pages" contains "/Type /Page", so the tree nodes are subtracted to leave the four
    // page objects.
    EXPECT_EQ(pdf.count("/Type /Page") - pdf.count("/Type /Pages"), 4);
}

} // namespace
} // namespace vm::test
