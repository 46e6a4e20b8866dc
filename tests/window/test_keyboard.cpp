// The main window from the keyboard on a small catalogue: the side menu's
// keys, the focus ring that every skin leaves visible, the regions Tab and
// F6 go through, and closing and re-opening pages with keys.

#include "../app/smallcatalogue.h"
#include "../table/guiapp.h"
#include "../table/tabletables.h"
#include "app/electionbutton.h"
#include "app/framebar.h"
#include "app/imagelists.h"
#include "app/mainform.h"
#include "app/placesearchbox.h"
#include "app/skin.h"
#include "carto/render/focusring.h"
#include "data/clientdatasetfactory.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

const std::vector<TCatalogueRow> kElections = {
    {10, 2011, "LOG", 1, "Gobernador"},
    {11, 2011, "LOA", 2, "Ayuntamientos"},
    {2, 1979, "FOD", 1, "Diputados Federales"},
    {7, 2012, "FOP", 1, "Presidente"},
};

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteCatalogue(dir.filePath("config.xml"), kElections));
        for (const char* table : {"t10.cds", "t11.cds", "t2.cds", "t7.cds"})
            MakeElectionTable(kFourKeyFields, kFourKeyRows)->SaveToFile(dir.filePath(table));
        ClientDatasetFactory().Clear();
        ClientDatasetFactory().SetFolder(dir.path());
        TMainFormPaths paths;
        paths.config = dir.filePath("config.xml");
        paths.ini = dir.filePath("kertalis.ini");
        paths.skins = dir.filePath("skins");
        form = std::make_unique<TTarveloMainForm>(paths);
        form->sFrBarMainMenu()->SetAnimation(false);
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override {
        form.reset();
        qApp->setStyleSheet(QString());
        ClientDatasetFactory().Clear();
        TApplicationIdle::Instance().SetOnIdle(nullptr);
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : form.get(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    QString Focused() const {
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return button ? button->text() : QStringLiteral("<none>");
    }
    TFrameBar& Menu() { return *form->sFrBarMainMenu(); }
    TPageContainer& Pages() { return *form->sPageCtlContainer(); }

    QTemporaryDir dir;
    std::unique_ptr<TTarveloMainForm> form;
};

// Arrows, Home, End, Enter, Space and typing a year, as a table of presses
// and the entry each leaves focused.
TEST_F(Keyboard, SideMenuKeys) {
    Menu().FocusEntry(Menu().Item(0)->Title());
    const struct {
        int key;
        const char* focused;
    } steps[] = {
        {Qt::Key_Down, "Resultados electorales 2011"},
        {Qt::Key_Space, "Resultados electorales 2011"}, // opens the year
        {Qt::Key_Down, "Gobernador"},
        {Qt::Key_Down, "Ayuntamientos"},
        {Qt::Key_Down, "Resultados electorales 1979"},
        {Qt::Key_Up, "Ayuntamientos"},
        {Qt::Key_Left, "Resultados electorales 2011"},
        {Qt::Key_Home, "Resultados electorales 2012"},
        {Qt::Key_End, "Resultados electorales 1979"},
        {Qt::Key_Down, "Resultados electorales 1979"}, // stays at the end
        {Qt::Key_Enter, "Resultados electorales 1979"},
        {Qt::Key_Down, "Diputados Federales"}, // Enter opened 1979, closing 2011
        {Qt::Key_Down, "Diputados Federales"},
    };
    for (const auto& step : steps) {
        Press(step.key);
        EXPECT_EQ(Focused(), QString::fromUtf8(step.focused)) << "after key " << step.key;
    }
    EXPECT_FALSE(Menu().Item(1)->IsOpen());
    EXPECT_TRUE(Menu().Item(2)->IsOpen());

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2011"));
    EXPECT_EQ(Focused(), QStringLiteral("Resultados electorales 2011"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("19"));
    EXPECT_EQ(Focused(), QStringLiteral("Resultados electorales 1979"));
}

// The menu is one stop of the tab order: Tab leaves it for the search box
// from any entry, and coming back lands on the entry left.
TEST_F(Keyboard, TabOrderAndRegions) {
    Menu().FocusEntry(Menu().Item(1)->Title());
    Press(Qt::Key_Return); // 2011 opens
    Press(Qt::Key_Down);
    ASSERT_EQ(Focused(), QStringLiteral("Gobernador"));
    QAbstractButton* governor = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->PlaceSearch());
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), governor);

    Press(Qt::Key_Return); // opens the page; the keys go on at its tabs
    TInfoTableForm* results = form->ActiveResults();
    ASSERT_TRUE(results);
    QTabBar* views = results->sPgCtlResultados->tabBar();
    EXPECT_EQ(QApplication::focusWidget(), views);
    // F6 through the regions and round: tool bar, table, side menu, search,
    // pages, the election's tabs.
    const std::vector<QWidget*> regions = {results->sPanel1,       results->sTabShNumerico,
                                           form->sFrBarMainMenu(), form->PlaceSearch(),
                                           Pages().tabBar(),       views};
    for (QWidget* region : regions) {
        Press(Qt::Key_F6);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == region || region->isAncestorOf(focus))
            << (focus ? focus->metaObject()->className() : "none");
    }
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Pages().tabBar());
    Press(Qt::Key_F6, Qt::ShiftModifier);
    Press(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), governor); // the entry left

    // The election's tabs come right after the page tabs, before its tool
    // bar: one Tab away, not the whole tool bar.
    Pages().tabBar()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), views);
    Press(Qt::Key_Tab);
    EXPECT_TRUE(results->sPanel1->isAncestorOf(QApplication::focusWidget()));
}

// Ctrl+W closes the page shown when it has a close mark; the presentation
// page shows none and stays; the closed election opens again from the
// side menu with Enter.
TEST_F(Keyboard, CloseMarksCtrlWAndReopening) {
    ASSERT_EQ(Pages().count(), 1);
    EXPECT_FALSE(Pages().PageClosable(0));
    Press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Pages().count(), 1);

    Menu().FocusEntry(Menu().Item(0)->Title());
    Press(Qt::Key_Return);
    Press(Qt::Key_Down);
    ASSERT_EQ(Focused(), QStringLiteral("Presidente"));
    QAbstractButton* president = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    Press(Qt::Key_Return);
    ASSERT_EQ(Pages().count(), 2);
    EXPECT_TRUE(Pages().PageClosable(1));
    // The mark is drawn on the election's tab only.
    auto* bar = static_cast<TPageTabBar*>(Pages().tabBar());
    const QImage tabs = bar->grab().toImage();
    const QImage mark =
        TAppImages::Instance().ilUpBtnImageList.Pixmap(TAppImages::kCloseMark).toImage();
    const auto markShown = [&](int tab) {
        const QPoint at = bar->CloseArea(tab).topLeft();
        int opaque = 0, same = 0;
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x) {
                if (mark.pixelColor(x, y).alpha() != 255) continue;
                ++opaque;
                same += tabs.pixel(at + QPoint(x, y)) == mark.pixel(x, y);
            }
        return opaque && same > opaque * 9 / 10;
    };
    EXPECT_FALSE(markShown(0));
    EXPECT_TRUE(markShown(1));

    Press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Pages().count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), Pages().tabBar());
    Press(Qt::Key_F6, Qt::ShiftModifier); // search
    Press(Qt::Key_F6, Qt::ShiftModifier); // the side menu, where it was left
    EXPECT_EQ(QApplication::focusWidget(), president);
    Press(Qt::Key_Return);
    EXPECT_EQ(Pages().count(), 2);
    EXPECT_EQ(form->GetLinkedMenuItem(1), president);
}

// The focus ring over a section title and an election button, with the
// built-in skin, with no skin and with skins all white and all black: at
// every point of the ring one of its bands stands at least 3:1 against what
// the entry shows there without the focus.
TEST_F(Keyboard, FocusRingContrastWithEverySkin) {
    QFile white(dir.filePath("skins/blanco.qss")), black(dir.filePath("skins/negro.qss"));
    QDir().mkpath(dir.filePath("skins"));
    ASSERT_TRUE(white.open(QIODevice::WriteOnly));
    white.write("* { background: white; color: black; border: none; }");
    white.close();
    ASSERT_TRUE(black.open(QIODevice::WriteOnly));
    black.write("* { background: black; color: white; border: none; }");
    black.close();
    Menu().OpenItem(Menu().Item(1), true);
    QAbstractButton* title = Menu().Item(1)->Title();
    QAbstractButton* election = Menu().Entries().at(2);
    for (const QString& skin : {TSkinManager::BuiltInSkinName(), QStringLiteral("blanco.qss"),
                                QStringLiteral("negro.qss"), QString()}) {
        if (skin.isEmpty())
            qApp->setStyleSheet(QString());
        else
            form->SkinManager().SetSkinName(skin);
        for (QAbstractButton* entry : {title, election}) {
            form->PlaceSearch()->setFocus();
            QCoreApplication::processEvents();
            const QImage plain = entry->grab().toImage();
            entry->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            const QImage focused = entry->grab().toImage();
            const int w = plain.width(), h = plain.height();
            double worst = 21;
            // Down the left side and along the top, in both bands.
            for (int i = 6; i < std::min(w, h) - 6; i += 3) {
                const QPoint points[][2] = {{{1, i}, {3, i}},
                                            {{i, 1}, {i, 3}},
                                            {{w - 2, i}, {w - 4, i}},
                                            {{i, h - 2}, {i, h - 4}}};
                for (const auto& bands : points) {
                    double best = 0;
                    for (const QPoint& p : bands)
                        best = std::max(best,
                                        ContrastRatio(focused.pixelColor(p), plain.pixelColor(p)));
                    worst = std::min(worst, best);
                }
            }
            EXPECT_GE(worst, 3.0) << skin.toStdString() << " " << entry->text().toStdString();
        }
    }
}

} // namespace
