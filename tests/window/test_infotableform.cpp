// The election results window without a screen: binding an election through
// the table cache, the special-booth server, background loading through idle
// turns (and giving the idle handler back in every case), action enabling by
// row level, and the tool bars by tab.

#include "../table/guiapp.h"
#include "../table/tabletables.h"
#include "core/fontfaces.h"
#include "data/clientdatasetfactory.h"
#include "latestelection.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"
#include "table/resultsheaderview.h"
#include "window/applicationidle.h"
#include "window/elidedlabel.h"
#include "window/filesaveas.h"
#include "window/infotableform.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <set>

#include <gtest/gtest.h>

using namespace vm;
using namespace vm::test;

namespace {

// These are keys of the elections in the test catalogue read by dm.
constexpr int kGovernor = 10;   // gob2011.cds in the test catalogue
constexpr int kCouncil = 11;    // ayu2011.cds
constexpr int kCouncil1983 = 3; // ayu1983.cds: municipalities only

// The test catalogue's tables, written once into a folder the cache reads.
class Election : public ::testing::Test {
protected:
    // Writes the catalogue's tables once per suite. sen2012.cds holds bytes that are not a valid
    // container, for TablesThatCannotBeLoadedRaise.
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        MakeElectionTable(kFourKeyFields, kFourKeyRows)
            ->SaveToFile(folder->filePath("gob2011.cds"));
        MakeElectionTable(kCouncilFields, kCouncilRows)
            ->SaveToFile(folder->filePath("ayu2011.cds"));
        MakeElectionTable({"Municipio", "Padron", "PAN", "PRI"}, {{1, 90, 10, 20}, {2, 80, 30, 5}})
            ->SaveToFile(folder->filePath("ayu1983.cds"));
        QFile damaged(folder->filePath("sen2012.cds"));
        damaged.open(QIODevice::WriteOnly);
        damaged.write("SCDS not really a container");
        damaged.close();
        // The factory is process-wide. Every test in the suite reads its tables from this folder.
        ClientDatasetFactory().SetFolder(folder->path());
    }
    // Clears the cached tables before their folder is deleted.
    static void TearDownTestSuite() {
        ClientDatasetFactory().Clear();
        delete folder;
    }
    // Each test starts with no idle handler, so a handler left by an earlier test cannot run or be
    // restored.
    void SetUp() override { TApplicationIdle::Instance().SetOnIdle(nullptr); }

    // Runs idle turns until the handler reports done; answers how many.
    static int RunIdle(int limit = 10000) {
        // Starts at 1 because the final turn, which reports done, is counted: 16 loading turns
        // answer 17. The limit bounds a loading that never ends.
        int turns = 1;
        while (!TApplicationIdle::Instance().RunTurn() && turns < limit)
            ++turns;
        return turns;
    }
    static int CountRows(const TResultsNode* node) {
        // Counts the node itself and then every descendant.
        int n = 1;
        for (const auto& child : node->children)
            n += CountRows(child.get());
        return n;
    }

    static QTemporaryDir* folder;
    // Each test gets its own data module, read from the results data's config.xml.
    TTarvDataMod dm{QStringLiteral(VELMARIN_RESULTS_DATA "/config.xml")};
};

QTemporaryDir* Election::folder = nullptr;

} // namespace

TEST_F(Election, InitializeMeBindsTheElectionAndLoadsInTheBackground) {
    int previousCalls = 0;
    // A handler installed before the form opens. The form takes over idle time while it loads and
    // must give this handler back.
    TApplicationIdle::Instance().SetOnIdle([&](bool& done) {
        ++previousCalls;
        done = true;
    });
    auto* form = new TInfoTableForm(dm);
    form->InitializeMe("gob2011.cds", kGovernor, "Gobernador, 2011");
    EXPECT_EQ(form->windowTitle(), "Gobernador, 2011");
    EXPECT_EQ(form->IndexKey(), kGovernor);
    EXPECT_EQ(form->sLblFXTitulo->text(),
              "Quenvaro, resultados de la elección de Gobernador, 2011");
    // The note ends with three spaces, and the comparison keeps them.
    EXPECT_EQ(form->slfxComentarios->text(), "Con casillas especiales   ");
    // The form binds the factory's cached table, whose name is upper-cased.
    EXPECT_EQ(form->ActiveDataSet(), &ClientDatasetFactory().GetClientDataSet("GOB2011.CDS"));
    EXPECT_TRUE(form->ParticipationOffered());
    EXPECT_TRUE(form->ResServer()->IsInSameGroup(QStringLiteral("G")));

    TRSLVResultadosVirtualDrawTree& tree = *form->ResDataTree;
    EXPECT_EQ(tree.RootDisplayLabel(), "Quenvaro");
    EXPECT_TRUE(tree.Expanded(tree.StateRootNode()));
    EXPECT_TRUE(tree.StateRootNode()->hasCheckBox);

    // The special booths 256 and 257, and the pairing through the Tag.
    ASSERT_NE(form->CloneResServer(), nullptr);
    // The special-booth server is paired with the main server through the main server's Tag.
    EXPECT_EQ(form->ResServer()->Tag(), form->CloneResServer());
    EXPECT_EQ(form->CloneResServer()->RecordCount(), 2);

    // While the form is loading, the tree holds one pending update, and that update ends with the
    // load.
    EXPECT_TRUE(form->Loading());
    EXPECT_EQ(tree.UpdateCount(), 1);
    EXPECT_EQ(RunIdle(), 16 + 1); // one turn per row below the state row, then the end
    EXPECT_FALSE(form->Loading());
    EXPECT_EQ(tree.UpdateCount(), 0);
    // 17 rows are counted: the state row plus the 16 rows loaded one per turn.
    EXPECT_EQ(CountRows(tree.StateRootNode()), 17);
    // Booth rows have no box; the rows above them do.
    const TResultsNode* section = tree.StateRootNode()->children[0]->children[0]->children[0].get();
    EXPECT_TRUE(section->hasCheckBox);
    EXPECT_FALSE(section->children[0]->hasCheckBox);

    // One more turn after loading runs the handler installed before the form.
    previousCalls = 0;
    TApplicationIdle::Instance().RunTurn();
    EXPECT_EQ(previousCalls, 1); // the previous handler is back
    delete form;
}

TEST_F(Election, SpecialBoothServerOnlyWhereTheTableHasBooths) {
    TInfoTableForm council(dm);
    // These forms live on the stack, and deleting them on close would delete them a second time.
    council.setAttribute(Qt::WA_DeleteOnClose, false);
    council.InitializeMe("ayu2011.cds", kCouncil, "Ayuntamientos, 2011");
    ASSERT_NE(council.CloneResServer(), nullptr); // booths, none of them special
    // The 2011 council table has booths but none of them special, so its special-booth server
    // exists and is empty.
    EXPECT_EQ(council.CloneResServer()->RecordCount(), 0);
    EXPECT_TRUE(council.ParticipationOffered()); // through the roll

    TInfoTableForm old(dm);
    old.setAttribute(Qt::WA_DeleteOnClose, false);
    old.InitializeMe("ayu1983.cds", kCouncil1983, "Ayuntamientos, 1983");
    // The 1983 table has only municipalities, so there is no special-booth server and the Tag
    // stays null.
    EXPECT_EQ(old.CloneResServer(), nullptr);
    EXPECT_EQ(old.ResServer()->Tag(), nullptr);
    // 3 rows are counted: the state row and municipalities 1 and 2.
    EXPECT_EQ(CountRows(old.ResDataTree->StateRootNode()), 3);
}

TEST_F(Election, ClosingEarlyGivesBackThePreviousIdleHandler) {
    int previousCalls = 0;
    TApplicationIdle::Instance().SetOnIdle([&](bool& done) {
        ++previousCalls;
        done = true;
    });
    auto* first = new TInfoTableForm(dm);
    first->InitializeMe("gob2011.cds", kGovernor, "Gobernador, 2011");
    // One turn for the first form, and then the second form takes over idle time from it.
    TApplicationIdle::Instance().RunTurn();
    auto* second = new TInfoTableForm(dm);
    second->InitializeMe("ayu2011.cds", kCouncil, "Ayuntamientos, 2011");
    TApplicationIdle::Instance().RunTurn();

    // The first window goes while the second still loads: the second goes on,
    // and when it ends the handler from before both windows is back.
    delete first;
    EXPECT_TRUE(second->Loading());
    RunIdle();
    EXPECT_FALSE(second->Loading());
    EXPECT_EQ(CountRows(second->ResDataTree->StateRootNode()), 1 + 2 + 3 + 4);
    // After the second form ends, the original handler runs exactly once.
    TApplicationIdle::Instance().RunTurn();
    EXPECT_EQ(previousCalls, 1);

    // A form deleted before its load ends also gives back the handler, which raises the count to
    // 2.
    auto* third = new TInfoTableForm(dm);
    third->InitializeMe("gob2011.cds", kGovernor, "Gobernador, 2011");
    TApplicationIdle::Instance().RunTurn();
    delete third;
    TApplicationIdle::Instance().RunTurn();
    EXPECT_EQ(previousCalls, 2);
    delete second;
}

TEST_F(Election, FilterModeLoadsTheWholeTableAtOnce) {
    TInfoTableForm form(dm);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.InitializeMe("gob2011.cds", kGovernor, "Gobernador, 2011");
    // Filtering loads every row at once. No update is pending and no idle handler is left.
    form.actFiltrar->trigger();
    EXPECT_TRUE(form.Filtering());
    EXPECT_FALSE(form.Loading());
    EXPECT_EQ(form.ResDataTree->UpdateCount(), 0);
    EXPECT_EQ(CountRows(form.ResDataTree->StateRootNode()), 17);
    EXPECT_FALSE(TApplicationIdle::Instance().OnIdle());
}

TEST_F(Election, ActionsFollowTheFocusedRowsLevel) {
    TInfoTableForm form(dm);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.InitializeMe("gob2011.cds", kGovernor, "Gobernador, 2011");
    RunIdle();
    TRSLVResultadosVirtualDrawTree& tree = *form.ResDataTree;
    TResultsNode* root = tree.StateRootNode();
    const TResultsNode* district = root->children[0].get();
    const TResultsNode* booth = district->children[0]->children[0]->children[0].get();
    // Each case gives a focused row and whether locating on the map and the history chart should
    // be enabled for it. The row's depth, or -1 for none, labels a failure.
    struct Case {
        const TResultsNode* focused;
        bool locate, chart;
    };
    for (const Case& c : {Case{nullptr, false, false}, Case{root, false, true},
                          Case{district, true, true}, Case{district->children[0].get(), true, true},
                          Case{booth->parent, true, true}, Case{booth, false, false}}) {
        tree.SetFocusedNode(c.focused);
        form.UpdateActions();
        // Without a shape cache the window has no map, so nothing can be
        // located; the map tab's tests cover the rows that can.
        EXPECT_EQ(form.actMostrarMapa->isEnabled(), c.locate && form.MapTab())
            << (c.focused ? c.focused->depth : -1);
        EXPECT_EQ(form.actHistorico->isEnabled(), c.chart) << (c.focused ? c.focused->depth : -1);
        EXPECT_EQ(form.btnLocalizarMapa->isEnabled(), c.locate && form.MapTab());
    }
    EXPECT_TRUE(form.actBarMode->isEnabled());
    EXPECT_TRUE(form.actFiltrar->isEnabled());
    EXPECT_TRUE(form.actSaveAs->isEnabled());
    EXPECT_TRUE(form.actPrint->isEnabled());

    // Without a focused row, Expandir/Contraer works on the whole table: the
    // state row starts expanded, so the first press collapses everything.
    tree.SetFocusedNode(nullptr);
    // Expandir/Contraer toggles the whole table, booths included, because no row is focused.
    form.actExpand->trigger();
    EXPECT_FALSE(tree.Expanded(root));
    form.actExpand->trigger();
    EXPECT_TRUE(tree.Expanded(root));
    EXPECT_TRUE(tree.Expanded(booth->parent));
    form.actExpand->trigger();
    EXPECT_FALSE(tree.Expanded(root));
    EXPECT_FALSE(tree.Expanded(booth->parent));

    // The bars button and actBarMode stay in step in both directions.
    form.btnBarras->click();
    EXPECT_EQ(form.TableInfoKind(), dkGraphic);
    EXPECT_TRUE(form.actBarMode->isChecked());
    form.SetTableInfoKind(dkNumeric);
    EXPECT_FALSE(form.btnBarras->isChecked());
}

TEST_F(Election, ToolBarsFollowTheActiveTab) {
    TInfoTableForm form(dm);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    // The form is tested without an election. The numeric tab hides the print button and shows the
    // table tool strip.
    EXPECT_EQ(form.ResultTabIndex(), tbNumerico);
    EXPECT_TRUE(form.btnPrint->isHidden());
    EXPECT_FALSE(form.stbTabla->isHidden());
    EXPECT_FALSE(form.sPgCtlResultados->isTabVisible(tbCartografia));
    EXPECT_TRUE(form.sPgCtlResultados->isTabVisible(tbGrafico)); // always shown

    for (TTabType tab : {tbCartografia, tbGrafico}) {
        // The map tab is hidden until a map exists, so it is made visible before it is selected.
        form.sPgCtlResultados->setTabVisible(tab, true);
        form.SetResultTabIndex(tab);
        EXPECT_EQ(form.ResultTabIndex(), tab);
        EXPECT_FALSE(form.btnPrint->isHidden()) << tab;
        EXPECT_TRUE(form.stbTabla->isHidden()) << tab;
        EXPECT_EQ(form.stbCartografia->isHidden(), tab != tbCartografia);
        EXPECT_EQ(form.stbHistorico->isHidden(), tab != tbGrafico);
        // Bar mode applies only to the numeric table, so it is disabled on the other tabs.
        EXPECT_FALSE(form.actBarMode->isEnabled());
    }
    form.SetResultTabIndex(tbNumerico);
    EXPECT_TRUE(form.btnPrint->isHidden());
    EXPECT_FALSE(form.stbMainMenu->isHidden());
}

TEST_F(Election, ActiveResultsKeyAndCatalogueFollowTheWindow) {
    TInfoTableForm form(dm);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.InitializeMe("gob2011.cds", kGovernor, "Gobernador, 2011");
    // Makes this form's election the data module's active results.
    form.SelectAsActiveResults();
    EXPECT_EQ(dm.ActiveResultsKey(), kGovernor);

    dm.LocateTableIndexRecord(kCouncil);
    // GetKey(-1) reads the key of the catalogue's current record. A key of -1 leaves that record
    // on kCouncil.
    form.SetIndexKey(-1); // leaves the catalogue where it is
    EXPECT_EQ(dm.Catalogue().GetKey(-1), kCouncil);
    form.SetIndexKey(kGovernor);
    EXPECT_EQ(dm.Catalogue().GetKey(-1), kGovernor);
}

TEST_F(Election, TablesThatCannotBeLoadedRaise) {
    // These are a missing table, a damaged one, and a name outside the folder. Each must throw and
    // leave no loading and no idle handler behind.
    for (const char* name : {"missing.cds", "sen2012.cds", "../outside.cds"}) {
        TInfoTableForm form(dm);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_THROW(form.InitializeMe(name, 8, "Senadores, 2012"), vm::Exception) << name;
        EXPECT_FALSE(form.Loading());
    }
    EXPECT_FALSE(TApplicationIdle::Instance().OnIdle());
}

// Neither a long source note nor the tool strip holds the window wide: the
// note is cut to the width the window has, and its hint holds it whole.
TEST_F(Election, LongSourceNoteIsCutAndWholeInItsHint) {
    TInfoTableForm form(dm);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.InitializeMe("gob2011.cds", kGovernor, "Gobernador, 2011");
    const QString note = QStringLiteral("Fuente: Instituto Federal Electoral, cómputos distritales "
                                        "de la elección federal, publicados en el Diario Oficial "
                                        "de la Federación; casillas especiales incluidas.   ");
    form.slfxComentarios->setText(note);
    // The long note must not push the window's minimum width to 400 or more.
    EXPECT_LT(form.minimumSizeHint().width(), 400);
    form.resize(380, 300);
    form.show();
    QApplication::processEvents();
    // At 380 pixels the shown text is cut with an ellipsis, and the tooltip holds the whole note.
    EXPECT_TRUE(form.slfxComentarios->ShownText().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(
        form.slfxComentarios->toolTip().contains(QStringLiteral("casillas especiales incluidas.")));
    form.resize(2400, 300);
    QApplication::processEvents();
    // When the note fits, it is shown whole and the tooltip is empty.
    EXPECT_EQ(form.slfxComentarios->ShownText(), note);
    EXPECT_TRUE(form.slfxComentarios->toolTip().isEmpty());
}

#ifdef VELMARIN_SHIPPED_ATLAS
// The latest governor election of the shipped data, loaded to its last row.
TEST(ShippedElection, GovernorElectionLoadsEveryBooth) {
    TTarvDataMod dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
    // The cache is cleared before the folder is switched, so tables cached from the test folder
    // are not reused.
    ClientDatasetFactory().Clear();
    ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
    // The key is -1 when the shipped data has no governor election.
    const int key = test::LatestElectionKey(dm, teGobernador);
    ASSERT_NE(key, -1);
    TApplicationIdle::Instance().SetOnIdle(nullptr);
    TInfoTableForm form(dm);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.InitializeMe(dm.GetNombreTabla(key), key, dm.GetDescripcion(key));
    form.SelectAsActiveResults();
    while (!TApplicationIdle::Instance().RunTurn()) {
    }
    EXPECT_FALSE(form.Loading());

    // One booth row per record, one district row per district of the table.
    TClientDataSet& table = *form.ActiveDataSet();
    std::set<int> districts;
    for (table.First(); !table.Eof(); table.Next())
        districts.insert(table.FieldByName("Distrito").AsInteger());
    // Counts the nodes at depth 4, which are the booth rows.
    std::function<int(const TResultsNode*)> booths = [&](const TResultsNode* node) {
        if (node->depth == 4) return 1;
        int n = 0;
        for (const auto& child : node->children)
            n += booths(child.get());
        return n;
    };
    const TResultsNode* root = form.ResDataTree->StateRootNode();
    EXPECT_EQ(booths(root), table.RecordCount());
    EXPECT_EQ(root->children.size(), districts.size());
    // The special-booth server holds exactly the table's special booths.
    int specialBooths = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        const int booth = table.FieldByName("CveCasilla").AsInteger();
        // Booth keys from 256 up to 319 count as special booths here.
        specialBooths += booth >= 256 && booth < 320;
    }
    ASSERT_NE(form.CloneResServer(), nullptr);
    EXPECT_GT(specialBooths, 0);
    EXPECT_EQ(form.CloneResServer()->RecordCount(), specialBooths);
    // The first district's text starts with its number, in the form "Distrito 1. ".
    EXPECT_TRUE(form.ResDataTree->Model().NodeText(*root->children[0]).startsWith("Distrito 1. "));
    ClientDatasetFactory().Clear();
}

// Every column of every shipped election shows the state row's value whole:
// painted alone, a cell whose text was clipped would have ink on its left
// edge.
TEST(ShippedElection, StateRowShowsEveryDigit) {
    TTarvDataMod dm(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/config.xml"));
    ClientDatasetFactory().Clear();
    ClientDatasetFactory().SetFolder(QStringLiteral(VELMARIN_SHIPPED_ATLAS "/db"));
    TApplicationIdle::Instance().SetOnIdle(nullptr);
    QList<int> keys;
    TClientDataSet& catalogue = dm.cdsTablesIndex();
    // Walks the catalogue's records. GetKey(-1) answers the key of the current record.
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next())
        keys << dm.Catalogue().GetKey(-1);
    ASSERT_GE(keys.size(), 50);
    int widened = 0;
    for (int key : keys) {
        TInfoTableForm form(dm);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.InitializeMe(dm.GetNombreTabla(key), key, dm.GetDescripcion(key));
        // Only the state row is painted, so loading the rest through idle turns is stopped.
        form.StopIdleLoading();
        TRSLVResultadosVirtualDrawTree& tree = *form.ResDataTree;
        // The window's Tahoma, through the face table.
        EXPECT_EQ(QFontInfo(tree.font()).family(), InstalledFontFamily(QStringLiteral("Tahoma")));
        const TResultsNode& root = *tree.StateRootNode();
        for (int c = 0; c < tree.Model().ColumnCount(); ++c) {
            const TResultsColumn& column = tree.Model().Column(c);
            // Columns without a field tag, and hidden columns, are skipped.
            if (!column.tag || tree.isColumnHidden(c)) continue;
            const int width = tree.Header().sectionSize(c);
            EXPECT_GE(width, 64);
            widened += width > 80;
            QImage image(width, TRSLVResultadosVirtualDrawTree::kDefaultNodeHeight,
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                const QRect cell = image.rect();
                tree.PaintNodeCell(painter, cell, tree.ContentRect(cell, c), root, c,
                                   tree.palette());
            }
            int leftmostInk = width;
            // Scans the pixel columns from the left and stops at the first one holding a dark
            // pixel.
            for (int x = 0; x < width && leftmostInk == width; ++x)
                for (int y = 0; y < image.height(); ++y) {
                    const QColor p = image.pixelColor(x, y);
                    // Uses the weighted brightness 0.3 R + 0.59 G + 0.11 B. Below 100 counts as
                    // ink, so the white background and light grey are not counted.
                    if (0.3 * p.red() + 0.59 * p.green() + 0.11 * p.blue() < 100) {
                        leftmostInk = x;
                        break;
                    }
                }
            // Ink in pixel column 0 or 1 would mean the text reached the cell's left edge and was
            // cut.
            EXPECT_GE(leftmostInk, 2) << dm.GetNombreTabla(key).toStdString() << " "
                                      << column.tag->FieldName().toStdString();
        }
    }
    // Records how many columns were widened beyond 80 pixels as a property of the test in its
    // output.
    RecordProperty("columns wider than 80 pixels", widened);
    ClientDatasetFactory().Clear();
}
#endif
