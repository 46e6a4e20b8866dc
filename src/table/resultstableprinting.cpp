/*
 * Connects the results tree view to TResultsTableOutput. Each call builds an output over the
 * view's model, with an expansion test that asks the view itself. The print settings are found
 * among the view's children and are made there on the first call. Print lays the pages into the
 * preview the settings point at when there is one; otherwise it lays them into a preview widget of
 * its own inside a dialog that is shown only when asked. SetUpTablePreview points the settings at
 * a dialog's pages until that dialog is destroyed.
 */
#include "resultstableprinting.h"

#include "print/preview/pagespreview.h"
#include "print/preview/printpreviewform.h"
#include "resultsvirtualdrawtree.h"

#include <QDialog>
#include <QVBoxLayout>

namespace vm {

namespace {

// Keeps a view's print settings as a child object of the view.
class TPrintInfoHolder : public QObject {
public:
    explicit TPrintInfoHolder(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("PrintInfo"));
    }
    TPrintInfo info;
};

} // namespace

// The first holder among the view's direct children is used. With none, a new one is parented to
// the view, so later calls find the same settings and they last as long as the view.
TPrintInfo& PrintInfo(TRSLVResultadosVirtualDrawTree& tree) {
    for (QObject* child : tree.children())
        if (auto* holder = dynamic_cast<TPrintInfoHolder*>(child)) return holder->info;
    return (new TPrintInfoHolder(&tree))->info;
}

TResultsTableOutput TableOutput(TRSLVResultadosVirtualDrawTree& tree) {
    // The lambda captures the view by reference, so the returned output must not be used after the
    // view is gone.
    return TResultsTableOutput(tree.Model(),
                               [&tree](const TResultsNode& node) { return tree.Expanded(&node); });
}

void ExportToXLS(TRSLVResultadosVirtualDrawTree& tree, const QString& fileName,
                 const QString& titulo, const QString& subtitulo) {
    TableOutput(tree).ExportToXLS(fileName, titulo, subtitulo);
}

void Print(TRSLVResultadosVirtualDrawTree& tree, bool preview) {
    TPrintInfo& info = PrintInfo(tree);
    const TResultsTableOutput output = TableOutput(tree);
    // A preview dialog that registered its pages gets the layout, and no dialog of its own is
    // made.
    if (TPages* pages = info.PrintPreview()) {
        output.Print(*pages, info);
        return;
    }
    QDialog form(tree.window());
    form.setWindowTitle(QStringLiteral("Vista preliminar..."));
    auto* view = new TPagesPreview(&form);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    output.Print(view->Pages(), info);
    if (!preview) return;
    view->SetZoom(TPagesPreview::kZoomWidth);
    form.setWindowState(Qt::WindowMaximized);
    form.exec();
}

void SetUpTablePreview(TPrintPreviewForm& preview, const TResultsTableOutput& table,
                       TPrintInfo& info, const QString& header) {
    TPages* pages = &preview.Preview().Pages();
    info.SetPrintPreview(pages);
    info.SetPrintHeader(header);
    // The pointer is compared before it is cleared. A later SetUpTablePreview may have pointed the
    // settings at another dialog's pages, and those must stay.
    QObject::connect(&preview, &QObject::destroyed, [&info, pages] {
        if (info.PrintPreview() == pages) info.SetPrintPreview(nullptr);
    });
    preview.SetUpDocument([&table, &info](TPages& into) { table.Print(into, info); },
                          QPageLayout::Portrait);
}

} // namespace vm
