/*
 * Builds and runs the chart tab of a results window. The constructor makes the panel and chart
 * view, then the options menu, and connects the window's actHistorico to Mostrarhistrico1Click.
 * Every fill goes through FillHistoryChart, which rebuilds the chart from the record the server
 * stands on and then applies the three menu checks again. ShowHistory and GoHistory first look up
 * a place by key and stop if it is not found. Mostrarhistrico1Click and GoHistory also set the
 * subtitle and bring the chart tab to the front.
 */
#include "historychart.h"

#include "chartview.h"
#include "infotableform.h"

#include "chart/place/placechart.h"
#include "results/datamodule.h"
#include "results/resultsserver.h"

#include <QAction>
#include <QFrame>
#include <QLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace vm {

THistoryChart::THistoryChart(TInfoTableForm& form) : form_(form) {
    CreateTab();
    CreateOptions();
    // The connection uses the form as its context, so it is removed together with the form.
    QObject::connect(form_.actHistorico, &QAction::triggered, &form_,
                     [this] { Mostrarhistrico1Click(); });
}

void THistoryChart::CreateTab() {
    pnlHistoric = new QFrame(form_.sTabShHistorico);
    pnlHistoric->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlHistoric->setLineWidth(3);
    chartHistoric = new TChartView(pnlHistoric);
    auto* inside = new QVBoxLayout(pnlHistoric);
    inside->setContentsMargins(5, 5, 5, 5); // the bevel and a border of 2
    inside->addWidget(chartHistoric);
    auto* tab = new QVBoxLayout(form_.sTabShHistorico);
    tab->setContentsMargins(0, 0, 0, 0);
    tab->addWidget(pnlHistoric);
}

void THistoryChart::CreateOptions() {
    pmFilter = new QMenu(&form_);
    // Each entry starts checked, so the first fill shows 3-D, grid lines and the axis all switched
    // on.
    auto entry = [this](const QString& caption) {
        QAction* action = pmFilter->addAction(caption);
        action->setCheckable(true);
        action->setChecked(true);
        QObject::connect(action, &QAction::triggered, &form_,
                         [this, action] { ApplyOption(action); });
        return action;
    };
    Mostraren3D1 = entry(QStringLiteral("Mostrar en 3D"));
    mniMostrarlneasdereferencia1 = entry(QStringLiteral("Mostrar líneas de referencia"));
    mniMostrarejedeporcentaje1 = entry(QStringLiteral("Mostrar escala"));

    btnFilter = new QToolButton(form_.stbHistorico);
    btnFilter->setText(QStringLiteral(" Opciones "));
    btnFilter->setToolTip(QString::fromUtf8(kHintOpciones));
    btnFilter->setFixedHeight(36);
    btnFilter->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnFilter->setPopupMode(QToolButton::InstantPopup);
    btnFilter->setMenu(pmFilter);
    // stbHistorico must already have a layout here, because the button is added to it.
    form_.stbHistorico->layout()->addWidget(btnFilter);
}

// The entry's check mark (already switched by the click) decides.
void THistoryChart::ApplyOption(QAction*) {
    // All three marks are written again, not only the one clicked, so clicks and fills share one
    // path.
    ApplyOptions();
    chartHistoric->update();
}

// Filling starts from a fresh chart: the menu's marks are put back on it, so
// the chart and its menu never disagree.
void THistoryChart::ApplyOptions() {
    TChart& chart = chartHistoric->Chart();
    chart.View3D = Mostraren3D1->isChecked();
    chart.LeftAxis.GridVisible = mniMostrarlneasdereferencia1->isChecked();
    chart.LeftAxis.Visible = mniMostrarejedeporcentaje1->isChecked();
}

QString THistoryChart::Title() const {
    // The header mask is filled from the window's own election record.
    return TTarvDataMod::GetHeader(QLatin1String(kHistoryHeaderMask), form_.Election());
}

QString THistoryChart::Foot() const {
    return form_.Election().comments;
}

void THistoryChart::SetSubTitle(const QString& text) {
    chartHistoric->Chart().SubTitle.Text = text;
    chartHistoric->update();
}

void THistoryChart::SetTexts() {
    TChart& chart = chartHistoric->Chart();
    chart.Title.Text = Title();
    chart.SubTitle.Text = form_.ResDataTree->RootDisplayLabel();
    chart.Foot.Text = Foot();
    chartHistoric->update();
}

void THistoryChart::FillHistoryChart(TRSLVResultadosServer& server, TSourceLevel level) {
    // The options are applied after the fill and not before it, so the new chart keeps what the
    // menu shows.
    vm::FillHistoryChart(chartHistoric->Chart(), server, level,
                         {Title(), form_.ResDataTree->RootDisplayLabel(), Foot()});
    ApplyOptions();
    chartHistoric->update();
}

void THistoryChart::ShowHistory(int key, TSourceLevel level, TRSLVResultadosServer* server) {
    // With no server given, the window's own server is used, and it must exist because it is
    // dereferenced.
    TRSLVResultadosServer& source = server ? *server : *form_.ResServer();
    // When LocatePlace does not find the key, the chart stays as it was.
    if (LocatePlace(source, key, level)) FillHistoryChart(source, level);
}

void THistoryChart::Mostrarhistrico1Click() {
    TRSLVResultadosVirtualDrawTree& tree = *form_.ResDataTree;
    const TResultsNode* node = tree.FocusedNode();
    // With no focused row, the command does nothing.
    if (!node) return;
    const TSourceLevel level = tree.GetNodeSourceLevel(node);
    // The row's own records: a municipality's row under one district is that
    // district's part of it, which the first record of the municipality's key
    // need not be.
    tree.JumpToSourceRecord(node);
    TRSLVResultadosServer& server = *form_.ResServer();
    FillHistoryChart(server, level);
    // The root row (depth 0) takes the tree's root label. A row at depth d takes the display text
    // of grouping field d-1, so a depth-1 row reads field 0.
    SetSubTitle(node->depth == 0 ? tree.RootDisplayLabel()
                                 : server.GetGroupingField(node->depth - 1).DisplayText());
    form_.SetResultTabIndex(tbGrafico);
}

void THistoryChart::GoHistory(int key, TSourceLevel level, TRSLVResultadosServer* server) {
    TRSLVResultadosServer& source = server ? *server : *form_.ResServer();
    if (!LocatePlace(source, key, level)) return;
    FillHistoryChart(source, level);
    SetSubTitle(PlaceLabel(source, level, form_.ResDataTree->RootDisplayLabel()));
    form_.SetResultTabIndex(tbGrafico);
}

} // namespace vm
