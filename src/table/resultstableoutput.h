// TResultsTableOutput: the results table written out as shown, to an XML
// spreadsheet (ExportToXLS) or onto pages of the layout engine (Print).
//
// Both walk the rows the table shows, top to bottom (a row, then its
// children when it is expanded, then its next sibling), and write for each
// row its label and the absolute value of every column, hidden ones
// included, whatever the display kind.  The view says which rows are
// expanded through a predicate, so the same walk serves the window and the
// command line, which needs no widgets.
//
// The print layout keeps the columns in proportion to their screen widths
// when every column's widest text (its header and its values at the print
// fonts) fits; otherwise the columns take their widest text plus a gap, the
// page turns to landscape, the row font shrinks down to 6 points, and only
// then do the columns continue on further pages that repeat the place
// column.  No value is ever cut.
//
// References the model (and through it the server, whose cursor it moves)
// and owns nothing.  Failures propagate as exceptions: a file that cannot be
// written leaves the old one in place and no partial file behind.
#pragma once

#include "printinfo.h"
#include "resultsnode.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace vm {

class TPages;
class TResultsTreeModel;
class TStream;

class TResultsTableOutput {
public:
    using TExpandedTest = std::function<bool(const TResultsNode&)>;
    // No printed text is smaller: below it sections and booths are hard
    // to read on paper.
    static constexpr int kSmallestBodyFont = 6;
    static constexpr int kSmallestRowFont = kSmallestBodyFont;

    TResultsTableOutput(TResultsTreeModel& model, TExpandedTest expanded);

    // Calls `visit` for every row the table shows, top to bottom.
    void WalkRows(const std::function<void(const TResultsNode&)>& visit) const;
    // The caption of a column as the screen shows it; for a column whose
    // caption is empty or "Suma", followed by the definition's acronym.
    QString ColumnHeaderText(int column) const;

    // --- spreadsheet
    void ExportToXLS(const QString& fileName, const QString& titulo,
                     const QString& subtitulo) const;
    void WriteXLS(TStream& stream, const QString& titulo, const QString& subtitulo) const;

    // --- pages
    // Lays the table out into `pages` (BeginDoc to EndDoc) with the settings
    // of `info`; the logo is drawn on every page.
    void Print(TPages& pages, const TPrintInfo& info) const;

private:
    struct TRowTexts {
        int depth = 0;
        bool expanded = false;
        QStringList cells;
    };
    // The table columns one run of pages shows, with their place in
    // millimetres.
    struct TBand {
        std::vector<int> columns, left, right;
        int closingLeft = 0;
    };
    struct TColumnPlan {
        std::vector<TBand> bands;
        std::vector<QStringList> headerLines; // one text per table column
    };

    QString RowLabel(const TResultsNode& node) const;
    QStringList PrintTexts(const TResultsNode& node) const;
    std::vector<TRowTexts> CollectRows() const;
    void SetupPages(TPages& pages, const TPrintInfo& info) const;
    int RowFontSize(const TPrintInfo& info, int bodySize, int depth) const;
    std::vector<int> WidestTexts(TPages& pages, const TPrintInfo& info, int bodySize,
                                 const std::vector<TRowTexts>& rows) const;
    bool ProportionalFits(TPages& pages, const std::vector<int>& widest, TColumnPlan& plan) const;
    bool MeasuredFits(TPages& pages, const std::vector<int>& widest, TColumnPlan& plan) const;
    void PlanHeaders(TPages& pages, const TPrintInfo& info, int bodySize, TColumnPlan& plan) const;
    void AddBandColumns(TPages& pages, const TPrintInfo& info, int bodySize,
                        const TColumnPlan& plan, const TBand& band) const;
    void PrintRow(TPages& pages, const TPrintInfo& info, int bodySize, const TRowTexts& row,
                  const TBand& band) const;
    QFont HeaderFont(const TPrintInfo& info, int bodySize) const;

    TResultsTreeModel& model_;
    TExpandedTest expanded_;
};

} // namespace vm
