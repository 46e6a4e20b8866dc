#include "shapexml.h"

#include "nodereduction.h"

#include <cmath>

namespace vm {
namespace {

QString pointXML(const TShapeRecord& record, const TShapeXMLStyle& style,
                 const TShapeXMLOptions& o) {
    const QString attributes =
        QStringLiteral("color=\"#%1\" %2").arg(FormatHex6(style.FrameColor), o.ExtraAttributes);
    const TShapePoint p = record.Point(0);
    const QString coordinates = QStringLiteral("x=\"%1\" y=\"%2\"")
                                    .arg(FormatFixed(p.Fx, 3, o.DecimalSeparator),
                                         FormatFixed(p.Fy, 3, o.DecimalSeparator));
    return QStringLiteral("<shape type=\"Point\" %1 %2/>").arg(coordinates, TrimBlanks(attributes));
}

QString polyAttributes(const TShapeRecordHeader& header, const TShapeXMLStyle& style,
                       const TShapeXMLOptions& o) {
    const TShapeBoundingBox& b = header.ShapeBoundBox;
    const QChar dec = o.DecimalSeparator;
    return QStringLiteral("color=\"#%1\" fillcolor=\"#%2\" thickness=\"%3\" ")
               .arg(FormatHex6(style.FrameColor), FormatHex6(style.FillColor),
                    FormatFixed(style.Thickness, 0, dec)) +
           QStringLiteral("xMin=\"%1\" yMin=\"%2\" xMax=\"%3\" yMax=\"%4\" %5")
               .arg(FormatG(b.FBoundXmin, dec), FormatG(b.FBoundYmin, dec),
                    FormatG(b.FBoundXmax, dec), FormatG(b.FBoundYmax, dec), o.ExtraAttributes);
}

QString pointsText(const TShapeRecord& record) {
    QString text;
    for (int32_t part = 0; part < record.NumParts(); ++part) {
        const TShapeRecord::TPartRange r = record.PartRange(part);
        if (r.Count() <= 2) continue;
        TShapePoint prev;
        for (int32_t i = r.First; i < r.End; ++i) {
            const TShapePoint p = record.Point(i);
            text += EncodeXMLDelta(p.Fx - prev.Fx);
            text += EncodeXMLDelta(p.Fy - prev.Fy);
            prev = p;
        }
        text.back() = u' ';
    }
    return text;
}

QString polyXML(const TShapeRecordHeader& header, const TShapeRecord& input,
                const TShapeXMLStyle& style, const TShapeXMLOptions& o) {
    const TShapeRecord record = o.ReduceNodes ? ReduceShapeNodes(input, o.Scale, o.Error) : input;
    QString points = pointsText(record);
    if (points.isEmpty()) return {};
    points.chop(1);
    const QString type =
        record.EsriType() == esriPolygon ? QStringLiteral("Polygon") : QStringLiteral("Polyline");
    return QStringLiteral("<shape type=\"%1\" %2>%3</shape>")
        .arg(type, TrimBlanks(polyAttributes(header, style, o)), points);
}

} // namespace

QString EncodeXMLDelta(double v) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const double scaled = std::trunc(std::abs(v) * 1000.0);
    // Beyond 64 bits there is no integer part to write; such deltas only come
    // from damaged coordinates, and the largest value stands in for them.
    uint64_t t =
        std::isfinite(scaled) && scaled < 18446744073709551616.0 ? uint64_t(scaled) : UINT64_MAX;
    char digits[16];
    int n = 0;
    do {
        digits[n++] = kDigits[t % 36];
        t /= 36;
    } while (t != 0);
    QString out;
    out.reserve(n + 2);
    if (v < 0) out += u'-';
    while (n > 0)
        out += QLatin1Char(digits[--n]);
    out += u',';
    return out;
}

QString ShapeRecordXML(const TShapeRecordHeader& header, const std::optional<TShapeRecord>& record,
                       const TShapeXMLStyle& style, const TShapeXMLOptions& options) {
    if (!record) return {};
    if (record->EsriType() == esriPoint) return pointXML(*record, style, options);
    if (record->IsPoly()) return polyXML(header, *record, style, options);
    return {};
}

} // namespace vm
