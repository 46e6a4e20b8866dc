// Helpers of the chart tests: the device and font the pixel tests use, and
// the check that marks neither cover each other nor leave the chart.
#pragma once

#include "chart/chartlayout.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vm::test {

// A 96-dpi picture to measure text on, as the renderer's pictures are.
inline const QImage& TestDevice() {
    static const QImage device(8, 8, QImage::Format_ARGB32_Premultiplied);
    return device;
}

// Every text of the chart in the test font, installed with the build's
// packages, so that measurements do not depend on the face map.
inline void UseTestFont(TChart& chart) {
    const QString face = QStringLiteral("DejaVu Sans");
    for (TChartFont* font :
         {&chart.Title.Font, &chart.SubTitle.Font, &chart.Foot.Font, &chart.Legend.Font,
          &chart.LeftAxis.LabelsFont, &chart.BottomAxis.LabelsFont})
        font->Face = face;
    for (int s = 0; s < chart.SeriesCount(); ++s)
        chart.Series(s).Marks.Font.Face = face;
}

inline void ExpectMarksApartAndInside(const TChartLayout& layout, const QRect& rect) {
    for (size_t i = 0; i < layout.Marks.size(); ++i) {
        const TPlacedMark& mark = layout.Marks[i];
        EXPECT_TRUE(rect.contains(mark.Bounds)) << mark.Text.toStdString();
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(mark.Bounds.intersects(layout.Marks[j].Bounds))
                << mark.Text.toStdString() << " / " << layout.Marks[j].Text.toStdString();
    }
}

} // namespace vm::test
