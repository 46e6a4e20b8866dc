// Pictures written by the drawing commands: the --size option they share,
// and the file by its extension, through the window's picture writer: PNG
// (with its transparency, in place only when complete), JPEG and bitmap,
// and SVG and PDF as vector drawings made by the same painter calls as the
// bitmap.  Any other extension is a usage error, found before any work.
#pragma once

#include "picture/picturewriter.h"

#include <QSize>
#include <QString>

#include <functional>

class QImage;

namespace vm::cli {

// "WxH", 1 to 16384 pixels each; anything else is a usage error.
QSize ParsePictureSize(const QString& text);
// Encodes the picture as PNG into `target`.
void SavePng(const QImage& picture, const QString& target);

struct TCliPicture {
    QSize Size;
    TPictureDraw Draw;             // onto a surface of Size pixels
    std::function<QImage()> Image; // the bitmap of the same drawing
    QString Title;
};

// A usage error unless the extension names a picture format; and a target
// that may not be replaced is refused.  Called before the picture is made.
void CheckPictureTarget(const QString& target);
void SavePicture(const TCliPicture& picture, const QString& target);

} // namespace vm::cli
