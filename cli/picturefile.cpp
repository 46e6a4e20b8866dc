#include "picturefile.h"

#include "args.h"
#include "outputfile.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

namespace vm::cli {

QSize ParsePictureSize(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch m = re.match(text);
    const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        throw UsageError(
            QStringLiteral("--size needs WxH, 1 to 16384 pixels each, not \"%1\"").arg(text));
    return {w, h};
}

void SavePng(const QImage& picture, const QString& target) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        throw Exception(QStringLiteral("the picture could not be encoded as PNG"));
    OutputFile out(target);
    out.stream().WriteBuffer(png.constData(), png.size());
    out.Commit();
}

} // namespace vm::cli
