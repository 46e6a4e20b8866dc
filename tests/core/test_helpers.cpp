// The shared helpers: MulDiv and half-to-even rounding, colour conversions,
// code pages, and date-time doubles.

#include "core/codepage.h"
#include "core/colour.h"
#include "core/datetime.h"
#include "core/numeric.h"

#include <gtest/gtest.h>

using namespace vm;

TEST(Numeric, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        int n, num, den, expected;
    };
    const Case cases[] = {
        {5, 1, 2, 3},           {-5, 1, 2, -3},      {5, -1, 2, -3}, {7, 1, 3, 2},
        {8, 1, 3, 3},           {100, 254, 600, 42}, {1, 1, 0, -1},  {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
        {0x7FFFFFFF, 2, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.expected) << c.n << "*" << c.num << "/" << c.den;
}

TEST(Numeric, RoundHalfEven) {
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
}

TEST(Colour, ColorRefAndArgbSwapRedAndBlue) {
    EXPECT_EQ(ColorRefToColor32(0x0000FF), 0xFFFF0000u); // pure red
    EXPECT_EQ(ColorRefToColor32(0xFF0000, 0x80), 0x800000FFu);
    EXPECT_EQ(Color32ToColorRef(0xFF123456), 0x563412u);
    EXPECT_EQ(RGBRef(1, 2, 3), 0x030201u);
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = FromWindows1252(all);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0xF1], QChar(0xF1)); // ñ
    EXPECT_EQ(ToWindows1252(text), all);
    EXPECT_EQ(ToWindows1252(QStringLiteral("€ ž \u4E2D")), QByteArray("\x80 \x9E ?"));
}

TEST(DateTime, DaysSince1899) {
    struct Case {
        double value;
        QDateTime expected;
    };
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)},
        {35231.5, QDateTime(QDate(1996, 6, 15), QTime(12, 0), Qt::UTC)},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)},
        {2.0 - 1e-12, QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeFromDouble(c.value), c.expected) << c.value;
    }
    EXPECT_DOUBLE_EQ(DateTimeToDouble(cases[1].expected), 35231.5);
    EXPECT_DOUBLE_EQ(DateTimeToDouble(cases[2].expected), -1.25);
}
