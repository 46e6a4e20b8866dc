#include "systemprinter.h"

#include <QPrinterInfo>

namespace vm {

TSystemPrinterAccess::TSystemPrinterAccess() : printer_(QPrinter::HighResolution) {
    printer_.setFullPage(true);
}

bool TSystemPrinterAccess::HasPrinter() const {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QString TSystemPrinterAccess::CurrentPrinterName() const {
    return printer_.printerName();
}

bool TSystemPrinterAccess::ReadMetrics(QPageLayout::Orientation orientation,
                                       TPrinterMetrics& metrics) {
    if (printer_.pageLayout().orientation() != orientation)
        printer_.setPageOrientation(orientation);
    if (!printer_.isValid()) return false;
    const int dpi = printer_.resolution();
    if (dpi <= 0) return false;
    const QRect paper = printer_.pageLayout().fullRectPixels(dpi);
    const QRect printable = printer_.pageLayout().paintRectPixels(dpi);
    metrics.dpiX = metrics.dpiY = dpi;
    metrics.physicalSize = paper.size();
    metrics.physicalOffset = printable.topLeft() - paper.topLeft();
    return !paper.isEmpty();
}

QPagedPaintDevice* TSystemPrinterAccess::BeginJob(const QString& title,
                                                  QPageLayout::Orientation orientation,
                                                  int resolution) {
    printer_.setDocName(title);
    layoutResolution_ = printer_.resolution();
    printer_.setResolution(resolution);
    printer_.setPageOrientation(orientation);
    printer_.setFullPage(true);
    return printer_.isValid() ? &printer_ : nullptr;
}

bool TSystemPrinterAccess::EndJob() {
    return printer_.printerState() != QPrinter::Error &&
           printer_.printerState() != QPrinter::Aborted;
}

} // namespace vm
