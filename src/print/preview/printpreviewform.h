// TPrintPreviewForm: the modal dialog through which the results window
// prints.
//
// It lays a document out in its page preview (pagPreview), shows it page by
// page under a "Página N de M" label with an up-down control, lets the user
// set the page up ("Configurar impresora"), print through the system's
// print dialog, where the printer, the copies and the range of pages are
// chosen ("Imprimir"), or save the pages as a PDF ("Guardar PDF").  Two
// documents: pages laid out by the caller's layout routine (the results
// table's, set up on the table's side), and a picture (the map or the chart)
// under a header text, which the dialog lays out on one page itself.  The
// dialog opens at the size it last had (the first time at most four fifths
// of the screen), the page fitted to its width.
//
// Owns its controls and the printer access; the layout routine or the
// picture are the caller's until it closes.  A failure to print or to write
// the PDF shows the message and leaves the dialog open.
#pragma once

#include "pagespreview.h"

#include <QDialog>
#include <QImage>
#include <QPageLayout>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class QFrame;
class QPrinter;

namespace vm {

class TSystemPrinterAccess;

class TPrintPreviewForm : public QDialog {
public:
    // Lays a whole document out into the pages (BeginDoc to EndDoc); it may
    // turn the paper to fit.
    using TLayout = std::function<void(TPages& pages)>;

    explicit TPrintPreviewForm(QWidget* parent = nullptr);
    ~TPrintPreviewForm() override;

    // A picture under a header text, on one landscape page.  Shows the
    // dialog modally; the caller keeps the picture.
    int PrintPreview(const QImage& bitmap, const QString& header);

    // Without showing the dialog (callers and tests show it themselves): a
    // document the layout routine lays out, starting in `orientation`.
    void SetUpDocument(TLayout layout, QPageLayout::Orientation orientation);
    void SetUpPicture(const QImage& bitmap, const QString& header);

    // The size the dialog opens at: the one it had when it last closed in
    // this run, or none yet.  The application may keep it between runs.
    static QSize RememberedSize();
    static void SetRememberedSize(const QSize& size);

    void SetPreviewOrientation(QPageLayout::Orientation orientation);
    // Lays the document out again, sets the up-down range and fits the page.
    void Refresh();
    void RefreshBitmapPage();
    // The buttons' actions; failures are shown, and the dialog stays.
    void PrintAll();
    bool SavePdf(const QString& fileName);
    void SetUpPrinter();

    TPagesPreview& Preview() { return *pagPreview; }
    QLabel& PageLabel() { return *slblPage; }
    int UpDownPosition() const { return upDownPosition_; }
    void SetUpDownPosition(int position);
    QPushButton& PrintButton() { return *sBitBtnPrint; }
    // Shows a failure; a message box unless replaced (tests take the text).
    std::function<void(const QString& message)> OnError;
    // The system's print dialog over the printer, its range limited to the
    // pages laid out; answers whether to print.  Replaceable for tests.
    std::function<bool(QPrinter& printer, int pageCount)> OnChoosePrinter;
    QPushButton& PdfButton() { return *sBitBtnPdf; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildControls();
    void FitToScreen();
    void PreviewPageChanged();
    void ShowError(const QString& message);
    void SavePdfClick();

    std::unique_ptr<TSystemPrinterAccess> printer_;
    QFrame* sPanel1 = nullptr;
    QFrame* sPanel2 = nullptr;
    QPushButton* sBitBtnPrint = nullptr;
    QPushButton* sBitBtnCancel = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtnPdf = nullptr;
    TPagesPreview* pagPreview = nullptr;
    QLabel* slblPage = nullptr;
    QToolButton* upDownLeft_ = nullptr;
    QToolButton* upDownRight_ = nullptr;
    int upDownPosition_ = 1, upDownMin_ = 1, upDownMax_ = 1;

    QImage FBitmap;
    QString FHeader;
    std::function<void()> FRefresh;
};

} // namespace vm
