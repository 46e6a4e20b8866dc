// Opening results pages from the side menu's election buttons: one page per
// election, the second press bringing it to the front; the page that comes
// to the front making its election the active one (and with it the district
// names); a table that cannot be opened leaving no page behind.

#include "../app/smallcatalogue.h"
#include "../table/guiapp.h"
#include "../table/tabletables.h"
#include "app/electionbutton.h"
#include "app/mainform.h"
#include "app/pageopening.h"
#include "app/placesearchbox.h"
#include "data/clientdatasetfactory.h"
#include "results/datamodule.h"
#include "window/applicationidle.h"
#include "window/infotableform.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

const std::vector<TCatalogueRow> kElections = {
    {10, 2011, "LOG", 1, "Gobernador", "Con casillas especiales"},
    {2, 1979, "FOD", 1, "Diputados Federales"},
    {1, 1977, "LOD", 1, "Diputados Locales"}, // t1.cds is missing
    {13, 2012, "FOS", 1, "Senadores"},        // t13.cds is damaged
};

// The results pages need no map: where the main window can go without its
// shipped shapes, it does here.
template <class Paths> void WithoutShapes(Paths& paths) {
    if constexpr (requires { paths.withShapes; }) paths.withShapes = false;
}

class PageOpening : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteCatalogue(dir.filePath("config.xml"), kElections));
        MakeElectionTable(kFourKeyFields, kFourKeyRows)->SaveToFile(dir.filePath("t10.cds"));
        MakeElectionTable(kFourKeyFields, kFourKeyRows)->SaveToFile(dir.filePath("t2.cds"));
        QFile damaged(dir.filePath("t13.cds"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("SCDS\x01\x02 a broken container");
        damaged.close();
        ClientDatasetFactory().Clear();
        ClientDatasetFactory().SetFolder(dir.path());
        TMainFormPaths paths;
        paths.config = dir.filePath("config.xml");
        paths.ini = dir.filePath("kertalis.ini");
        paths.skins = dir.filePath("skins");
        WithoutShapes(paths);
        form = std::make_unique<TTarveloMainForm>(paths);
        form->show();
    }
    void TearDown() override {
        form.reset();
        ClientDatasetFactory().Clear();
        TApplicationIdle::Instance().SetOnIdle(nullptr);
    }
    TElectionButton* Button(int key) {
        auto* button = new TElectionButton(form.get());
        button->Tag = key;
        return button;
    }
    TPageContainer& Pages() { return *form->sPageCtlContainer(); }
    TInfoTableForm* Window(int page) { return Pages().widget(page)->findChild<TInfoTableForm*>(); }
    QString DistrictName(int district) {
        const TRSLVColumnasItem* col =
            form->DataModule().colListGlobalDefs().GetRSLVColumnasByFieldName("Distrito");
        return col->LookupList().value(district);
    }
    // Presses the button and answers the error box it shows, if any: the box
    // waits for the user, so it is read and closed from inside its own loop.
    QString PressAndReadError(TElectionButton* button) {
        QString shown;
        bool modal = false;
        QTimer::singleShot(0, form.get(), [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->icon() != QMessageBox::Critical) return;
            modal = box->isModal();
            shown = box->text();
            box->accept();
        });
        form->CreateElecWindow(button);
        QCoreApplication::processEvents();
        if (!shown.isEmpty()) {
            EXPECT_TRUE(modal);
        }
        return shown;
    }

    QTemporaryDir dir;
    std::unique_ptr<TTarveloMainForm> form;
};

} // namespace

TEST_F(PageOpening, SecondPressBringsTheSamePageToTheFront) {
    const int before = Pages().count(); // the presentation page
    TElectionButton* governor = Button(10);
    form->CreateElecWindow(governor);
    ASSERT_EQ(Pages().count(), before + 1);
    const int page = Pages().currentIndex();
    EXPECT_EQ(Pages().tabText(page), "Gobernador, 2011");
    EXPECT_EQ(form->GetLinkedMenuItem(page), governor);
    TInfoTableForm* window = Window(page);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->IndexKey(), 10);
    EXPECT_EQ(form->DataModule().ActiveResultsKey(), 10);

    Pages().setCurrentIndex(0);
    form->CreateElecWindow(governor);
    EXPECT_EQ(Pages().count(), before + 1);
    EXPECT_EQ(Pages().currentIndex(), page);
    EXPECT_EQ(Window(page), window);
}

TEST_F(PageOpening, PageInFrontDecidesTheActiveElectionAndDistrictNames) {
    form->CreateElecWindow(Button(10));
    const int governor = Pages().currentIndex();
    EXPECT_TRUE(DistrictName(1).startsWith("Distrito 1. ")) << DistrictName(1).toStdString();
    form->CreateElecWindow(Button(2));
    const int federal = Pages().currentIndex();
    EXPECT_EQ(form->DataModule().ActiveResultsKey(), 2);
    EXPECT_TRUE(DistrictName(1).startsWith("Distrito I. ")) << DistrictName(1).toStdString();

    Pages().setCurrentIndex(governor);
    EXPECT_EQ(form->DataModule().ActiveResultsKey(), 10);
    EXPECT_TRUE(DistrictName(1).startsWith("Distrito 1. "));
    Pages().setCurrentIndex(federal);
    EXPECT_EQ(form->DataModule().ActiveResultsKey(), 2);
}

TEST_F(PageOpening, TablesThatCannotOpenLeaveNoPageAndShowTheirMessage) {
    const int before = Pages().count();
    for (int key : {1, 13}) {
        // The message says which table file to restore.
        const QString shown = PressAndReadError(Button(key));
        EXPECT_TRUE(shown.contains(QStringLiteral("t%1.cds").arg(key))) << shown.toStdString();
        EXPECT_EQ(Pages().count(), before) << key;
    }
    EXPECT_FALSE(TApplicationIdle::Instance().OnIdle()); // no background load left behind

    // A key the catalogue does not have opens nothing and says nothing.
    EXPECT_TRUE(PressAndReadError(Button(99)).isEmpty());
    EXPECT_EQ(Pages().count(), before);

    form->CreateElecWindow(Button(10)); // and the atlas goes on
    EXPECT_EQ(Pages().count(), before + 1);
}

TEST_F(PageOpening, ResultsWindowsGoBeforeTheDataModule) {
    form->CreateElecWindow(Button(10));
    TInfoTableForm* window = Window(Pages().currentIndex());
    ASSERT_NE(window, nullptr);
    TTarvDataMod* dataModule = &form->DataModule();
    int keySeenAtTheEnd = 0;
    QObject::connect(window, &QObject::destroyed, [&] {
        // Read through the module: it must still be there.
        keySeenAtTheEnd = dataModule->ActiveResultsKey();
    });
    form.reset();
    EXPECT_EQ(keySeenAtTheEnd, 10);
}

// The place search of the page strip: matches of the election shown (names
// without regard to case or accents, section numbers whole), none on the
// presentation page, which says where to search; choosing one focuses its row
// in the table.
TEST_F(PageOpening, PlaceSearchListsTheShownElectionsPlacesAndFocusesTheChosenRow) {
    TPlaceSearchBox* search = form->PlaceSearch();
    ASSERT_NE(search, nullptr);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("amex"));
    EXPECT_TRUE(search->Matches().empty()) << "the presentation page has no places";
    EXPECT_TRUE(search->Notice().contains(QStringLiteral("elección abierta")))
        << "the box says why nothing is listed";

    form->CreateElecWindow(Button(10));
    TInfoTableForm* window = Window(Pages().currentIndex());
    ASSERT_NE(window, nullptr);
    while (!TApplicationIdle::Instance().RunTurn()) {
    }
    search->clear();
    QTest::keyClicks(search, QStringLiteral("AMEXTLAN"));
    EXPECT_TRUE(search->Notice().isEmpty());
    ASSERT_EQ(search->Matches().size(), 1u);
    EXPECT_EQ(search->Matches()[0].Level, slMunicipal);
    EXPECT_EQ(search->Matches()[0].Key, 2);
    EXPECT_EQ(TPlaceSearchBox::MatchText(search->Matches()[0]),
              QStringLiteral("Municipio 2. Amextlán de los Reyes"));

    search->clear();
    QTest::keyClicks(search, QStringLiteral("10"));
    EXPECT_TRUE(search->Matches().empty()) << "no place numbered 10; 100 and 101 hold it";
    search->clear();
    QTest::keyClicks(search, QStringLiteral("200"));
    ASSERT_EQ(search->Matches().size(), 1u);
    EXPECT_EQ(search->Matches()[0].Level, slSeccional);
    QTest::keyClick(search, Qt::Key_Return);
    const TResultsNode* focused = window->ResDataTree->FocusedNode();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(window->ResDataTree->GetNodeSourceLevel(focused), slSeccional);
    window->ResDataTree->JumpToSourceRecord(focused);
    EXPECT_EQ(window->ResServer()->FieldBySourceLevel(slSeccional)->AsInteger(), 200);
    EXPECT_EQ(window->ResultTabIndex(), tbNumerico) << "no map here: the table stays";
}

TEST(PlaceIndex, FoldingAndOrder) {
    EXPECT_EQ(TPlaceIndex::Fold(QStringLiteral("Amextlán ÑANDÚ")),
              QStringLiteral("amextlan nandu"));
    TRSLVResultadosServer server;
    EXPECT_TRUE(TPlaceIndex(server).Find(QStringLiteral("a")).empty());
}

// " Historia " opens one closable page per place and office; asking again
// brings it to the front, and its close mark closes it.
TEST_F(PageOpening, HistoryButtonOpensOnePagePerPlaceAndOffice) {
    form->CreateElecWindow(Button(10));
    TInfoTableForm* window = Window(Pages().currentIndex());
    ASSERT_NE(window, nullptr);
    window->ResDataTree->SetFocusedNode(window->ResDataTree->StateRootNode());
    window->UpdateActions();
    ASSERT_TRUE(window->actHistoria->isEnabled());
    const int before = Pages().count();
    window->actHistoria->trigger();
    ASSERT_EQ(Pages().count(), before + 1);
    const int history = Pages().currentIndex();
    EXPECT_EQ(Pages().tabText(history), QStringLiteral("Historia: Quenvaro (Gobernador)"));
    EXPECT_TRUE(Pages().Page(history)->Closable);

    Pages().setCurrentIndex(0);
    window->RequestHistory(slEstatal, 0);
    EXPECT_EQ(Pages().count(), before + 1);
    EXPECT_EQ(Pages().currentIndex(), history);

    const QRect tab = Pages().tabBar()->tabRect(history);
    form->ResultsFormatMouseDown(QPoint(tab.x() + 10, tab.y() + tab.height() - 10));
    EXPECT_EQ(Pages().count(), before);
}
