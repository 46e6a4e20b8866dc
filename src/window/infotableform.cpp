#include "infotableform.h"

#include "data/atlas.h"

#include "applicationidle.h"
#include "chartview.h"
#include "core/errors.h"
#include "data/catalogueyears.h"
#include "data/clientdatasetfactory.h"
#include "elidedlabel.h"
#include "exportformats.h"
#include "filesaveas.h"
#include "historychart.h"
#include "maptab.h"
#include "print/preview/printpreviewform.h"
#include "results/datamodule.h"
#include "results/districtnames.h"
#include "results/placereading.h"
#include "results/resultsserver.h"
#include "shortcuthint.h"
#include "table/fontmap.h"
#include "table/picturelist.h"
#include "table/resultsheaderview.h"
#include "table/resultstableprinting.h"
#include "wrappingbarlayout.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace vm {

namespace {

const char* const kHintTabla = "<b><font size=\"+1\">Vista tabular</font></b><br>\r\n"
                               "Muestra los resultados numéricos<br>\r\ndentro de una tabla.";
const char* const kHintExportar =
    "<b><font size=\"+1\">Exportar</font></b><br>\r\nExporta la información, tal y como se ve en "
    "pantalla<br/>\r\na un archivo en disco.";
const char* const kHintImprimir = "<b><font size=\"+1\">Imprimir</font></b><br>\r\nImprime la "
                                  "tabla de resultados o<br>\r\nel plano, según se esté mostrando.";
const char* const kHintPorcentajes =
    "<b><font size=\"+1\">Porcentajes</font></b><br>\r\nEn la tabla, alterna entre la vista "
    "numérica (que<br>\r\nmuestra los resultados numéricos) y la vista de<br>\r\nbarras (que "
    "muestra los resultados en forma<br>\r\nporcentual).";
const char* const kHintExpandir =
    "<b><font size=\"+1\">Expandir / Contraer</font></b><br>\r\nEn la tabla, expande o contrae "
    "<b><i>el nodo seleccionado</i></b>,<br>\r\nasí como sus subnodos. Si desea abrir solamente "
    "uno<br>\r\nde los nodos, haga click en el signo [+] que aparece<br>\r\na la derecha del "
    "mismo.";
const char* const kHintLocalizar =
    "<b><font size=\"+1\">Localizar</font></b><br>\r\nLocaliza en la cartografía el elemento "
    "seleccionado<br/>\r\nactualmente en la tabla.";
const char* const kHintFiltrar =
    "<b><font size=\"+1\">Filtrar</font></b><br>\r\nActiva un filtro que permite seleccionar qué "
    "entidades<br/>\r\ngeográficas se mostrarán en la cartografía.";
const char* const kHintGraficar =
    "<b><font size=\"+1\">Graficar</font></b><br>\r\nMuestra la gráfica detallando el elemento "
    "seleccionado<br/>\r\nactualmente en la tabla.";
const char* const kHintHistoria =
    "<b><font size=\"+1\">Historia</font></b><br>\r\nMuestra la historia del elemento "
    "seleccionado<br/>\r\nen todas las elecciones del mismo cargo.";

// A tool bar of the strip: buttons side by side, as wide as they need.
QWidget* makeToolBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return bar;
}

// A tab's own bar: in a narrow window its buttons wrap into a second row
// of the strip instead of running out of it.
QWidget* makeWrappingToolBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    new TWrappingBarLayout(bar);
    bar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return bar;
}

QFrame* makeDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    return divider;
}

// A button that runs an action and follows its enabling and check mark while
// keeping its own caption.
QToolButton* makeButton(QWidget* bar, QAction* action, const QString& caption, const char* hint) {
    auto* button = new QToolButton(bar);
    button->setText(caption);
    button->setToolTip(QString::fromUtf8(hint));
    button->setFixedHeight(36);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setCheckable(action->isCheckable());
    button->setEnabled(action->isEnabled());
    button->setChecked(action->isChecked());
    QObject::connect(button, &QToolButton::clicked, action, [action] { action->trigger(); });
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setEnabled(action->isEnabled());
        button->setChecked(action->isChecked());
    });
    bar->layout()->addWidget(button);
    return button;
}

bool isMapLevel(TSourceLevel level) {
    return level == slDistrital || level == slMunicipal || level == slSeccional;
}

qint64 placeKey(TSourceLevel level, int key) {
    return (qint64(level) << 32) | uint32_t(key);
}

// The hourglass for as long as the guard lives, however the block ends.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TInfoTableForm::TInfoTableForm(TTarvDataMod& dataModule, QWidget* parent)
    : QWidget(parent), FDataMod(dataModule), FResServer(std::make_unique<TRSLVResultadosServer>()) {
    InstallFontMap();
    setAttribute(Qt::WA_DeleteOnClose); // closing the window frees it
    if (!FDataMod.colListGlobalDefs().Images()) FDataMod.SetEmblemImages(&EmblemImages());
    FResServer->SetColumnasList(&FDataMod.colListGlobalDefs());
    CreateActions();
    CreateStrip();
    CreatePages();
    CreateToolButtons();
    FHistory = std::make_unique<THistoryChart>(*this);
    CreateShortcuts();
    SetUpTree();
    FormCreate();
}

// No idle turn may reach a window that is gone, and the table must forget
// the servers before they go.
TInfoTableForm::~TInfoTableForm() {
    StopIdleLoading();
    delete FMapTab; // it reads the results server
    FMapTab = nullptr;
    ResDataTree->SetResultadosDataSource(nullptr);
    FResServer->SetTag(nullptr);
}

void TInfoTableForm::FormCreate() {
    UpdateToolBars();
    SetResultTabIndex(tbNumerico);
}

void TInfoTableForm::CreateActions() {
    auto make = [this](const QString& caption, bool checkable) {
        auto* action = new QAction(caption, this);
        action->setCheckable(checkable);
        return action;
    };
    actBarMode = make(QStringLiteral("Barras"), true);
    actExpand = make(QStringLiteral("Expandir"), false);
    actMostrarMapa = make(QStringLiteral("Localizar"), false);
    actHistorico = make(QStringLiteral("Histórico"), false);
    actHistoria = make(QStringLiteral("Historia"), false);
    connect(actHistoria, &QAction::triggered, this, [this] { HistoriaClick(); });
    actFiltrar = make(QStringLiteral("Filtrar"), true);
    actSaveAs = new TFileSaveAs(this);
    actSaveAs->OnBeforeExecute = [this] { actSaveAsBeforeExecute(); };
    actSaveAs->OnAccept = [this](const QString& fileName) { actExportExecute(fileName); };
    actPrint = make(QStringLiteral("&Imprimir"), false);
    connect(actPrint, &QAction::triggered, this, [this] { actPrintExecute(); });
    connect(actBarMode, &QAction::triggered, this,
            [this] { SetTableInfoKind(TableInfoKind() == dkNumeric ? dkGraphic : dkNumeric); });
    connect(actExpand, &QAction::triggered, this, [this] { ExpandExecute(); });
    connect(actFiltrar, &QAction::triggered, this, [this](bool on) { SetFiltering(on); });
    connect(actMostrarMapa, &QAction::triggered, this, [this] { Mostrarenelplano1Click(); });
}

void TInfoTableForm::CreateStrip() {
    sPanel1 = new QWidget(this);
    sPanel1->setFixedHeight(57);
    // The strip never holds the window wide: narrowed below its tool bars,
    // it is cut at the right (the title goes first), so the main window can
    // still be made small.
    sPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(sPanel1);
    layout->setContentsMargins(2, 2, 2, 2);
    stbMainMenu = makeToolBar(sPanel1);
    stbTabla = makeWrappingToolBar(sPanel1);
    stbHistorico = makeWrappingToolBar(sPanel1);
    stbCartografia = makeWrappingToolBar(sPanel1);
    // Cut with "…" where the tool bars leave too little room, the whole
    // title then in its hint: a wrapped title would lose its last line.
    sLblFXTitulo = new TElidedLabel(QStringLiteral("Resultados"), sPanel1);
    sLblFXTitulo->setAlignment(Qt::AlignCenter);
    QFont title(QStringLiteral("Verdana"), 12);
    title.setItalic(true);
    sLblFXTitulo->setFont(title);
    QPalette palette = sLblFXTitulo->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    sLblFXTitulo->setPalette(palette);
    for (QWidget* bar : {stbMainMenu, stbTabla, stbHistorico, stbCartografia})
        layout->addWidget(bar);
    layout->addWidget(sLblFXTitulo, 1);
}

void TInfoTableForm::CreateToolButtons() {
    ToolButton4 = makeButton(stbMainMenu, actSaveAs, QStringLiteral(" Exportar "), kHintExportar);
    btnPrint = makeButton(stbMainMenu, actPrint, QStringLiteral(" &Imprimir "), kHintImprimir);
    btnBarras = makeButton(stbTabla, actBarMode, QStringLiteral(" Porcentajes "), kHintPorcentajes);
    ToolButton2 =
        makeButton(stbTabla, actExpand, QStringLiteral(" Expandir/Contraer"), kHintExpandir);
    stbTabla->layout()->addWidget(makeDivider(stbTabla));
    btnLocalizarMapa =
        makeButton(stbTabla, actMostrarMapa, QStringLiteral(" Localizar "), kHintLocalizar);
    btnFiltrar = makeButton(stbTabla, actFiltrar, QStringLiteral(" Filtrar "), kHintFiltrar);
    stbTabla->layout()->addWidget(makeDivider(stbTabla));
    btnHistorico = makeButton(stbTabla, actHistorico, QStringLiteral(" Graficar "), kHintGraficar);
    btnHistoria = makeButton(stbTabla, actHistoria, QStringLiteral(" Historia "), kHintHistoria);
}

// Every command of the tool bars has a key, named in its button's hint.
// Export and print act on any tab; the table's commands while the table
// tab is shown (their actions live on that tab), the map's and the chart's
// on their own tabs.  Ctrl+Tab and Ctrl+Shift+Tab go through the tabs.
void TInfoTableForm::CreateShortcuts() {
    const struct {
        QAction* action;
        QToolButton* button;
        QWidget* scope;
        QKeySequence key;
    } keys[] = {
        {actSaveAs, ToolButton4, this, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {actPrint, btnPrint, this, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {actBarMode, btnBarras, sTabShNumerico, QKeySequence(Qt::CTRL | Qt::Key_B)},
        {actExpand, ToolButton2, sTabShNumerico, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {actMostrarMapa, btnLocalizarMapa, sTabShNumerico, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {actFiltrar, btnFiltrar, sTabShNumerico, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {actHistorico, btnHistorico, sTabShNumerico, QKeySequence(Qt::CTRL | Qt::Key_G)},
        {actHistoria, btnHistoria, sTabShNumerico, QKeySequence(Qt::CTRL | Qt::Key_H)},
    };
    for (const auto& k : keys) {
        k.action->setShortcut(k.key);
        k.action->setShortcutContext(Qt::WindowShortcut);
        k.scope->addAction(k.action);
        k.button->setToolTip(HintWithShortcut(k.button->toolTip(), k.key));
    }
    SetButtonShortcut(*FHistory->btnFilter, QKeySequence(Qt::CTRL | Qt::Key_O));
    const std::pair<QKeySequence, int> tabKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& [key, step] : tabKeys) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { NextTab(step); });
    }
}

// The next shown tab in the direction of step, round the end.
void TInfoTableForm::NextTab(int step) {
    const int count = sPgCtlResultados->count();
    int index = sPgCtlResultados->currentIndex();
    for (int n = 0; n < count; ++n) {
        index = (index + step + count) % count;
        if (!sPgCtlResultados->isTabVisible(index)) continue;
        SetResultTabIndex(TTabType(index));
        return;
    }
}

void TInfoTableForm::CreatePages() {
    sPgCtlResultados = new QTabWidget(this);
    sTabShNumerico = new QWidget;
    sTabShCartografia = new QWidget;
    sTabShHistorico = new QWidget;
    sPgCtlResultados->addTab(sTabShNumerico, QStringLiteral("  Tabla  "));
    sPgCtlResultados->addTab(sTabShCartografia, QStringLiteral("  Cartografía  "));
    sPgCtlResultados->addTab(sTabShHistorico, QStringLiteral("Gráfica"));
    sPgCtlResultados->setTabToolTip(tbNumerico, QString::fromUtf8(kHintTabla));
    sPgCtlResultados->tabBar()->setAccessibleName(QStringLiteral("Vistas de la elección"));
    // The map tab shows once the election's map is set up.
    sPgCtlResultados->setTabVisible(tbCartografia, false);
    connect(sPgCtlResultados, &QTabWidget::currentChanged, this, [this] {
        // A menu of the tab just left (the chart's " Opciones ") would float
        // over the new one.
        while (QWidget* popup = QApplication::activePopupWidget())
            if (!popup->close()) break;
        UpdateToolBars();
        UpdateActions();
    });

    ResDataTree = new TRSLVResultadosVirtualDrawTree(sTabShNumerico);
    slfxComentarios = new TElidedLabel(QStringLiteral("..."), sTabShNumerico);
    slfxComentarios->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont comments(QStringLiteral("Tahoma"), 8);
    comments.setBold(true);
    comments.setItalic(true);
    slfxComentarios->setFont(comments);
    auto* tab = new QVBoxLayout(sTabShNumerico);
    tab->setContentsMargins(0, 0, 0, 0);
    tab->setSpacing(0);
    tab->addWidget(ResDataTree, 1);
    tab->addWidget(slfxComentarios);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sPanel1);
    layout->addWidget(sPgCtlResultados, 1);
}

void TInfoTableForm::SetUpTree() {
    TRSLVResultadosVirtualDrawTree& tree = *ResDataTree;
    tree.SetResultadosDataSource(FResServer.get());
    tree.SetRootDisplayLabel(TAtlas::Current().Name());
    tree.setFrameShape(QFrame::NoFrame);
    QPalette palette = tree.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(192, 192, 192));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    tree.setPalette(palette);
    // Cells are drawn in the window's Tahoma 8 (their size follows the row
    // height), the header in its bold form.
    tree.setFont(QFont(QStringLiteral("Tahoma"), 8));
    tree.Model().SetCheckBoxesShown(false); // filter mode shows them
    QFont header(QStringLiteral("Tahoma"), 8);
    header.setBold(true);
    tree.Header().setFont(header);
    tree.Model().OnInitNode = [this](TResultsNode& node) { ResDataTreeInitNode(node); };
    tree.Model().OnChecked = [this](TResultsNode& node) { ResDataTreeChecked(node); };
    tree.Model().OnAccessibleText = [this](const TResultsNode& node) {
        ResDataTree->JumpToSourceRecord(&node);
        return PlaceReading(*FResServer, ResDataTree->GetNodeSourceLevel(&node),
                            ResDataTree->Model().NodeText(node));
    };
    tree.setAccessibleName(QStringLiteral("Tabla de resultados"));
    // The rows the links point at go when the table is made again.
    connect(&tree.Model(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { FPlaceRows.clear(); });
    // Ticks set through the model (a click, a parent's tick) change the
    // places filter mode draws.
    connect(&tree.Model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (!roles.contains(Qt::CheckStateRole)) return;
                if (FMapTab && FFiltering) FMapTab->Repaint();
            });
    connect(tree.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
}

// --- binding

void TInfoTableForm::InitializeMe(const QString& tableName, int idxKey, const QString& capt) {
    TSuperClientDataSet& table = ClientDatasetFactory().GetClientDataSet(tableName);
    setWindowTitle(capt);
    SetIndexKey(idxKey);
    SetActiveDataSet(&table);
    FParticipationOffered = FResServer->FindField(QStringLiteral("LISTANOMINAL")) ||
                            FResServer->FindField(QStringLiteral("PADRON"));
    sLblFXTitulo->setText(TTarvDataMod::GetHeader(QString::fromUtf8(kHeaderMask), FElection));
    slfxComentarios->setText(FElection.comments + QStringLiteral("   "));
    FHistory->SetTexts();
    ResDataTree->SetExpanded(ResDataTree->StateRootNode(), true);
    MakeSpecialBoothServer();
    SetupCartography();
    StartIdleLoading();
    UpdateActions();
}

// The first show only: hiding and showing the page again keeps the chart.
void TInfoTableForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (FShown) return;
    FShown = true;
    FormShow();
}

void TInfoTableForm::FormShow() {
    FHistory->ShowHistory(0, slEstatal);
}

void TInfoTableForm::SelectAsActiveResults() {
    FDataMod.SetActiveResultsKey(FIndexKey);
    ResDataTree->viewport()->update(); // the district names may have changed
}

void TInfoTableForm::InitializeMe(const TElection& election) {
    InitializeMe(election.table, election.key, election.Caption());
}

// The catalogue moves to the election, and the window copies its entry once:
// what it shows later never depends on where the catalogue stands.  -1 (or
// a key the catalogue lacks) takes the entry the catalogue stands on.
void TInfoTableForm::SetIndexKey(int key) {
    FIndexKey = key;
    if (key != -1) FDataMod.LocateTableIndexRecord(key);
    FElection = FDataMod.Catalogue().Current(-1);
}

void TInfoTableForm::SetActiveDataSet(TClientDataSet* dataSet) {
    // Rebinding removes the rows the background load walks.
    StopIdleLoading();
    if (!dataSet) {
        FActiveDataSet = nullptr;
        ResDataTree->SetActive(false);
        FResServer->SetActive(false);
        FResServer->SetSourceDataSet(nullptr);
        return;
    }
    FActiveDataSet = dataSet;
    ResDataTree->SetActive(false);
    FResServer->SetActive(false);
    FResServer->SetSourceDataSet(dataSet);
    FResServer->SetActive(true);
    FResServer->SetResultadosGroup(FElection.group);
    ResDataTree->SetActive(true);
    ResDataTree->SetFieldOrder(FElection.order);
}

// The second server sees only the special booths; participation reads it
// through the first server's Tag.
void TInfoTableForm::MakeSpecialBoothServer() {
    FResServer->SetTag(nullptr);
    FCloneResServer.reset();
    if (FResServer->FieldBySourceLevel(slCasilla)) {
        auto special = std::make_unique<TRSLVResultadosServer>();
        special->SetColumnasList(FResServer->ColumnasList());
        special->LoadDataset(*FResServer);
        special->SetFilter(QString::fromUtf8(kSpecialBoothFilter));
        special->SetFiltered(true);
        FCloneResServer = std::move(special);
    }
    FResServer->SetTag(FCloneResServer.get());
}

// --- background loading

void TInfoTableForm::StartIdleLoading() {
    StopIdleLoading();
    const TResultsNode* root = ResDataTree->StateRootNode();
    FIdleNode = root ? root->FirstChild() : nullptr;
    FIdleToken = TApplicationIdle::Instance().Install([this](bool& done) { IdleLoadTree(done); });
    ResDataTree->BeginUpdate();
}

void TInfoTableForm::StopIdleLoading() {
    FIdleNode = nullptr;
    if (!FIdleToken) return;
    ResDataTree->EndUpdate();
    TApplicationIdle::Instance().Restore(FIdleToken);
    FIdleToken = 0;
}

void TInfoTableForm::IdleLoadTree(bool& done) {
    if (!FIdleNode) {
        StopIdleLoading();
        done = true;
        return;
    }
    try {
        ResDataTree->InitDataNode(FIdleNode);
    } catch (const std::exception&) {
        // A row whose records cannot be read keeps no children; loading goes on.
    }
    FIdleNode = NextPreOrder(FIdleNode);
    done = false;
}

TResultsNode* TInfoTableForm::NextPreOrder(TResultsNode* node) const {
    if (TResultsNode* child = node->FirstChild()) return child;
    if (TResultsNode* sibling = node->NextSibling()) return sibling;
    const TResultsNode* root = ResDataTree->StateRootNode();
    for (TResultsNode* parent = node->parent; parent; parent = parent->parent) {
        if (parent == root) return nullptr; // the state row is the only top-level row
        if (TResultsNode* sibling = parent->NextSibling()) return sibling;
    }
    return nullptr;
}

// On: a background load still running ends as its last step would (painting
// back, idle handler given back), every row is made and linked to the map,
// and the boxes show.  The state row is ticked the first time only: the
// ticks the user left when filter mode went off are still the filter when it
// comes back.  Off: the boxes hide, the ticks stay.
void TInfoTableForm::SetFiltering(bool filtering) {
    FFiltering = filtering;
    if (filtering) {
        StopIdleLoading();
        TWaitCursor wait;
        try {
            ResDataTree->LoadFullTree();
        } catch (const Exception& e) {
            ShowError(e.message()); // the rows made so far are filtered
        }
        LinkAllNodesToMap();
        if (TResultsNode* root = ResDataTree->StateRootNode(); root && !FFilterStarted)
            ResDataTree->Model().SetCheckState(*root, Qt::Checked);
        FFilterStarted = true;
    }
    ResDataTree->Model().SetCheckBoxesShown(filtering);
    actFiltrar->setChecked(filtering);
    if (!FMapTab) return;
    using TPlaceTicked = TThematicMap::TPlaceTicked;
    const TPlaceTicked ticked = [this](TSourceLevel l, int key) { return PlaceTicked(l, key); };
    const TPlaceTicked checked = [this](TSourceLevel l, int key) { return PlaceChecked(l, key); };
    FMapTab->Map().SetBoundsFilter(FFilterStarted ? checked : nullptr);
    FMapTab->SetFilter(filtering ? ticked : nullptr);
}

// --- table events

void TInfoTableForm::ResDataTreeInitNode(TResultsNode& node) {
    const TSourceLevel level = ResDataTree->GetNodeSourceLevel(&node);
    node.hasCheckBox = level == slEstatal || isMapLevel(level);
    node.checkState = Qt::Checked;
    node.userFlags = 0;
}

void TInfoTableForm::ResDataTreeChecked(TResultsNode&) {
    if (FMapTab) FMapTab->Repaint();
}

// --- the map

// The map tab of an election with shapes; the layers come from the shape
// cache through the data module, bound to this window's election.
void TInfoTableForm::SetupCartography() {
    delete FMapTab;
    FMapTab = nullptr;
    sPgCtlResultados->setTabVisible(tbCartografia, false);
    if (!FDataMod.ShapeCache()) return;
    const int key = FIndexKey;
    auto* tab = new TMapTab(
        *FResServer,
        [this, key](const QString& name, int dataSize) {
            return dynamic_cast<TCDSESRIShape*>(FDataMod.GetShape(name, dataSize, key));
        },
        stbCartografia, sTabShCartografia);
    if (!tab->HasPlaceLayers()) {
        delete tab;
        return;
    }
    FMapTab = tab;
    if (!sTabShCartografia->layout()) new QVBoxLayout(sTabShCartografia);
    sTabShCartografia->layout()->setContentsMargins(0, 0, 0, 0);
    sTabShCartografia->layout()->addWidget(tab);
    // The legend names this window's election, whatever the catalogue's
    // cursor stands on later.
    tab->SetLegendTexts(TTarvDataMod::GetHeader(QString::fromUtf8(kHeaderMask), FElection),
                        FElection.comments);
    tab->OnGoHistory = [this](TSourceLevel level, int placeKey, TRSLVResultadosServer* server) {
        FHistory->GoHistory(placeKey, level, server);
    };
    if (FHistoryEngine) tab->SetChangeSource(*FHistoryEngine, FElection);
    tab->OnShowHistory = [this](TSourceLevel level, int placeKey) {
        RequestHistory(level, placeKey);
    };
    tab->OnSelectRow = [this](TSourceLevel level, int placeKey) {
        if (FFiltering) SelectPlaceRow(level, placeKey);
    };
    sPgCtlResultados->setTabVisible(tbCartografia, !FDataMod.HidePlano(key));
}

// " Localizar ": the focused row's place on the map; nothing changes when
// the map has no such place.
void TInfoTableForm::Mostrarenelplano1Click() {
    TResultsNode* node = ResDataTree->FocusedNode();
    const TSourceLevel level = ResDataTree->GetNodeSourceLevel(node);
    if (!node || !FMapTab || !FMapTab->Map().CanLocate(level)) return;
    ResDataTree->JumpToSourceRecord(node);
    const TField* field = FResServer->FieldBySourceLevel(level);
    const TField* municipio = FResServer->FieldBySourceLevel(slMunicipal);
    if (!field) return;
    if (!FMapTab->Locate(level, field->AsInteger(), municipio ? municipio->AsInteger() : 0)) return;
    SetResultTabIndex(tbCartografia);
}

// " Historia ": the focused row's place across the elections of the office.
void TInfoTableForm::HistoriaClick() {
    TResultsNode* node = ResDataTree->FocusedNode();
    const TSourceLevel level = ResDataTree->GetNodeSourceLevel(node);
    if (!node) return;
    int key = 0;
    if (level != slEstatal) {
        ResDataTree->JumpToSourceRecord(node);
        const TField* field = FResServer->FieldBySourceLevel(level);
        if (!field) return;
        key = field->AsInteger();
    }
    RequestHistory(level, key);
}

// A district's history keeps to this election's districting.
void TInfoTableForm::RequestHistory(TSourceLevel level, int key) {
    if (!OnHistoryRequest) return;
    THistoryRequest request;
    request.office = TipoEleccionFromCode(FElection.type);
    request.level = level;
    request.key = level == slEstatal ? 0 : key;
    if (level == slDistrital)
        request.districting = SelectDistrictNames(request.office, FElection.year);
    OnHistoryRequest(request);
}

// Sub-rows first, as each row's links lean on its children's.  Only the
// levels the map has are linked.
void TInfoTableForm::LinkAllNodesToMap() {
    FPlaceRows.clear();
    TResultsNode* root = ResDataTree->StateRootNode();
    if (!root) return;
    std::vector<std::pair<TResultsNode*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto [node, childrenDone] = stack.back();
        stack.pop_back();
        if (!childrenDone) {
            stack.push_back({node, true});
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                stack.push_back({it->get(), false});
            continue;
        }
        const TSourceLevel level = ResDataTree->GetNodeSourceLevel(node);
        if (!isMapLevel(level) || !FMapTab || !FMapTab->Map().HasLevel(level)) continue;
        SetNodeUserFlags(node, GetNodeUserFlags(node) | nfMapLinked);
        if (level == slSeccional) continue;
        ResDataTree->JumpToSourceRecord(node);
        if (const TField* field = FResServer->FieldBySourceLevel(level))
            FPlaceRows[placeKey(level, field->AsInteger())].push_back(node);
    }
    // Rows were pushed children first; the table's order is kept per place.
    for (auto& rows : FPlaceRows)
        std::reverse(rows.begin(), rows.end());
}

// A place is drawn while any of its rows is ticked, even partly; a place
// without rows is always drawn.
bool TInfoTableForm::PlaceTicked(TSourceLevel level, int key) {
    const auto rows = FPlaceRows.constFind(placeKey(level, key));
    if (rows == FPlaceRows.constEnd()) return true;
    return std::any_of(rows->begin(), rows->end(),
                       [](const TResultsNode* row) { return row->checkState != Qt::Unchecked; });
}

// Measured bounds take a place while any of its rows is fully ticked.
bool TInfoTableForm::PlaceChecked(TSourceLevel level, int key) {
    const auto rows = FPlaceRows.constFind(placeKey(level, key));
    if (rows == FPlaceRows.constEnd()) return true;
    return std::any_of(rows->begin(), rows->end(),
                       [](const TResultsNode* row) { return row->checkState == Qt::Checked; });
}

// Ctrl+click in filter mode: the table tab with the place's first row
// focused, selected and in view.
void TInfoTableForm::SelectPlaceRow(TSourceLevel level, int key) {
    const auto rows = FPlaceRows.constFind(placeKey(level, key));
    if (rows == FPlaceRows.constEnd() || rows->empty()) return;
    const TResultsNode* row = rows->front();
    SetResultTabIndex(tbNumerico);
    for (const TResultsNode* up = row->parent; up; up = up->parent)
        ResDataTree->SetExpanded(up, true);
    ResDataTree->SetFocusedNode(row);
    ResDataTree->scrollTo(ResDataTree->Model().IndexOf(row));
    ResDataTree->setFocus(Qt::OtherFocusReason);
}

const TPlaceIndex& TInfoTableForm::PlaceIndex() {
    if (!placeIndex_)
        placeIndex_ = FResServer ? std::make_unique<TPlaceIndex>(*FResServer)
                                 : std::make_unique<TPlaceIndex>();
    return *placeIndex_;
}

bool TInfoTableForm::GoToPlace(TSourceLevel level, int key) {
    const TResultsNode* root = ResDataTree->StateRootNode();
    for (TResultsNode* node = root ? root->FirstChild() : nullptr; node;
         node = NextPreOrder(node)) {
        if (ResDataTree->GetNodeSourceLevel(node) != level) continue;
        ResDataTree->JumpToSourceRecord(node);
        if (FResServer->FieldBySourceLevel(level)->AsInteger() != key) continue;
        SetResultTabIndex(tbNumerico);
        ResDataTree->SetFocusedNode(node);
        for (QModelIndex up = ResDataTree->currentIndex().parent(); up.isValid(); up = up.parent())
            ResDataTree->expand(up);
        ResDataTree->scrollTo(ResDataTree->currentIndex());
        UpdateActions();
        if (FMapTab && FMapTab->Map().CanLocate(level)) Mostrarenelplano1Click();
        return true;
    }
    return false;
}

TNodeUserFlags TInfoTableForm::GetNodeUserFlags(const TResultsNode* node) {
    return node ? node->userFlags : 0;
}

void TInfoTableForm::SetNodeUserFlags(TResultsNode* node, TNodeUserFlags flags) {
    if (node) node->userFlags = flags;
}

// --- tabs, tool bars and actions

void TInfoTableForm::SetTableInfoKind(TDisplayKind kind) {
    ResDataTree->SetDisplayKind(kind);
    actBarMode->setChecked(kind == dkGraphic);
}

TTabType TInfoTableForm::ResultTabIndex() const {
    return TTabType(sPgCtlResultados->currentIndex());
}

void TInfoTableForm::SetResultTabIndex(TTabType tab) {
    sPgCtlResultados->setCurrentIndex(int(tab));
    UpdateToolBars();
}

void TInfoTableForm::UpdateToolBars() {
    const TTabType tab = ResultTabIndex();
    btnPrint->setVisible(tab != tbNumerico);
    stbTabla->setVisible(tab == tbNumerico);
    stbHistorico->setVisible(tab == tbGrafico);
    stbCartografia->setVisible(tab == tbCartografia);
    stbMainMenu->setVisible(true);
}

// The map's information panel, while it shows, is a region of its own:
// F6 reaches its buttons without walking every place of the map first.
QList<QWidget*> TInfoTableForm::KeyboardRegions() const {
    QList<QWidget*> regions{sPgCtlResultados->tabBar(), sPanel1, sPgCtlResultados->currentWidget()};
    if (FMapTab) regions << FMapTab->spnlInfo;
    return regions;
}

void TInfoTableForm::UpdateActions() {
    const bool tableTab = ResultTabIndex() == tbNumerico;
    const TResultsNode* focused = ResDataTree->FocusedNode();
    const TSourceLevel level = ResDataTree->GetNodeSourceLevel(focused);
    actBarMode->setEnabled(tableTab);
    actExpand->setEnabled(tableTab);
    // Only where this election's map has a layer for the row's level.
    actMostrarMapa->setEnabled(focused && isMapLevel(level) && FMapTab &&
                               FMapTab->Map().CanLocate(level));
    actHistorico->setEnabled(focused && (level == slEstatal || isMapLevel(level)));
    actHistoria->setEnabled(focused && OnHistoryRequest && level >= slEstatal &&
                            level <= slSeccional);
    actFiltrar->setEnabled(true);
    // Something to save or print: a bound election, and on the map tab a map.
    const bool content = FActiveDataSet && (ResultTabIndex() != tbCartografia || FMapTab);
    actSaveAs->setEnabled(content);
    actPrint->setEnabled(content);
}

// --- export and print

TExportFormats TInfoTableForm::ExportFormats(TTabType tab) {
    switch (tab) {
    case tbNumerico: {
        TExportFormats formats;
        const TExportWriter xls = [this](const QString& fileName) {
            ExportToXLS(*ResDataTree, fileName,
                        TTarvDataMod::GetHeader(QString::fromUtf8(kHeaderMask), FElection),
                        FElection.description);
        };
        formats.Add(QStringLiteral("Archivos Excel (*.xml)"), QStringLiteral("xml"), xls);
        formats.Fallback = xls;
        return formats;
    }
    case tbCartografia:
        return FMapTab ? FMapTab->ExportFormats() : TExportFormats();
    case tbGrafico:
        break;
    }
    TChartView* view = FHistory->chartHistoric;
    TPictureSource picture;
    picture.Bitmap = [view] { return view->Picture(); };
    picture.Size = [view] { return view->size(); };
    picture.Draw = [view](QPainter& painter) { view->Draw(painter); };
    picture.Title = view->Chart().Title.Text;
    return PictureExportFormats(picture);
}

// A new tab's kinds of file start the dialog on its first kind; the same
// ones keep the kind chosen last.
void TInfoTableForm::actSaveAsBeforeExecute() {
    const TExportFormats formats = ExportFormats(ResultTabIndex());
    TSaveDialogSettings& dialog = actSaveAs->Dialog;
    if (dialog.Filter != formats.Filter()) dialog.FilterIndex = 1;
    dialog.DefaultExt = formats.DefaultExt();
    dialog.Filter = formats.Filter();
    dialog.FileName = ProposedFileName();
}

// The page's caption ("Ayuntamientos, 2010"), with the characters no file
// name may hold on the common systems replaced.
QString TInfoTableForm::ProposedFileName() const {
    QString name = windowTitle().trimmed();
    for (QChar& c : name)
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.unicode() < 32) c = u'_';
    return name;
}

void TInfoTableForm::actExportExecute(const QString& fileName) {
    try {
        TWaitCursor wait;
        ExportFormats(ResultTabIndex()).Write(fileName);
    } catch (const Exception& e) {
        ShowError(e.message());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// The preview belongs to the window for one print.  The table prints under
// two header lines (the application's title, then the caption), the map
// under one ("title - caption"), the chart under an empty one.
void TInfoTableForm::actPrintExecute() {
    const QString title = QGuiApplication::applicationDisplayName();
    std::optional<TResultsTableOutput> table;
    try {
        TPrintPreviewForm preview(this);
        preview.OnError = [this](const QString& message) { ShowError(message); };
        switch (ResultTabIndex()) {
        case tbNumerico:
            table.emplace(TableOutput(*ResDataTree));
            PrintInfo(*ResDataTree).SetPrintFooter(PrintFooter());
            SetUpTablePreview(preview, *table, PrintInfo(*ResDataTree),
                              title + QLatin1Char('\r') + windowTitle());
            break;
        case tbCartografia:
            if (!FMapTab) return;
            preview.SetUpPicture(FMapTab->Picture(), title + QStringLiteral(" - ") + windowTitle());
            break;
        case tbGrafico:
            preview.SetUpPicture(FHistory->chartHistoric->Picture(), QString());
            break;
        }
        ShowPreview(preview);
    } catch (const Exception& e) {
        ShowError(e.message());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// The footer names the atlas and the years its catalogue spans.
QString TInfoTableForm::PrintFooter() const {
    const auto years = CatalogueYears(FDataMod.Catalogue());
    return years ? AtlasFooterText(TAtlas::Current().Name(), years->first, years->second)
                 : QString::fromUtf8(kPageNumberFooter);
}

void TInfoTableForm::ShowPreview(TPrintPreviewForm& preview) {
    if (OnPrintPreview)
        OnPrintPreview(preview);
    else
        preview.exec();
}

void TInfoTableForm::ShowError(const QString& message) {
    if (OnError)
        OnError(message);
    else
        QMessageBox::critical(this, windowTitle(), message);
}

void TInfoTableForm::ExpandExecute() {
    TResultsNode* node = ResDataTree->FocusedNode();
    if (!node) node = ResDataTree->StateRootNode();
    if (!node) return;
    if (ResDataTree->Expanded(node))
        ResDataTree->FullCollapse(node);
    else
        ResDataTree->FullExpand(node);
}

} // namespace vm
