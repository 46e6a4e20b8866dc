/*
 * Picks the picture format from the target's lower-cased extension. Validates the shared --size
 * text and writes the picture in one of four ways. A PNG is encoded in memory first and then
 * written through an OutputFile. JPEG and BMP files take the rendered bitmap. SVG and PDF files
 * are painted through the draw callback at the given size. CheckPictureTarget is meant to run
 * before any drawing, so an unknown extension or a target that cannot be replaced fails early.
 */
#include "picturefile.h"

#include "args.h"
#include "outputfile.h"

#include "core/filereplace.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

namespace vm::cli {
namespace {

enum class TPictureKind { Png, Bitmap, Svg, Pdf, Unknown };

TPictureKind kindOf(const QString& target) {
    const QString ext = QFileInfo(target).suffix().toLower();
    if (ext == QLatin1String("png")) return TPictureKind::Png;
    // "jpg" and "bmp" share one kind, so a ".jpeg" target falls to Unknown.
    if (ext == QLatin1String("jpg") || ext == QLatin1String("bmp")) return TPictureKind::Bitmap;
    if (ext == QLatin1String("svg")) return TPictureKind::Svg;
    if (ext == QLatin1String("pdf")) return TPictureKind::Pdf;
    return TPictureKind::Unknown;
}

} // namespace

QSize ParsePictureSize(const QString& text) {
    // Up to five digits per side keeps toInt far from overflow. For example, "1600x1000" gives
    // 1600 by 1000, while "20000x10" matches the pattern but is then refused as wider than 16384.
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
    // The PNG is encoded before the OutputFile is opened, so a failed encoding leaves no part file
    // behind.
    if (!picture.save(&buffer, "PNG"))
        throw Exception(QStringLiteral("the picture could not be encoded as PNG"));
    OutputFile out(target);
    out.stream().WriteBuffer(png.constData(), png.size());
    out.Commit();
}

void CheckPictureTarget(const QString& target) {
    if (kindOf(target) == TPictureKind::Unknown)
        throw UsageError(
            QStringLiteral("%1: the file's extension names no picture format (.png .jpg .bmp "
                           ".svg .pdf)")
                .arg(QFileInfo(target).fileName()));
    CheckReplaceable(target);
}

void SavePicture(const TCliPicture& picture, const QString& target) {
    switch (kindOf(target)) {
    case TPictureKind::Png:
        return SavePng(picture.Image(), target);
    case TPictureKind::Bitmap:
        return SaveBitmapAs(picture.Image(), target);
    case TPictureKind::Svg:
        return SaveSvg(picture.Draw, picture.Size, target, picture.Title);
    case TPictureKind::Pdf:
        return SavePdf(picture.Draw, picture.Size, target, picture.Title);
    case TPictureKind::Unknown:
        break;
    }
    // Only Unknown reaches this line, and CheckPictureTarget then throws the usage error naming
    // the accepted extensions.
    CheckPictureTarget(target);
}

} // namespace vm::cli
