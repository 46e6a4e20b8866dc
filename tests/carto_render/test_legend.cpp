// The legend: party counts and their order, the colour scale and its marks,
// the title block in the bottom-right corner, and the truncated position.
#include "carto/render/legendlayer.h"

#include "results/columnasitem.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vm {
namespace {

struct Parties {
    std::vector<std::unique_ptr<TRSLVColumnasItem>> items;
    TRSLVColumnasItem* add(const QString& name, TColorRef colour = 0x0000FF) {
        items.push_back(std::make_unique<TRSLVColumnasItem>(nullptr));
        items.back()->SetEncabezado(name);
        items.back()->SetColor(colour);
        return items.back().get();
    }
};

// Feeds the counts in order, one party per count, named by position.
std::vector<QString> listedAfterPaint(const std::vector<int>& counts) {
    Parties parties;
    TLayeredImage image(QSize(300, 300));
    auto* legend = new TLegendLayer({10, 10, 90, 240}, image, nullptr);
    for (size_t i = 0; i < counts.size(); ++i) {
        TRSLVColumnasItem* p = parties.add(QStringLiteral("P%1").arg(i));
        for (int k = 0; k < counts[i]; ++k)
            legend->AddPartido(p);
    }
    image.Render();
    std::vector<QString> order;
    for (int i = 0; i < legend->PartidoCount(); ++i)
        order.push_back(QStringLiteral("%1:%2")
                            .arg(legend->GetPartido(i)->Encabezado())
                            .arg(legend->GetPartidoCount(i)));
    return order;
}

TEST(Legend, PartiesAreListedByCountKeepingTheSortsOwnOrder) {
    EXPECT_EQ(listedAfterPaint({2, 5, 5, 1}),
              (std::vector<QString>{"P1:5", "P2:5", "P0:2", "P3:1"}));
    EXPECT_EQ(listedAfterPaint({3, 3, 4}), (std::vector<QString>{"P2:4", "P1:3", "P0:3"}));
}

TEST(Legend, AddPartidoCountsRepeatsAndIgnoresNone) {
    Parties parties;
    TLayeredImage image(QSize(100, 100));
    auto& legend = *new TLegendLayer({10, 10, 90, 240}, image, nullptr);
    TRSLVColumnasItem* p = parties.add(QStringLiteral("PAN"));
    legend.AddPartido(p);
    legend.AddPartido(nullptr);
    legend.AddPartido(p);
    legend.AddPartido(p);
    ASSERT_EQ(legend.PartidoCount(), 1);
    EXPECT_EQ(legend.GetPartidoCount(0), 3);
    legend.Reset();
    EXPECT_EQ(legend.PartidoCount(), 0);
}

TEST(Legend, EmptyPartyListDrawsABoxSevenPixelsHigh) {
    TLayeredImage image(QSize(200, 300));
    auto* legend = new TLegendLayer({10, 10, 90, 240}, image, nullptr);
    legend->SetTitle(QString());
    const QImage img = image.Render();
    // The frame's left column runs from the top row down through row 16.
    EXPECT_NE(img.pixel(5, 10), 0xFFFFFFFF);
    EXPECT_NE(img.pixel(5, 16), 0xFFFFFFFF);
    EXPECT_EQ(img.pixel(5, 17), 0xFFFFFFFF);
    EXPECT_EQ(legend->Position().Right, 30); // left + widest entry (none) + 20
}

TEST(Legend, ScaleMarksRunFromMinimumToMaximum) {
    TLayeredImage image(QSize(200, 300));
    auto& legend = *new TLegendLayer({10, 10, 80, 110}, image, nullptr);
    legend.SetSteps(3);
    const auto marks = legend.ScaleMarks(12);
    ASSERT_EQ(marks.size(), 5u);
    const char* want[] = {"0.00%", "25.00%", "50.00%", "75.00%", "100.00%"};
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i].Text, QString::fromLatin1(want[i]));
    EXPECT_EQ(marks.front().Y, 13);
    EXPECT_EQ(marks.back().Y, 10 + (100 - 12 - 10) + 3);
    legend.SetMinValue(0.2);
    legend.SetMaxValue(0.6);
    legend.SetSteps(1);
    EXPECT_EQ(legend.ScaleMarks(12).at(1).Text, QStringLiteral("40.00%"));
}

TEST(Legend, ScaleFadesFromClearToTheFullColour) {
    TLayeredImage image(QSize(200, 300));
    auto* legend = new TLegendLayer({10, 10, 80, 110}, image, nullptr);
    legend->SetLegendType(TMapInfoType::miParticipacion);
    legend->SetColor(0xFF0000FF);
    const QImage img = image.Render();
    const QColor top = img.pixelColor(12, 11), bottom = img.pixelColor(12, 108);
    EXPECT_GT(top.blue(), 200);
    EXPECT_GT(top.red(), 200); // nearly the white background
    EXPECT_LT(bottom.red(), 30);
    EXPECT_GT(bottom.blue(), 200);
}

TEST(Legend, TitleBlockSitsInTheBottomRightCorner) {
    TLayeredImage image(QSize(400, 300));
    auto* legend = new TLegendLayer({10, 10, 90, 240}, image, nullptr);
    legend->SetTitle(QStringLiteral("Elección de Gobernador, 2010"));
    legend->SetLegendType(TMapInfoType::miParticipacion);
    legend->SetColor(0);
    const QImage img = image.Render();
    EXPECT_NE(img.pixel(397, 297), 0xFFFFFFFF); // the frame's corner, edges excluded
    EXPECT_EQ(img.pixel(398, 298), 0xFFFFFFFF);
    EXPECT_EQ(img.pixel(150, 290), 0xFFFFFFFF); // left of the box
}

// Text drawn into a picture at scale 1 spans what the font's outlines span:
// glyphs snapped to pixels on their own ("P RI", "G obernador") would not.
TEST(Legend, TextKeepsTheFontsOwnAdvanceAtScaleOne) {
    auto inkWidth = [](const QImage& image) {
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left + 1;
    };
    for (const QFont& font : {LegendFont(8), LegendFont(8, true), LegendFont(12)})
        for (const QString& text : {QStringLiteral("PRI"), QStringLiteral("Gobernador")}) {
            QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setFont(font);
                LegendText(painter, 10, 5, text);
            }
            QPainterPath outline;
            outline.addText(0, 0, font, text);
            // Within a pixel and a half, or 4 % of a long word.
            const double width = outline.boundingRect().width();
            EXPECT_NEAR(inkWidth(image), width, std::max(1.5, 0.04 * width))
                << text.toStdString() << " at " << font.pixelSize() << " px";
        }
}

// A source line longer than the title stays inside the title block's box.
TEST(Legend, TheTitleBoxHoldsALongSourceLine) {
    TLayeredImage image(QSize(600, 300));
    auto* legend = new TLegendLayer({10, 10, 90, 240}, image, nullptr);
    legend->SetTitle(QStringLiteral("Diputados, 1977"));
    legend->SetFuente(
        QStringLiteral("Fuente: cómputos distritales de la Comisión Estatal Electoral, "
                       "publicados en el periódico oficial"));
    legend->SetLegendType(TMapInfoType::miParticipacion);
    const QImage img = image.Render();
    QFontMetrics fuente(LegendFont(7));
    const int textLeft = 600 - fuente.horizontalAdvance(legend->Fuente()) - 10;
    ASSERT_GT(textLeft, 5);
    // Below the text only the box's frame is drawn: its left side comes
    // before the source line's first pixel.
    int frame = 100;
    while (frame < 600 && img.pixel(frame, 296) == 0xFFFFFFFF)
        ++frame;
    EXPECT_LT(frame, textLeft);
}

TEST(Legend, PositionIsTruncated) {
    TLayeredImage image(QSize(100, 100));
    auto* legend = new TLegendLayer({0, 0, 1, 1}, image, nullptr);
    legend->SetLocation(QRectF(QPointF(10.7, 10.2), QPointF(80.9, 240.5)));
    EXPECT_EQ(legend->Position(), (TPixelRect{10, 10, 80, 240}));
}

} // namespace
} // namespace vm
