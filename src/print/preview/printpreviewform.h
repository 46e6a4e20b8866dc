// TPrintPreviewForm: the modal dialog through which the results window
// prints.
//
// It lays a document out in its page preview (pagPreview), shows it page by
// page under a "Página N" label with an up-down control, lets the user set
// the printer up ("Configurar impresora"), print every page ("Imprimir") or
// save the pages as a PDF ("Guardar PDF").  Two documents: the results table,
// laid out by the table's own print routine, and a picture (the map or the
// chart) under a header text, which the dialog lays out on one page itself.
//
// Owns its controls and the printer access; references the table output and
// its print settings, or the picture, until it closes.  A failure to print
// or to write the PDF shows the message and leaves the dialog open.
#pragma once

#include "pagespreview.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class QFrame;

namespace vm {

class TSystemPrinterAccess;
class TResultsTableOutput;
class TPrintInfo;

class TPrintPreviewForm : public QDialog {
public:
    static constexpr int kPortraitWidth = 370;
    static constexpr int kLandscapeWidth = 530;

    explicit TPrintPreviewForm(QWidget* parent = nullptr);
    ~TPrintPreviewForm() override;

    // The results table: its print settings get this dialog's pages and the
    // header text; laid out in portrait.  Shows the dialog modally.
    int PrintPreview(TResultsTableOutput& table, TPrintInfo& info, const QString& header);
    // A picture under a header text, on one landscape page.  Shows the
    // dialog modally; the caller keeps the picture.
    int PrintPreview(const QImage& bitmap, const QString& header);

    // The same without showing the dialog (tests and the screenshots show
    // it themselves).
    void SetUpTable(TResultsTableOutput& table, TPrintInfo& info, const QString& header);
    void SetUpPicture(const QImage& bitmap, const QString& header);

    void SetPreviewOrientation(QPageLayout::Orientation orientation);
    // Lays the document out again, sets the up-down range and fits the page.
    void Refresh();
    void RefreshTreePages();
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
    QPushButton& PdfButton() { return *sBitBtnPdf; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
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

    TResultsTableOutput* FResVT = nullptr;
    TPrintInfo* FPrintInfo = nullptr;
    QImage FBitmap;
    QString FHeader;
    std::function<void()> FRefresh;
};

} // namespace vm
