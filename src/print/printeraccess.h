// TPrinterAccess: what the page layout engine asks of a printer.
//
// The engine itself links Qt Gui only; the printers of the system are reached
// through this small interface, which the print preview library implements
// over QPrinter (TSystemPrinterAccess).  Without one the engine lays out on A4
// at screen resolution and refuses to print.
//
// An implementation owns whatever device it opens between BeginJob and
// EndJob.  Failures are reported by return value (false or null), so the
// engine can raise the system's own message.
#pragma once

#include <QPageLayout>
#include <QPoint>
#include <QSize>
#include <QString>

class QPagedPaintDevice;

namespace vm {

// Paper and resolution of a printer, in its device pixels.
struct TPrinterMetrics {
    int dpiX = 0;
    int dpiY = 0;
    QSize physicalSize;    // the whole sheet
    QPoint physicalOffset; // the unprintable top-left band
};

class TPrinterAccess {
public:
    virtual ~TPrinterAccess() = default;

    // True when the system lists any printer.
    virtual bool HasPrinter() const = 0;
    // The device name of the printer in use.
    virtual QString CurrentPrinterName() const = 0;
    // Puts the printer into the orientation and reads its metrics; false when
    // they cannot be read.
    virtual bool ReadMetrics(QPageLayout::Orientation orientation, TPrinterMetrics& metrics) = 0;
    // Starts a print job at `resolution` dots per inch (the resolution the
    // page recordings replay their fonts at); the device is painted in
    // whole-sheet coordinates.  Null when the job cannot start.
    virtual QPagedPaintDevice* BeginJob(const QString& title, QPageLayout::Orientation orientation,
                                        int resolution) = 0;
    virtual bool EndJob() = 0;
};

} // namespace vm
