#include "maptab.h"

#include "changemapbar.h"
#include "history/changemap.h"

#include "accessiblerole.h"
#include "chartview.h"
#include "focusregions.h"

#include "carto/render/focusring.h"
#include "carto/render/legendtext.h"
#include "geoexport/geoexport.h"
#include "results/placereading.h"
#include "shortcuthint.h"
#include "webpage/webpage.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace vm {

namespace {

const char* const kHintZoomOut = "Cancela el zoom y muestra<br/>\r\nel estado completo";
const char* const kHintLabels =
    "Abre el menú de etiquetas: nombres y porcentajes<br/>\r\nde distritos, municipios y secciones";
const char* const kHintDto = "Muestra u oculta<br/>\r\nla capa Distrital";
const char* const kHintMun = "Muestra u oculta<br/>\r\nla capa Municipal";
const char* const kHintSec = "Muestra u oculta<br/>\r\nla capa Seccional";
const char* const kHintSecciones =
    "Muestra u oculta las secciones<br/>\r\ncon su número al acercarse";
const char* const kHintMargen = "Colorea cada lugar por su primer lugar,<br/>\r\nmás oscuro cuanto "
                                "mayor su ventaja sobre el segundo";
const char* const kHintPEClases = "Participación en clases por cuantiles;<br/>\r\nlas casillas "
                                  "especiales aparte";
const char* const kHintPonderar = "La opacidad de cada lugar sigue la raíz<br/>\r\nde sus votos "
                                  "válidos (municipios y secciones)";
const char* const kCategory = "Cartografía";
// A wheel notch zooms by this factor.
constexpr double kWheelZoom = 1.25;
// A press that moves fewer pixels than this is a click, not a drag.
constexpr int kDragThreshold = 4;
constexpr qint64 kFrameMs = 16;
// An arrow key pans by this share of the map's width or height.
constexpr int kPanDivisor = 8;

QToolButton* makeButton(QWidget* bar, const QString& caption, const QString& hint = {}) {
    auto* button = new QToolButton(bar);
    button->setText(caption);
    if (!hint.isEmpty()) button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->layout()->addWidget(button);
    return button;
}

QFrame* makeDivider(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    return divider;
}

} // namespace

// The map's drawing surface: paints the layered image and hands mouse, key
// and size events to the tab.  The image drawn is kept until the map
// changes (Invalidate); the focused place's outline goes over it.
class TMapCanvas : public QWidget {
public:
    TMapCanvas(TMapTab& tab, QWidget* parent) : QWidget(parent), tab_(tab) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setFocusPolicy(Qt::StrongFocus);
        SetAccessibleRole(*this, QAccessible::Canvas); // before anything asks for its interface
        setAccessibleName(QStringLiteral("Mapa"));
    }
    // The map changed: it is drawn again at the next paint.
    void Invalidate() {
        stale_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (stale_ || drawn_.size() != size()) Draw();
        QPainter painter(this);
        painter.drawImage(0, 0, drawn_);
        if (hasFocus()) tab_.PaintFocus(painter);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!tab_.CanvasKey(e)) QWidget::keyPressEvent(e);
    }
    // Tab from the panel's controls (children of the canvas) goes on to the
    // next control, not to the next place.
    bool focusNextPrevChild(bool next) override {
        return (hasFocus() && tab_.StepPlace(next)) || QWidget::focusNextPrevChild(next);
    }
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        tab_.CanvasFocusIn(e->reason());
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        update();
    }
    void resizeEvent(QResizeEvent*) override { tab_.ImageResized(size()); }
    void mousePressEvent(QMouseEvent* e) override {
        pressAt_ = last_ = e->position();
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() == Qt::NoButton) {
            tab_.ShowHoverHint(e->position().toPoint(), e->globalPosition().toPoint());
            return;
        }
        if (!dragging_ && (e->position() - pressAt_).manhattanLength() < kDragThreshold) return;
        dragging_ = true;
        tab_.Drag(e->position() - last_);
        last_ = e->position();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_) tab_.MouseDown(e->position().toPoint(), e->modifiers());
        dragging_ = false;
    }
    void wheelEvent(QWheelEvent* e) override {
        const int steps = e->angleDelta().y() / 120;
        if (steps) tab_.Wheel(e->position(), steps);
    }

private:
    // The hourglass shows only while a paint that can be seen waiting runs:
    // one after a paint that took longer than a frame.  A layer whose
    // records fail to decode closes itself and draws nothing from then on,
    // so its error ends this paint only.
    void Draw() {
        const bool wait = lastPaintMs_ > kFrameMs;
        if (wait) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QElapsedTimer timer;
        timer.start();
        drawn_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        drawn_.fill(Qt::white);
        try {
            QPainter painter(&drawn_);
            tab_.Image().PaintTo(painter);
        } catch (const std::exception&) {
        }
        stale_ = false;
        lastPaintMs_ = timer.elapsed();
        if (wait) QGuiApplication::restoreOverrideCursor();
        // The legend is filled while the map paints.
        const QString legend = tab_.LegendReading();
        if (legend != accessibleDescription()) setAccessibleDescription(legend);
    }

    TMapTab& tab_;
    QImage drawn_;
    bool stale_ = true;
    qint64 lastPaintMs_ = 0;
    QPointF pressAt_, last_;
    bool dragging_ = false;
};

// Moves the information panel while its drag bar is held, inside the map.
class TPanelDragger : public QObject {
public:
    TPanelDragger(QWidget* panel, QObject* parent) : QObject(parent), panel_(panel) {}

protected:
    // Only mouse events are taken for what they are: the label gets others.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress) {
            grab_ = e->globalPosition().toPoint() - panel_->pos();
            return true;
        }
        if (e->buttons() & Qt::LeftButton) {
            const QWidget* map = panel_->parentWidget();
            QPoint to = e->globalPosition().toPoint() - grab_;
            to.setX(std::clamp(to.x(), 0, std::max(0, map->width() - panel_->width())));
            to.setY(std::clamp(to.y(), 0, std::max(0, map->height() - panel_->height())));
            panel_->move(to);
            return true;
        }
        return false;
    }

private:
    QWidget* panel_;
    QPoint grab_;
};

// The information panel: Escape from any of its controls gives the focus
// back to the map, on the place it stood on.
class TInfoPanel : public QFrame {
public:
    explicit TInfoPanel(QWidget* map) : QFrame(map), map_(map) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() != Qt::Key_Escape) return QFrame::keyPressEvent(e);
        map_->setFocus(Qt::ShortcutFocusReason);
    }

private:
    QWidget* map_;
};

// A label with one link that Tab reaches: entering it by Tab (or Shift+Tab)
// stands on the link at once, drawn as focused, so Enter follows it and the
// next Tab leaves, instead of a first Tab spent inside the label.
class TKeyboardLink : public QLabel {
public:
    TKeyboardLink(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    }

protected:
    void focusInEvent(QFocusEvent* e) override {
        QLabel::focusInEvent(e);
        if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
            QLabel::focusNextPrevChild(e->reason() == Qt::TabFocusReason);
    }
};

TMapTab::TMapTab(TRSLVResultadosServer& server, const TThematicMap::TShapeSource& shapes,
                 QWidget* mapBar, QWidget* parent)
    : QWidget(parent), server_(server), shapes_(shapes), image_(QSize(1, 1)),
      map_(std::make_unique<TThematicMap>(image_, server)) {
    CreateActions();
    CreateMapBar(mapBar);
    mapBar_ = mapBar;
    spnlTop = new QWidget(this);
    spnlTop->setFixedHeight(54);
    auto* top = new QHBoxLayout(spnlTop);
    top->setContentsMargins(2, 2, 2, 2);
    CreateGeoBar();
    top->addWidget(stlbrGeoControl);
    top->addStretch(1);
    img32Cartografia = new TMapCanvas(*this, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(spnlTop);
    layout->addWidget(img32Cartografia, 1);
    CreateInfoPanel();
    image_.OnChange = [this] { img32Cartografia->update(); };

    map_->SetupCartography(shapes, &logo_);
    btnDto->setVisible(map_->HasLevel(slDistrital));
    btnMun->setEnabled(map_->HasLevel(slMunicipal));
    btnSecciones->setVisible(map_->HasLevel(slSeccional));
    pmLabels->actions().at(2)->setVisible(map_->HasLevel(slSeccional));
    pmLabels->actions().at(0)->setVisible(map_->HasLevel(slDistrital));
    pmLabels->actions().at(1)->setVisible(map_->HasLevel(slMunicipal));
    SyncLayerButtons();
    CreateShortcuts();
    actPrimerLugar->trigger();
}

TMapTab::~TMapTab() {
    image_.OnChange = nullptr;
}

bool TMapTab::HasPlaceLayers() const {
    return map_->HasLevel(slDistrital) || map_->HasLevel(slMunicipal);
}

void TMapTab::CreateActions() {
    auto make = [this](const QString& caption, int tag) {
        auto* action = new QAction(caption, this);
        action->setData(tag);
        action->setProperty("category", QString::fromUtf8(kCategory));
        return action;
    };
    actPrimerLugar = make(QStringLiteral("Primer lugar"), 1);
    actSegundoLugar = make(QStringLiteral("Segundo lugar"), 2);
    actTercerLugar = make(QStringLiteral("Tercer lugar"), 3);
    actParticipacion = make(QStringLiteral("Participación"), 0);
    actZoomOut = make(QStringLiteral("Encajar"), 0);
    actZoomOut->setToolTip(QString::fromUtf8(kHintZoomOut));
    for (QAction* a : {actPrimerLugar, actSegundoLugar, actTercerLugar})
        connect(a, &QAction::triggered, this, [this, a] {
            btnMapOpciones->setVisible(false);
            map_->SetMapLugar(a->data().toInt());
            Repaint();
        });
    connect(actParticipacion, &QAction::triggered, this, [this] {
        btnMapOpciones->setVisible(true);
        map_->SetMapParticipacion();
        Repaint();
    });
    actMargen = make(QStringLiteral("Margen"), 5);
    actParticipacionClases = make(QStringLiteral("Participación por clases"), 6);
    connect(actMargen, &QAction::triggered, this, [this] {
        btnMapOpciones->setVisible(false);
        map_->SetMapMargen();
        Repaint();
    });
    connect(actParticipacionClases, &QAction::triggered, this, [this] {
        btnMapOpciones->setVisible(false);
        map_->SetMapParticipacionClases();
        Repaint();
    });
    connect(actZoomOut, &QAction::triggered, this, [this] {
        map_->ZoomOut();
        Repaint();
    });
}

void TMapTab::CreateMapBar(QWidget* mapBar) {
    btnMapDisplay = makeButton(mapBar, QStringLiteral("Primer lugar"));
    btn2doLugar = makeButton(mapBar, QStringLiteral("Segundo lugar"));
    btn3erLugar = makeButton(mapBar, QStringLiteral("Tercer lugar"));
    mapBar->layout()->addWidget(makeDivider(mapBar));
    btnPE = makeButton(mapBar, QStringLiteral("Partic. Elect."));
    btnMapOpciones = makeButton(mapBar, QStringLiteral(" 0% - 100% "));
    btnMapOpciones->setCheckable(true);
    // The bounds button shows on participation maps only; its place is kept
    // while it is hidden, and it is as wide as its longer text, so the
    // buttons right of it never move under the pointer.
    btnMapOpciones->setText(QStringLiteral("Mín - Máx"));
    const int relativeWidth = btnMapOpciones->sizeHint().width();
    btnMapOpciones->setText(QStringLiteral(" 0% - 100% "));
    btnMapOpciones->setFixedWidth(std::max(relativeWidth, btnMapOpciones->sizeHint().width()));
    QSizePolicy policy = btnMapOpciones->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    btnMapOpciones->setSizePolicy(policy);
    btnMapOpciones->setVisible(false);
    viewButtons_ = new QButtonGroup(this);
    viewButtons_->setExclusive(true);
    for (QToolButton* view : {btnMapDisplay, btn2doLugar, btn3erLugar, btnPE}) {
        view->setCheckable(true);
        viewButtons_->addButton(view);
    }
    const std::pair<QToolButton*, int> tags[] = {
        {btnMapDisplay, 0}, {btn2doLugar, 1}, {btn3erLugar, 2}, {btnPE, 4}};
    for (const auto& [button, tag] : tags)
        connect(button, &QToolButton::clicked, this,
                [this, tag = tag] { ParticipacionelectoralClick(tag); });
    connect(btnMapOpciones, &QToolButton::clicked, this, [this] {
        map_->SetRelative(!map_->Relative());
        btnMapOpciones->setText(map_->Relative() ? QStringLiteral("Mín - Máx")
                                                 : QStringLiteral("0% - 100%"));
        Repaint();
    });
    CreateMapKindButtons(mapBar);
}

// The kinds that show how votes fell: classed participation beside the
// participation map, then the margin map and the weighting switch.
void TMapTab::CreateMapKindButtons(QWidget* mapBar) {
    btnPEClases =
        makeButton(mapBar, QStringLiteral("Partic. por clases"), QString::fromUtf8(kHintPEClases));
    mapBar->layout()->addWidget(makeDivider(mapBar));
    btnMargen = makeButton(mapBar, QStringLiteral("Margen"), QString::fromUtf8(kHintMargen));
    btnPonderar =
        makeButton(mapBar, QStringLiteral("Ponderar por votos"), QString::fromUtf8(kHintPonderar));
    btnPonderar->setCheckable(true);
    for (QToolButton* view : {btnPEClases, btnMargen}) {
        view->setCheckable(true);
        viewButtons_->addButton(view);
    }
    connect(btnPEClases, &QToolButton::clicked, this, [this] { ParticipacionelectoralClick(6); });
    connect(btnMargen, &QToolButton::clicked, this, [this] { ParticipacionelectoralClick(5); });
    connect(btnPonderar, &QToolButton::toggled, this, [this](bool on) {
        map_->SetWeighted(on);
        Repaint();
    });
}

// Weighting applies to place and margin maps of municipalities and
// sections; elsewhere the button is disabled (and keeps its state).
void TMapTab::UpdateWeightButton() {
    static const QString reason =
        QStringLiteral("<br/>\r\nNo disponible ahora: se pondera el mapa de primer, segundo o "
                       "tercer lugar o el de margen, con la capa de municipios o de secciones "
                       "a la vista.");
    const bool can = map_->CanWeight();
    btnPonderar->setEnabled(can);
    // A greyed-out button says why it cannot be pressed; the rest of its
    // hint (its shortcut) stays.
    QString hint = btnPonderar->toolTip();
    hint.remove(reason);
    btnPonderar->setToolTip(can ? hint : hint + reason);
}

void TMapTab::ParticipacionelectoralClick(int tag) {
    switch (tag) {
    case 0:
        actPrimerLugar->trigger();
        break;
    case 1:
        actSegundoLugar->trigger();
        break;
    case 2:
        actTercerLugar->trigger();
        break;
    case 4:
        actParticipacion->trigger();
        break;
    case 5:
        actMargen->trigger();
        break;
    case 6:
        actParticipacionClases->trigger();
        break;
    default:
        return;
    }
    map_->PlaceLegend();
    map_->ResetLegend();
}

void TMapTab::CreateGeoBar() {
    stlbrGeoControl = new QWidget(spnlTop);
    auto* bar = new QHBoxLayout(stlbrGeoControl);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    // Pictures only; the caption stays as the button's accessible name.
    auto square = [this](const QString& text, const char* hint, const char* picture) {
        QToolButton* b = makeButton(stlbrGeoControl, text, QString::fromUtf8(hint));
        b->setIcon(QIcon(QStringLiteral(":/window/img/%1.png").arg(QLatin1String(picture))));
        b->setIconSize(QSize(20, 20));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAccessibleName(text);
        b->setFixedSize(27, 27);
        return b;
    };
    btnZoomOut = square(QStringLiteral("Encajar"), kHintZoomOut, "encajar");
    connect(btnZoomOut, &QToolButton::clicked, actZoomOut, &QAction::trigger);
    connect(actZoomOut, &QAction::changed, btnZoomOut,
            [this] { btnZoomOut->setEnabled(actZoomOut->isEnabled()); });
    btnLabels = square(QStringLiteral("Etiquetas"), kHintLabels, "etiquetas");
    pmLabels = new QMenu(btnLabels);
    auto entry = [this](QMenu* menu, const QString& caption, bool checked) {
        QAction* a = menu->addAction(caption);
        a->setCheckable(true);
        a->setChecked(checked);
        connect(a, &QAction::toggled, this, [this] {
            map_->SetShowLabels(slDistrital, showDtoLabels->isChecked());
            map_->SetShowPercent(slDistrital, showDtoPct->isChecked());
            map_->SetShowLabels(slMunicipal, showMunLabels->isChecked());
            map_->SetShowPercent(slMunicipal, showMunPct->isChecked());
            if (showSecLabels && showSecPct) {
                map_->SetShowLabels(slSeccional, showSecLabels->isChecked());
                map_->SetShowPercent(slSeccional, showSecPct->isChecked());
            }
            Repaint();
        });
        return a;
    };
    QMenu* dto = pmLabels->addMenu(QStringLiteral("Etiquetas Distritales"));
    showDtoLabels = entry(dto, QStringLiteral("Número y cabecera"), true);
    showDtoPct = entry(dto, QStringLiteral("Porcentajes"), false);
    QMenu* mun = pmLabels->addMenu(QStringLiteral("Etiquetas Municipales"));
    showMunLabels = entry(mun, QStringLiteral("Nombres"), true);
    showMunPct = entry(mun, QStringLiteral("Porcentajes"), false);
    // Shown with the section layer; numbers are written once zoomed in.
    QMenu* sec = pmLabels->addMenu(QStringLiteral("Etiquetas Seccionales"));
    showSecLabels = entry(sec, QStringLiteral("Números"), true);
    showSecPct = entry(sec, QStringLiteral("Porcentajes"), false);
    sec->menuAction()->setVisible(false);
    btnLabels->setMenu(pmLabels);
    btnLabels->setPopupMode(QToolButton::InstantPopup);
    stlbrGeoControl->layout()->addWidget(makeDivider(stlbrGeoControl));
    btnDto = square(QStringLiteral("Distritos"), kHintDto, "distritos");
    btnMun = square(QStringLiteral("Municipios"), kHintMun, "municipios");
    btnSec = square(QStringLiteral("Secciones"), kHintSec, "secciones");
    btnSec->setVisible(false);
    // The section layer of every election with sections, a picture like the
    // other layers (the hidden button above keeps its place in the bar).
    btnSecciones = square(QStringLiteral("Secciones"), kHintSecciones, "secciones");
    for (QToolButton* b : {btnDto, btnMun, btnSec, btnSecciones})
        b->setCheckable(true);
    connect(btnSecciones, &QToolButton::clicked, this,
            [this] { LayerButtonClick(slSeccional, btnSecciones); });
    connect(btnDto, &QToolButton::clicked, this, [this] { LayerButtonClick(slDistrital, btnDto); });
    connect(btnMun, &QToolButton::clicked, this, [this] { LayerButtonClick(slMunicipal, btnMun); });
}

// One of the district and municipal layers always stays on: releasing the
// button of the only one shown pushes it down again.
void TMapTab::LayerButtonClick(TSourceLevel level, QToolButton* button) {
    map_->SetShapeVisible(level, button->isChecked());
    SyncLayerButtons();
    Repaint();
}

void TMapTab::SyncLayerButtons() {
    btnDto->setChecked(map_->GetShapeVisible(slDistrital));
    btnMun->setChecked(map_->GetShapeVisible(slMunicipal));
    btnSecciones->setChecked(map_->GetShapeVisible(slSeccional));
}

void TMapTab::CreateInfoPanel() {
    spnlInfo = new TInfoPanel(img32Cartografia);
    spnlInfo->setAccessibleName(QStringLiteral("Información del lugar"));
    static_cast<QFrame*>(spnlInfo)->setFrameShape(QFrame::Box);
    spnlInfo->setAutoFillBackground(true);
    spnlInfo->setFixedSize(kPanelWidth, kPanelHeight);
    auto* layout = new QVBoxLayout(spnlInfo);
    layout->setContentsMargins(1, 1, 1, 4);
    auto* head = new QHBoxLayout;
    sdrgbrInfo = new QLabel(QStringLiteral("Información"), spnlInfo);
    QFont bold = sdrgbrInfo->font();
    bold.setBold(true);
    sdrgbrInfo->setFont(bold);
    sdrgbrInfo->setCursor(Qt::SizeAllCursor);
    sdrgbrInfo->installEventFilter(new TPanelDragger(spnlInfo, sdrgbrInfo));
    sbtnPanelClose = new QToolButton(spnlInfo);
    sbtnPanelClose->setText(QStringLiteral("×"));
    sbtnPanelClose->setAccessibleName(QStringLiteral("Cerrar información"));
    // Closed from the keyboard, the panel gives the focus back to the map
    // (before hiding, which would pass it on to whatever comes next).
    connect(sbtnPanelClose, &QToolButton::clicked, this, [this] {
        pinned_ = false;
        if (spnlInfo->isAncestorOf(QApplication::focusWidget()))
            img32Cartografia->setFocus(Qt::ShortcutFocusReason);
        spnlInfo->hide();
    });
    head->addWidget(sdrgbrInfo, 1);
    head->addWidget(sbtnPanelClose);
    layout->addLayout(head);
    // Three bars, their values as marks, no legend, titles or foot.
    chartInfo = new TChartView(spnlInfo);
    TChart& chart = chartInfo->Chart();
    chart.Legend.Visible = false;
    chart.Title.Visible = false;
    chart.SubTitle.Visible = false;
    chart.Foot.Visible = false;
    chart.Chart3DPercent = 75;
    chart.BarWidthPercent = 85;
    brsrslugar = &chart.AddSeries();
    brsrslugar->Marks.Visible = true;
    brsrslugar->Marks.Style = TMarksStyle::smsValue;
    layout->addWidget(chartInfo, 1);
    lblInfo = new QLabel(spnlInfo);
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setWordWrap(true);
    lblInfo->setFont(bold);
    layout->addWidget(lblInfo);
    sbtnGoHistory = new QToolButton(spnlInfo);
    sbtnGoHistory->setText(QStringLiteral("Ampliar gráfica"));
    // The place kept when the panel opened: painting moves the servers.
    connect(sbtnGoHistory, &QToolButton::clicked, this, [this] {
        if (OnGoHistory && FInfoLevel != slUndef)
            OnGoHistory(FInfoLevel, FInfoKey, &map_->ServerFor(FInfoLevel));
    });
    lblHistoria = new TKeyboardLink(QStringLiteral("<a href=\"historia\">Historia</a>"), spnlInfo);
    lblHistoria->setToolTip(QStringLiteral("El lugar en todas las elecciones del mismo cargo"));
    connect(lblHistoria, &QLabel::linkActivated, this, [this] {
        if (OnShowHistory && FInfoLevel != slUndef) OnShowHistory(FInfoLevel, FInfoKey);
    });
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(sbtnGoHistory);
    foot->addSpacing(12);
    foot->addWidget(lblHistoria);
    foot->addStretch(1);
    layout->addLayout(foot);
    // Entering the panel stands on its chart; closing it comes last.
    setTabOrder(chartInfo, sbtnGoHistory);
    setTabOrder(sbtnGoHistory, lblHistoria);
    setTabOrder(lblHistoria, sbtnPanelClose);
    spnlInfo->hide();
}

// The buttons' shortcuts act while the map tab is shown (the buttons are
// visible only then).
void TMapTab::CreateShortcuts() {
    const std::pair<QToolButton*, QKeySequence> keys[] = {
        {btnMapDisplay, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {btn2doLugar, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {btn3erLugar, QKeySequence(Qt::CTRL | Qt::Key_3)},
        {btnPE, QKeySequence(Qt::CTRL | Qt::Key_4)},
        {btnMapOpciones, QKeySequence(Qt::CTRL | Qt::Key_5)},
        {btnZoomOut, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {btnLabels, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {btnDto, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {btnMun, QKeySequence(Qt::CTRL | Qt::Key_M)},
        {btnMargen, QKeySequence(Qt::CTRL | Qt::Key_6)},
        {btnPEClases, QKeySequence(Qt::CTRL | Qt::Key_7)},
        {btnSecciones, QKeySequence(Qt::CTRL | Qt::Key_8)},
        {btnPonderar, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
    };
    for (const auto& [button, key] : keys)
        SetButtonShortcut(*button, key);
}

QImage TMapTab::Picture() {
    return image_.Render();
}

// What the tab exports is what it shows: the layered image at its size, as
// a copy or drawn again through the same layers for a vector file.
TExportFormats TMapTab::ExportFormats() {
    TPictureSource picture;
    picture.Bitmap = [this] { return Picture(); };
    picture.Size = [this] { return image_.Size(); };
    picture.Draw = [this](QPainter& painter) { image_.PaintTo(painter); };
    picture.Title = map_->Legend() ? map_->Legend()->Title() : QString();
    TExportFormats formats = PictureExportFormats(picture);
    // The places of the finest layer shown, with their shapes and results,
    // for GIS tools: GeoPackage, GeoJSON, shapefile and KML.
    for (const TGeoExportFormat& geo : GeoExportFormats())
        formats.Add(geo.Filter, geo.Extension, [this, title = picture.Title](const QString& name) {
            ExportElectionLevel(server_, GeoExportLevel(), geoLayers(), name, title);
        });
    // The election as one web page of the finest layer shown, in the view
    // the tab shows first.
    formats.Add(QStringLiteral("Página web (*.html)"), QStringLiteral("html"),
                [this](const QString& name) {
                    TWebPageOptions options;
                    if (const TLegendLayer* legend = map_->Legend()) {
                        options.Title = legend->Title();
                        options.Fuente = legend->Fuente();
                    }
                    options.Date = QDate::currentDate();
                    options.Size = image_.Size();
                    options.View = WebViewOf(*map_);
                    options.Background = image_.Background();
                    TWebPage::Write(*map_, TWebPage::LevelShown(*map_), options, name);
                });
    return formats;
}

std::function<TCDSESRIShape*(const QString&)> TMapTab::geoLayers() const {
    return [this](const QString& name) { return shapes_(name, int(sizeof(TShapeInfoRecord))); };
}

// Sections when their layer is shown, else municipalities when theirs is,
// else districts.
TSourceLevel TMapTab::GeoExportLevel() const {
    for (TSourceLevel level : {slSeccional, slMunicipal, slDistrital})
        if (map_->GetShapeVisible(level)) return level;
    return slMunicipal;
}

void TMapTab::SetLegendTexts(const QString& title, const QString& fuente) {
    map_->SetLegendTexts(title, fuente);
    Repaint();
}

// A section is shown itself: its layer is turned on rather than the
// municipality shown in its place.  An open information panel follows the
// located place, or closes when the map cannot describe it.
bool TMapTab::Locate(TSourceLevel level, int key, int municipio) {
    const bool sectionsWereOff =
        level == slSeccional && map_->HasLevel(slSeccional) && !map_->GetShapeVisible(slSeccional);
    if (sectionsWereOff) map_->SetShapeVisible(slSeccional, true);
    if (!map_->Locate(level, key, municipio)) {
        if (sectionsWereOff) map_->SetShapeVisible(slSeccional, false);
        return false;
    }
    SyncLayerButtons();
    if (!spnlInfo->isHidden()) {
        if (const auto place = map_->PlaceInfo(level, key))
            ShowInfoPanel(*place);
        else
            spnlInfo->hide();
    }
    Repaint();
    return true;
}

void TMapTab::SetFilter(TThematicMap::TPlaceTicked ticked) {
    filter_ = ticked;
    map_->SetFilter(std::move(ticked));
    Repaint();
}

void TMapTab::SetChangeSource(THistoryEngine& engine, const TElection& election) {
    delete changeBar;
    mapBar_->layout()->addWidget(makeDivider(mapBar_));
    changeBar = new TChangeMapBar(*map_, engine, election, mapBar_);
    changeBar->btnCambio->setCheckable(true);
    changeBar->cbPartido->setAccessibleName(QStringLiteral("Partido del cambio"));
    viewButtons_->addButton(changeBar->btnCambio);
    // A change map that could not be made leaves the view shown pressed.
    connect(changeBar->btnCambio, &QToolButton::clicked, this, [this] { SyncViewButtons(); });
    changeBar->OnRepaint = [this] {
        btnMapOpciones->setVisible(false);
        SyncLayerButtons();
        Repaint();
    };
    mapBar_->layout()->addWidget(changeBar);
    SetButtonShortcut(*changeBar->btnCambio, QKeySequence(Qt::CTRL | Qt::Key_9));
}

void TMapTab::Repaint() {
    UpdateZoomOut();
    UpdateWeightButton();
    SyncViewButtons();
    stopsMade_ = false; // layers or the filter may have changed
    static_cast<TMapCanvas*>(img32Cartografia)->Invalidate();
    RefreshHoverHint();
}

// The pressed view button is the kind of map shown.
void TMapTab::SyncViewButtons() {
    QAbstractButton* shown = nullptr;
    switch (map_->MapType()) {
    case TMapInfoType::miLugar: {
        QToolButton* const places[] = {btnMapDisplay, btn2doLugar, btn3erLugar};
        shown = places[std::clamp(map_->MapPlace(), 1, 3) - 1];
        break;
    }
    case TMapInfoType::miParticipacion:
        shown = btnPE;
        break;
    case TMapInfoType::miMargen:
        shown = btnMargen;
        break;
    case TMapInfoType::miParticipacionClases:
        shown = btnPEClases;
        break;
    case TMapInfoType::miCambio:
        shown = changeBar ? changeBar->btnCambio : nullptr;
        break;
    default:
        break;
    }
    if (shown) {
        shown->setChecked(true);
        return;
    }
    // No view button stands for what is shown: none is pressed.
    viewButtons_->setExclusive(false);
    if (QAbstractButton* pressed = viewButtons_->checkedButton()) pressed->setChecked(false);
    viewButtons_->setExclusive(true);
}

void TMapTab::ShowHoverHint(QPoint pixel, QPoint global) {
    hoverHint_ = HoverText(pixel);
    if (hoverHint_.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(global, hoverHint_, img32Cartografia);
}

// After a change of layers, zoom or kind the place under the pointer may be
// another, or none: a hint of ours that is showing follows it.
void TMapTab::RefreshHoverHint() {
    if (hoverHint_.isEmpty() || !QToolTip::isVisible() || QToolTip::text() != hoverHint_) return;
    const QPoint global = QCursor::pos();
    const QPoint pixel = img32Cartografia->mapFromGlobal(global);
    if (!img32Cartografia->isVisible() || !img32Cartografia->rect().contains(pixel)) {
        hoverHint_.clear();
        QToolTip::hideText();
        return;
    }
    ShowHoverHint(pixel, global);
}

void TMapTab::UpdateZoomOut() {
    actZoomOut->setEnabled(map_->CanZoomOut());
}

void TMapTab::ImageResized(QSize size) {
    image_.SetSize(size);
    map_->FitToImage();
    map_->PlaceLegend();
    Repaint();
}

void TMapTab::MouseDown(QPoint pixel, Qt::KeyboardModifiers modifiers) {
    const std::optional<TThematicMap::TPlaceInfo> place = map_->HitTest(pixel);
    if (!place) return;
    if ((modifiers & Qt::ControlModifier) && OnSelectRow) OnSelectRow(place->Level, place->Key);
    ShowInfoPanel(*place);
}

void TMapTab::Wheel(QPointF pixel, int steps) {
    map_->ZoomAt(pixel, std::pow(kWheelZoom, steps));
    Repaint();
}

void TMapTab::Drag(QPointF offset) {
    map_->Pan(offset);
    Repaint();
}

QString TMapTab::HoverText(QPoint pixel) {
    const std::optional<TThematicMap::TPlaceInfo> place = map_->HitTest(pixel);
    if (!place) return {};
    if (const TChangeMap* change = map_->Change();
        change && map_->MapType() == TMapInfoType::miCambio)
        return QStringLiteral("%1\n%2").arg(place->Name,
                                            change->PlaceText(place->Level, place->Key));
    const TRSLVColumnasItem* first = place->Lugares[0];
    return first ? QStringLiteral("%1\n%2").arg(place->Name, first->Acronimo()) : place->Name;
}

// The panel keeps its place once shown; the first time it opens at the
// top right of the map.
void TMapTab::ShowInfoPanel(const TThematicMap::TPlaceInfo& place) {
    FInfoKey = place.Key;
    FInfoLevel = place.Level;
    sdrgbrInfo->setText(place.Name);
    brsrslugar->Points.clear();
    for (size_t i = 0; i < place.Lugares.size(); ++i)
        if (const TRSLVColumnasItem* column = place.Lugares[i])
            brsrslugar->Add(
                place.Votos[i], column->Acronimo(),
                QColor(RedOf(column->Color()), GreenOf(column->Color()), BlueOf(column->Color())));
    chartInfo->update();
    QString info =
        QString::asprintf("Participación Electoral : %2.1f%%\r\n", place.Participacion * 100);
    if (map_->MapType() == TMapInfoType::miMargen && std::isfinite(place.MarginPts))
        info += QStringLiteral("Margen : %1 pts").arg(place.MarginPts, 0, 'f', 1);
    lblInfo->setText(info);
    if (spnlInfo->isHidden() && spnlInfo->pos() == QPoint(0, 0))
        spnlInfo->move(std::max(0, img32Cartografia->width() - kPanelWidth - 10), 10);
    spnlInfo->show();
    spnlInfo->raise();
}

// --- the keyboard

const std::vector<TPlaceStop>& TMapTab::PlaceStops() {
    if (!stopsMade_) {
        stops_ = vm::PlaceStops(*map_, filter_);
        stopsMade_ = true;
    }
    return stops_;
}

bool TMapTab::FocusPlace(const TPlaceStop& place) {
    const std::vector<TPlaceStop>& stops = PlaceStops();
    if (std::find(stops.begin(), stops.end(), place) == stops.end()) return false;
    focused_ = place;
    if (!pinned_)
        if (const auto info = map_->PlaceInfo(place.Level, place.Key)) ShowInfoPanel(*info);
    img32Cartografia->setAccessibleName(PlaceReading(place.Level, place.Key));
    if (img32Cartografia->hasFocus()) {
        QAccessibleEvent focus(img32Cartografia, QAccessible::Focus);
        SendAccessibleEvent(focus);
    }
    img32Cartografia->update();
    return true;
}

bool TMapTab::StepPlace(bool next) {
    const std::vector<TPlaceStop>& stops = PlaceStops();
    if (stops.empty()) return false;
    const auto at = std::find(stops.begin(), stops.end(), focused_);
    qsizetype index = 0;
    if (at == stops.end())
        index = next ? 0 : qsizetype(stops.size()) - 1;
    else
        index = (at - stops.begin()) + (next ? 1 : -1);
    if (index < 0 || index >= qsizetype(stops.size())) return false;
    return FocusPlace(stops[size_t(index)]);
}

// Entering the map by Tab (or F6) stands on its first place, by Shift+Tab
// on its last, unless the keyboard already stands on one.
void TMapTab::CanvasFocusIn(Qt::FocusReason reason) {
    const std::vector<TPlaceStop>& stops = PlaceStops();
    if (std::find(stops.begin(), stops.end(), focused_) != stops.end()) {
        FocusPlace(focused_);
        return;
    }
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        StepPlace(reason == Qt::TabFocusReason);
}

bool TMapTab::CanvasKey(QKeyEvent* event) {
    const QSize size = img32Cartografia->size();
    const qreal dx = qreal(size.width()) / kPanDivisor, dy = qreal(size.height()) / kPanDivisor;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Left:
        Drag(QPointF(dx, 0));
        return true;
    case Qt::Key_Right:
        Drag(QPointF(-dx, 0));
        return true;
    case Qt::Key_Up:
        Drag(QPointF(0, dy));
        return true;
    case Qt::Key_Down:
        Drag(QPointF(0, -dy));
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        Wheel(centre, 1);
        return true;
    case Qt::Key_Minus:
        Wheel(centre, -1);
        return true;
    case Qt::Key_0:
        // Ctrl+0 reaches here only while " Encajar " has nothing to undo.
        if (!(event->modifiers() & Qt::ControlModifier)) return false;
        if (actZoomOut->isEnabled()) actZoomOut->trigger();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focused_.Level == slUndef) return false;
        pinned_ = false;
        FocusPlace(focused_);
        pinned_ = true;
        return true;
    case Qt::Key_Escape:
        FocusToolBar();
        return true;
    default:
        return false;
    }
}

// The pressed view button, or the first button of the map tool bar.
void TMapTab::FocusToolBar() {
    QAbstractButton* shown = viewButtons_->checkedButton();
    if (shown && shown->isVisible() && shown->isEnabled()) {
        shown->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    const QList<QWidget*> stops = FocusStops(mapBar_);
    if (!stops.isEmpty()) stops.front()->setFocus(Qt::ShortcutFocusReason);
}

void TMapTab::PaintFocus(QPainter& painter) {
    if (focused_.Level == slUndef) return;
    try {
        DrawFocusOutline(painter, PlaceOutline(*map_, focused_.Level, focused_.Key));
    } catch (const std::exception&) {
        // A shape that cannot be read has no outline; the map says why.
    }
}

QString TMapTab::PlaceReading(TSourceLevel level, int key) {
    TShapeInfoRecord data{};
    if (!map_->PositionOn(level, data, key)) return PlaceLabel(level, key, QString());
    TRSLVResultadosServer& server = map_->ServerFor(level);
    const TField* field = server.FieldBySourceLevel(level);
    return vm::PlaceReading(server, level, field ? field->DisplayText() : QString());
}

QString TMapTab::LegendReading() {
    TLegendLayer* legend = map_->Legend();
    if (!legend || !legend->Visible()) return QStringLiteral("Mapa sin leyenda");
    try {
        return QStringLiteral("Leyenda: ") +
               LegendTexts(*legend, image_.Size()).join(QStringLiteral("; "));
    } catch (const std::exception&) {
        return QStringLiteral("Mapa sin leyenda");
    }
}

} // namespace vm
