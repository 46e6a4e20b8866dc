// Pictures written by the drawing commands: the --size option they share,
// and a PNG file that appears only when complete (OutputFile).
#pragma once

#include <QSize>
#include <QString>

class QImage;

namespace vm::cli {

// "WxH", 1 to 16384 pixels each; anything else is a usage error.
QSize ParsePictureSize(const QString& text);
// Encodes the picture as PNG into `target`.
void SavePng(const QImage& picture, const QString& target);

} // namespace vm::cli
