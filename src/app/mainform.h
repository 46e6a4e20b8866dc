// TTarveloMainForm: the main window of the atlas.
//
// On the left, the side menu: one section per election year of the
// catalogue, newest first, each opening (on first use) to a frame with one
// button per election of that year; on the right, the container of pages:
// the presentation page, opened when the window is first shown, and the
// pages that the election buttons open.  A page remembers the button that
// opened it; linked pages close from the mark on their tab, the
// presentation page never does.  A menu button at the top right of the
// pages pops up the configuration menu (side-menu animation, skins, About).
// The window's placement, the side menu's width and animation and the
// check mark of a hidden menu entry are kept in kertalis.ini.
//
// Everything it shows comes from the current atlas (a folder, see TAtlas);
// "Abrir atlas…" in the configuration menu opens another, and the last five
// opened are offered below it.
//
// The window owns the data module (and with it the catalogue and the shape
// cache), its menu sections, frames and pages.  Failure: a missing or broken
// catalogue makes the constructor throw ECatalogueError with the message
// that ends start-up; shipped shapes that cannot be read throw their
// container's error.
#pragma once

#include "formstorage.h"
#include "framebar.h"
#include "history/history.h"
#include "pagecontainer.h"
#include "skin.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QMenu;
class QSplitter;
class QToolButton;

namespace vm {

class TElectionButton;
class TInfoTableForm;
class TPlaceSearchBox;
class TTarvDataMod;
class THistoryEngine;
struct TElection;

// Where the window finds its files; empty means beside the executable.  The
// shipped shapes are opened only when asked for (the program does; tests
// mostly have none), from `shapes` or, when empty, from inside the program.
// Without them the data module has no shape cache and elections get no map
// layers.
struct TMainFormPaths {
    QString config;
    QString ini;
    QString skins;
    QString shapes;
    bool withShapes = false;
};

class TTarveloMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultMenuWidth = 190;
    static constexpr int kRestoredMenuWidth = 200;

    explicit TTarveloMainForm(const TMainFormPaths& paths = {}, QWidget* parent = nullptr);
    ~TTarveloMainForm() override;

    TTarvDataMod& DataModule() { return *dataModule_; }
    TFrameBar* sFrBarMainMenu() const { return sFrBarMainMenu_; }
    QSplitter* spltr1() const { return spltr1_; }
    TPageContainer* sPageCtlContainer() const { return sPageCtlContainer_; }
    QMenu* pmConfig() const { return pmConfig_; }
    QAction* Mostrarubicacin1() const { return Mostrarubicacin1_; }
    QAction* Animarmenulateral1() const { return Animarmenulateral1_; }
    QAction* Acercade1() const { return Acercade1_; }
    QToolButton* TitleButton() const { return titleButton_; }
    // The place search of the page strip (Ctrl+F) and the results window of
    // the page shown, which it searches (null on other pages).
    TPlaceSearchBox* PlaceSearch() const { return placeSearch_; }
    TInfoTableForm* ActiveResults() const;
    TSkinManager& SkinManager() { return skinManager_; }

    // --- atlases
    // Opens the atlas of `folder` in place of the current one: its pages
    // close, the side menu is built again and the presentation page shows
    // the new atlas.  A bad atlas is reported in a message box and the
    // current one stays open.  Returns whether the atlas opened.
    bool OpenAtlasFolder(const QString& folder);
    // The last atlases opened, newest first, as kept in kertalis.ini.
    QStringList RecentAtlases() const;
    QAction* AbrirAtlas1() const { return AbrirAtlas1_; }
    QMenu* RecentAtlasMenu() const { return recentMenu_; }
    static constexpr int kRecentAtlases = 5;
    // Puts `folder` first among the recent atlases.
    void RememberAtlas(const QString& folder);

    // --- side menu
    void BuildElectionMenu();
    TsMyTitleItem* AddYearSection(bool IsLocal, const QString& Caption);
    void EleccionCreateFrame(TsMyTitleItem* Sender, QWidget*& Frame);
    TElectionButton* MakeElectionButton(const TElection& election, QWidget* parent);
    void MainMenuItemFrameDestroy(TsMyTitleItem* Sender, QWidget* Frame, bool& CanDestroy);
    int SideMenuWidth() const { return sideMenuWidth_; }
    void SetSideMenuWidth(int width);

    // --- pages
    // The click handler of every election button; defined with the opening
    // of results pages (pageopening.cpp).
    void CreateElecWindow(QAbstractButton* Sender);
    // The page of a place's history across elections (pageopening.cpp): an
    // open page of the same place and office comes to the front.  Errors
    // are shown in a box.
    void OpenHistoryPage(const THistoryRequest& request);
    // The history engine all history pages share, made on first use.
    THistoryEngine& HistoryEngine();
    TTabSheet* CreateDocumentPage(const QString& DocName, const QString& Caption,
                                  QAbstractButton* LinkedButton);
    bool ActivateLinkedPage(QAbstractButton* Button, bool Activate);
    QAbstractButton* GetLinkedMenuItem(int Page) const;
    void SetLinkedMenuItem(int Page, QAbstractButton* Button);
    int sPageCtlContainerGetImageIndex(int) const { return TAppImages::kCloseMark; }
    // Mouse released over the tab bar at `position` (tab-bar coordinates).
    void ResultsFormatMouseDown(const QPoint& position);

    // --- menus
    void sSkinProviderTitleButtons0MouseDown();
    void Animarmenulateral1Click();
    void Acercade1Click();
    // "Importar elección…": a results file into the atlas beside the
    // catalogue; the side menu is built again when an election was added.
    void ImportElectionClick();

    // Writes placement and stored properties to the settings file now (the
    // destructor does it too).
    void SaveSettings();

    // --- keyboard (mainformkeys.cpp)
    // The window's regions in reading order: side menu, search, page tabs,
    // then the page's own (a results window's tabs, tool bar and tab
    // content).  Tab follows this order; F6 and Shift+F6 jump between them.
    QList<QWidget*> KeyboardRegions() const;
    // Ctrl+W: closes the page shown when it can be closed; false when not.
    bool CloseActivePage();

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void FormCreate(const TMainFormPaths& paths);
    void FormShow();
    void CreateControls();
    void CreateConfigMenu();
    QWidget* CreatePlaceSearch();
    void FillSkinMenu();
    void RestoreSettings();
    void JvFormStorageRestorePlacement();
    void ClosePage(int index);
    void CreateKeys();
    QString SourcesHtml();
    // The parts of the window that follow the current atlas (atlasswitch.cpp).
    void MakeShapeCache(const QString& shapes);
    void ShowAtlas();
    void CloseAllPages();
    void FillRecentMenu();
    void ChooseAtlas();

    std::unique_ptr<TTarvDataMod> dataModule_;
    // After the data module: it reads the module's definitions to its end.
    std::unique_ptr<THistoryEngine> historyEngine_;
    std::unique_ptr<TFormStorage> storage_;
    TSkinManager skinManager_;
    TFrameBar* sFrBarMainMenu_ = nullptr;
    QSplitter* spltr1_ = nullptr;
    TPageContainer* sPageCtlContainer_ = nullptr;
    QToolButton* titleButton_ = nullptr;
    TPlaceSearchBox* placeSearch_ = nullptr;
    QMenu* pmConfig_ = nullptr;
    QMenu* skinMenu_ = nullptr;
    QAction* Mostrarubicacin1_ = nullptr;
    QAction* Animarmenulateral1_ = nullptr;
    QAction* Acercade1_ = nullptr;
    QAction* AbrirAtlas1_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    bool withShapes_ = false;
    int sideMenuWidth_ = kDefaultMenuWidth;
    bool shown_ = false;
};

} // namespace vm
