// velmarin-cli shapes import|info|xml|geo: shape datasets ("CDES"
// containers) made from shapefiles and read back record by record.  The
// drawing commands (render, hit) live with the renderer and are reached
// through this dispatcher when the program is built with it.

#include "args.h"
#include "commands.h"
#include "outputfile.h"

#include "carto/cdsesrishape.h"
#include "carto/shapecodec.h"
#include "core/datetime.h"

#include <QDateTime>

namespace vm::cli {
namespace {

// Maps the --level text to a compression level by exact, case-sensitive match, so "Max" or "" is
// rejected; import passes "none" when --level is absent.
TCompressionLevel parseLevel(const QString& text) {
    if (text == QLatin1String("none")) return TCompressionLevel::clNone;
    if (text == QLatin1String("fastest")) return TCompressionLevel::clFastest;
    if (text == QLatin1String("default")) return TCompressionLevel::clDefault;
    if (text == QLatin1String("max")) return TCompressionLevel::clMax;
    throw UsageError(
        QStringLiteral("unknown level \"%1\": use none, fastest, default or max").arg(text));
}

// Callers check that the option is present first; the value must parse whole as a number, so text
// such as "1,5" or "abc" raises a usage error that quotes it.
double parseNumber(const Args& a, const QString& option) {
    bool ok = false;
    const double v = a.value(option).toDouble(&ok);
    if (!ok)
        throw UsageError(
            QStringLiteral("--%1 needs a number, not \"%2\"").arg(option, a.value(option)));
    return v;
}

// Gives the shortest text that reads back as the same double, so 0.1 prints as "0.1" and 100 as
// "100", with no padding or fixed decimals.
QString number(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The order is always xmin, ymin, xmax, ymax; info joins them with ", " for the dataset's boxes
// and with tabs for the per-record columns.
QString boxText(const TShapeBoundingBox& b, const QString& separator) {
    return QStringList{number(b.FBoundXmin), number(b.FBoundYmin), number(b.FBoundXmax),
                       number(b.FBoundYmax)}
        .join(separator);
}

// The width is a minimum, not a limit: hex(255, 4) gives "$00FF", and a value with more hex digits
// than requested is written in full.
QString hex(uint32_t v, int digits) {
    return u'$' + QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
}

QString typeName(TShapeType t) {
    switch (t) {
    case TShapeType::shNull:
        return QStringLiteral("shNull");
    case TShapeType::shPoint:
        return QStringLiteral("shPoint");
    case TShapeType::shMultiPoint:
        return QStringLiteral("shMultiPoint");
    case TShapeType::shPolyLine:
        return QStringLiteral("shPolyLine");
    case TShapeType::shPolygon:
        return QStringLiteral("shPolygon");
    }
    // Any value outside the five named cases falls through the switch to here and is shown with
    // its number.
    return QStringLiteral("unknown (%1)").arg(int(t));
}

// Reads a container file only; shapefiles come in through import.
void open(TCDSESRIShape& ds, const QString& file) {
    ds.LoadFromFile(file);
}

// The records a command works on: the one --record names, or all.
std::pair<int, int> recordRange(TCDSESRIShape& ds, const Args& a) {
    // Records are numbered from 1 and the pair is inclusive; on an empty dataset the default pair
    // is {1, 0}, so the callers' loops do nothing.
    const int count = ds.RecordCount();
    if (!a.has(QStringLiteral("record"))) return {1, count};
    bool ok = false;
    const int n = a.value(QStringLiteral("record")).toInt(&ok);
    // For example, with 12 records, "--record 0", "--record 13" and "--record x" are all rejected;
    // on an empty dataset every value fails.
    if (!ok || n < 1 || n > count)
        throw UsageError(QStringLiteral("record \"%1\" is not one of 1 to %2")
                             .arg(a.value(QStringLiteral("record")))
                             .arg(count));
    return {n, n};
}

int import(const Args& a) {
    // positional()[0] is the verb itself, so SHP and OUT are items 1 and 2.
    a.expectPositional(3, QStringLiteral("velmarin-cli shapes import SHP OUT [--compress] "
                                         "[--level none|fastest|default|max] [--date D]"));
    TCDSESRIShape ds;
    ds.LoadShapeFromESRIDBaseFile(a.positional()[1], a.has(QStringLiteral("compress")));
    ds.SetCompressionLevel(parseLevel(a.value(QStringLiteral("level"), QStringLiteral("none"))));
    if (a.has(QStringLiteral("date"))) {
        // A fixed creation date makes the same input give the same bytes.
        const QDateTime date = QDateTime::fromString(a.value(QStringLiteral("date")), Qt::ISODate);
        if (!date.isValid())
            throw UsageError(QStringLiteral("--date needs yyyy-mm-ddThh:mm:ss, not \"%1\"")
                                 .arg(a.value(QStringLiteral("date"))));
        const TDateTime stamp = DateTimeToDouble(date);
        // The lambda captures the stamp by value, so every call to the clock returns the same
        // instant.
        ds.SetClock([stamp] { return stamp; });
    }
    OutputFile file(a.positional()[2]);
    // SaveToStream must finish before Commit; if it throws, Commit is never reached.
    ds.SaveToStream(file.stream(), 3);
    file.Commit();
    return 0;
}

// Parts and points of the current record's shape; 0 and 0 without one.
std::pair<int, int> counts(TCDSESRIShape& ds) {
    // Decodes the whole shape blob; a null field, or a blob that decodes without a record, counts
    // as 0 parts and 0 points.
    TField& field = ds.ShapeField();
    if (field.IsNull()) return {0, 0};
    const TShapeBlob blob = DecodeShapeBlob(field.AsBytes());
    if (!blob.Record) return {0, 0};
    return {blob.Record->NumParts(), blob.Record->NumPoints()};
}

// Only the record header is read from the field's bytes; a null or empty field gives flags 0,
// printed as "$0000".
uint16_t flagsOf(TCDSESRIShape& ds) {
    TField& field = ds.ShapeField();
    if (field.IsNull() || field.AsBytes().isEmpty()) return 0;
    TMemoryStream stream(field.AsBytes());
    return ReadRecordHeader(stream).Flags.Word();
}

// Prints a block of dataset properties, a blank line, and then one tab-separated row per record:
// number, type, flags, parts, points and box.
int info(const Args& a, QTextStream& out) {
    a.expectPositional(2, QStringLiteral("velmarin-cli shapes info FILE"));
    TCDSESRIShape ds;
    open(ds, a.positional()[1]);
    out << "ShapeType: " << typeName(ds.ShapeType()) << '\n';
    out << "RecordCount: " << ds.RecordCount() << '\n';
    out << "Viewport: " << boxText(ds.Viewport().AsBoundingBox(), QStringLiteral(", ")) << '\n';
    out << "BoundingViewport: " << boxText(ds.BoundingViewport(), QStringLiteral(", ")) << '\n';
    out << "FillColor: " << hex(ds.FillColor(), 8) << '\n';
    out << "FrameColor: " << hex(ds.FrameColor(), 8) << '\n';
    out << "Thickness: " << number(ds.Thickness()) << '\n';
    out << "GeoZone: " << ds.GeoZone() << '\n';
    out << "LegendName: " << ds.LegendName() << '\n';
    out << '\n';
    // recNo advances together with the cursor, starting at 1, so the printed numbers match the
    // ones --record accepts.
    int recNo = 1;
    for (ds.First(); !ds.Eof(); ds.Next(), ++recNo) {
        const auto [parts, points] = counts(ds);
        out << recNo << '\t' << typeName(ds.RecordShapeType()) << '\t' << hex(flagsOf(ds), 4)
            << '\t' << parts << '\t' << points << '\t'
            << boxText(ds.RecordViewport(), QStringLiteral("\t")) << '\n';
    }
    return 0;
}

int xml(const Args& a, QTextStream& out) {
    a.expectPositional(
        2, QStringLiteral("velmarin-cli shapes xml FILE [--record N] [--reduce E] [--scale S]"));
    TCDSESRIShape ds;
    open(ds, a.positional()[1]);
    const bool reduce = a.has(QStringLiteral("reduce"));
    // --reduce both switches reduction on and supplies its error; without it the error is 0 and
    // unused.
    const double error = reduce ? parseNumber(a, QStringLiteral("reduce")) : 0.0;
    const double scale =
        a.has(QStringLiteral("scale")) ? parseNumber(a, QStringLiteral("scale")) : ds.Scale();
    const auto [first, last] = recordRange(ds, a);
    for (int r = first; r <= last; ++r) {
        // RecordXML and RecordGeoCoords read the current record, so the cursor is moved to r
        // before each call.
        ds.SetRecNo(r);
        out << ds.RecordXML({}, scale, reduce, error) << '\n';
    }
    return 0;
}

int geo(const Args& a, QTextStream& out) {
    a.expectPositional(2, QStringLiteral("velmarin-cli shapes geo FILE [--record N]"));
    TCDSESRIShape ds;
    open(ds, a.positional()[1]);
    const auto [first, last] = recordRange(ds, a);
    for (int r = first; r <= last; ++r) {
        ds.SetRecNo(r);
        QString text = ds.RecordGeoCoords();
        // Each record's text ends in CRLF, and a bare CRLF line separates records but is not
        // written after the last one; three records give text, blank, text, blank, text.
        if (!text.endsWith(QLatin1String("\r\n"))) text += QLatin1String("\r\n");
        out << text;
        if (r < last) out << "\r\n";
    }
    return 0;
}

} // namespace

int runShapes(const QStringList& words, QTextStream& out) {
    const QString verb = words.value(0);
#ifdef VELMARIN_CLI_SHAPES_DRAWING
    if (verb == QLatin1String("render") || verb == QLatin1String("hit"))
        return runShapesDrawing(words, out);
#endif
    // The first list holds the options that take a value; "compress" is the only bare flag.
    const Args a(words,
                 {QStringLiteral("level"), QStringLiteral("date"), QStringLiteral("record"),
                  QStringLiteral("reduce"), QStringLiteral("scale")},
                 {QStringLiteral("compress")});
    a.positional(0, QStringLiteral("shapes command (import, info, xml or geo)"));
    if (verb == QLatin1String("import")) return import(a);
    if (verb == QLatin1String("info")) return info(a, out);
    if (verb == QLatin1String("xml")) return xml(a, out);
    if (verb == QLatin1String("geo")) return geo(a, out);
    throw UsageError(QStringLiteral("unknown shapes command \"%1\"").arg(verb));
}

} // namespace vm::cli
