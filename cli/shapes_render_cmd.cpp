// velmarin-cli shapes render|hit: a shape dataset drawn into a picture the
// way the map draws it, and the record under a pixel of that picture.
//
// FILE is a shape container ("CDES"), or a shapefile (".shp", imported on
// the fly with its dBase table).  The dataset's whole extent is fitted into
// the picture (the scale of its tighter dimension, centred along the
// other).  render fills every record (the dataset's fill colour, light grey
// when it has none), outlines it (the dataset's frame colour and thickness)
// and, with --labels, writes the value of that field as a label fitted into
// each record's box at its centroid; the PNG appears only when complete.
// hit prints the number of the topmost record at pixel (X, Y), or -1.

#include "args.h"
#include "commands.h"
#include "picturefile.h"

#include "carto/cdsesrishape.h"
#include "carto/render/layeredimage.h"
#include "carto/render/shapelayer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>

namespace vm::cli {
namespace {

constexpr TColor32 kDefaultFill = 0xFFD3D3D3;

// "#AARRGGBB", or "#RRGGBB" for an opaque colour.
TColor32 parseColour(const QString& option, const QString& text) {
    static const QRegularExpression re(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (!re.match(text).hasMatch())
        throw UsageError(
            QStringLiteral("--%1 needs a colour #AARRGGBB, not \"%2\"").arg(option, text));
    const TColor32 v = text.mid(1).toUInt(nullptr, 16);
    return text.size() == 7 ? (v | 0xFF000000u) : v;
}

int parseInt(const QString& what, const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 needs a whole number, not \"%2\"").arg(what, text));
    return v;
}

void openDataset(TCDSESRIShape& ds, const QString& file) {
    if (file.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive)) {
        ds.LoadShapeFromESRIDBaseFile(file, false);
        ds.First();
    } else {
        ds.LoadFromFile(file);
    }
}

// The dataset's extent fitted into a picture of the size, centred.
void fit(TCDSESRIShape& ds, QSize size) {
    const TShapeBoundingBox box = ds.BoundingViewport();
    const TPixelRect rect{0, 0, size.width(), size.height()};
    const double scale = CalcBoxScaleToFit(box, rect, 0);
    ds.SetScale(scale);
    ds.SetViewport(CalcRectViewport(box, rect, true, scale));
}

void applyStyle(TCDSESRIShape& ds, const Args& a) {
    ds.SetFillColor(a.has(QStringLiteral("fill"))
                        ? parseColour(QStringLiteral("fill"), a.value(QStringLiteral("fill")))
                    : ds.FillColor() != 0 ? ds.FillColor()
                                          : kDefaultFill);
    if (a.has(QStringLiteral("frame")))
        ds.SetFrameColor(parseColour(QStringLiteral("frame"), a.value(QStringLiteral("frame"))));
    if (a.has(QStringLiteral("thickness"))) {
        bool ok = false;
        const double t = a.value(QStringLiteral("thickness")).toDouble(&ok);
        if (!ok || t < 0 || t > 1000)
            throw UsageError(QStringLiteral("--thickness needs a number from 0 to 1000, not \"%1\"")
                                 .arg(a.value(QStringLiteral("thickness"))));
        ds.SetThickness(t);
    }
}

void labelBy(TCDSESRIShape& ds, const QString& fieldName) {
    if (!ds.FindField(fieldName))
        throw UsageError(QStringLiteral("the dataset has no field \"%1\"").arg(fieldName));
    ds.OnGetPaintInfo = [fieldName](TCDSESRIShape& source, TPaintInfoRecord& info, void*) {
        info.DispLabel = source.FieldByName(fieldName).DisplayText();
        info.DispOpts = {TDiplayOptions::dpUseCentroid, TDiplayOptions::dpBestFit};
        // A label in colour 0 is never drawn: black labels use the font's
        // own colour, the system's window-text colour.
        if (info.DispFont.Color == 0) info.DispFont.Color = TShapeFont::kWindowText;
    };
}

int render(const Args& a) {
    a.expectPositional(
        3, QStringLiteral("shapes render FILE OUT.png|.svg|.pdf --size WxH [--fill #AARRGGBB] "
                          "[--frame #AARRGGBB] [--thickness T] [--labels FIELD]"));
    if (!a.has(QStringLiteral("size"))) throw UsageError(QStringLiteral("--size WxH is needed"));
    const QSize size = ParsePictureSize(a.value(QStringLiteral("size")));
    CheckPictureTarget(a.positional()[2]);
    TCDSESRIShape ds;
    openDataset(ds, a.positional()[1]);
    applyStyle(ds, a);
    if (a.has(QStringLiteral("labels"))) labelBy(ds, a.value(QStringLiteral("labels")));
    fit(ds, size);
    TLayeredImage image(size);
    SetShapeImage(ds, &image);
    SavePicture({size, [&](QPainter& painter) { image.PaintTo(painter); },
                 [&] { return image.Render(); }, QFileInfo(a.positional()[1]).completeBaseName()},
                a.positional()[2]);
    return 0;
}

int hit(const Args& a, QTextStream& out) {
    a.expectPositional(4, QStringLiteral("shapes hit FILE --size WxH X Y"));
    if (!a.has(QStringLiteral("size"))) throw UsageError(QStringLiteral("--size WxH is needed"));
    const QSize size = ParsePictureSize(a.value(QStringLiteral("size")));
    const QPoint at(parseInt(QStringLiteral("X"), a.positional()[2]),
                    parseInt(QStringLiteral("Y"), a.positional()[3]));
    TCDSESRIShape ds;
    openDataset(ds, a.positional()[1]);
    fit(ds, size);
    out << LocateByHitTest(ds, at) << '\n';
    return 0;
}

} // namespace

int runShapesDrawing(const QStringList& words, QTextStream& out) {
    const Args a(words, {QStringLiteral("size"), QStringLiteral("fill"), QStringLiteral("frame"),
                         QStringLiteral("thickness"), QStringLiteral("labels")});
    if (words.value(0) == QLatin1String("render")) return render(a);
    return hit(a, out);
}

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    const bool drawing =
        (argc > 1 && (qstrcmp(argv[1], "chart") == 0 || qstrcmp(argv[1], "map") == 0 ||
                      qstrcmp(argv[1], "results") == 0)) || // --pdf lays out text
        (argc > 2 && qstrcmp(argv[1], "shapes") == 0 &&
         (qstrcmp(argv[2], "render") == 0 || qstrcmp(argv[2], "hit") == 0));
    if (!drawing) return std::make_unique<QCoreApplication>(argc, argv);
    // Fonts need a Gui application; the tool draws off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace vm::cli
