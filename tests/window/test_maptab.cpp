// The results window's map tab on shipped elections, without a screen: the
// tool bars and layer buttons, " Localizar " and "Encajar", the click into
// the information panel, the legend's own election, filter mode with the
// capital split among districts, and the hints and pop-ups that follow what
// they describe.

#include "chart/chartmodel.h"
#include "shippedwindow.h"
#include "window/historychart.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <set>

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

TEST(MapTab, StartsAsAFirstPlaceMapWithOneOfTheTwoLayersAlwaysOn) {
    ShippedWindow w(kDipl2010);
    ASSERT_TRUE(w.form->MapTab());
    EXPECT_TRUE(w.form->sPgCtlResultados->isTabVisible(tbCartografia));
    EXPECT_EQ(w.form->sPgCtlResultados->tabText(tbCartografia), QStringLiteral("  Cartografía  "));
    TMapTab& tab = w.tab();
    EXPECT_EQ(tab.Map().MapType(), TMapInfoType::miLugar);
    EXPECT_FALSE(tab.btnMapOpciones->isVisible());
    EXPECT_TRUE(tab.btnDto->isChecked());
    EXPECT_FALSE(tab.btnMun->isChecked());
    QTest::mouseClick(tab.btnDto, Qt::LeftButton); // the only layer on stays on
    EXPECT_TRUE(tab.btnDto->isChecked());
    EXPECT_TRUE(tab.Map().GetShapeVisible(slDistrital));
    QTest::mouseClick(tab.btnMun, Qt::LeftButton);
    QTest::mouseClick(tab.btnDto, Qt::LeftButton);
    EXPECT_FALSE(tab.btnDto->isChecked());
    QTest::mouseClick(tab.btnMun, Qt::LeftButton);
    EXPECT_TRUE(tab.btnMun->isChecked());

    // The bounds button appears on the participation map without moving a
    // button of the bar, whichever text it shows.
    w.form->show();
    QCoreApplication::processEvents();
    const QList<QToolButton*> bar = {tab.btnPEClases, tab.btnMargen, tab.btnPonderar};
    QList<int> before;
    for (QToolButton* b : bar)
        before << b->x();
    QTest::mouseClick(tab.btnPE, Qt::LeftButton);
    EXPECT_EQ(tab.Map().MapType(), TMapInfoType::miParticipacion);
    EXPECT_TRUE(tab.btnMapOpciones->isVisible());
    QCoreApplication::processEvents();
    for (int i = 0; i < bar.size(); ++i)
        EXPECT_EQ(bar[i]->x(), before[i]) << bar[i]->text().toStdString();
    QTest::mouseClick(tab.btnMapOpciones, Qt::LeftButton);
    EXPECT_TRUE(tab.Map().Relative());
    EXPECT_EQ(tab.btnMapOpciones->text(), QStringLiteral("Mín - Máx"));
    QCoreApplication::processEvents();
    for (int i = 0; i < bar.size(); ++i)
        EXPECT_EQ(bar[i]->x(), before[i]) << bar[i]->text().toStdString();
}

// The geographic tool bar shows pictures only, each 27 pixels square, with
// the hints that say what they do.
TEST(MapTab, GeographicToolBarButtonsArePictures) {
    ShippedWindow w(kDipl2010);
    ASSERT_TRUE(w.form->MapTab());
    TMapTab& tab = w.tab();
    for (QToolButton* b :
         {tab.btnZoomOut, tab.btnLabels, tab.btnDto, tab.btnMun, tab.btnSec, tab.btnSecciones}) {
        const QString name = b->accessibleName();
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << qPrintable(name);
        EXPECT_FALSE(b->icon().pixmap(20, 20).isNull()) << qPrintable(name);
        EXPECT_EQ(b->size(), QSize(27, 27)) << qPrintable(name);
        EXPECT_FALSE(b->toolTip().isEmpty()) << qPrintable(name);
    }
    // The Part's hint, then the button's key.
    EXPECT_EQ(tab.btnDto->toolTip(), QStringLiteral("Muestra u oculta<br/>\r\nla capa "
                                                    "Distrital<br>\r\n<i>Atajo: Ctrl+D</i>"));
}

// The legend names the window's election even after the catalogue's cursor
// moved to another one.
TEST(MapTab, LegendKeepsItsElectionsTitle) {
    ShippedWindow w(kDipl2010);
    const QString title = w.tab().Map().Legend()->Title();
    EXPECT_TRUE(title.contains(QStringLiteral("Diputados Locales"))) << title.toStdString();
    w.dm.LocateTableIndexRecord(kPres2012);
    QTest::mouseClick(w.tab().btn2doLugar, Qt::LeftButton);
    w.tab().Image().Render();
    EXPECT_EQ(w.tab().Map().Legend()->Title(), title);
    EXPECT_EQ(w.tab().Map().Legend()->Subtitle(), QStringLiteral("Segundo lugar"));
}

TEST(MapTab, LocalizarOnlyWhereTheMapHasTheRowsLevel) {
    ShippedWindow w(kPres2012);
    ASSERT_TRUE(w.form->MapTab());
    w.form->ResDataTree->SetFocusedNode(w.row(slDistrital));
    w.form->UpdateActions();
    EXPECT_FALSE(w.form->actMostrarMapa->isEnabled());
    w.form->ResDataTree->SetFocusedNode(w.row(slMunicipal));
    w.form->UpdateActions();
    EXPECT_TRUE(w.form->actMostrarMapa->isEnabled());

    w.form->SetResultTabIndex(tbNumerico);
    w.form->actMostrarMapa->trigger();
    EXPECT_EQ(w.form->ResultTabIndex(), tbCartografia);
    EXPECT_NE(w.tab().Map().HighMun(), 0);
    EXPECT_TRUE(w.tab().actZoomOut->isEnabled());
    w.tab().actZoomOut->trigger(); // the whole state, highlight kept
    EXPECT_EQ(w.tab().Map().MapLevel(), slEstatal);
    EXPECT_NE(w.tab().Map().HighMun(), 0);
    w.tab().actZoomOut->trigger(); // highlight gone
    EXPECT_EQ(w.tab().Map().HighMun(), 0);
    EXPECT_FALSE(w.tab().actZoomOut->isEnabled());
}

TEST(MapTab, AClickOpensTheInformationPanel) {
    ShippedWindow w(kAyun2010);
    TMapTab& tab = w.tab();
    EXPECT_FALSE(tab.spnlInfo->isVisible());
    // The capital lies near the middle of the state.
    QWidget* canvas = tab.img32Cartografia;
    const std::optional<TThematicMap::TPlaceInfo> place =
        tab.Map().HitTest(QPoint(canvas->width() / 2 - 30, canvas->height() / 2 - 30));
    ASSERT_TRUE(place);
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      QPoint(canvas->width() / 2 - 30, canvas->height() / 2 - 30));
    EXPECT_TRUE(tab.spnlInfo->isVisible());
    EXPECT_EQ(tab.spnlInfo->size(), QSize(TMapTab::kPanelWidth, TMapTab::kPanelHeight));
    EXPECT_EQ(tab.sdrgbrInfo->text(), place->Name);
    EXPECT_TRUE(tab.lblInfo->text().contains(QStringLiteral("Participación Electoral : ")));
    ASSERT_EQ(tab.brsrslugar->Count(), 3);
    EXPECT_EQ(tab.brsrslugar->Points[0].Value, place->Votos[0]);
    EXPECT_EQ(tab.brsrslugar->Points[0].Label, place->Lugares[0]->Acronimo());
    // "Ampliar gráfica" charts the panel's place even after other paints.
    tab.Image().Render();
    QTest::mouseClick(tab.sbtnGoHistory, Qt::LeftButton);
    EXPECT_EQ(w.form->ResultTabIndex(), tbGrafico);
    w.form->SetResultTabIndex(tbCartografia);
    QTest::mouseClick(tab.sbtnPanelClose, Qt::LeftButton);
    EXPECT_FALSE(tab.spnlInfo->isVisible());
}

// dipl2010: the capital (municipality 1) has rows under three districts; it
// stays drawn while any of them is ticked.
TEST(MapTab, FilterModeHidesAPlaceOnlyWhenAllItsRowsAreUnticked) {
    ShippedWindow w(kDipl2010);
    w.form->SetFiltering(true);
    std::vector<TResultsNode*> capital;
    for (TResultsNode* district :
         {w.row(slDistrital, 1), w.row(slDistrital, 2), w.row(slDistrital, 3)}) {
        ASSERT_TRUE(district);
        for (const auto& child : district->children) {
            w.form->ResDataTree->JumpToSourceRecord(child.get());
            if (w.form->ResServer()->FieldBySourceLevel(slMunicipal)->AsInteger() == 1)
                capital.push_back(child.get());
        }
    }
    ASSERT_EQ(capital.size(), 3u);
    auto drawn = [&] {
        for (const auto& p : w.tab().Map().DescribePlaces())
            if (p.Level == slMunicipal && p.Key == 1) return true;
        return false;
    };
    w.tab().Map().SetShapeVisible(slMunicipal, true);
    for (size_t i = 0; i < capital.size(); ++i) {
        EXPECT_TRUE(drawn()) << i;
        w.form->ResDataTree->Model().SetCheckState(*capital[i], Qt::Unchecked);
    }
    EXPECT_FALSE(drawn());
    w.form->ResDataTree->Model().SetCheckState(*capital[1], Qt::Checked);
    EXPECT_TRUE(drawn());
}

} // namespace

// The kinds that show how votes fell, the weighting switch (only where it
// applies) and the section layer, with " Localizar " and the panel on
// sections.
TEST(MapTab, MarginClassesWeightingAndTheSectionLayer) {
    ShippedWindow w(kDipl2010);
    TMapTab& tab = w.tab();
    ASSERT_TRUE(tab.btnSecciones->isVisible());
    EXPECT_FALSE(tab.btnSecciones->isChecked());
    EXPECT_FALSE(tab.btnSec->isVisible());
    QTest::mouseClick(tab.btnMargen, Qt::LeftButton);
    EXPECT_EQ(tab.Map().MapType(), TMapInfoType::miMargen);
    EXPECT_FALSE(tab.btnMapOpciones->isVisible());
    EXPECT_FALSE(tab.btnPonderar->isEnabled()) << "districts are never weighted";
    EXPECT_TRUE(tab.btnPonderar->toolTip().contains(QStringLiteral("No disponible")))
        << "the greyed-out button says why";
    QTest::mouseClick(tab.btnMun, Qt::LeftButton);
    EXPECT_TRUE(tab.btnPonderar->isEnabled());
    EXPECT_FALSE(tab.btnPonderar->toolTip().contains(QStringLiteral("No disponible")));
    QTest::mouseClick(tab.btnPonderar, Qt::LeftButton);
    EXPECT_TRUE(tab.Map().Weighted());
    QTest::mouseClick(tab.btnPEClases, Qt::LeftButton);
    EXPECT_EQ(tab.Map().MapType(), TMapInfoType::miParticipacionClases);
    EXPECT_FALSE(tab.btnPonderar->isEnabled());
    QTest::mouseClick(tab.btnPE, Qt::LeftButton);
    EXPECT_TRUE(tab.btnMapOpciones->isVisible());
    QTest::mouseClick(tab.btnMargen, Qt::LeftButton);

    QTest::mouseClick(tab.btnSecciones, Qt::LeftButton);
    EXPECT_TRUE(tab.Map().GetShapeVisible(slSeccional));
    tab.Map().CalcAlphaValues();
    EXPECT_EQ(tab.Map().AlphaValue(slMunicipal), 0);
    TResultsNode* section = w.row(slSeccional);
    ASSERT_TRUE(section);
    const int key = w.form->ResServer()->FieldBySourceLevel(slSeccional)->AsInteger();
    w.form->ResDataTree->SetFocusedNode(section);
    w.form->UpdateActions();
    w.form->actMostrarMapa->trigger();
    EXPECT_EQ(tab.Map().HighSec(), key);
    EXPECT_EQ(tab.Map().MapLevel(), slSeccional);
    QWidget* canvas = tab.img32Cartografia;
    const QPoint middle(canvas->width() / 2, canvas->height() / 2);
    const auto place = tab.Map().HitTest(middle);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->Level, slSeccional);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(tab.spnlInfo->isVisible());
    EXPECT_TRUE(tab.lblInfo->text().contains(QStringLiteral("Margen : ")));
    // Section numbers can be turned off from the label menu.
    EXPECT_TRUE(tab.pmLabels->actions().at(2)->isVisible());
    EXPECT_TRUE(tab.Map().ShowLabels(slSeccional));
    tab.showSecLabels->trigger();
    EXPECT_FALSE(tab.Map().ShowLabels(slSeccional));
    QTest::mouseClick(tab.btnSecciones, Qt::LeftButton);
    EXPECT_FALSE(tab.Map().GetShapeVisible(slSeccional));
}

// Finding a place: names without regard to accents, numbers whole, and
// the chosen place focused in the table and located on the map.
TEST(MapTab, FoundPlacesAreFocusedAndLocated) {
    ShippedWindow w(kDipl2010);
    const TPlaceIndex& index = w.form->PlaceIndex();
    auto levels = [](const std::vector<TPlaceIndex::TPlace>& found) {
        std::multiset<std::pair<int, int>> out;
        for (const auto& p : found)
            out.insert({int(p.Level), p.Key});
        return out;
    };
    // Districts 1 to 3 and the municipality are all named after the capital.
    // Names that start with it come first, then those that hold it.
    auto quenvaro = index.Find(QStringLiteral("QUENVARO"));
    ASSERT_GT(quenvaro.size(), 4u);
    for (const auto& p : quenvaro)
        EXPECT_TRUE(TPlaceIndex::Fold(p.Name).contains(QStringLiteral("quenvaro")));
    quenvaro.resize(4);
    EXPECT_EQ(levels(quenvaro),
              (std::multiset<std::pair<int, int>>{
                  {slDistrital, 1}, {slDistrital, 2}, {slDistrital, 3}, {slMunicipal, 1}}));
    EXPECT_EQ(index.Find(QStringLiteral("amextlan")).size(), 1u);
    EXPECT_EQ(index.Find(QStringLiteral("amextlan"))[0].Name,
              QStringLiteral("Amextlán de los Reyes"));
    // "12" is place number 12 of each level, not every number holding 12.
    EXPECT_EQ(levels(index.Find(QStringLiteral("12"))),
              (std::multiset<std::pair<int, int>>{
                  {slDistrital, 12}, {slMunicipal, 12}, {slSeccional, 12}}));

    QTest::mouseClick(w.tab().btnSecciones, Qt::LeftButton);
    ASSERT_TRUE(w.form->GoToPlace(slSeccional, 12));
    EXPECT_EQ(w.form->ResultTabIndex(), tbCartografia);
    EXPECT_EQ(w.tab().Map().HighSec(), 12);
    const TResultsNode* focused = w.form->ResDataTree->FocusedNode();
    ASSERT_TRUE(focused);
    EXPECT_EQ(w.form->ResDataTree->GetNodeSourceLevel(focused), slSeccional);
    EXPECT_FALSE(w.form->GoToPlace(slSeccional, 999999));
}

// Locating a section with the section layer off turns the layer on and
// shows the section; an open information panel follows the located place.
TEST(MapTab, LocatingASectionShowsItAndThePanelFollows) {
    ShippedWindow w(kDipl2010);
    TMapTab& tab = w.tab();
    QWidget* canvas = tab.img32Cartografia;
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      QPoint(canvas->width() / 2, canvas->height() / 2));
    ASSERT_TRUE(tab.spnlInfo->isVisible());
    const QString clicked = tab.sdrgbrInfo->text();
    ASSERT_FALSE(tab.Map().GetShapeVisible(slSeccional));
    ASSERT_TRUE(w.form->GoToPlace(slSeccional, 12));
    EXPECT_TRUE(tab.Map().GetShapeVisible(slSeccional));
    EXPECT_TRUE(tab.btnSecciones->isChecked());
    EXPECT_EQ(tab.Map().HighSec(), 12);
    EXPECT_TRUE(tab.spnlInfo->isVisible());
    const auto section = tab.Map().PlaceInfo(slSeccional, 12);
    ASSERT_TRUE(section);
    EXPECT_EQ(tab.sdrgbrInfo->text(), section->Name);
    EXPECT_NE(tab.sdrgbrInfo->text(), clicked);
}

// Pop-ups and hints go with what they describe: the place hint over the
// map follows a change of layers and of zoom; the chart's menu closes when
// another tab is shown; Ctrl+T, which the labels button's hint names,
// opens the labels menu as the hint says.
TEST(MapTab, PopUpsAndHintsGoWithWhatTheyDescribe) {
    ShippedWindow w(kDipl2010);
    TMapTab& tab = w.tab();
    QWidget* canvas = tab.img32Cartografia;
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    const QPoint pixel(canvas->width() / 2, canvas->height() / 2);
    QCursor::setPos(canvas->mapToGlobal(pixel));
    QTest::mouseClick(tab.btnSecciones, Qt::LeftButton);
    ASSERT_TRUE(tab.Map().GetShapeVisible(slSeccional));
    tab.ShowHoverHint(pixel, canvas->mapToGlobal(pixel));
    const QString overSection = QToolTip::text();
    ASSERT_FALSE(overSection.isEmpty());
    // Clicked without a mouse event, which would close any hint.
    tab.btnSecciones->click();
    ASSERT_FALSE(tab.Map().GetShapeVisible(slSeccional));
    EXPECT_EQ(QToolTip::text(), tab.HoverText(pixel)) << "the place under the pointer now";
    EXPECT_NE(QToolTip::text(), overSection);
    tab.Map().ZoomAt(QPointF(pixel) + QPointF(60, 40), 4.0);
    tab.btnZoomOut->click();
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), tab.HoverText(pixel)) << "after the zoom";
    QToolTip::hideText();

    EXPECT_TRUE(tab.btnLabels->toolTip().contains(QStringLiteral("menú de etiquetas")));
    EXPECT_TRUE(tab.btnLabels->toolTip().contains(QStringLiteral("Ctrl+T")));
    QWidget* opened = nullptr;
    QTimer::singleShot(0, [&] {
        opened = QApplication::activePopupWidget();
        if (opened) opened->close();
    });
    QTest::keyClick(w.form.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened != nullptr; }, 2000));
    EXPECT_EQ(opened, tab.pmLabels);

    w.form->SetResultTabIndex(tbGrafico);
    QCoreApplication::processEvents();
    QMenu& options = *w.form->History().pmFilter;
    options.popup(w.form->mapToGlobal(QPoint(40, 40)));
    ASSERT_EQ(QApplication::activePopupWidget(), &options);
    w.form->SetResultTabIndex(tbNumerico);
    QCoreApplication::processEvents();
    EXPECT_FALSE(options.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
