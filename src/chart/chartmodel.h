// TChart: the model of a bar chart, drawn by the chart renderer.
//
// A chart has a title, a subtitle and a foot, each with its font and colour;
// a legend; a left value axis with grid lines and a bottom axis with the bar
// labels; a 3-D look with a depth in per cent; and bar series.  A series
// holds points (value, label, bottom-axis label, colour).  A self-stacked
// series piles all its points into one bar; the points of a plain series
// stand side by side, one bar each.  Bars of different series at the same
// place stand side by side too, in series order.  Every series has its own
// marks (font, background, shadow, callout, colour symbol) whose text a
// callback may replace or clear.
//
// Line series stand over the same categories as plain bar series: one
// value per category (the bottom axis's labels come from Categories), NaN
// where the line has no point, so it breaks there.  Each line has its
// colour, dash and marker, so two lines of one colour still differ.  A
// category break draws a dashed rule with a note before a category (a
// change of what the values measure).
//
// The chart owns its series; series are kept by pointer, so a reference to
// one stays valid until the series is removed.  Nothing here fails.
#pragma once

#include <QColor>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vm {

class TBarSeries;

// A font by face name (a face of the font map, core/fontfaces.h) and size
// in points.
struct TChartFont {
    QString Face = QStringLiteral("Verdana");
    double Size = 8;
    bool Bold = false;
    bool Italic = false;
    QColor Color = Qt::black;
};

// A line of text above or below the chart.
struct TChartTitle {
    QString Text;
    TChartFont Font;
    bool Visible = true;
};

enum class TLegendAlignment { laLeft, laRight, laTop, laBottom };

struct TChartLegend {
    bool Visible = true;
    TLegendAlignment Alignment = TLegendAlignment::laRight;
    TChartFont Font;
};

struct TChartAxis {
    bool Visible = true;       // hidden: no line, ticks, labels or grid
    bool GridVisible = true;   // the value axis's grid lines
    bool LabelsVisible = true; // the value axis's numbers, the bottom axis's bar labels
    TChartFont LabelsFont;
    QString Suffix; // after every number of the value axis (" %")
};

enum class TLineMarker { lmNone, lmCircle, lmSquare, lmTriangle, lmDiamond, lmCross };

struct TLineSeries {
    QString Title; // the legend's text
    QColor Color = Qt::black;
    Qt::PenStyle Style = Qt::SolidLine;
    TLineMarker Marker = TLineMarker::lmCircle;
    double Width = 2;           // screen pixels
    std::vector<double> Values; // by category; NaN: no point
    std::vector<QString> Hints; // by category: the text shown for a point
};

struct TCategoryBreak {
    int Before = 0; // the rule stands between categories Before - 1 and Before
    QString Text;
};

// What a mark shows before its series' callback sees it.
enum class TMarksStyle { smsLabel, smsValue };

struct TSeriesMarks {
    bool Visible = false;
    TMarksStyle Style = TMarksStyle::smsLabel;
    TChartFont Font;
    QColor BackColor = QColor(255, 255, 225);
    bool Frame = true;
    bool ColorSymbol = false; // a box in the point's colour before the text
    int ShadowSize = 0;       // pixels, down and to the right
    QColor ShadowColor = Qt::black;
    // Pixels from the end of the point to the callout's end, and from there
    // to the mark's lower edge; a negative distance lets the mark overlap
    // the bar.
    int CalloutLength = 8;
    int CalloutDistance = 0;
    bool Arrow = true; // an arrow head on callout lines
};

struct TChartPoint {
    double X = 0;     // the point's index when it was added
    double Value = 0; // NaN and values below zero draw nothing
    QString Label;    // the mark's and the legend's text
    QString XLabel;   // the bottom axis's text
    QColor Color;
};

// May change or clear (no mark) the text of point `valueIndex`.
using TMarkTextEvent =
    std::function<void(const TBarSeries& series, int valueIndex, QString& markText)>;

class TBarSeries {
public:
    QString Title;
    bool SelfStacked = false;
    QColor SeriesColor = QColor(255, 0, 0); // points added without a colour
    std::vector<TChartPoint> Points;
    TSeriesMarks Marks;
    TMarkTextEvent OnGetMarkText;
    // Free text the owner keeps with the series; the chart never reads it.
    QString UserText;

    // Appends a point whose X is its index.
    TChartPoint& Add(double value, const QString& label, const QColor& color = QColor());
    int Count() const { return int(Points.size()); }
    // The colour the point is drawn in.
    QColor PointColor(int index) const;
    // The mark's text: the label or the grouped value, then the callback.
    QString MarkText(int index, const QLocale& locale) const;
};

class TChart {
public:
    TChart();
    TChart(TChart&&) noexcept;
    TChart& operator=(TChart&&) noexcept;
    ~TChart();

    TChartTitle Title;
    TChartTitle SubTitle;
    TChartTitle Foot;
    TChartLegend Legend;
    TChartAxis LeftAxis;
    TChartAxis BottomAxis;
    bool View3D = true;
    int Chart3DPercent = 15;  // depth: this share of a quarter of the plot's shorter side
    int BarWidthPercent = 70; // a bar group's share of its slot
    QColor BackColor = Qt::white;
    QColor WallColor = QColor(236, 236, 236);
    QLocale Locale; // numbers of marks and axis
    // Line series and their categories, drawn over any bars.
    std::vector<TLineSeries> Lines;
    std::vector<QString> Categories;
    std::vector<TCategoryBreak> Breaks;

    // A new empty series at the end; the chart owns it.
    TBarSeries& AddSeries();
    int SeriesCount() const { return int(series_.size()); }
    TBarSeries& Series(int i) const { return *series_.at(size_t(i)); }
    void RemoveAllSeries() {
        series_.clear();
        Lines.clear();
        Categories.clear();
        Breaks.clear();
    }
    // No series, and every property but the locale back to its default.
    void Reset();

private:
    std::vector<std::unique_ptr<TBarSeries>> series_;
};

// A number with group separators and `decimals` decimals, halves rounded
// away from zero, whatever the locale says about grouping.
QString GroupedNumber(double value, const QLocale& locale, int decimals = 0);

} // namespace vm
