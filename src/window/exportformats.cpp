/*
 * Builds a table of export kinds and sends each file name to the writer that matches it. Add
 * appends entries in order, so the first entry added gives DefaultExt, and the dialog filter lists
 * the kinds in that same order. Write asks FormatFor for the entry whose extension equals the
 * name's lower-cased suffix, and uses Fallback when no entry matches. PictureExportFormats fills
 * the table for one picture, and its three raster kinds share one writer.
 */
#include "exportformats.h"

#include <QFileInfo>

namespace vm {

void TExportFormats::Add(const QString& description, const QString& extension,
                         TExportWriter write) {
    // The extension is lower-cased here so that it compares equal to the lower-cased suffix in
    // FormatFor: an entry added as "PNG" and a file named "chart.Png" both become "png".
    Formats.push_back({description, extension.toLower(), std::move(write)});
}

QString TExportFormats::DefaultExt() const {
    return Formats.empty() ? QString() : Formats.front().Extension;
}

QString TExportFormats::Filter() const {
    QStringList parts;
    for (const TExportFormat& format : Formats)
        parts << format.Description << QStringLiteral("*.") + format.Extension;
    parts << QStringLiteral("Todos los archivos") << QStringLiteral("*.*");
    return parts.join(u'|');
}

const TExportFormat* TExportFormats::FormatFor(const QString& fileName) const {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    for (const TExportFormat& format : Formats)
        if (format.Extension == ext) return &format;
    // A name with no suffix, such as "report", has an empty suffix that no entry equals, so it
    // ends up here.
    return nullptr;
}

void TExportFormats::Write(const QString& fileName) const {
    if (const TExportFormat* format = FormatFor(fileName))
        format->Write(fileName);
    else if (Fallback)
        Fallback(fileName);
}

TExportFormats PictureExportFormats(const TPictureSource& picture) {
    TExportFormats formats;
    // The lambda holds its own copy of the picture's callbacks and title, because the capture is
    // by value.
    const TExportWriter bitmap = [picture](const QString& fileName) {
        SaveBitmapAs(picture.Bitmap(), fileName);
    };
    formats.Add(QStringLiteral("Gráfico PNG (*.png)"), QStringLiteral("png"), bitmap);
    formats.Add(QStringLiteral("Gráfico JPG (*.jpg)"), QStringLiteral("jpg"), bitmap);
    formats.Add(QStringLiteral("Gráfico Bitmap (*.bmp)"), QStringLiteral("bmp"), bitmap);
    formats.Add(QStringLiteral("Gráfico SVG (*.svg)"), QStringLiteral("svg"),
                [picture](const QString& fileName) {
                    SaveSvg(picture.Draw, picture.Size(), fileName, picture.Title);
                });
    formats.Add(QStringLiteral("Documento PDF (*.pdf)"), QStringLiteral("pdf"),
                [picture](const QString& fileName) {
                    SavePdf(picture.Draw, picture.Size(), fileName, picture.Title);
                });
    // A name with an unknown extension, or with none, is written as a raster image by the same
    // writer as the first three entries.
    formats.Fallback = bitmap;
    return formats;
}

} // namespace vm
