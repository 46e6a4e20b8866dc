// Writing pictures to files: the map and the chart as the user sees them.
//
// A raster picture is a QImage, saved by SaveBitmapAs in the format that the
// file name's lower-cased extension names (".png" PNG, ".jpg" JPEG, anything
// else a Windows bitmap, whatever name it carries).  A vector picture is a
// drawing (TPictureDraw) made through a QPainter onto a surface of a given
// size in pixels, the same call that paints the screen: SaveSvg records it
// as an SVG document and SavePdf as a one-page PDF whose page is the
// picture's size (a pixel being 1/96 inch).
//
// Every file goes through a QSaveFile: it appears only when complete, and a
// failure leaves an older file of that name as it was.  Failures raise
// EPictureError with a message for the user; nothing else is kept.
#pragma once

#include "core/errors.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace vm {

class EPictureError : public Exception {
public:
    using Exception::Exception;
};

// Draws a picture onto a painter whose surface is the picture's size.
using TPictureDraw = std::function<void(QPainter& painter)>;

enum class TBitmapFormat { Png, Jpeg, Bmp };

// The raster format SaveBitmapAs gives a file name.
TBitmapFormat BitmapFormatFor(const QString& fileName);
// Saves the picture, opaque, in the format of its file name's extension.
void SaveBitmapAs(const QImage& bitmap, const QString& fileName);
// The drawing as an SVG document of `size` pixels, titled `title`.
void SaveSvg(const TPictureDraw& draw, QSize size, const QString& fileName,
             const QString& title = {});
// The drawing on one PDF page of `size` pixels at 96 per inch.
void SavePdf(const TPictureDraw& draw, QSize size, const QString& fileName,
             const QString& title = {});

} // namespace vm
