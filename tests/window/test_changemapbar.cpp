// The change map on the map tab of shipped elections: " Cambio " with its
// party list and grouping, disabled with its reason on an office's first
// election; and the information panel's link to the place's history.
#include "shippeddata.h"

#include "../table/guiapp.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "data/clientdatasetfactory.h"
#include "history/changemap.h"
#include "results/datamodule.h"
#include "window/applicationidle.h"
#include "window/changemapbar.h"
#include "window/infotableform.h"
#include "window/maptab.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vm;

namespace {

struct ChangeWindow {
    explicit ChangeWindow(int key) {
        test::GuiApp();
        test::UseShippedData(dm);
        TApplicationIdle::Instance().SetOnIdle(nullptr);
        engine = std::make_unique<THistoryEngine>(
            dm.Catalogue().Elections(TElectionCatalogue::kForwardIndex), dm.colListGlobalDefs(),
            ClientDatasetFactory());
        form = std::make_unique<TInfoTableForm>(dm);
        form->resize(1000, 700);
        form->SetHistoryEngine(engine.get());
        form->OnHistoryRequest = [this](const THistoryRequest& r) { requests.push_back(r); };
        form->InitializeMe(*dm.Election(key));
        form->StopIdleLoading();
        form->show();
        form->SetResultTabIndex(tbCartografia);
        QCoreApplication::processEvents();
    }
    ~ChangeWindow() {
        form.reset();
        engine.reset();
    }
    TMapTab& tab() { return *form->MapTab(); }
    TTarvDataMod dm{QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml")};
    std::unique_ptr<THistoryEngine> engine;
    std::unique_ptr<TInfoTableForm> form;
    std::vector<THistoryRequest> requests;
};

constexpr int kDipl1977 = 1;
constexpr int kDipl2010 = 50;

TEST(ChangeMapBar, DisabledWithItsReasonOnTheFirstElection) {
    ChangeWindow w(kDipl1977);
    ASSERT_TRUE(w.form->MapTab());
    TChangeMapBar* bar = w.tab().changeBar;
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->btnCambio->isEnabled());
    EXPECT_TRUE(bar->btnCambio->toolTip().contains(QStringLiteral("primera elección")));
}

TEST(ChangeMapBar, PaintsTheChosenPartysChangeAndItsLegend) {
    ChangeWindow w(kDipl2010);
    TChangeMapBar* bar = w.tab().changeBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->btnCambio->isEnabled());
    // Parties by field name: the acronym shows, the field is the data.
    const int pri = bar->cbPartido->findData(QStringLiteral("PRI"));
    ASSERT_GE(pri, 0);
    bar->cbPartido->setCurrentIndex(pri);
    QTest::mouseClick(bar->btnCambio, Qt::LeftButton);
    TThematicMap& map = w.tab().Map();
    EXPECT_EQ(map.MapType(), TMapInfoType::miCambio);
    ASSERT_TRUE(map.Change());
    EXPECT_EQ(map.Change()->Party(), QStringLiteral("PRI"));
    EXPECT_TRUE(map.GetShapeVisible(slMunicipal));
    EXPECT_TRUE(w.tab().btnMun->isChecked());
    w.tab().Image().Render();
    EXPECT_EQ(map.Legend()->Classes().size(), 7u);

    // The hint over a place says its change.
    QWidget* canvas = w.tab().img32Cartografia;
    const QString hint = w.tab().HoverText(QPoint(canvas->width() / 2, canvas->height() / 2));
    EXPECT_TRUE(hint.contains(QStringLiteral("PRI: ")) && hint.contains(QStringLiteral("puntos")))
        << hint.toStdString();

    bar->btnAgrupar->setChecked(true);
    EXPECT_TRUE(map.Change()->Folded());
    // Another kind leaves the classes behind.
    QTest::mouseClick(w.tab().btnPE, Qt::LeftButton);
    EXPECT_EQ(map.MapType(), TMapInfoType::miParticipacion);
    EXPECT_TRUE(map.Legend()->Classes().empty());
}

TEST(ChangeMapBar, TheInformationPanelLinksToThePlacesHistory) {
    ChangeWindow w(kDipl2010);
    const auto place = w.tab().Map().PlaceInfo(slDistrital, 3);
    ASSERT_TRUE(place);
    w.tab().ShowInfoPanel(*place);
    ASSERT_NE(w.tab().lblHistoria, nullptr);
    w.tab().lblHistoria->linkActivated(QStringLiteral("historia"));
    ASSERT_EQ(w.requests.size(), 1u);
    EXPECT_EQ(w.requests[0].office, teDiputadosLocal);
    EXPECT_EQ(w.requests[0].level, slDistrital);
    EXPECT_EQ(w.requests[0].key, 3);
    EXPECT_EQ(w.requests[0].districting, QStringLiteral("LOC2001"));
}

} // namespace

// Narrowed to what a 1280-pixel screen leaves beside the side menu, and
// below, the map's tool bar, the change map's controls at its end, wraps
// into a second row: every button and the party list stay whole inside the
// strip, none over another.
TEST(ChangeMapBar, ToolBarStaysWholeInANarrowWindow) {
    ChangeWindow w(kDipl2010);
    QWidget* strip = w.form->sPanel1;
    QWidget* bar = w.form->stbCartografia;
    for (int width : {1600, 1090, 900}) {
        w.form->resize(width, 700);
        QCoreApplication::processEvents();
        std::vector<QRect> boxes;
        for (QWidget* control : bar->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(w.form.get())) continue;
            auto* button = qobject_cast<QToolButton*>(control);
            if (!button && !qobject_cast<QComboBox*>(control)) continue;
            const QRect box(control->mapTo(strip, QPoint(0, 0)), control->size());
            const std::string name = button ? button->text().toStdString() : "party list";
            EXPECT_TRUE(strip->rect().contains(box)) << width << " px: " << name;
            EXPECT_GE(box.width(), control->sizeHint().width())
                << width << " px, squeezed: " << name;
            for (const QRect& other : boxes)
                EXPECT_FALSE(other.intersects(box)) << width << " px";
            boxes.push_back(box);
        }
        EXPECT_EQ(boxes.size(), 10u) << "the views, the weighting and the change map's controls";
    }
}
