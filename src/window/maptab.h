// TMapTab: the results window's map tab.  It shows the election's thematic
// map (TThematicMap) on a canvas under a strip with the geographic tool bar
// (fit, labels menu, district and municipal layer buttons), fills the
// window's map tool bar (first, second, third place, participation and the
// scale switch), and opens the floating information panel of a clicked
// place.  Everything the map decides lives in the engine: the tab forwards
// clicks, wheel, drags and resizes and paints the layered image.
//
// The view buttons (first, second and third place, participation, classes,
// margin, change) are one exclusive group whose pressed button is the view
// shown; weighting and the layer buttons are check buttons of their own.
//
// From the keyboard the canvas takes the focus: the arrow keys pan, + and -
// zoom, Ctrl+0 fits, Tab and Shift+Tab go from place to place of the finest
// layer shown (by district, then municipality, then section), outlining the
// place and opening its panel as a click would; Enter pins the panel to the
// place (it stays while Tab goes on), Escape gives the focus back to the map
// tool bar.  The open panel is reached by F6 (or by Tab after the last
// place); Escape in it goes back to the map.  The canvas keeps the map drawn
// and adds the outline over it, so moving from place to place does not draw
// the map again.  A screen reader
// reads the focused place as the canvas's name ("Municipio 27, Xalitzoyan:
// primer lugar PAN, 41,2 %") and the legend as its description.
//
// Owns the layered image (and through it the legend), the engine, its
// widgets and actions; references the results server and the shape layers
// the data module hands out, which outlive it.  A place without results is
// neither drawn nor clickable; nothing here throws once built.
#pragma once

#include "carto/render/layeredimage.h"
#include "carto/render/placefocus.h"
#include "carto/render/thematicmap.h"
#include "exportformats.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolButton;

namespace vm {

class TChartView;
class TBarSeries;
class TChangeMapBar;
class THistoryEngine;
struct TElection;

class TMapTab : public QWidget {
public:
    static constexpr int kPanelWidth = 303;
    static constexpr int kPanelHeight = 201;

    // mapBar is the window's map tool bar (its buttons are added here).
    TMapTab(TRSLVResultadosServer& server, const TThematicMap::TShapeSource& shapes,
            QWidget* mapBar, QWidget* parent = nullptr);
    ~TMapTab() override;

    TThematicMap& Map() { return *map_; }
    TLayeredImage& Image() { return image_; }
    // Whether the election has a district or a municipal layer.
    bool HasPlaceLayers() const;
    void SetLegendTexts(const QString& title, const QString& fuente);
    // Locates a place (" Localizar "); false when it is not on the map.
    bool Locate(TSourceLevel level, int key, int municipio);
    // Filter mode: which places are drawn; null draws all.
    void SetFilter(TThematicMap::TPlaceTicked ticked);
    void Repaint();
    // The map as it is shown now: a copy of the image, and the kinds of file
    // " Exportar " writes it to.
    QImage Picture();
    TExportFormats ExportFormats();
    // The level the geographic formats write: the finest layer shown.
    TSourceLevel GeoExportLevel() const;
    // Adds the change-map controls (" Cambio ") for `election` to the map
    // tool bar; the engine outlives the tab.
    void SetChangeSource(THistoryEngine& engine, const TElection& election);
    // "Ampliar gráfica": the panel's place on the chart tab, read from server.
    std::function<void(TSourceLevel level, int key, TRSLVResultadosServer* server)> OnGoHistory;
    // "Historia" in the panel: the panel's place across the office's elections.
    std::function<void(TSourceLevel level, int key)> OnShowHistory;
    // Ctrl+click in filter mode: the place whose first row the table selects.
    std::function<void(TSourceLevel level, int key)> OnSelectRow;

    // --- components
    QWidget* spnlTop = nullptr;
    QWidget* stlbrGeoControl = nullptr;
    QWidget* img32Cartografia = nullptr; // the map canvas
    QWidget* spnlInfo = nullptr;
    QLabel* sdrgbrInfo = nullptr;
    QToolButton* sbtnPanelClose = nullptr;
    TChartView* chartInfo = nullptr;
    TBarSeries* brsrslugar = nullptr;
    QLabel* lblInfo = nullptr;
    QToolButton* sbtnGoHistory = nullptr;
    QLabel* lblHistoria = nullptr;
    QToolButton* btnMapDisplay = nullptr;
    QToolButton* btn2doLugar = nullptr;
    QToolButton* btn3erLugar = nullptr;
    QToolButton* btnPE = nullptr;
    QToolButton* btnMapOpciones = nullptr;
    QToolButton* btnMargen = nullptr;    // "Margen"
    QToolButton* btnPEClases = nullptr;  // "Partic. por clases"
    QToolButton* btnPonderar = nullptr;  // "Ponderar por votos" (check)
    QToolButton* btnSecciones = nullptr; // "Secciones" layer (check)
    QToolButton* btnZoomOut = nullptr;
    TChangeMapBar* changeBar = nullptr;
    QToolButton* btnLabels = nullptr;
    QToolButton* btnDto = nullptr;
    QToolButton* btnMun = nullptr;
    QToolButton* btnSec = nullptr;
    QMenu* pmLabels = nullptr;
    QAction* showDtoLabels = nullptr;
    QAction* showDtoPct = nullptr;
    QAction* showMunLabels = nullptr;
    QAction* showMunPct = nullptr;
    QAction* showSecLabels = nullptr; // "Números", with the section layer
    QAction* showSecPct = nullptr;
    QAction* actPrimerLugar = nullptr;
    QAction* actSegundoLugar = nullptr;
    QAction* actTercerLugar = nullptr;
    QAction* actParticipacion = nullptr;
    QAction* actMargen = nullptr;
    QAction* actParticipacionClases = nullptr;
    QAction* actZoomOut = nullptr;

    // --- what the canvas forwards
    void ImageResized(QSize size);
    void MouseDown(QPoint pixel, Qt::KeyboardModifiers modifiers);
    void Wheel(QPointF pixel, int steps);
    void Drag(QPointF offset);
    QString HoverText(QPoint pixel);
    // The hint of the place under the pointer, shown at `global`; empty
    // hides it.  A repaint refreshes it, so it never names a place the map
    // no longer shows there.
    void ShowHoverHint(QPoint pixel, QPoint global);
    void ShowInfoPanel(const TThematicMap::TPlaceInfo& place);

    // --- the keyboard
    QButtonGroup* ViewButtons() const { return viewButtons_; }
    // The places Tab goes through, as the map is shown now.
    const std::vector<TPlaceStop>& PlaceStops();
    // The place the keyboard stands on (Level slUndef for none).
    TPlaceStop FocusedPlace() const { return focused_; }
    // Stands on a place: outlined, announced and, unless the panel is
    // pinned, shown in the panel; false when the place is not a stop.
    bool FocusPlace(const TPlaceStop& place);
    // The next or previous stop; false past either end.
    bool StepPlace(bool next);
    bool PanelPinned() const { return pinned_; }
    // What a screen reader says for a place of the map.
    QString PlaceReading(TSourceLevel level, int key);
    // The text of the legend as last drawn.
    QString LegendReading();
    // The keys of the canvas; false for the keys it leaves to others.
    bool CanvasKey(QKeyEvent* event);
    void CanvasFocusIn(Qt::FocusReason reason);
    // Draws the focused place's outline over the map.
    void PaintFocus(QPainter& painter);

private:
    void RefreshHoverHint();
    void CreateActions();
    void CreateMapBar(QWidget* mapBar);
    void CreateGeoBar();
    void CreateInfoPanel();
    void ParticipacionelectoralClick(int tag);
    void LayerButtonClick(TSourceLevel level, QToolButton* button);
    void SyncLayerButtons();
    void UpdateZoomOut();
    void CreateMapKindButtons(QWidget* mapBar);
    void UpdateWeightButton();
    void CreateShortcuts();
    void SyncViewButtons();
    void FocusToolBar();
    // The election's layers by name, for the geographic export.
    std::function<TCDSESRIShape*(const QString&)> geoLayers() const;

    TRSLVResultadosServer& server_;
    TThematicMap::TShapeSource shapes_;
    TLayeredImage image_;
    std::unique_ptr<TThematicMap> map_;
    QImage logo_;
    QWidget* mapBar_ = nullptr;
    int FInfoKey = 0;
    QString hoverHint_; // the place hint the canvas last showed
    TSourceLevel FInfoLevel = slUndef;
    QButtonGroup* viewButtons_ = nullptr;
    TThematicMap::TPlaceTicked filter_;
    std::vector<TPlaceStop> stops_;
    bool stopsMade_ = false;
    TPlaceStop focused_;
    bool pinned_ = false;
};

} // namespace vm
