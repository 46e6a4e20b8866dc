// A chart as a screen reader and the keyboard find it: one child per bar
// drawn, named by its category and the value its mark shows, placed where
// the bar is; the arrow keys, Home and End going from bar to bar, each
// announced as it is reached.

#include "../table/guiapp.h"
#include "window/accessiblerole.h"
#include "window/chartview.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace vm;

namespace {

// Three parties with their values as marks, a bar that is not drawn, and a
// coalition whose mark names its member: "PT (5,000 votos)".
void FillChart(TChart& chart) {
    chart.Locale = QLocale::c();
    chart.Legend.Visible = false;
    TBarSeries& parties = chart.AddSeries();
    parties.Marks.Visible = true;
    parties.Marks.Style = TMarksStyle::smsValue;
    parties.Add(41234, QStringLiteral("PAN"), Qt::blue);
    parties.Add(std::nan(""), QStringLiteral("PVEM"), Qt::green);
    parties.Add(30120, QStringLiteral("PRI"), Qt::red);
    TBarSeries& coalition = chart.AddSeries();
    coalition.Title = QStringLiteral("CC");
    coalition.SelfStacked = true;
    coalition.Marks.Visible = true;
    coalition.OnGetMarkText = [](const TBarSeries& s, int i, QString& text) {
        text = QStringLiteral("%1 (%2 votos)  ")
                   .arg(s.Points[size_t(i)].Label,
                        GroupedNumber(s.Points[size_t(i)].Value, QLocale::c()));
    };
    coalition.Add(5000, QStringLiteral("PT"), Qt::darkRed).XLabel = QStringLiteral("PT");
}

TEST(ChartView, EachBarIsAnAccessibleChildNamedAsItsMarkReads) {
    test::GuiApp();
    TChartView view;
    FillChart(view.Chart());
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QStringList names{"PAN: 41,234", "PRI: 30,120", "CC: PT (5,000 votos)"};
    EXPECT_EQ(TChartView::BarsText(view.Chart()).toStdString(),
              names.join(QStringLiteral("; ")).toStdString());
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    ASSERT_EQ(chart->childCount(), 3);
    const QRect area(view.mapToGlobal(QPoint(0, 0)), view.size());
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* bar = chart->child(i);
        ASSERT_TRUE(bar && bar->isValid());
        EXPECT_EQ(bar->text(QAccessible::Name).toStdString(), names[i].toStdString());
        EXPECT_EQ(bar->role(), QAccessible::Graphic);
        EXPECT_EQ(bar->parent(), chart);
        EXPECT_EQ(chart->indexOfChild(bar), i);
        EXPECT_EQ(chart->child(i), bar); // the same child each time
        const QRect place = bar->rect();
        EXPECT_FALSE(place.isEmpty()) << i;
        EXPECT_TRUE(area.contains(place)) << i;
        EXPECT_EQ(chart->childAt(place.center().x(), place.center().y()), bar) << i;
    }
    // Bars left to right.
    EXPECT_LT(chart->child(0)->rect().left(), chart->child(1)->rect().left());

    // A chart with fewer bars: the child past its end is no longer valid.
    QAccessibleInterface* last = chart->child(2);
    view.Chart().RemoveAllSeries();
    EXPECT_EQ(chart->childCount(), 0);
    EXPECT_FALSE(last->isValid());
}

TEST(ChartView, KeysGoFromBarToBarAndEachIsAnnounced) {
    test::GuiApp();
    std::vector<QString> heard;
    SetAccessibleEventObserver([&](QAccessibleEvent& event) {
        if (event.type() != QAccessible::Focus) return;
        QAccessibleInterface* iface = event.accessibleInterface();
        heard.push_back(iface ? iface->text(QAccessible::Name) : QString());
    });
    QWidget window;
    auto* before = new QWidget(&window);
    before->setFocusPolicy(Qt::StrongFocus);
    auto* view = new TChartView(&window);
    FillChart(view->Chart());
    view->setGeometry(0, 20, 400, 300);
    window.resize(400, 320);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(view->focusPolicy(), Qt::TabFocus); // a click shows no focus

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(view->CurrentBar(), 0);
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(view);
    EXPECT_EQ(chart->focusChild(), chart->child(0));
    EXPECT_TRUE(chart->child(0)->state().focused);
    const struct {
        Qt::Key key;
        int bar;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_End, 2},  {Qt::Key_Right, 2},
                 {Qt::Key_Home, 0},  {Qt::Key_Left, 0}, {Qt::Key_Down, 1}};
    for (const auto& step : steps) {
        heard.clear();
        QTest::keyClick(view, step.key);
        EXPECT_EQ(view->CurrentBar(), step.bar) << step.key;
        EXPECT_TRUE(chart->child(step.bar)->state().focused) << step.key;
    }
    heard.clear();
    QTest::keyClick(view, Qt::Key_End);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().toStdString(), "CC: PT (5,000 votos)");

    // The outline of the bar stood on is drawn while the chart has the focus.
    const QImage focused = view->grab().toImage();
    before->setFocus();
    QCoreApplication::processEvents();
    const QImage plain = view->grab().toImage();
    const QRect bar = view->BarRect(2);
    EXPECT_NE(focused.copy(bar.adjusted(-4, -4, 4, 4)), plain.copy(bar.adjusted(-4, -4, 4, 4)));
    SetAccessibleEventObserver(nullptr);
}

} // namespace
