#include "chartlayout.h"

#include "markplacement.h"

#include "core/fontfaces.h"

#include <QFontMetrics>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr int kMargin = 4;   // around the whole chart
constexpr int kTitleGap = 2; // below each title, above the foot
constexpr int kTickLength = 4;
constexpr int kLabelGap = 2;    // between a tick and its number, an axis and its labels
constexpr int kMarkPadding = 2; // inside a mark's box, left and right
constexpr int kMarkGap = 1;     // between two marks
constexpr int kLegendSymbolGap = 4;
constexpr int kLegendItemGap = 12;

QFontMetrics metricsOf(const TChartFont& font, const QPaintDevice* device) {
    return device ? QFontMetrics(ChartQFont(font), const_cast<QPaintDevice*>(device))
                  : QFontMetrics(ChartQFont(font));
}

bool shown(const TChartTitle& title) {
    return title.Visible && !title.Text.trimmed().isEmpty();
}

// A value a bar can draw: NaN and negative values draw nothing.
double drawable(double value) {
    return value > 0 ? value : 0.0;
}

class TLayoutBuilder {
public:
    TLayoutBuilder(const TChart& chart, const QRect& rect, const QPaintDevice* device)
        : chart_(chart), device_(device) {
        out_.Bounds = rect;
        out_.Unit = device ? std::max(0.01, device->logicalDpiY() / 96.0) : 1.0;
        inner_ = rect.adjusted(Px(kMargin), Px(kMargin), -Px(kMargin), -Px(kMargin));
    }

    TChartLayout Build() {
        PlaceTitles();
        PlaceLegend();
        PlacePlot();
        if (out_.Plot.width() > 0 && out_.Plot.height() > 0) {
            PlaceBars();
            PlaceBarLabels();
            PlaceLines();
            LayOutMarks();
        }
        return std::move(out_);
    }

private:
    int Px(double screenPixels) const { return int(std::lround(screenPixels * out_.Unit)); }

    // A title line at the top (or, for the foot, at the bottom) of what is left.
    QRect TakeLine(const TChartTitle& title, bool atBottom) {
        if (!shown(title)) return {};
        const int h = metricsOf(title.Font, device_).height();
        QRect line;
        if (atBottom) {
            line = QRect(inner_.left(), inner_.bottom() - h + 1, inner_.width(), h);
            inner_.setBottom(line.top() - Px(kTitleGap) - 1);
        } else {
            line = QRect(inner_.left(), inner_.top(), inner_.width(), h);
            inner_.setTop(line.bottom() + Px(kTitleGap) + 1);
        }
        return line;
    }

    void PlaceTitles() {
        out_.TitleBox = TakeLine(chart_.Title, false);
        out_.SubTitleBox = TakeLine(chart_.SubTitle, false);
        out_.FootBox = TakeLine(chart_.Foot, true);
        marksTop_ = inner_.top();
    }

    // One item per series, or one per point of a lone plain series.
    void LegendEntries() {
        LineLegendEntries();
        const int n = chart_.SeriesCount();
        if (n == 1 && !chart_.Series(0).SelfStacked) {
            const TBarSeries& series = chart_.Series(0);
            for (int i = 0; i < series.Count(); ++i)
                out_.LegendItems.push_back(
                    {series.Points[size_t(i)].Label, {}, series.PointColor(i)});
            return;
        }
        for (int s = 0; s < n; ++s) {
            const TBarSeries& series = chart_.Series(s);
            out_.LegendItems.push_back(
                {series.Title, {}, series.Count() ? series.PointColor(0) : series.SeriesColor});
        }
    }

    void LineLegendEntries() {
        for (size_t i = 0; i < chart_.Lines.size(); ++i)
            out_.LegendItems.push_back({chart_.Lines[i].Title, {}, chart_.Lines[i].Color, int(i)});
    }

    void PlaceLegend() {
        if (!chart_.Legend.Visible) return;
        LegendEntries();
        if (out_.LegendItems.empty()) return;
        const QFontMetrics fm = metricsOf(chart_.Legend.Font, device_);
        const int h = fm.height();
        const int pad = Px(kMarkPadding);
        auto itemWidth = [&](const TTextBox& item) {
            return h + Px(kLegendSymbolGap) + fm.horizontalAdvance(item.Text);
        };
        const TLegendAlignment side = chart_.Legend.Alignment;
        if (side == TLegendAlignment::laLeft || side == TLegendAlignment::laRight) {
            int w = 0;
            for (const TTextBox& item : out_.LegendItems)
                w = std::max(w, itemWidth(item));
            w = std::min(w + 2 * pad, inner_.width() / 2);
            const int total = int(out_.LegendItems.size()) * (h + pad) + pad;
            const int x = side == TLegendAlignment::laLeft ? inner_.left() : inner_.right() - w + 1;
            out_.LegendBox = QRect(x, inner_.top(), w, std::min(total, inner_.height()));
            int y = out_.LegendBox.top() + pad;
            for (TTextBox& item : out_.LegendItems) {
                item.Box = QRect(x + pad, y, w - 2 * pad, h);
                y += h + pad;
            }
            if (side == TLegendAlignment::laLeft)
                inner_.setLeft(out_.LegendBox.right() + Px(kLegendItemGap));
            else
                inner_.setRight(out_.LegendBox.left() - Px(kLegendItemGap));
            return;
        }
        // Rows, centred, as many items a row as fit.
        std::vector<std::vector<size_t>> rows(1);
        int rowWidth = 0;
        const int gap = Px(kLegendItemGap);
        for (size_t i = 0; i < out_.LegendItems.size(); ++i) {
            const int w = itemWidth(out_.LegendItems[i]);
            if (!rows.back().empty() && rowWidth + gap + w > inner_.width() - 2 * pad) {
                rows.emplace_back();
                rowWidth = 0;
            }
            rowWidth += (rows.back().empty() ? 0 : gap) + w;
            rows.back().push_back(i);
        }
        const int total = int(rows.size()) * (h + pad) + pad;
        const int top =
            side == TLegendAlignment::laTop ? inner_.top() : inner_.bottom() - total + 1;
        out_.LegendBox = QRect(inner_.left(), top, inner_.width(), total);
        int y = top + pad;
        for (const std::vector<size_t>& row : rows) {
            int width = 0;
            for (size_t i : row)
                width += (width ? gap : 0) + itemWidth(out_.LegendItems[i]);
            int x = inner_.left() + (inner_.width() - width) / 2;
            for (size_t i : row) {
                const int w = itemWidth(out_.LegendItems[i]);
                out_.LegendItems[i].Box = QRect(x, y, w, h);
                x += w + gap;
            }
            y += h + pad;
        }
        if (side == TLegendAlignment::laTop)
            inner_.setTop(out_.LegendBox.bottom() + Px(kTitleGap) + 1);
        else
            inner_.setBottom(out_.LegendBox.top() - Px(kTitleGap) - 1);
        marksTop_ = inner_.top();
    }

    // The greatest height a bar reaches.
    double MaxBarValue() const {
        double greatest = 0;
        for (int s = 0; s < chart_.SeriesCount(); ++s) {
            const TBarSeries& series = chart_.Series(s);
            double stack = 0;
            for (const TChartPoint& point : series.Points) {
                if (series.SelfStacked)
                    stack += drawable(point.Value);
                else
                    greatest = std::max(greatest, drawable(point.Value));
            }
            greatest = std::max(greatest, stack);
        }
        for (const TLineSeries& line : chart_.Lines)
            for (double v : line.Values)
                greatest = std::max(greatest, drawable(v));
        return greatest;
    }

    int MarkHeight() const {
        int h = 0;
        for (int s = 0; s < chart_.SeriesCount(); ++s) {
            const TSeriesMarks& marks = chart_.Series(s).Marks;
            if (!marks.Visible || chart_.Series(s).Points.empty()) continue;
            h = std::max(h, metricsOf(marks.Font, device_).height() + Px(2) + Px(marks.ShadowSize) +
                                std::max(0, Px(marks.CalloutLength + marks.CalloutDistance)));
        }
        return h;
    }

    bool ValueLabelsShown() const {
        return chart_.LeftAxis.Visible && chart_.LeftAxis.LabelsVisible;
    }
    bool BarLabelsShown() const {
        return chart_.BottomAxis.Visible && chart_.BottomAxis.LabelsVisible;
    }

    void PlacePlot() {
        QRect area = inner_;
        if (chart_.View3D) {
            const int shorter = std::min(area.width(), area.height());
            out_.Depth = std::max(0, int(std::lround(shorter * chart_.Chart3DPercent / 400.0)));
        }
        const int top = area.top() + out_.Depth + std::max(Px(4), MarkHeight());
        int bottom = area.bottom();
        if (BarLabelsShown())
            bottom -= metricsOf(chart_.BottomAxis.LabelsFont, device_).height() + Px(kLabelGap);
        const int height = bottom - top + 1;
        if (height < 2) return;
        ChooseTicks(height);
        int left = area.left();
        if (chart_.LeftAxis.Visible) {
            int widest = 0;
            if (chart_.LeftAxis.LabelsVisible) {
                const QFontMetrics fm = metricsOf(chart_.LeftAxis.LabelsFont, device_);
                for (const TAxisTick& tick : out_.Ticks)
                    widest = std::max(widest, fm.horizontalAdvance(tick.Text));
                widest += Px(kLabelGap);
            }
            left += widest + Px(kTickLength) + 1;
        } else {
            out_.Ticks.clear();
        }
        const int right = area.right() - out_.Depth;
        if (right - left + 1 < 2) return;
        out_.Plot = QRect(left, top, right - left + 1, height);
        PlaceTickTexts();
    }

    // Round steps (1, 2 or 5 times a power of ten) whose numbers stand at
    // least two lines apart; the axis ends on the first step at or above the
    // greatest bar.
    void ChooseTicks(int plotHeight) {
        const QFontMetrics fm = metricsOf(chart_.LeftAxis.LabelsFont, device_);
        const int spacing = std::max(Px(16), 2 * fm.height());
        const int most = std::max(1, plotHeight / spacing);
        double greatest = MaxBarValue();
        if (!(greatest > 0) || !std::isfinite(greatest)) greatest = 1;
        const double raw = greatest / most;
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        const double residual = raw / magnitude;
        const double nice = residual <= 1 ? 1 : residual <= 2 ? 2 : residual <= 5 ? 5 : 10;
        const double step = nice * magnitude;
        const double count = std::ceil(greatest / step - 1e-9);
        out_.AxisMax = std::max(1.0, count) * step;
        const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
        for (int i = 0; i <= int(std::max(1.0, count)); ++i) {
            TAxisTick tick;
            tick.Value = i * step;
            tick.Text = GroupedNumber(tick.Value, chart_.Locale, decimals) + chart_.LeftAxis.Suffix;
            out_.Ticks.push_back(tick);
        }
    }

    void PlaceTickTexts() {
        if (!chart_.LeftAxis.LabelsVisible) {
            for (TAxisTick& tick : out_.Ticks)
                tick.Y = out_.ValueToY(tick.Value);
            return;
        }
        const QFontMetrics fm = metricsOf(chart_.LeftAxis.LabelsFont, device_);
        const int right = out_.Plot.left() - 1 - Px(kTickLength) - Px(kLabelGap);
        for (TAxisTick& tick : out_.Ticks) {
            tick.Y = std::min(out_.ValueToY(tick.Value), out_.Plot.bottom());
            const int w = fm.horizontalAdvance(tick.Text);
            tick.TextBox = QRect(right - w + 1, tick.Y - fm.height() / 2, w, fm.height());
        }
    }

    int CategoryCount() const {
        int categories = std::max(1, int(chart_.Categories.size()));
        for (const TLineSeries& line : chart_.Lines)
            categories = std::max(categories, int(line.Values.size()));
        for (int s = 0; s < chart_.SeriesCount(); ++s)
            if (!chart_.Series(s).SelfStacked)
                categories = std::max(categories, chart_.Series(s).Count());
        return categories;
    }

    // The left and right edges of series s's bar in category c.
    std::pair<int, int> BarColumns(int s, int c) const {
        const double slot = double(out_.Plot.width()) / CategoryCount();
        const double group = slot * std::clamp(chart_.BarWidthPercent, 1, 100) / 100.0;
        const double each = group / chart_.SeriesCount();
        const double left = out_.Plot.left() + c * slot + (slot - group) / 2 + s * each;
        return {int(std::lround(left)), int(std::lround(left + each))};
    }

    void AddSegment(int s, int p, int c, double from, double to) {
        const auto [x0, x1] = BarColumns(s, c);
        const int top = out_.ValueToY(to);
        const int base = out_.ValueToY(from);
        TBarSegment segment;
        segment.Series = s;
        segment.Point = p;
        segment.Front = QRect(x0, top, std::max(0, x1 - x0), std::max(0, base - top));
        segment.Depth = out_.Depth;
        out_.Segments.push_back(segment);
    }

    void PlaceBars() {
        if (chart_.SeriesCount() == 0) return;
        // Left to right: categories, then series within a category.
        for (int c = 0; c < CategoryCount(); ++c)
            for (int s = 0; s < chart_.SeriesCount(); ++s) {
                const TBarSeries& series = chart_.Series(s);
                if (series.SelfStacked) {
                    if (c != 0) continue;
                    double stack = 0;
                    for (int p = 0; p < series.Count(); ++p) {
                        const double v = drawable(series.Points[size_t(p)].Value);
                        AddSegment(s, p, c, stack, stack + v);
                        stack += v;
                    }
                    if (series.Count()) out_.Segments.back().Topmost = true;
                } else if (c < series.Count()) {
                    AddSegment(s, c, c, 0, drawable(series.Points[size_t(c)].Value));
                    out_.Segments.back().Topmost = true;
                }
            }
    }

    int CategoryCentre(int c) const {
        const double slot = double(out_.Plot.width()) / CategoryCount();
        return int(std::lround(out_.Plot.left() + (c + 0.5) * slot));
    }

    // Lines over the categories, the categories' labels when no bar names
    // them, and the breaks between categories.
    void PlaceLines() {
        for (size_t s = 0; s < chart_.Lines.size(); ++s) {
            TLinePath path;
            path.Series = int(s);
            for (size_t c = 0; c < chart_.Lines[s].Values.size(); ++c) {
                const double v = chart_.Lines[s].Values[c];
                if (std::isnan(v))
                    path.Points.emplace_back();
                else
                    path.Points.emplace_back(QPoint(CategoryCentre(int(c)), out_.ValueToY(v)));
            }
            out_.Lines.push_back(std::move(path));
        }
        const QFontMetrics fm = metricsOf(chart_.BottomAxis.LabelsFont, device_);
        const double slot = double(out_.Plot.width()) / CategoryCount();
        if (BarLabelsShown() && out_.Segments.empty())
            for (size_t c = 0; c < chart_.Categories.size(); ++c) {
                const QString text = fm.elidedText(chart_.Categories[c], Qt::ElideRight, int(slot));
                const int w = fm.horizontalAdvance(text);
                out_.BarLabels.push_back(
                    {text,
                     QRect(CategoryCentre(int(c)) - w / 2, out_.Plot.bottom() + 1 + Px(kLabelGap),
                           w, fm.height()),
                     {}});
            }
        for (const TCategoryBreak& b : chart_.Breaks) {
            if (b.Before <= 0 || b.Before >= CategoryCount()) continue;
            TBreakRule rule;
            rule.X = int(std::lround(out_.Plot.left() + b.Before * slot));
            const int w = fm.horizontalAdvance(b.Text);
            rule.Label = {
                b.Text,
                QRect(rule.X + Px(kLabelGap), out_.Plot.top() + Px(kLabelGap), w, fm.height()),
                {}};
            out_.Breaks.push_back(rule);
        }
    }

    void PlaceBarLabels() {
        if (!BarLabelsShown()) return;
        const QFontMetrics fm = metricsOf(chart_.BottomAxis.LabelsFont, device_);
        const int y = out_.Plot.bottom() + 1 + Px(kLabelGap);
        const int width = std::max(1, out_.Plot.width() / std::max(1, int(out_.Segments.size())));
        for (const TBarSegment& segment : out_.Segments) {
            if (!segment.Topmost) continue;
            const TBarSeries& series = chart_.Series(segment.Series);
            const QString full =
                series.SelfStacked ? series.Title : series.Points[size_t(segment.Point)].XLabel;
            const int slot = std::max(width, segment.Front.width());
            const QString text = fm.elidedText(full, Qt::ElideRight, slot);
            const int w = fm.horizontalAdvance(text);
            const int cx = segment.Front.center().x();
            out_.BarLabels.push_back({text, QRect(cx - w / 2, y, w, fm.height()), {}});
        }
    }

    void LayOutMarks() {
        std::vector<TMarkRequest> requests;
        std::vector<TPlacedMark> marks;
        for (const TBarSegment& segment : out_.Segments) {
            const TBarSeries& series = chart_.Series(segment.Series);
            const TSeriesMarks& style = series.Marks;
            if (!style.Visible) continue;
            if (std::isnan(series.Points[size_t(segment.Point)].Value)) continue;
            const QString text = series.MarkText(segment.Point, chart_.Locale);
            if (text.isEmpty()) continue;
            const QFontMetrics fm = metricsOf(style.Font, device_);
            const int h = fm.height();
            const int symbol = style.ColorSymbol ? SymbolSize(h) + Px(kMarkPadding) : 0;
            const int w = Px(kMarkPadding) * 2 + symbol + fm.horizontalAdvance(text);
            const int shadow = Px(std::max(0, style.ShadowSize));
            const int d = segment.Depth;
            const QPoint top(segment.Front.left() + segment.Front.width() / 2 + d / 2,
                             segment.Front.top() - d / 2);
            const int bottom = top.y() - Px(style.CalloutLength) - Px(style.CalloutDistance);
            QRect box(top.x() - w / 2, bottom - (h + Px(2)) + 1, w, h + Px(2));
            // A piece under another of its stack carries its mark inside it:
            // on its top edge the mark would sit on the border of the two.
            if (!segment.Topmost) box.moveCenter(segment.Front.center());
            TPlacedMark mark;
            mark.Series = segment.Series;
            mark.Point = segment.Point;
            mark.Text = text;
            mark.Box = box;
            mark.Bounds = box.adjusted(0, 0, shadow, shadow);
            mark.Anchor = QPoint(segment.Front.left() + segment.Front.width() / 2,
                                 segment.Front.top() + segment.Front.height() / 2);
            requests.push_back({mark.Bounds, double(segment.Front.height())});
            marks.push_back(mark);
        }
        const QRect area(out_.Plot.left(), marksTop_, inner_.right() - out_.Plot.left() + 1,
                         out_.Plot.bottom() - marksTop_ + 1);
        const std::vector<QRect> placed = PlaceMarks(requests, area, Px(kMarkGap), Px(4));
        for (size_t i = 0; i < marks.size(); ++i) {
            if (placed[i].isEmpty()) {
                ++out_.MarksLeftOut;
                continue;
            }
            TPlacedMark& mark = marks[i];
            const QPoint shift = placed[i].topLeft() - mark.Bounds.topLeft();
            mark.Moved = !shift.isNull();
            mark.Box.translate(shift);
            mark.Bounds.translate(shift);
            out_.Marks.push_back(mark);
        }
    }

    int SymbolSize(int textHeight) const { return std::max(Px(4), textHeight - Px(4)); }

    const TChart& chart_;
    const QPaintDevice* device_;
    TChartLayout out_;
    QRect inner_;
    int marksTop_ = 0;
};

} // namespace

QFont ChartQFont(const TChartFont& font) {
    QFont f(InstalledFontFamily(font.Face));
    // Unhinted, as map text is: hinted glyphs at these sizes break words
    // apart at scale 1 (carto/render/fontmap.cpp).
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setPointSizeF(font.Size > 0 ? font.Size : 8);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}

QPolygon TBarSegment::TopFace() const {
    const int l = Front.left(), r = Front.left() + Front.width(), t = Front.top();
    return QPolygon(
        {QPoint(l, t), QPoint(r, t), QPoint(r + Depth, t - Depth), QPoint(l + Depth, t - Depth)});
}

QPolygon TBarSegment::SideFace() const {
    const int r = Front.left() + Front.width(), t = Front.top(), b = Front.top() + Front.height();
    return QPolygon(
        {QPoint(r, t), QPoint(r + Depth, t - Depth), QPoint(r + Depth, b - Depth), QPoint(r, b)});
}

int TChartLayout::ValueToY(double value) const {
    const int h = Plot.height();
    const double share = AxisMax > 0 ? std::clamp(value / AxisMax, 0.0, 1.0) : 0.0;
    return Plot.top() + h - int(std::lround(share * h));
}

std::optional<std::pair<int, int>> LinePointAt(const TChartLayout& layout, QPoint pos, int radius) {
    std::optional<std::pair<int, int>> best;
    int bestDistance = radius * radius + 1;
    for (const TLinePath& path : layout.Lines)
        for (size_t c = 0; c < path.Points.size(); ++c) {
            if (!path.Points[c]) continue;
            const QPoint d = *path.Points[c] - pos;
            const int distance = d.x() * d.x() + d.y() * d.y();
            if (distance < bestDistance) {
                bestDistance = distance;
                best = std::make_pair(path.Series, int(c));
            }
        }
    return best;
}

TChartLayout LayoutChart(const TChart& chart, const QRect& rect, const QPaintDevice* device) {
    return TLayoutBuilder(chart, rect, device).Build();
}

} // namespace vm
