/*
 * Writes pictures to files: a bitmap as PNG, JPEG or BMP chosen by the file's extension, or a
 * drawing callback rendered into SVG or PDF at 96 pixels per inch. Each writer rejects an empty
 * size, opens a QSaveFile through open, writes, then commits, so the target file is replaced only
 * when writing completes. Any failure throws EPictureError naming the file and the reason; once
 * writing has begun, the save file is cancelled first.
 */
#include "picturewriter.h"

#include "core/filereplace.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace vm {

namespace {

// Pixels of the pictures per inch in vector files, the screen's usual 96.
constexpr int kPixelsPerInch = 96;

// Never returns, so callers need no code after it.
[[noreturn]] void failed(const QString& fileName, const QString& reason) {
    throw EPictureError(
        QStringLiteral("No se pudo guardar el archivo \"%1\". %2").arg(fileName, reason));
}

void open(QSaveFile& file) {
    // The check runs before the save file opens, so a refusal throws before anything is written.
    CheckReplaceable(file.fileName());
    if (!file.open(QIODevice::WriteOnly)) failed(file.fileName(), file.errorString());
}

void commit(QSaveFile& file) {
    if (!file.commit()) failed(file.fileName(), file.errorString());
}

void checkSize(QSize size, const QString& fileName) {
    // A zero or negative side fails, e.g. 0×300 throws before any file is opened.
    if (size.width() <= 0 || size.height() <= 0)
        failed(fileName, QStringLiteral("La imagen está vacía."));
}

// Bmp falls out of the switch to the same "bmp" returned for any other value.
const char* formatName(TBitmapFormat format) {
    switch (format) {
    case TBitmapFormat::Png:
        return "png";
    case TBitmapFormat::Jpeg:
        return "jpg";
    case TBitmapFormat::Bmp:
        break;
    }
    return "bmp";
}

} // namespace

// The extension is compared lower-cased: "MAPA.PNG" gives Png, while "jpeg", "gif" or no extension
// give Bmp.
TBitmapFormat BitmapFormatFor(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("png")) return TBitmapFormat::Png;
    if (ext == QLatin1String("jpg")) return TBitmapFormat::Jpeg;
    return TBitmapFormat::Bmp;
}

// The picture is flattened onto white first: JPEG and the bitmap carry no
// alpha, and a PNG of the screen should look as the screen does.
void SaveBitmapAs(const QImage& bitmap, const QString& fileName) {
    checkSize(bitmap.size(), fileName);
    QImage opaque(bitmap.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, bitmap);
    }
    QSaveFile file(fileName);
    open(file);
    QImageWriter writer(&file, formatName(BitmapFormatFor(fileName)));
    if (BitmapFormatFor(fileName) == TBitmapFormat::Jpeg) writer.setQuality(90);
    if (!writer.write(opaque)) {
        // Cancelling discards the partial temporary file and leaves any existing file untouched.
        file.cancelWriting();
        failed(fileName, writer.errorString());
    }
    commit(file);
}

void SaveSvg(const TPictureDraw& draw, QSize size, const QString& fileName, const QString& title) {
    checkSize(size, fileName);
    QSaveFile file(fileName);
    open(file);
    QSvgGenerator generator;
    generator.setOutputDevice(&file);
    generator.setSize(size);
    // A view box equal to the size makes one drawing unit one pixel.
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setResolution(kPixelsPerInch);
    generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator)) {
        file.cancelWriting();
        failed(fileName, file.errorString());
    }
    draw(painter);
    painter.end();
    commit(file);
}

void SavePdf(const TPictureDraw& draw, QSize size, const QString& fileName, const QString& title) {
    checkSize(size, fileName);
    QSaveFile file(fileName);
    open(file);
    {
        QPdfWriter writer(&file);
        writer.setResolution(kPixelsPerInch);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Velmarin"));
        // Pixels become points at 72 per inch: 960×480 pixels gives a 720×360 point page.
        const QSizeF points(size.width() * 72.0 / kPixelsPerInch,
                            size.height() * 72.0 / kPixelsPerInch);
        // ExactMatch keeps the custom size instead of snapping to the nearest standard paper.
        writer.setPageLayout(
            QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            failed(fileName, QStringLiteral("No se pudo escribir el documento PDF."));
        }
        // The page may come out a pixel short of the picture by rounding.
        painter.scale(double(writer.width()) / size.width(),
                      double(writer.height()) / size.height());
        draw(painter);
        painter.end();
    }
    commit(file);
}

} // namespace vm
