// TInfoTableForm: the window that shows one election.
//
// Bound to an election by its catalogue key (InitializeMe), it owns a results
// server over the election's table (taken from the table cache, which keeps
// owning it), a second server over the special booths when the table has
// booths, and the results table that shows the first server, with its strip
// of tool bars, title and comments.  The table opens with the state row
// expanded and fills itself in the background, one row per idle turn of the
// application, with its painting suspended until the last row is made; the
// idle handler the application had before comes back at the end, when filter
// mode takes over, and when the window goes.
//
// The chart tab is the place chart (THistoryChart), built for the state
// when the window is first shown.  The map tab (TMapTab) shows the
// election's thematic map when the election has district or municipal
// shapes.
//
// " Exportar " saves what the active tab shows (the table as a spreadsheet,
// the map or the chart as a picture or a vector drawing) in the kinds of
// file that tab lists (ExportFormats); " &Imprimir " lays it out in the
// print preview; " Filtrar " loads the whole table and shows its check
// boxes, and the map then draws only the places with a ticked row.  Errors
// while writing or printing are shown to the user (OnError) and change
// nothing in the window.
//
// Failure: InitializeMe passes on what the table cache or the results server
// throws (a missing or damaged table); the window is then unusable and its
// owner discards it.  A failing special-booth server is freed before its
// error is passed on.
#pragma once

#include "data/catalogue.h"
#include "history/history.h"
#include "results/datamodule.h"
#include "results/placesearch.h"
#include "table/resultsvirtualdrawtree.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QTabWidget;
class QToolButton;

namespace vm {

class TClientDataSet;
class TElidedLabel;
class TExportFormats;
class TFileSaveAs;
class TPrintPreviewForm;
class THistoryChart;
class THistoryEngine;
class TMapTab;
class TRSLVResultadosServer;
class TTarvDataMod;

enum TTabType { tbNumerico, tbCartografia, tbGrafico };

enum TNodeUserFlag : uint8_t { nfMapLinked = 0x01 };
using TNodeUserFlags = uint8_t;

class TInfoTableForm : public QWidget {
public:
    static constexpr const char* kHeaderMask = TTarvDataMod::kHeaderMask;
    static constexpr const char* kSpecialBoothFilter = "(CVECASILLA >= 256) AND (CVECASILLA < 320)";

    explicit TInfoTableForm(TTarvDataMod& dataModule, QWidget* parent = nullptr);
    ~TInfoTableForm() override;

    // Binds the window to an election: its table, caption and catalogue key.
    void InitializeMe(const QString& tableName, int idxKey, const QString& capt);
    // The same from the election's catalogue entry, which the window keeps
    // as a copy: its texts never depend on where the catalogue stands.
    void InitializeMe(const TElection& election);
    const TElection& Election() const { return FElection; }
    // Makes this window's election the data module's active one.
    void SelectAsActiveResults();
    TTarvDataMod& DataModule() const { return FDataMod; }

    // --- properties
    TClientDataSet* ActiveDataSet() const { return FActiveDataSet; }
    void SetActiveDataSet(TClientDataSet* dataSet);
    int IndexKey() const { return FIndexKey; }
    void SetIndexKey(int key);
    TDisplayKind TableInfoKind() const { return ResDataTree->DisplayKind(); }
    void SetTableInfoKind(TDisplayKind kind);
    TTabType ResultTabIndex() const;
    void SetResultTabIndex(TTabType tab);
    int HighDto() const { return FHighDto; }
    int HighMun() const { return FHighMun; }
    int HighSec() const { return FHighSec; }
    // Whether the results offer participation (a nominal list or a roll).
    bool ParticipationOffered() const { return FParticipationOffered; }

    static TNodeUserFlags GetNodeUserFlags(const TResultsNode* node);
    static void SetNodeUserFlags(TResultsNode* node, TNodeUserFlags flags);

    // --- background loading
    bool Loading() const { return FIdleToken != 0; }
    // Ends the background load (painting back, idle handler given back).
    void StopIdleLoading();
    // Filter mode: the whole table is loaded at once instead.
    bool Filtering() const { return FFiltering; }
    void SetFiltering(bool filtering);

    // --- export and print
    // The kinds of file the tab exports to, with their writers.
    TExportFormats ExportFormats(TTabType tab);
    // The dialog's default extension and filter for the active tab.
    void actSaveAsBeforeExecute();
    // The name the save dialog proposes: the page's caption.
    QString ProposedFileName() const;
    // Writes the active tab's content to the accepted file name.
    void actExportExecute(const QString& fileName);
    void actPrintExecute();
    // Shows an error to the user; a message box unless replaced (tests).
    std::function<void(const QString& message)> OnError;
    // Shows the prepared print preview; its modal dialog unless replaced.
    std::function<void(TPrintPreviewForm& preview)> OnPrintPreview;

    void UpdateToolBars();
    void UpdateActions();
    // The window's regions for the keyboard, in reading order: its tabs, its
    // tool bar, the content of the tab shown and the map's information
    // panel while it shows (focusregions.h).
    QList<QWidget*> KeyboardRegions() const;

    // --- history across elections
    // " Historia " and the map panel's link ask for the history of a place
    // of this election's office; the main window opens (or brings forward)
    // its page.  Without a handler the command stays disabled.
    std::function<void(const THistoryRequest& request)> OnHistoryRequest;
    void RequestHistory(TSourceLevel level, int key);
    // The engine of the map's change maps; set before InitializeMe, null
    // for none.
    void SetHistoryEngine(THistoryEngine* engine) { FHistoryEngine = engine; }

    // --- components
    TRSLVResultadosVirtualDrawTree* ResDataTree = nullptr;
    // The map tab's content; null when the election has no map.
    TMapTab* MapTab() const { return FMapTab; }
    TRSLVResultadosServer* ResServer() const { return FResServer.get(); }
    TRSLVResultadosServer* CloneResServer() const { return FCloneResServer.get(); }
    // The places a reader can look for (main window's search), made on
    // first use.
    const TPlaceIndex& PlaceIndex();
    // Focuses the place's first row in the table and locates it on the map,
    // whose tab then shows when the map has the place; false when the table
    // has no row of it.
    bool GoToPlace(TSourceLevel level, int key);
    THistoryChart& History() const { return *FHistory; }
    QWidget* sPanel1 = nullptr;
    QWidget* stbMainMenu = nullptr;
    QWidget* stbTabla = nullptr;
    QWidget* stbHistorico = nullptr;
    QWidget* stbCartografia = nullptr;
    TElidedLabel* sLblFXTitulo = nullptr;
    QTabWidget* sPgCtlResultados = nullptr;
    QWidget* sTabShNumerico = nullptr;
    QWidget* sTabShCartografia = nullptr;
    QWidget* sTabShHistorico = nullptr;
    TElidedLabel* slfxComentarios = nullptr;
    QAction* actBarMode = nullptr;
    QAction* actExpand = nullptr;
    QAction* actMostrarMapa = nullptr;
    QAction* actHistorico = nullptr;
    QAction* actHistoria = nullptr;
    QAction* actFiltrar = nullptr;
    TFileSaveAs* actSaveAs = nullptr;
    QAction* actPrint = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnBarras = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* btnLocalizarMapa = nullptr;
    QToolButton* btnFiltrar = nullptr;
    QToolButton* btnHistorico = nullptr;
    QToolButton* btnHistoria = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void CreateStrip();
    void CreatePages();
    void CreateActions();
    void CreateToolButtons();
    void SetUpTree();
    void MakeSpecialBoothServer();
    void StartIdleLoading();
    void IdleLoadTree(bool& done);
    TResultsNode* NextPreOrder(TResultsNode* node) const;
    void ResDataTreeInitNode(TResultsNode& node);
    void ResDataTreeChecked(TResultsNode& node);
    void ExpandExecute();
    void CreateShortcuts();
    void NextTab(int step);
    void ShowError(const QString& message);
    void ShowPreview(TPrintPreviewForm& preview);
    QString PrintFooter() const;
    void SetupCartography();
    // Marks every row linked to the map, sub-rows before their parent, and
    // indexes the rows of every district and municipality.
    void LinkAllNodesToMap();
    void Mostrarenelplano1Click();
    void HistoriaClick();
    // Filter mode: a place is drawn unless every table row of it is unticked.
    bool PlaceTicked(TSourceLevel level, int key);
    // Relative bounds: a place counts while a row of it is fully ticked.
    bool PlaceChecked(TSourceLevel level, int key);
    void SelectPlaceRow(TSourceLevel level, int key);

    TTarvDataMod& FDataMod;
    int FIndexKey = -1;
    TElection FElection; // the catalogue entry of FIndexKey, copied
    TClientDataSet* FActiveDataSet = nullptr;
    std::unique_ptr<TRSLVResultadosServer> FResServer;
    std::unique_ptr<TRSLVResultadosServer> FCloneResServer;
    bool FFiltering = false;
    int FHighDto = 0, FHighMun = 0, FHighSec = 0;
    TResultsNode* FIdleNode = nullptr;
    int FIdleToken = 0; // the installed idle handler; 0 when none
    bool FParticipationOffered = false;
    std::unique_ptr<THistoryChart> FHistory;
    bool FShown = false; // FormShow has run
    TMapTab* FMapTab = nullptr;
    std::unique_ptr<TPlaceIndex> placeIndex_;
    // The rows of every district and municipality, by level and key; made
    // when the rows are linked, emptied when the table is rebuilt.
    QHash<qint64, std::vector<const TResultsNode*>> FPlaceRows;
    bool FFilterStarted = false; // filter mode has been on once
    THistoryEngine* FHistoryEngine = nullptr;
};

} // namespace vm
