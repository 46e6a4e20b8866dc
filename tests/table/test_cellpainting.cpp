// The painting of results table cells on offscreen images: bars, numbers,
// the winner's colour, the total cell, and the colour and text rules behind
// them.

#include "guiapp.h"
#include "results/definitionsloader.h"
#include "results/resultsserver.h"
#include "table/celldrawing.h"
#include "table/resultscellpainter.h"
#include "table/resultsmodel.h"
#include "tabletables.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace vm;
using namespace vm::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

QImage White(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// A painter with a fixed face and no text smoothing, so that text pixels
// carry exactly the pen's colour.
struct Canvas {
    explicit Canvas(QImage& image) : painter(&image) {
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
    }
    QPainter painter;
};

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

bool HasColour(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

} // namespace

TEST(CellDrawing, BlendAndContrastColours) {
    const TColorRef blue = RGBRef(0, 128, 255);
    EXPECT_EQ(BlendColor(0xFFFFFF, blue, 0), 0xFFFFFFu);
    EXPECT_EQ(BlendColor(0xFFFFFF, blue, 100), blue);
    EXPECT_EQ(BlendColor(0xFFFFFF, blue, 50), RGBRef(128, 192, 255)); // 255 - 127, 255 - 63
    EXPECT_EQ(BlendColor(0x000000, blue, 25), RGBRef(0, 32, 63));
    EXPECT_EQ(BlendColor(0xFFFFFF, RGBRef(0, 0, 0), 200), RGBRef(1, 1, 1)); // -255 kept in a byte
    EXPECT_EQ(ContrastColor(RGBRef(128, 192, 255), 0xFFFFFF, 0), 0u);
    EXPECT_EQ(ContrastColor(RGBRef(0, 0, 128), 0xFFFFFF, 0), 0xFFFFFFu);
}

TEST(CellDrawing, TextsOfNumbersAndShares) {
    const QLocale mexico(QLocale::Spanish, QLocale::Mexico);
    const QLocale germany(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ValueText(kNaN, mexico), "-");
    EXPECT_EQ(ValueText(12, mexico), "    12");
    EXPECT_EQ(ValueText(0, mexico), "     0");
    EXPECT_EQ(ValueText(1234567, mexico), "1,234,567");
    EXPECT_EQ(ValueText(1234, germany), " 1.234");
    EXPECT_EQ(ValueText(1234, QLocale::c()), " 1,234"); // grouped even where the locale omits it
    EXPECT_EQ(PercentText(0.5, mexico), "50.00%");
    EXPECT_EQ(PercentText(0.123456, germany), "12,35%");
    EXPECT_EQ(PercentText(12.5, mexico), "1,250.00%");
    EXPECT_EQ(BarWidth(0.5, 84), 40);
    EXPECT_EQ(BarWidth(0.999, 84), 79);
    EXPECT_EQ(BarWidth(kNaN, 84), 0);
    EXPECT_EQ(BarWidth(kInf, 84), 0);
    EXPECT_EQ(BarWidth(-0.2, 84), 0);
}

TEST(CellDrawing, HalfShareDrawsAFortyPixelBarTintedHalfway) {
    QImage image = White(100, 18);
    {
        Canvas c(image);
        DrawBar(c.painter, QRect(0, 0, 84, 18), RGBRef(0, 128, 255), 0.5,
                QLocale(QLocale::Spanish, QLocale::Mexico));
    }
    const QColor fill(128, 192, 255),
        light = ToQColor(BlendColor(0xFFFFFF, RGBRef(0, 128, 255), 25)),
        dark = ToQColor(BlendColor(0, RGBRef(0, 128, 255), 25));
    const int lastFillRow = 15; // rows 2 to 15; the text ends above it
    for (int x = 3; x < 42; ++x)
        ASSERT_EQ(At(image, x, lastFillRow), fill) << x;
    EXPECT_EQ(At(image, 2, lastFillRow), light); // left edge on the bar's first column
    EXPECT_EQ(At(image, 20, 2), light);          // top edge
    EXPECT_EQ(At(image, 42, lastFillRow), dark); // right edge just after the 40 filled columns
    EXPECT_EQ(At(image, 20, 16), dark);          // bottom edge
    EXPECT_EQ(At(image, 43, lastFillRow), QColor(Qt::white));
    EXPECT_EQ(At(image, 1, lastFillRow), QColor(Qt::white));
    // "50.00%" in black: the fill is light.
    EXPECT_TRUE(HasColour(image, QRect(8, 3, 60, 12), Qt::black));
}

// A bar that ends inside its number leaves the digits whole: no edge line
// crosses the text, and the part of a light number past the bar's end is
// drawn in the cell's pen, not white on white.
TEST(CellDrawing, BarEndingInsideTheNumberLeavesItLegible) {
    const QLocale mexico(QLocale::Spanish, QLocale::Mexico);
    struct Case {
        TColorRef colour;
        double share;
        int width;
    };
    // The second bar is dark enough for white digits, which run past it.
    for (const Case c : {Case{RGBRef(0, 128, 255), 0.2788, 84}, Case{RGBRef(0, 0, 128), 0.6, 60}}) {
        QImage image = White(100, 18);
        int textEnd = 0;
        {
            Canvas canvas(image);
            DrawBar(canvas.painter, QRect(0, 0, c.width, 18), c.colour, c.share, mexico);
            textEnd =
                8 + canvas.painter.fontMetrics().horizontalAdvance(PercentText(c.share, mexico));
        }
        const int right = 2 + BarWidth(c.share, c.width);
        ASSERT_LT(right, textEnd - 4) << "the bar must end inside the number";
        const QColor dark = ToQColor(BlendColor(0, c.colour, 25));
        // The rows of the digits.
        EXPECT_FALSE(HasColour(image, QRect(right, 4, 1, 9), dark)) << c.share;
        EXPECT_EQ(At(image, right, 16), dark) << "the bottom edge still ends there";
        EXPECT_TRUE(HasColour(image, QRect(right + 1, 3, textEnd - right - 1, 12), Qt::black))
            << "the digits past the bar keep the pen's colour";
    }
}

TEST(CellDrawing, ZeroNaNAndInfinityDrawNoBar) {
    const QLocale locale(QLocale::Spanish, QLocale::Mexico);
    auto draw = [&](double value) {
        QImage image = White(100, 18);
        Canvas c(image);
        DrawBar(c.painter, QRect(0, 0, 84, 18), RGBRef(250, 30, 5), value, locale);
        return image;
    };
    auto text = [&](const QString& t) {
        QImage image = White(100, 18);
        Canvas c(image);
        c.painter.setFont(CellHeightFont(c.painter.font(), 12));
        DrawTextAt(c.painter, 8, 3, t);
        return image;
    };
    EXPECT_EQ(draw(0), text("0.00%"));
    EXPECT_EQ(draw(kNaN), text("n/d"));
    EXPECT_EQ(draw(kInf), text("n/d"));
}

TEST(CellDrawing, NumberEndsEightPixelsFromTheRight) {
    QImage image = White(100, 18);
    {
        Canvas c(image);
        DrawNumber(c.painter, QRect(0, 0, 84, 18), 1234,
                   QLocale(QLocale::Spanish, QLocale::Mexico));
    }
    EXPECT_TRUE(HasColour(image, QRect(60, 1, 16, 16), Qt::black));
    EXPECT_FALSE(HasColour(image, QRect(76, 0, 24, 18), Qt::black));
}

TEST(CellDrawing, TotalCellIsGreyWithDashedSides) {
    QImage image = White(100, 18);
    {
        Canvas c(image);
        DrawTotalCell(c.painter, QRect(10, 0, 80, 18));
    }
    EXPECT_EQ(At(image, 50, 9), QColor(224, 224, 224));
    EXPECT_EQ(At(image, 11, 9), QColor(224, 224, 224));
    for (int x : {8, 88}) { // 2 pixels left of each edge, dashed: grey runs and gaps
        int grey = 0;
        for (int y = 0; y < 18; ++y)
            grey += At(image, x, y) == QColor(128, 128, 128);
        EXPECT_GT(grey, 4) << x;
        EXPECT_LT(grey, 18) << x;
    }
}

namespace {

// A model over the four-key table and a painter of its cells.
struct Painted {
    Painted()
        : defs(CreateGlobalColumnDefinitions()),
          table(MakeElectionTable(kFourKeyFields, kFourKeyRows)) {
        server.SetColumnasList(defs.get());
        server.SetSourceDataSet(table.get());
        server.SetActive(true);
        model.SetResultadosDataSource(&server);
        model.SetRootDisplayLabel("Quenvaro");
        model.SetActive(true);
        painter.SetLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
    }
    int ColumnOf(const char* field) const {
        for (int c = 0; c < model.ColumnCount(); ++c)
            if (model.Column(c).tag && model.Column(c).tag->FieldName() == field) return c;
        return -1;
    }
    QImage Cell(const TResultsNode& node, const char* field, TRSLVColumnasItem** shown = nullptr) {
        QImage image = White(100, 18);
        Canvas c(image);
        TRSLVColumnasItem* col =
            painter.PaintCell(c.painter, node, field ? ColumnOf(field) : 0, QRect(0, 0, 84, 18),
                              false, c.painter.font(), Qt::black);
        if (shown) *shown = col;
        return image;
    }
    // What DrawNumber paints with the row's font, in a colour, bold or not.
    QImage Number(const TResultsNode& node, double value, const QColor& colour, bool bold) {
        QImage image = White(100, 18);
        Canvas c(image);
        QFont font = CellHeightFont(c.painter.font(), 18 - node.depth - 2);
        font.setBold(bold);
        c.painter.setFont(font);
        c.painter.setPen(colour);
        DrawNumber(c.painter, QRect(0, 0, 84, 18), value,
                   QLocale(QLocale::Spanish, QLocale::Mexico));
        return image;
    }

    std::unique_ptr<TRSLVColumnasList> defs;
    std::unique_ptr<TClientDataSet> table;
    TRSLVResultadosServer server;
    TResultsTreeModel model;
    TResultsCellPainter painter{model};
};

} // namespace

TEST(CellPainter, WinnerIsBoldInItsColourAndOthersPlain) {
    Painted p;
    const TResultsNode& root = *p.model.StateRootNode();
    EXPECT_EQ(p.Cell(root, "PRI"), p.Number(root, 980, TResultsCellPainter::WinnerColor(), true));
    EXPECT_EQ(p.Cell(root, "PAN"), p.Number(root, 710, Qt::black, false));
    const TResultsNode& second = *root.children[1]; // district 2: PRD 90 beats PRI 80
    EXPECT_EQ(p.Cell(second, "PRD"),
              p.Number(second, 90, TResultsCellPainter::WinnerColor(), true));
    EXPECT_EQ(p.Cell(second, "PRI"), p.Number(second, 80, Qt::black, false));
}

TEST(CellPainter, LevelColumnShowsTheKeyTextAndPassesItsDefinition) {
    Painted p;
    TResultsNode& root = *p.model.StateRootNode();
    TRSLVColumnasItem* shown = reinterpret_cast<TRSLVColumnasItem*>(1);
    p.Cell(root, nullptr, &shown);
    EXPECT_EQ(shown, nullptr);
    p.model.LoadAllChildren(&root);
    const TResultsNode& section = *root.children[0]->children[0]->children[0];
    p.Cell(section, nullptr, &shown);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->FieldName(), "Seccion");
    p.Cell(root, "PAN", &shown);
    EXPECT_EQ(shown->FieldName(), "PAN");
}

TEST(CellPainter, TotalCellIsGreyInBothKinds) {
    Painted p;
    const TResultsNode& root = *p.model.StateRootNode();
    for (TDisplayKind kind : {dkNumeric, dkGraphic}) {
        p.model.SetDisplayKind(kind);
        const QImage cell = p.Cell(root, "VotTot");
        EXPECT_EQ(At(cell, 5, 17), QColor(224, 224, 224)) << kind;
        EXPECT_TRUE(HasColour(cell, QRect(81, 0, 2, 18), QColor(128, 128, 128))) << kind;
    }
}

TEST(CellPainter, GraphicKindDrawsSharesAsBars) {
    Painted p;
    p.model.SetDisplayKind(dkGraphic);
    const TResultsNode& root = *p.model.StateRootNode();
    // PRI: 980 of 1,989 total votes (void votes included): a 39-pixel bar.
    const double share = 980.0 / 1989.0;
    const QImage cell = p.Cell(root, "PRI");
    QImage expected = White(100, 18);
    {
        Canvas c(expected);
        QFont font = CellHeightFont(c.painter.font(), 16);
        font.setBold(true);
        c.painter.setFont(font);
        c.painter.setPen(TResultsCellPainter::WinnerColor());
        DrawBar(c.painter, QRect(0, 0, 84, 18), RGBRef(65, 168, 2), share,
                QLocale(QLocale::Spanish, QLocale::Mexico));
    }
    EXPECT_EQ(cell, expected);
    EXPECT_EQ(BarWidth(share, 84), 39);
}

// A place whose votes pass its list (a special booth's voters come from
// elsewhere) explains its participation in the hint of the total votes;
// a place under 100 % and the other columns have no such hint.
TEST(CellPainter, ParticipationOverAHundredExplainsTheSpecialBooths) {
    std::vector<std::vector<int>> rows = kFourKeyRows;
    rows[6] = {2, 3, 300, 257, 1, 0, 270, 280, 290, 0, 2}; // a special booth, no list
    Painted p;
    p.model.SetActive(false);
    p.server.SetActive(false);
    p.server.SetSourceDataSet(nullptr);
    p.table = MakeElectionTable(kFourKeyFields, rows);
    p.server.SetSourceDataSet(p.table.get());
    p.server.SetActive(true);
    p.model.SetActive(true);
    TResultsNode& root = *p.model.StateRootNode();
    p.model.LoadAllChildren(&root);
    const TResultsNode& over = *root.children[1]->children[0]->children[0];  // section 300
    const TResultsNode& under = *root.children[0]->children[0]->children[0]; // section 100
    const QRect cell(0, 0, 84, 18);
    const QFont font;
    const QString hint = p.painter.CellHint(over, p.ColumnOf("VotTot"), cell, false, font);
    EXPECT_TRUE(hint.contains(QStringLiteral("casillas especiales"))) << hint.toStdString();
    EXPECT_TRUE(p.painter.CellHint(under, p.ColumnOf("VotTot"), cell, false, font).isEmpty());
    EXPECT_TRUE(p.painter.CellHint(over, p.ColumnOf("PAN"), cell, false, font).isEmpty());
}
