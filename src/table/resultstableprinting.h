// The results table's export and printing as the window calls them: thin
// forwarders from the tree view to TResultsTableOutput, which does the work
// without widgets.
//
// The view's print settings (PrintInfo) live with the view: they are made on
// first use as a child of it and go with it.  Print shows the laid-out pages
// in a maximized modal window when asked to and no preview dialog holds the
// settings.  Failures propagate as exceptions (the window shows them).
#pragma once

#include "printinfo.h"
#include "resultstableoutput.h"

namespace vm {

class TPrintPreviewForm;
class TRSLVResultadosVirtualDrawTree;

// The view's print settings, with the results window's defaults.
TPrintInfo& PrintInfo(TRSLVResultadosVirtualDrawTree& tree);
// The rows and columns the view shows, ready to be written out.
TResultsTableOutput TableOutput(TRSLVResultadosVirtualDrawTree& tree);

void ExportToXLS(TRSLVResultadosVirtualDrawTree& tree, const QString& fileName,
                 const QString& titulo, const QString& subtitulo);
// Lays the table out into the settings' preview pages, or into pages of its
// own that it shows maximized when `preview` is true.
void Print(TRSLVResultadosVirtualDrawTree& tree, bool preview);
// The table as the print preview dialog's document, in portrait under the
// header text: the settings take the header and know the dialog's pages
// while it lives.  The table and the settings must outlive the dialog.
void SetUpTablePreview(TPrintPreviewForm& preview, const TResultsTableOutput& table,
                       TPrintInfo& info, const QString& header);

} // namespace vm
