#include "printpreviewform.h"

#include "core/errors.h"
#include "systemprinter.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace vm {

namespace {

// 7DB7D2 as the platform writes colours: blue, green, red from the top byte.
const QColor kFormColour(0xD2, 0xB7, 0x7D);

// The size the dialog had when it last closed in this run.
QSize& rememberedSize() {
    static QSize size;
    return size;
}

bool choosePrinter(QWidget* parent, QPrinter& printer, int pageCount) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

QSize TPrintPreviewForm::RememberedSize() {
    return rememberedSize();
}

void TPrintPreviewForm::SetRememberedSize(const QSize& size) {
    rememberedSize() = size;
}

TPrintPreviewForm::TPrintPreviewForm(QWidget* parent)
    : QDialog(parent), printer_(std::make_unique<TSystemPrinterAccess>()) {
    setWindowTitle(QStringLiteral("Vista preliminar..."));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kFormColour);
    setPalette(colours);
    setAutoFillBackground(true);
    BuildControls();
    OnChoosePrinter = [this](QPrinter& printer, int pageCount) {
        return choosePrinter(this, printer, pageCount);
    };
    FitToScreen();
}

TPrintPreviewForm::~TPrintPreviewForm() = default;

// The remembered size, else four fifths of the screen: a page must be
// readable without the user having to enlarge the dialog first.
void TPrintPreviewForm::FitToScreen() {
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QSize size = rememberedSize();
    if (!size.isValid()) size = available.size() * 4 / 5;
    resize(size.boundedTo(available.size()).expandedTo(QSize(400, 300)));
}

void TPrintPreviewForm::done(int result) {
    rememberedSize() = size();
    QDialog::done(result);
}

void TPrintPreviewForm::BuildControls() {
    sPanel1 = new QFrame(this);
    sPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sPanel1->setFixedWidth(105);
    sBitBtnPrint = new QPushButton(QStringLiteral("Imprimir"), sPanel1);
    sBitBtnCancel = new QPushButton(QStringLiteral("Cancelar"), sPanel1);
    sBitBtn1 = new QPushButton(QStringLiteral("Configurar\nimpresora"), sPanel1);
    sBitBtnPdf = new QPushButton(QStringLiteral("Guardar PDF"), sPanel1);
    upDownLeft_ = new QToolButton(sPanel1);
    upDownLeft_->setArrowType(Qt::LeftArrow);
    upDownRight_ = new QToolButton(sPanel1);
    upDownRight_->setArrowType(Qt::RightArrow);
    auto* upDown = new QHBoxLayout;
    upDown->setSpacing(0);
    upDown->addWidget(upDownLeft_);
    upDown->addWidget(upDownRight_);
    upDown->addStretch();
    auto* left = new QVBoxLayout(sPanel1);
    for (QPushButton* button : {sBitBtnPrint, sBitBtnCancel, sBitBtn1, sBitBtnPdf}) {
        button->setMinimumHeight(36);
        left->addWidget(button);
    }
    left->addStretch();
    left->addLayout(upDown);

    sPanel2 = new QFrame(this);
    sPanel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pagPreview = new TPagesPreview(sPanel2, printer_.get());
    QPalette silver = pagPreview->palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    pagPreview->setPalette(silver);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSize(12);
    pagPreview->Pages().SetFont(courier);
    pagPreview->Pages().SetLineSpacing(lsSingle);
    pagPreview->Pages().SetOrientation(QPageLayout::Portrait);
    pagPreview->Pages().SetTextAlign(taLeft);
    pagPreview->verticalScrollBar()->setSingleStep(5);
    pagPreview->horizontalScrollBar()->setSingleStep(5);
    slblPage = new QLabel(QStringLiteral("Pg"), sPanel2);
    slblPage->setAlignment(Qt::AlignCenter);
    QFont bold = slblPage->font();
    bold.setBold(true);
    slblPage->setFont(bold);
    auto* right = new QVBoxLayout(sPanel2);
    right->addWidget(pagPreview, 1);
    right->addWidget(slblPage);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sPanel1);
    layout->addWidget(sPanel2, 1);

    connect(sBitBtnPrint, &QPushButton::clicked, this, [this] { PrintAll(); });
    connect(sBitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { SetUpPrinter(); });
    connect(sBitBtnPdf, &QPushButton::clicked, this, [this] { SavePdfClick(); });
    connect(upDownLeft_, &QToolButton::clicked, this,
            [this] { SetUpDownPosition(upDownPosition_ - 1); });
    connect(upDownRight_, &QToolButton::clicked, this,
            [this] { SetUpDownPosition(upDownPosition_ + 1); });
    pagPreview->OnPreviewPageChanged = [this](TPagesPreview&) { PreviewPageChanged(); };
}

void TPrintPreviewForm::SetUpDocument(TLayout layout, QPageLayout::Orientation orientation) {
    SetPreviewOrientation(orientation);
    FRefresh = [this, layout = std::move(layout)] {
        if (layout) layout(pagPreview->Pages());
    };
}

void TPrintPreviewForm::SetUpPicture(const QImage& bitmap, const QString& header) {
    FBitmap = bitmap;
    FRefresh = [this] { RefreshBitmapPage(); };
    FHeader = header;
    SetPreviewOrientation(QPageLayout::Landscape);
}

int TPrintPreviewForm::PrintPreview(const QImage& bitmap, const QString& header) {
    SetUpPicture(bitmap, header);
    return exec();
}

void TPrintPreviewForm::SetPreviewOrientation(QPageLayout::Orientation orientation) {
    TPages& pages = pagPreview->Pages();
    if (pages.Orientation() == orientation && pages.RequestedOrientation() == orientation) return;
    pages.SetOrientation(orientation);
}

void TPrintPreviewForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (pagPreview->Pages().PageCount() == 0) Refresh();
}

void TPrintPreviewForm::Refresh() {
    try {
        if (FRefresh) FRefresh();
    } catch (const Exception& e) {
        ShowError(e.message());
    }
    upDownMin_ = 1;
    upDownMax_ = std::max(1, pagPreview->Pages().PageCount());
    upDownPosition_ = std::clamp(pagPreview->Pages().Page(), upDownMin_, upDownMax_);
    // The page's width fills the view: its text is readable at once, and
    // the user scrolls down a page rather than squint at a whole one.
    pagPreview->SetZoom(TPagesPreview::kZoomWidth);
    PreviewPageChanged();
}

// The header lines go in before anything is drawn, so that the first page
// carries them; the picture keeps its proportions, centred in its box
// below the header.
void TPrintPreviewForm::RefreshBitmapPage() {
    TPages& pages = pagPreview->Pages();
    pages.BeginDoc();
    pages.SetPageMargins(QMargins(10, 10, 10, 10));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(12);
    arial.setBold(true);
    pages.SetFont(arial);
    pages.SetBrush(Qt::NoBrush);
    pages.SetTextAlign(taCenter);
    for (const QString& line : FHeader.split(u'\r'))
        pages.AddTextToHeader(line);
    pages.DrawText(QStringLiteral(" "));
    const QSize paper = pages.PaperSize();
    const QMargins margins = pages.PageMargins();
    const QRect box(
        QPoint(margins.left() + 5, std::max(margins.top() + 10, pages.CurrentYPos())),
        QPoint(paper.width() - margins.right() - 10, paper.height() - margins.bottom()));
    if (!FBitmap.isNull() && box.width() > 0 && box.height() > 0) {
        const QSize fitted =
            FBitmap.size().scaled(QSize(box.width(), box.height()) * 100, Qt::KeepAspectRatio) /
            100;
        const QRect picture(box.left() + (box.width() - fitted.width()) / 2,
                            box.top() + (box.height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        pages.DrawBMP(picture, FBitmap);
    }
    pages.EndDoc();
}

void TPrintPreviewForm::SetUpPrinter() {
    QPageSetupDialog dialog(&printer_->Printer(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    SetPreviewOrientation(printer_->Printer().pageLayout().orientation());
    pagPreview->Pages().Clear();
    Refresh();
    pagPreview->viewport()->update();
}

// Without a printer the engine says so; with one, the system's dialog
// chooses the printer, the copies and the pages.
void TPrintPreviewForm::PrintAll() {
    try {
        TPages& pages = pagPreview->Pages();
        int from = 1, to = INT_MAX;
        if (pages.HasPrinterInstalled()) {
            QPrinter& printer = printer_->Printer();
            printer.setPrintRange(QPrinter::AllPages);
            printer.setFromTo(0, 0);
            if (!OnChoosePrinter || !OnChoosePrinter(printer, pages.PageCount())) return;
            if (printer.printRange() == QPrinter::CurrentPage) {
                from = to = pages.Page();
            } else if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
                from = printer.fromPage();
                to = std::max(from, printer.toPage());
            }
        }
        pages.PrintPages(from, to);
    } catch (const Exception& e) {
        ShowError(e.message());
        return;
    }
    accept();
}

bool TPrintPreviewForm::SavePdf(const QString& fileName) {
    try {
        pagPreview->Pages().SavePdf(fileName);
        return true;
    } catch (const Exception& e) {
        ShowError(e.message());
        return false;
    }
}

void TPrintPreviewForm::SavePdfClick() {
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar PDF"), QString(),
                                                QStringLiteral("Documentos PDF (*.pdf)"));
    if (name.isEmpty()) return;
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) name += QStringLiteral(".pdf");
    SavePdf(name);
}

void TPrintPreviewForm::ShowError(const QString& message) {
    if (OnError)
        OnError(message);
    else
        QMessageBox::warning(this, windowTitle(), message);
}

void TPrintPreviewForm::SetUpDownPosition(int position) {
    position = std::clamp(position, upDownMin_, upDownMax_);
    upDownPosition_ = position;
    pagPreview->Pages().SetPage(position);
}

void TPrintPreviewForm::PreviewPageChanged() {
    const int page = pagPreview->Pages().Page();
    upDownPosition_ = std::clamp(page, upDownMin_, upDownMax_);
    slblPage->setText(QStringLiteral("Página %1 de %2")
                          .arg(page)
                          .arg(std::max(1, pagPreview->Pages().PageCount())));
}

} // namespace vm
