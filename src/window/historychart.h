// THistoryChart: the chart tab of the results window ("Gráfica").
//
// It shows one place of the window's election (the state, a district, a
// municipality or a section) as one bar per party or coalition, a common
// candidacy's bar stacked from its member columns (chart/place/placechart.h).
// The tab's chart fills a panel; the tool bar of the tab holds " Opciones ",
// whose menu switches the chart's 3-D look, its grid lines and its value
// axis.  The chart is built for the state when the window is first shown,
// for the focused table row by " Graficar " (the row's own records, even for
// a municipality that spans several districts), and for a place of the map
// by the information panel.  Titles are read for the window's own election
// (its catalogue key), never for wherever the shared catalogue stands.
//
// It belongs to its window, which owns every widget made here; it only
// references the window's results server and table.  Building a chart
// passes on what the results server throws.
#pragma once

#include "results/sourcelevel.h"

#include <QString>

class QAction;
class QFrame;
class QMenu;
class QToolButton;

namespace vm {

class TChartView;
class TInfoTableForm;
class TRSLVResultadosServer;

class THistoryChart {
public:
    static constexpr const char* kHintOpciones =
        "<b><font size=\"+1\">Opciones</font></b><br>\r\nPermite cambiar la forma en que "
        "la<br/>\r\ninformación es mostrada";

    // Makes the tab's panel, chart, tool button and options menu in `form`.
    explicit THistoryChart(TInfoTableForm& form);

    // The election's texts on the chart (title, the table's root label as
    // subtitle, comments as foot), before any chart is built.
    void SetTexts();
    // Charts the place of `level` whose key field is `key` (0 for the state):
    // `server` (the window's own when none) is moved to the place's first
    // record, and the chart filled from there.
    void ShowHistory(int key, TSourceLevel level, TRSLVResultadosServer* server = nullptr);
    // Empties the chart and fills it with the place `server` stands on.
    void FillHistoryChart(TRSLVResultadosServer& server, TSourceLevel level);
    // " Graficar ": the focused row, subtitled with its name; the chart tab
    // comes to the front.
    void Mostrarhistrico1Click();
    // "Ampliar gráfica" of the map: as ShowHistory, subtitled with the
    // place's name, and the chart tab comes to the front.
    void GoHistory(int key, TSourceLevel level, TRSLVResultadosServer* server = nullptr);

    TChartView* chartHistoric = nullptr;
    QFrame* pnlHistoric = nullptr;
    QToolButton* btnFilter = nullptr;
    QMenu* pmFilter = nullptr;
    QAction* Mostraren3D1 = nullptr;
    QAction* mniMostrarlneasdereferencia1 = nullptr;
    QAction* mniMostrarejedeporcentaje1 = nullptr;

private:
    void CreateTab();
    void CreateOptions();
    void ApplyOption(QAction* entry);
    void ApplyOptions();
    QString Title() const;
    QString Foot() const;
    void SetSubTitle(const QString& text);

    TInfoTableForm& form_;
};

} // namespace vm
