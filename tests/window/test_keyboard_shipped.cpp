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
#include "window/accessiblerole.h"
#include "window/applicationidle.h"
#include "window/changemapbar.h"
#include "window/infotableform.h"
#include "window/maptab.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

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

} // namespace
