// TSystemPrinterAccess: the system's printers for the page layout engine,
// through QPrinter.
//
// A printer is installed when Qt lists one.  The metrics are those of the
// printer in use at its own resolution, in whole-sheet coordinates; a job
// prints on the same QPrinter, whose page set-up the preview dialog edits.
// Owns its QPrinter.  Failures are answered by return value (see
// TPrinterAccess).
#pragma once

#include "print/printeraccess.h"

#include <QPrinter>

namespace vm {

class TSystemPrinterAccess : public TPrinterAccess {
public:
    TSystemPrinterAccess();

    QPrinter& Printer() { return printer_; }

    bool HasPrinter() const override;
    QString CurrentPrinterName() const override;
    bool ReadMetrics(QPageLayout::Orientation orientation, TPrinterMetrics& metrics) override;
    QPagedPaintDevice* BeginJob(const QString& title, QPageLayout::Orientation orientation,
                                int resolution) override;
    bool EndJob() override;

private:
    QPrinter printer_;
    int layoutResolution_ = 0;
};

} // namespace vm
