/*
 * Builds the main window: a horizontal splitter with the year-section menu on the left and the
 * page container on the right, whose corner holds a place search box and the configuration button.
 * The constructor builds the controls, then the data module and election menu, then the settings
 * storage, and only then restores settings, so restored values land on existing widgets. Each year
 * section creates its frame of election buttons on first opening, and the frame is kept on
 * closing. Election buttons and document pages are linked through the page container, so a button
 * can find its page again. Settings are saved in the destructor before the splitter is deleted.
 */
#include "mainform.h"

#include "history/historyengine.h"

#include "aboutbox.h"
#include "atlas/atlaspage.h"
#include "carto/shapefactory.h"
#include "carto/shippedshapes.h"
#include "core/debugoutput.h"
#include "data/atlas.h"
#include "docs/documentform.h"
#include "docs/resourceurl.h"
#include "electionbutton.h"
#include "placesearchbox.h"
#include "print/preview/printpreviewform.h"
#include "results/datamodule.h"
#include "window/importresultsdialog.h"
#include "window/infotableform.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vm {

namespace {

// These names are keys in the settings file; renaming one makes stored values read as defaults.
const QString kMenuWidth = QStringLiteral("sFrBarMainMenu.Width");
const QString kMenuAnimation = QStringLiteral("sFrBarMainMenu.Animation");
const QString kShowLocation = QStringLiteral("Mostrarubicacin1.Checked");
const QString kPreviewWidth = QStringLiteral("PrintPreview.Width");
const QString kPreviewHeight = QStringLiteral("PrintPreview.Height");
// Rich text: %1 takes the escaped election description and %2 the year.
const QString kHint =
    QStringLiteral("Haga click para consultar los resultados de<br>%1 para el año "
                   "de %2");

// The frame of an opened year section: a panel with a 5-pixel inner margin
// on which the election buttons stack from the top.
class TEleccionFrame : public QFrame {
public:
    // The inner panel carries the 5-pixel margins, and AlignTop keeps the buttons at the top if
    // the frame is taller than they need.
    explicit TEleccionFrame(QWidget* parent) : QFrame(parent) {
        setObjectName(QString());
        sPanelCont = new QFrame(this);
        sPanelCont->setObjectName(QStringLiteral("sPanelCont"));
        layout = new QVBoxLayout(sPanelCont);
        layout->setContentsMargins(5, 5, 5, 5);
        layout->setSpacing(0);
        layout->setAlignment(Qt::AlignTop);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(sPanelCont);
    }
    QFrame* sPanelCont;
    QVBoxLayout* layout;
};

// Gives the ilTipoElec index of an election type; unknown types give -1, for which the list
// answers a null pixmap.
int glyphIndex(TTipoEleccion tipo) {
    switch (tipo) {
    case teAyuntamiento:
        return 0;
    // Local and federal deputies share the same glyph.
    case teDiputadosLocal:
    case teDiputadosFederal:
        return 1;
    case tePresidente:
        return 2;
    case teSenadores:
        return 3;
    case teGobernador:
        return 4;
    default:
        return -1;
    }
}

QString folderOfExecutable(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

} // namespace

TTarveloMainForm::TTarveloMainForm(const TMainFormPaths& paths, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("TarveloMainForm"));
    // A first start has no stored placement: the atlas takes most of the
    // screen, as a map and a wide table need, centred on it.
    if (const QScreen* shown = screen()) {
        // On a first start the window is centred on the screen at nine tenths of its size: an
        // available area of 1920 x 1040 gives 1728 x 936.
        const QRect available = shown->availableGeometry();
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, available.size() * 9 / 10,
                                        available));
    } else {
        // Without a screen a fixed size is used.
        resize(965, 510);
    }
    CreateControls();
    FormCreate(paths);
    // The storage is created only after FormCreate, so RestoreSettings finds the menu and the
    // actions in place; a stored placement overrides the default geometry.
    storage_ = std::make_unique<TFormStorage>(paths.ini.isEmpty() ? TFormStorage::DefaultFileName()
                                                                  : paths.ini,
                                              QStringLiteral("MainForm\\"));
    RestoreSettings();
}

TTarveloMainForm::~TTarveloMainForm() {
    // Settings are saved first, while the splitter, the menu and the actions still exist.
    SaveSettings();
    // The pages' results windows use the data module (its catalogue and
    // column definitions) up to their last moment, so they go first; left to
    // the widget tree, they would be freed after the module.
    delete spltr1_;
    // The menu, the page container and the title button live inside the splitter, so their
    // pointers are cleared with it.
    spltr1_ = nullptr;
    sFrBarMainMenu_ = nullptr;
    sPageCtlContainer_ = nullptr;
    titleButton_ = nullptr;
}

void TTarveloMainForm::CreateControls() {
    const TAppImages& images = TAppImages::Instance();
    sFrBarMainMenu_ = new TFrameBar;
    sFrBarMainMenu_->SetImages(&images.ilLocFed);
    sFrBarMainMenu_->setMinimumWidth(kDefaultMenuWidth);

    sPageCtlContainer_ = new TPageContainer;
    sPageCtlContainer_->PageTabBar()->SetImages(&images.ilUpBtnImageList);
    // A mouse release on the tab strip is checked for a hit on the active tab's close mark.
    sPageCtlContainer_->PageTabBar()->OnMouseRelease = [this](const QPoint& position) {
        ResultsFormatMouseDown(position);
    };

    titleButton_ = new QToolButton;
    titleButton_->setObjectName(QStringLiteral("sSkinProviderTitleButton"));
    titleButton_->setIcon(images.ilUpBtnImageList.Icon(TAppImages::kMenuGlyph));
    titleButton_->setAutoRaise(true);
    titleButton_->setToolTip(QStringLiteral("Configuración"));
    connect(titleButton_, &QToolButton::clicked, this,
            &TTarveloMainForm::sSkinProviderTitleButtons0MouseDown);
    // titleButton_ must already exist here, because CreatePlaceSearch puts it into the corner
    // beside the search box.
    sPageCtlContainer_->setCornerWidget(CreatePlaceSearch(), Qt::TopRightCorner);

    spltr1_ = new QSplitter(Qt::Horizontal);
    spltr1_->setObjectName(QStringLiteral("spltr1"));
    spltr1_->setChildrenCollapsible(false);
    spltr1_->addWidget(sFrBarMainMenu_);
    spltr1_->addWidget(sPageCtlContainer_);
    spltr1_->setStretchFactor(0, 0);
    spltr1_->setStretchFactor(1, 1);
    // A width moved by the user is kept for saving; value(0, …) keeps the old width if the
    // splitter reports no sizes.
    connect(spltr1_, &QSplitter::splitterMoved, this,
            [this] { sideMenuWidth_ = spltr1_->sizes().value(0, sideMenuWidth_); });
    setCentralWidget(spltr1_);
    CreateConfigMenu();
    CreateKeys();
}

// The search box stands left of the configuration button in the corner of
// the page strip; it searches the election of the page shown.
QWidget* TTarveloMainForm::CreatePlaceSearch() {
    auto* corner = new QWidget;
    auto* layout = new QHBoxLayout(corner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    placeSearch_ = new TPlaceSearchBox(corner);
    // With no results page showing, the search answers an empty list.
    placeSearch_->OnSearch = [this](const QString& text) {
        TInfoTableForm* results = ActiveResults();
        return results ? results->PlaceIndex().Find(text) : std::vector<TPlaceIndex::TPlace>{};
    };
    // An empty text means searching is possible; otherwise the text tells the user why it is not.
    placeSearch_->OnUnavailable = [this] {
        return ActiveResults() ? QString()
                               : QStringLiteral("Los lugares se buscan en una elección abierta: "
                                                "abra una elección desde el menú lateral.");
    };
    placeSearch_->OnChoose = [this](const TPlaceIndex::TPlace& place) {
        if (TInfoTableForm* results = ActiveResults()) results->GoToPlace(place.Level, place.Key);
    };
    layout->addWidget(placeSearch_);
    layout->addWidget(titleButton_);
    // QKeySequence::Find is the platform's find key; it focuses the box and selects its text for
    // retyping.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        placeSearch_->setFocus(Qt::ShortcutFocusReason);
        placeSearch_->selectAll();
    });
    return corner;
}

TInfoTableForm* TTarveloMainForm::ActiveResults() const {
    TTabSheet* page = sPageCtlContainer_ ? sPageCtlContainer_->ActivePage() : nullptr;
    if (!page) return nullptr;
    // The results window has no meta-object of its own to cast by.
    for (QObject* child : page->children())
        if (auto* results = dynamic_cast<TInfoTableForm*>(child)) return results;
    // Only direct children of the active page are searched, and the first results window found is
    // used.
    return nullptr;
}

void TTarveloMainForm::CreateConfigMenu() {
    pmConfig_ = new QMenu(this);
    pmConfig_->setObjectName(QStringLiteral("pmConfig"));
    Mostrarubicacin1_ = pmConfig_->addAction(QStringLiteral("&Mostrar ubicación emergente"));
    Mostrarubicacin1_->setObjectName(QStringLiteral("Mostrarubicacin1"));
    Mostrarubicacin1_->setCheckable(true);
    Mostrarubicacin1_->setChecked(true);
    // The action is hidden and disabled, yet its check is still read and saved with the settings.
    Mostrarubicacin1_->setEnabled(false);
    Mostrarubicacin1_->setVisible(false);

    Animarmenulateral1_ = pmConfig_->addAction(QStringLiteral("A&nimar menú lateral"));
    Animarmenulateral1_->setObjectName(QStringLiteral("Animarmenulateral1"));
    Animarmenulateral1_->setCheckable(true);
    Animarmenulateral1_->setChecked(true);
    connect(Animarmenulateral1_, &QAction::triggered, this,
            &TTarveloMainForm::Animarmenulateral1Click);

    skinMenu_ = pmConfig_->addMenu(QStringLiteral("&Piel"));
    skinMenu_->setObjectName(QStringLiteral("mnuPiel"));
    // The menu is refilled each time it opens, so skins added to the folder appear without a
    // restart.
    connect(skinMenu_, &QMenu::aboutToShow, this, &TTarveloMainForm::FillSkinMenu);

    QAction* importElection = pmConfig_->addAction(QStringLiteral("&Importar elección…"));
    importElection->setObjectName(QStringLiteral("ImportarEleccion"));
    connect(importElection, &QAction::triggered, this, &TTarveloMainForm::ImportElectionClick);

    pmConfig_->addSeparator();
    AbrirAtlas1_ = pmConfig_->addAction(QStringLiteral("Abrir &atlas…"));
    AbrirAtlas1_->setObjectName(QStringLiteral("AbrirAtlas1"));
    connect(AbrirAtlas1_, &QAction::triggered, this, &TTarveloMainForm::ChooseAtlas);
    recentMenu_ = pmConfig_->addMenu(QStringLiteral("Atlas &recientes"));
    recentMenu_->setObjectName(QStringLiteral("mnuAtlasRecientes"));
    // Refilled each time it opens, like the skin menu.
    connect(recentMenu_, &QMenu::aboutToShow, this, &TTarveloMainForm::FillRecentMenu);
    pmConfig_->addSeparator();
    Acercade1_ =
        pmConfig_->addAction(TAppImages::Instance().ilUpBtnImageList.Icon(TAppImages::kInformation),
                             QStringLiteral("&Acerca de..."));
    Acercade1_->setObjectName(QStringLiteral("Acercade1"));
    connect(Acercade1_, &QAction::triggered, this, &TTarveloMainForm::Acercade1Click);
}

// Data module first: without a catalogue there is nothing to show.
void TTarveloMainForm::FormCreate(const TMainFormPaths& paths) {
    // The data module is created first because BuildElectionMenu reads its catalogue.
    dataModule_ = std::make_unique<TTarvDataMod>(paths.config);
    withShapes_ = paths.withShapes;
    if (withShapes_) MakeShapeCache(paths.shapes);
    BuildElectionMenu();
    ShowAtlas();
    // Skins default to a "skins" folder beside the executable, and the built-in skin is applied at
    // every start.
    skinManager_.SetSkinDirectory(
        paths.skins.isEmpty() ? folderOfExecutable(QStringLiteral("skins")) : paths.skins);
    skinManager_.SetSkinName(TSkinManager::BuiltInSkinName());
}

void TTarveloMainForm::RestoreSettings() {
    storage_->RestorePlacement(*this);
    // A missing key gives kDefaultMenuWidth.
    SetSideMenuWidth(storage_->ReadInteger(kMenuWidth, kDefaultMenuWidth));
    sFrBarMainMenu_->SetAnimation(storage_->ReadBool(kMenuAnimation, true));
    Mostrarubicacin1_->setChecked(storage_->ReadBool(kShowLocation, true));
    // The print preview opens at the size the user last gave it.
    const QSize preview(storage_->ReadInteger(kPreviewWidth, -1),
                        storage_->ReadInteger(kPreviewHeight, -1));
    // Both sizes default to -1, which makes the QSize invalid, so a remembered size is set only
    // when both values were stored.
    if (preview.isValid()) TPrintPreviewForm::SetRememberedSize(preview);
    JvFormStorageRestorePlacement();
}

void TTarveloMainForm::JvFormStorageRestorePlacement() {
    // A stored width below 5 pixels, such as a collapsed menu, is replaced by kRestoredMenuWidth.
    if (SideMenuWidth() < 5) SetSideMenuWidth(kRestoredMenuWidth);
    // The menu check follows the animation setting that was just read.
    Animarmenulateral1_->setChecked(sFrBarMainMenu_->Animation());
}

void TTarveloMainForm::SaveSettings() {
    // Without storage there is nothing to write to.
    if (!storage_) return;
    storage_->SavePlacement(*this);
    storage_->WriteInteger(kMenuWidth, SideMenuWidth());
    storage_->WriteBool(kMenuAnimation, sFrBarMainMenu_->Animation());
    storage_->WriteBool(kShowLocation, Mostrarubicacin1_->isChecked());
    // The preview size is written only once it is valid, so an unused preview keeps the stored
    // values.
    if (const QSize preview = TPrintPreviewForm::RememberedSize(); preview.isValid()) {
        storage_->WriteInteger(kPreviewWidth, preview.width());
        storage_->WriteInteger(kPreviewHeight, preview.height());
    }
    // Writes to the file now instead of waiting for the QSettings object to go.
    storage_->Flush();
}

void TTarveloMainForm::SetSideMenuWidth(int width) {
    sideMenuWidth_ = width;
    // Before layout the splitter can be 0 wide; the total is then width + 1, giving sizes {width,
    // 1}. showEvent applies the width again once the splitter has its real size.
    const int total = qMax(spltr1_->width(), width + 1);
    spltr1_->setSizes({width, total - width});
}

void TTarveloMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // This runs only on the first show: it applies the width at the real geometry, opens the
    // presentation page and puts the keyboard in the side menu.
    if (shown_) return;
    shown_ = true;
    SetSideMenuWidth(sideMenuWidth_);
    FormShow();
    // The keyboard starts in the side menu.
    if (QAbstractButton* entry = sFrBarMainMenu_->CurrentEntry()) entry->setFocus();
}

void TTarveloMainForm::FormShow() {
    // The home page is linked to no menu button.
    CreateDocumentPage(QStringLiteral("HOME"), QStringLiteral("Presentación"), nullptr);
}

// One section per year, captioned after the year's first election (the one
// with the lowest precedence).  The catalogue is read as a list: its shared
// cursor stays where it is.
void TTarveloMainForm::BuildElectionMenu() {
    sFrBarMainMenu_->BeginUpdate();
    int previousYear = 0;
    int sections = 0;
    // Elections are walked in the catalogue's backward order, and only a change of year starts a
    // section, so years 2000, 2000, 1997 make two sections.
    for (const TElection& election :
         dataModule_->Catalogue().Elections(TElectionCatalogue::kBackwardsIndex)) {
        if (election.year == previousYear) continue;
        // A second type character of "O" gives "Resultados electorales 2000"; any other gives
        // "Resultados de la Elección Extraordinaria 2000".
        const QString caption = QStringLiteral("Resultados ") +
                                (election.type.mid(1, 1) == QLatin1String("O")
                                     ? QStringLiteral("electorales ")
                                     : QStringLiteral("de la Elección Extraordinaria ")) +
                                QString::number(election.year);
        TsMyTitleItem* item = AddYearSection(election.IsLocal(), caption);
        item->Tag = election.key;
        // The section is placed at the count made so far, so sections keep the catalogue's order.
        sFrBarMainMenu_->MoveItem(item, sections);
        previousYear = election.year;
        ++sections;
    }
    sFrBarMainMenu_->EndUpdate();
    // Updates are enabled again before the layout is recomputed.
    sFrBarMainMenu_->ArrangeItems();
}

TsMyTitleItem* TTarveloMainForm::AddYearSection(bool IsLocal, const QString& Caption) {
    TsMyTitleItem* item = sFrBarMainMenu_->AddItem();
    item->SetCaption(Caption);
    // Picture 0 of ilLocFed marks a local election, picture 1 a federal one.
    item->SetImage(IsLocal ? 0 : 1, TAppImages::Instance().ilLocFed);
    item->OnCreateFrame = [this](TsMyTitleItem* sender, QWidget*& frame) {
        EleccionCreateFrame(sender, frame);
    };
    item->OnFrameDestroy = [this](TsMyTitleItem* sender, QWidget* frame, bool& canDestroy) {
        MainMenuItemFrameDestroy(sender, frame, canDestroy);
    };
    return item;
}

// The section's elections are its first one (its Tag, -1 for the record
// the catalogue stands on) and those that follow it in the same year.
void TTarveloMainForm::EleccionCreateFrame(TsMyTitleItem* Sender, QWidget*& Frame) {
    // The frame is parented to the window until the section's holder layout takes it over.
    auto* frame = new TEleccionFrame(this);
    // It starts 10 pixels high, the two 5-pixel margins; each button adds
    // TElectionButton::kHeight, so three buttons give 10 + 3 × kHeight.
    int height = 10;
    frame->setFixedHeight(height);
    Frame = frame;
    const int first = Sender->Tag == -1 ? dataModule_->Catalogue().Current(-1).key : Sender->Tag;
    const std::vector<TElection> elections =
        dataModule_->Catalogue().Elections(TElectionCatalogue::kBackwardsIndex);
    auto it = std::find_if(elections.begin(), elections.end(),
                           [first](const TElection& e) { return e.key == first; });
    // A first key not found in the catalogue leaves an empty 10-pixel frame.
    if (it == elections.end()) return;
    const int year = it->year;
    // This takes the run of elections that follow the first one in the same year, stopping at the
    // first change of year.
    for (; it != elections.end() && it->year == year; ++it) {
        frame->layout->addWidget(MakeElectionButton(*it, frame->sPanelCont));
        height += TElectionButton::kHeight;
        frame->setFixedHeight(height);
    }
}

TElectionButton* TTarveloMainForm::MakeElectionButton(const TElection& election, QWidget* parent) {
    auto* button = new TElectionButton(parent);
    button->setText(election.description);
    // The description comes from the catalogue file: escaped, it stays
    // text inside the rich-text hint.
    button->setToolTip(kHint.arg(election.description.toHtmlEscaped()).arg(election.year));
    // An unknown type gives index -1 and therefore no glyph.
    button->SetGlyph(
        TAppImages::Instance().ilTipoElec.Pixmap(glyphIndex(TipoEleccionFromCode(election.type))));
    button->Tag = election.key;
    // The button is captured, so the results window is created from that button's Tag.
    connect(button, &QToolButton::clicked, this, [this, button] { CreateElecWindow(button); });
    return button;
}

void TTarveloMainForm::MainMenuItemFrameDestroy(TsMyTitleItem*, QWidget*, bool& CanDestroy) {
    OutputDebugLine(QStringLiteral("Borrando frame..."));
    // Frames are always kept, so reopening a year shows the same buttons without rebuilding them.
    CanDestroy = false;
}

TTabSheet* TTarveloMainForm::CreateDocumentPage(const QString& DocName, const QString& Caption,
                                                QAbstractButton* LinkedButton) {
    // The builder keeps the sheet and its document hidden while the fields are set, and the page
    // is shown afterwards.
    TTabSheet* page = sPageCtlContainer_->AddLinkedPage(
        Caption, LinkedButton, [&](TTabSheet& sheet, QVBoxLayout& layout) {
            sheet.hide();
            auto* document = new TTarvDocumentForm(&sheet);
            document->hide();
            document->dbrowDocumento()->SetPageField(QStringLiteral("FUENTES"), SourcesHtml());
            // The atlas's own credits and source notes, for pages that name them.
            document->dbrowDocumento()->SetPageField(QStringLiteral("NOTAS"),
                                                     AtlasTextHtml(TAtlas::Current().Sources()));
            document->dbrowDocumento()->SetPageField(QStringLiteral("CREDITOS"),
                                                     AtlasTextHtml(TAtlas::Current().Credits()));
            layout.addWidget(document);
            // An atlas without pages of its own gets one made from its files.
            if (DocName == QLatin1String("HOME") && DocumentFolder().isEmpty())
                document->ShowDocument(
                    DocName, AtlasPresentationPage(TAtlas::Current(), dataModule_->Catalogue()));
            else
                document->LoadDocument(DocName);
            document->show();
        });
    page->show();
    return page;
}

// The notes of the catalogue's Comentarios field, one entry per distinct
// note with the elections it belongs to, escaped: the catalogue is a file
// and its text must not become markup of the page.
QString TTarveloMainForm::SourcesHtml() {
    QStringList order;
    QMap<QString, QStringList> elections;
    for (const TElection& election :
         dataModule_->Catalogue().Elections(TElectionCatalogue::kForwardIndex)) {
        const QString note = election.comments.trimmed();
        if (note.isEmpty()) continue;
        // order keeps the notes in first-appearance order, whereas the QMap would sort them. Notes
        // A for 1997 and 2000 and B for 2003 give two items: "1997…; 2000…: A" and "2003…: B".
        if (!elections.contains(note)) order << note;
        elections[note] << election.Caption();
    }
    if (order.isEmpty())
        return QStringLiteral("<p>El catálogo no trae notas sobre las fuentes.</p>");
    QString html = QStringLiteral("<ul class=\"fuentes\">");
    for (const QString& note : order) {
        QString lines = note.toHtmlEscaped();
        // "\r\n" is replaced first, so a Windows line break becomes one <br> and not two.
        lines.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        lines.replace(u'\n', QLatin1String("<br>"));
        lines.replace(u'\r', QLatin1String("<br>"));
        html += QStringLiteral("<li><b>%1</b>: %2</li>")
                    .arg(elections[note].join(QStringLiteral("; ")).toHtmlEscaped(), lines);
    }
    return html + QStringLiteral("</ul>");
}

// The function returns whether some page is linked to the button; with Activate false it only
// asks, without switching pages.
bool TTarveloMainForm::ActivateLinkedPage(QAbstractButton* Button, bool Activate) {
    for (int i = 0; i < sPageCtlContainer_->count(); ++i) {
        if (GetLinkedMenuItem(i) != Button) continue;
        if (Activate) sPageCtlContainer_->setCurrentIndex(i);
        return true;
    }
    return false;
}

QAbstractButton* TTarveloMainForm::GetLinkedMenuItem(int Page) const {
    return sPageCtlContainer_->LinkedButton(Page);
}

void TTarveloMainForm::SetLinkedMenuItem(int Page, QAbstractButton* Button) {
    sPageCtlContainer_->SetLinkedButton(Page, Button);
}

void TTarveloMainForm::ResultsFormatMouseDown(const QPoint& position) {
    const int active = sPageCtlContainer_->currentIndex();
    if (active < 0) return;
    const QRect tab = sPageCtlContainer_->tabBar()->tabRect(active);
    // The close mark is a 16-pixel square starting 5 pixels right of the tab's left edge and
    // ending 5 pixels above its bottom. For a tab at x 100, y 0 and height 30, a click at (110,
    // 20) gives dx 5 and dy 5, so it is inside.
    const int dx = position.x() - tab.x() - 5;
    const int dy = tab.y() + tab.height() - position.y() - 5;
    if (dx < 0 || dx > 15 || dy < 0 || dy > 15) return;
    // A page with no linked button is closed only when it is marked Closable.
    if (!GetLinkedMenuItem(active) && !sPageCtlContainer_->Page(active)->Closable) return;
    try {
        ClosePage(active);
    } catch (...) {
        // A page that cannot be closed stays; nothing to report.
    }
}

void TTarveloMainForm::ClosePage(int index) {
    TTabSheet* page = sPageCtlContainer_->Page(index);
    page->hide();
    const int count = sPageCtlContainer_->count();
    // The next visible tab after the closed one becomes current, wrapping around: closing tab 3 of
    // 4 tries tabs 0, 1 and 2.
    for (int step = 1; step < count; ++step) {
        const int next = (index + step) % count;
        if (sPageCtlContainer_->isTabVisible(next)) {
            sPageCtlContainer_->setCurrentIndex(next);
            break;
        }
    }
    // The tab is removed by looking the page up again, not by the index it had before.
    sPageCtlContainer_->removeTab(sPageCtlContainer_->indexOf(page));
    delete page;
}

void TTarveloMainForm::sSkinProviderTitleButtons0MouseDown() {
    // The menu opens at the mouse position.
    pmConfig_->popup(QCursor::pos());
}

void TTarveloMainForm::Animarmenulateral1Click() {
    sFrBarMainMenu_->SetAnimation(Animarmenulateral1_->isChecked());
}

void TTarveloMainForm::Acercade1Click() {
    // The box is centred on the main window before it runs.
    TAboutBox box;
    QRect frame = box.rect();
    frame.moveCenter(geometry().center());
    box.move(frame.topLeft());
    box.exec();
}

void TTarveloMainForm::ImportElectionClick() {
    TElectionCatalogue& catalogue = dataModule_->Catalogue();
    const QString atlas = QFileInfo(catalogue.FileName()).absolutePath();
    TImportResultsDialog dialog(atlas, this);
    bool imported = false, geography = false;
    // The dialog's callbacks only set flags; the window acts on them after the dialog closes.
    dialog.OnElectionImported = [&](int) { imported = true; };
    dialog.OnGeographyImported = [&] { geography = true; };
    dialog.exec();
    // New shapes and districtings in atlas.json: the atlas opens again.
    if (geography && QDir(atlas) == QDir(TAtlas::Current().Folder())) {
        // A geography import into the open atlas reopens the whole atlas, which also reloads the
        // catalogue, so this path returns early.
        OpenAtlasFolder(atlas);
        return;
    }
    if (!imported) return;
    try {
        // If the reopen fails, the message is shown and the old menu stays.
        catalogue.Open(catalogue.FileName());
    } catch (const ECatalogueError& e) {
        QMessageBox::critical(this, windowTitle(), e.message());
        return;
    }
    // The menu is emptied and built again from the reloaded catalogue.
    sFrBarMainMenu_->Clear();
    BuildElectionMenu();
}

void TTarveloMainForm::FillSkinMenu() {
    skinMenu_->clear();
    // The exclusive group lets only one skin be checked at a time.
    auto* group = new QActionGroup(skinMenu_);
    QStringList names{TSkinManager::BuiltInSkinName()};
    names << skinManager_.ExternalSkins();
    for (const QString& name : names) {
        QAction* action = skinMenu_->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == skinManager_.SkinName());
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] {
            try {
                // A skin that fails to load is reported in a warning.
                skinManager_.SetSkinName(name);
            } catch (const ESkinError& e) {
                QMessageBox::warning(this, windowTitle(), e.message());
            }
        });
    }
}

} // namespace vm
