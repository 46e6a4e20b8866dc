// THistoryPage: a page of the main window with the history of one place
// across the elections of one office (history/historyengine.h).
//
// Under a tool bar (the office, own or folded votes) it shows the line
// chart of the shares through the years (chart/history/historylines.h),
// with each point's votes and share in its hint, and a table of the
// elections: year, election, every party's votes and share, valid votes,
// participation (marked where it was measured against the roll) and the
// party with most votes (the winner where the place is one contest).  In
// the folded view a note lists each coalition and its leading party.
//
// References the history engine, which outlives every page; owns its
// widgets.  A request the engine refuses (the place has no results for an
// office) leaves the page's previous history and shows the engine's message
// under the tool bar; the page never throws once built, and the first
// request's error passes to whoever builds the page.
#pragma once

#include "history/history.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QStandardItemModel;
class QTableView;
class QToolButton;

namespace vm {

class TChartView;
class THistoryEngine;

class THistoryPage : public QWidget {
public:
    THistoryPage(THistoryEngine& engine, const THistoryRequest& request, QWidget* parent = nullptr);

    const THistoryRequest& Request() const { return history_.request; }
    const THistory& History() const { return history_; }
    // Shows another office or view; false (and the reason shown) when the
    // engine has no history for it.
    bool SetRequest(const THistoryRequest& request);
    // "Historia: <place> (<office>)"
    QString Caption() const;
    // The hint of the chart at a point of the chart view, or empty.
    QString ChartHint(QPoint position) const;
    // " Exportar ": the table as CSV (as velmarin-cli history prints it) or
    // the chart as a picture (PNG, JPEG or BMP by the name's extension).
    // The file appears only when complete; a failure throws EFOpenError or
    // EWriteError with the file's name.
    void ExportCsv(const QString& fileName) const;
    void ExportChart(const QString& fileName) const;
    // Told after the caption changed (another office).
    std::function<void()> OnCaptionChanged;

    // --- components
    QComboBox* cbOffice = nullptr;
    QToolButton* btnOwn = nullptr;
    QToolButton* btnFolded = nullptr;
    QToolButton* btnExportar = nullptr;
    QLabel* lblError = nullptr;
    TChartView* chartView = nullptr;
    QTableView* tblElections = nullptr;
    QStandardItemModel* model = nullptr;
    QLabel* lblNote = nullptr;

private:
    void CreateControls();
    void ShowHistory();
    void FillTable();
    void OfficeChosen(int index);
    void ExportClick(bool chart);

    THistoryEngine& engine_;
    THistory history_;
};

} // namespace vm
