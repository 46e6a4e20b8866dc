// The atlas from the keyboard alone, on the shipped data: from start-up
// through the side menu to the 2011 governor election, its margin map, a
// municipality reached by Tab, its panel and the print preview; what a
// screen reader is told on the way (names, roles, the place announced); the
// view buttons that show which view is on.

#include "../table/guiapp.h"
#include "app/electionbutton.h"
#include "app/framebar.h"
#include "app/mainform.h"
#include "carto/render/focusring.h"
#include "data/clientdatasetfactory.h"
#include "print/preview/printpreviewform.h"
#include "table/cellreading.h"
#include "table/resultsvirtualdrawtree.h"
#include "window/accessiblerole.h"
#include "window/applicationidle.h"
#include "window/changemapbar.h"
#include "window/chartview.h"
#include "window/infotableform.h"
#include "window/maptab.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace vm;

namespace {

constexpr int kXalitzoyan = 59; // municipality of resources/data/places.json

// Every accessibility event the program sends while it lives (offscreen no
// platform listens, so Qt itself passes nothing on).
class TAccessibleEvents {
public:
    struct TEvent {
        QObject* object;
        QAccessible::Event type;
        QString name;
    };
    TAccessibleEvents() {
        SetAccessibleEventObserver([this](QAccessibleEvent& event) {
            QAccessibleInterface* iface = event.accessibleInterface();
            log.push_back(
                {event.object(), event.type(), iface ? iface->text(QAccessible::Name) : QString()});
        });
    }
    ~TAccessibleEvents() { SetAccessibleEventObserver(nullptr); }

    std::vector<TEvent> log;
};

class KeyboardShipped : public ::testing::Test {
protected:
    void SetUp() override {
        test::GuiApp();
        ClientDatasetFactory().Clear();
        ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
        TApplicationIdle::Instance().SetOnIdle(nullptr);
        TMainFormPaths paths;
        paths.config = QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml");
        paths.ini = dir.filePath("kertalis.ini");
        paths.skins = dir.filePath("skins");
        paths.shapes = QStringLiteral(VELMARIN_SHIPPED_SHAPES);
        paths.withShapes = true;
        form = std::make_unique<TTarveloMainForm>(paths);
        form->resize(1200, 800);
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override {
        form.reset();
        ClientDatasetFactory().Clear();
        TApplicationIdle::Instance().SetOnIdle(nullptr);
    }
    // A key to whatever has the focus, as a keyboard would send it.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : form.get(), Qt::Key(key), modifiers);
        // A button's shortcut clicks it at the end of its short animation.
        if (modifiers & Qt::ControlModifier)
            QTest::qWait(150);
        else
            QCoreApplication::processEvents();
    }
    void Type(const QString& text) {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    QString FocusText() const {
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return button ? button->text() : QString();
    }
    // Start-up to the 2011 governor election, keys only.
    TInfoTableForm* OpenGovernor2011() {
        Type(QStringLiteral("2011"));
        EXPECT_TRUE(FocusText().endsWith(QStringLiteral("2011"))) << FocusText().toStdString();
        Press(Qt::Key_Return);
        for (int i = 0; i < 6 && !FocusText().startsWith(QStringLiteral("Gobernador")); ++i)
            Press(Qt::Key_Down);
        EXPECT_TRUE(qobject_cast<TElectionButton*>(QApplication::focusWidget()));
        Press(Qt::Key_Return);
        TInfoTableForm* results = form->ActiveResults();
        if (results) // the whole table, as the idle turns would make it
            while (!TApplicationIdle::Instance().RunTurn()) {
            }
        return results;
    }
    // The results window's map with the margin view and the municipalities
    // shown, keys only.
    void ToMarginMap(TInfoTableForm& results) {
        ASSERT_EQ(QApplication::focusWidget(), results.sPgCtlResultados->tabBar());
        for (int i = 0; i < 3 && results.ResultTabIndex() != tbCartografia; ++i)
            Press(results.ResultTabIndex() < tbCartografia ? Qt::Key_Right : Qt::Key_Left);
        ASSERT_EQ(results.ResultTabIndex(), tbCartografia);
        Press(Qt::Key_6, Qt::ControlModifier);
        if (!results.MapTab()->btnMun->isChecked()) Press(Qt::Key_M, Qt::ControlModifier);
    }
    // Tab until the map canvas has the focus standing on `key`.
    bool TabToPlace(TMapTab& tab, int key) {
        Press(Qt::Key_F6); // the tool bar
        Press(Qt::Key_F6); // the tab's content
        for (int i = 0; i < 400; ++i) {
            if (QApplication::focusWidget() == tab.img32Cartografia &&
                tab.FocusedPlace().Key == key)
                return true;
            Press(Qt::Key_Tab);
        }
        return false;
    }

    QTemporaryDir dir;
    std::unique_ptr<TTarveloMainForm> form;
};

TEST_F(KeyboardShipped, GovernorMarginMapPlacePanelAndPreviewWithKeysAlone) {
    TInfoTableForm* results = OpenGovernor2011();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->windowTitle(), QStringLiteral("Gobernador, 2011"));
    ToMarginMap(*results);
    TMapTab& tab = *results->MapTab();
    EXPECT_EQ(tab.Map().MapType(), TMapInfoType::miMargen);
    EXPECT_TRUE(tab.btnMargen->isChecked());
    ASSERT_TRUE(TabToPlace(tab, kXalitzoyan));
    EXPECT_EQ(tab.FocusedPlace().Level, slMunicipal);
    EXPECT_TRUE(tab.spnlInfo->isVisible());
    EXPECT_EQ(tab.sdrgbrInfo->text(), QStringLiteral("Xalitzoyan"));
    EXPECT_TRUE(tab.lblInfo->text().contains(QStringLiteral("Margen")));

    Press(Qt::Key_Return); // pinned: the panel stays on the place
    EXPECT_TRUE(tab.PanelPinned());
    Press(Qt::Key_Tab);
    EXPECT_NE(tab.FocusedPlace().Key, kXalitzoyan);
    EXPECT_EQ(tab.sdrgbrInfo->text(), QStringLiteral("Xalitzoyan"));

    bool previewShown = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto* preview = dynamic_cast<TPrintPreviewForm*>(QApplication::activeModalWidget());
        previewShown = preview != nullptr;
        QTest::keyClick(preview ? static_cast<QWidget*>(preview) : form.get(), Qt::Key_Escape);
    });
    Press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The platform gives the window back its activation (offscreen it must
    // be told); the focus is where it was.
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(QApplication::focusWidget(), tab.img32Cartografia);

    Press(Qt::Key_Escape); // from the map back to its tool bar
    EXPECT_EQ(QApplication::focusWidget(), tab.btnMargen);
}

// Tab stops: districts before municipalities never mix; the order is by
// district, then municipality, so a district's municipalities come together.
TEST_F(KeyboardShipped, TabGoesThroughTheFinestLayerShownInDistrictOrder) {
    TInfoTableForm* results = OpenGovernor2011();
    ASSERT_TRUE(results);
    ToMarginMap(*results);
    TMapTab& tab = *results->MapTab();
    const std::vector<TPlaceStop>& stops = tab.PlaceStops();
    ASSERT_EQ(stops.size(), 113u);
    for (const TPlaceStop& stop : stops)
        EXPECT_EQ(stop.Level, slMunicipal);
    Press(Qt::Key_M, Qt::ControlModifier); // municipalities off: districts
    ASSERT_EQ(tab.PlaceStops().size(), 24u);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(tab.PlaceStops()[i].Key, int(i) + 1);
}

TEST_F(KeyboardShipped, ViewButtonsShowTheViewOnAndLayerButtonsTheirLayers) {
    TInfoTableForm* results = OpenGovernor2011();
    ASSERT_TRUE(results);
    TMapTab& tab = *results->MapTab();
    results->SetResultTabIndex(tbCartografia);
    QButtonGroup& group = *tab.ViewButtons();
    EXPECT_TRUE(group.exclusive());
    EXPECT_EQ(group.checkedButton(), tab.btnMapDisplay);
    const std::pair<int, QToolButton*> views[] = {
        {Qt::Key_2, tab.btn2doLugar}, {Qt::Key_3, tab.btn3erLugar}, {Qt::Key_4, tab.btnPE},
        {Qt::Key_6, tab.btnMargen},   {Qt::Key_7, tab.btnPEClases}, {Qt::Key_1, tab.btnMapDisplay},
    };
    for (const auto& [key, button] : views) {
        Press(key, Qt::ControlModifier);
        EXPECT_EQ(group.checkedButton(), button) << button->text().toStdString();
    }
    if (tab.changeBar) {
        EXPECT_TRUE(tab.changeBar->btnCambio->isCheckable());
        EXPECT_EQ(group.buttons().size(), 7);
    }
    EXPECT_FALSE(group.buttons().contains(tab.btnPonderar));
    EXPECT_TRUE(tab.btnPonderar->isCheckable());
    for (QToolButton* layer : {tab.btnDto, tab.btnMun, tab.btnSecciones})
        EXPECT_TRUE(layer->isCheckable());
}

// Every widget the keyboard reaches has a name and a role that says what
// it is; table rows and the focused place read as a sentence.
TEST_F(KeyboardShipped, ScreenReaderNamesRolesRowsAndTheFocusedPlace) {
    TAccessibleEvents events;
    TInfoTableForm* results = OpenGovernor2011();
    ASSERT_TRUE(results);
    const auto walk = [](QWidget* top, int& checked) {
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_TRUE(iface) << w->metaObject()->className();
            const QString name = iface->text(QAccessible::Name);
            EXPECT_FALSE(name.trimmed().isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
            const QAccessible::Role role = iface->role();
            if (qobject_cast<QAbstractButton*>(w))
                EXPECT_TRUE(role == QAccessible::PushButton || role == QAccessible::CheckBox ||
                            role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown)
                    << name.toStdString() << " " << role;
            else if (qobject_cast<QTabBar*>(w))
                EXPECT_EQ(role, QAccessible::PageTabList);
            else if (qobject_cast<QLineEdit*>(w))
                EXPECT_EQ(role, QAccessible::EditableText);
            else if (qobject_cast<QTreeView*>(w))
                EXPECT_EQ(role, QAccessible::Tree);
            else
                EXPECT_NE(role, QAccessible::Client) << w->metaObject()->className();
            ++checked;
        }
    };
    int checked = 0;
    walk(form.get(), checked); // the main window with the table tab shown
    for (TTabType tab : {tbCartografia, tbGrafico}) {
        results->SetResultTabIndex(tab);
        QCoreApplication::processEvents();
        walk(results, checked);
    }
    EXPECT_GT(checked, 30);

    // A municipality's row of the table.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(results->ResDataTree);
    results->SetResultTabIndex(tbNumerico);
    ASSERT_TRUE(results->GoToPlace(slMunicipal, kXalitzoyan));
    const QModelIndex row = results->ResDataTree->currentIndex();
    const QString rowText = row.data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Municipio 59, Xalitzoyan: primer lugar .+, \\d+,\\d %$"))
                    .match(rowText)
                    .hasMatch())
        << rowText.toStdString();
    ASSERT_TRUE(tree);

    // Its other cells: the column, then the number and the share as shown;
    // the first place's cell names the party the row reading names.
    const TResultsTreeModel& model = results->ResDataTree->Model();
    const QString firstPlace =
        QRegularExpression(QStringLiteral("primer lugar (.+), ")).match(rowText).captured(1);
    bool firstPlaceRead = false, votersRead = false;
    for (int c = 1; c < model.ColumnCount(); ++c) {
        const QString cell = row.siblingAtColumn(c).data(Qt::AccessibleTextRole).toString();
        EXPECT_TRUE(cell.startsWith(ColumnTitle(model, c) + QStringLiteral(": "))) << c;
        firstPlaceRead =
            firstPlaceRead || QRegularExpression(QStringLiteral("^%1: [\\d,.]+ votos, [\\d,.]+%$")
                                                     .arg(QRegularExpression::escape(firstPlace)))
                                  .match(cell)
                                  .hasMatch();
        votersRead = votersRead || cell.contains(QStringLiteral(" electores"));
    }
    EXPECT_TRUE(firstPlaceRead) << firstPlace.toStdString();
    EXPECT_TRUE(votersRead);
    // The screen reader gets the same text through the tree's cells.
    QAccessibleTableInterface* cells = tree->tableInterface();
    ASSERT_TRUE(cells);
    int cellsRead = 0;
    for (QAccessibleInterface* cell : cells->selectedCells()) {
        const QAccessibleTableCellInterface* at = cell->tableCellInterface();
        if (!at || at->columnIndex() < 1) continue;
        const QString name = cell->text(QAccessible::Name);
        EXPECT_TRUE(name.startsWith(ColumnTitle(model, at->columnIndex()) + QStringLiteral(": ")))
            << name.toStdString();
        EXPECT_FALSE(name.endsWith(QStringLiteral("sin dato"))) << name.toStdString();
        ++cellsRead;
    }
    EXPECT_GT(cellsRead, 0);

    // The focused place of the map, announced.
    results->sPgCtlResultados->tabBar()->setFocus(Qt::TabFocusReason);
    ToMarginMap(*results);
    TMapTab& tab = *results->MapTab();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tab.img32Cartografia)->role(),
              QAccessible::Canvas);
    events.log.clear();
    ASSERT_TRUE(TabToPlace(tab, kXalitzoyan));
    const QString reading = tab.PlaceReading(slMunicipal, kXalitzoyan);
    EXPECT_EQ(reading, rowText);
    bool announced = false;
    for (const auto& e : events.log)
        announced =
            announced || (e.object == tab.img32Cartografia && e.name == reading &&
                          (e.type == QAccessible::Focus || e.type == QAccessible::NameChanged));
    EXPECT_TRUE(announced);
    const QString legend =
        QAccessible::queryAccessibleInterface(tab.img32Cartografia)->text(QAccessible::Description);
    EXPECT_TRUE(legend.startsWith(QStringLiteral("Leyenda: "))) << legend.toStdString();
}

// The open panel is a region of its own: F6 from the map reaches it, Tab
// goes through its controls, Escape returns to the place the map stood on,
// and closing it from the keyboard leaves the focus on the map.
TEST_F(KeyboardShipped, InformationPanelByF6AndBackByEscape) {
    TAccessibleEvents events;
    TInfoTableForm* results = OpenGovernor2011();
    ASSERT_TRUE(results);
    ToMarginMap(*results);
    TMapTab& tab = *results->MapTab();
    ASSERT_TRUE(TabToPlace(tab, kXalitzoyan));
    ASSERT_TRUE(tab.spnlInfo->isVisible());

    events.log.clear();
    Press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), tab.chartInfo);
    ASSERT_FALSE(events.log.empty()); // its first bar, read out
    EXPECT_EQ(events.log.back().name, TChartView::BarReadings(tab.chartInfo->Chart()).front().Name);
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab.sbtnGoHistory);
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab.lblHistoria);
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab.sbtnPanelClose);
    Press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), tab.img32Cartografia);
    EXPECT_EQ(tab.FocusedPlace().Key, kXalitzoyan);
    EXPECT_TRUE(tab.spnlInfo->isVisible());

    // Shift+F6 from the panel goes back to the tab's content.
    Press(Qt::Key_F6);
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(
        results->sPgCtlResultados->currentWidget()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_FALSE(tab.spnlInfo->isAncestorOf(QApplication::focusWidget()));

    // "Historia" opens from the keyboard as from a click.
    std::optional<std::pair<TSourceLevel, int>> history;
    tab.OnShowHistory = [&](TSourceLevel level, int key) { history = {level, key}; };
    tab.img32Cartografia->setFocus(Qt::ShortcutFocusReason);
    Press(Qt::Key_F6);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Return);
    ASSERT_TRUE(history);
    EXPECT_EQ(*history, std::make_pair(slMunicipal, kXalitzoyan));

    tab.sbtnPanelClose->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Space);
    EXPECT_FALSE(tab.spnlInfo->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), tab.img32Cartografia);
    EXPECT_EQ(tab.FocusedPlace().Key, kXalitzoyan);
}

// The focused place's outline against what the map shows there without it:
// within 4 pixels of every sampled point of the outline (its white halo
// reaches 3 pixels out), one pixel stands at least 3:1 against the same
// pixel of the plain map, on the maps of every kind of fill and on two
// layers.  A disc rather than a line across the outline: where a jagged
// border turns, the black line of the next stretch covers the halo across
// this one.
TEST_F(KeyboardShipped, PlaceOutlineContrastOnEveryKindOfMap) {
    TInfoTableForm* results = OpenGovernor2011();
    ASSERT_TRUE(results);
    ToMarginMap(*results);
    TMapTab& tab = *results->MapTab();
    QWidget* canvas = tab.img32Cartografia;
    const auto shots = [&](const TPlaceStop& place) {
        canvas->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(tab.FocusPlace(place));
        tab.spnlInfo->hide();
        QCoreApplication::processEvents();
        const QImage focused = canvas->grab().toImage();
        tab.btnMargen->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        return std::make_pair(focused, canvas->grab().toImage());
    };
    const struct {
        int viewKey;
        bool municipalities;
    } maps[] = {{Qt::Key_1, true},
                {Qt::Key_4, true},
                {Qt::Key_6, true},
                {Qt::Key_7, true},
                {Qt::Key_1, false}};
    int sampled = 0;
    for (const auto& map : maps) {
        canvas->setFocus(Qt::OtherFocusReason);
        Press(map.viewKey, Qt::ControlModifier);
        if (tab.btnMun->isChecked() != map.municipalities) Press(Qt::Key_M, Qt::ControlModifier);
        const std::vector<TPlaceStop> stops = tab.PlaceStops();
        ASSERT_GT(stops.size(), 2u);
        for (const TPlaceStop& place : {stops.front(), stops[stops.size() / 2], stops.back()}) {
            const auto [focused, plain] = shots(place);
            const QPainterPath outline = PlaceOutline(tab.Map(), place.Level, place.Key);
            ASSERT_FALSE(outline.isEmpty());
            double worst = 21;
            for (int i = 0; i < 300; ++i) {
                const QPointF at = outline.pointAtPercent(i / 300.0);
                if (!QRectF(focused.rect()).adjusted(5, 5, -5, -5).contains(at)) continue;
                double best = 0;
                for (int dy = -4; dy <= 4; ++dy)
                    for (int dx = -4; dx <= 4; ++dx) {
                        if (dx * dx + dy * dy > 16) continue;
                        const QPoint p = at.toPoint() + QPoint(dx, dy);
                        best = std::max(best,
                                        ContrastRatio(focused.pixelColor(p), plain.pixelColor(p)));
                    }
                worst = std::min(worst, best);
                ++sampled;
            }
            EXPECT_GE(worst, 3.0) << "view " << map.viewKey << " place " << place.Key;
        }
    }
    EXPECT_GT(sampled, 1000);
}

} // namespace
