// The kinds of file each tab of the results window exports to, as a table:
// one entry per kind with the text the save dialog shows, the extension that
// picks it and the writer that makes the file.  The save dialog's filter and
// default extension come from the table; a file name is written by the entry
// whose extension equals the name's lower-cased one, else by the table's
// fallback (what "Todos los archivos" writes).  A new kind of file is one
// more entry here, with no change to the dialog.
//
// Writers raise the program's exceptions (Exception) when a file cannot be
// written, and leave no partial file.
#pragma once

#include "picture/picturewriter.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace vm {

using TExportWriter = std::function<void(const QString& fileName)>;

struct TExportFormat {
    QString Description; // what the dialog lists: "Gráfico PNG (*.png)"
    QString Extension;   // lower case, without the dot: "png"
    TExportWriter Write;
};

class TExportFormats {
public:
    std::vector<TExportFormat> Formats;
    // Names whose extension no entry claims.
    TExportWriter Fallback;

    void Add(const QString& description, const QString& extension, TExportWriter write);
    // The first entry's extension.
    QString DefaultExt() const;
    // "description|*.ext|...|Todos los archivos|*.*", the dialog's filter.
    QString Filter() const;
    // The entry a file name is written by, or null for the fallback.
    const TExportFormat* FormatFor(const QString& fileName) const;
    void Write(const QString& fileName) const;
};

// A picture the user looks at: its raster copy at its size, and its drawing
// through a painter onto a surface of that size (for vector files).
struct TPictureSource {
    std::function<QImage()> Bitmap;
    std::function<QSize()> Size;
    TPictureDraw Draw;
    QString Title;
};

// PNG, JPG and bitmap as SaveBitmapAs writes them (anything else is a
// bitmap), then SVG and PDF drawings.
TExportFormats PictureExportFormats(const TPictureSource& picture);

} // namespace vm
