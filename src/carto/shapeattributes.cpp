#include "shapeattributes.h"

namespace vm {
namespace {

// The platform's integer reading: an optional sign, then decimal digits, or
// hexadecimal ones after "$" or "0x"; hexadecimal may fill all 32 bits (the
// way colours are written), decimal must fit a signed 32-bit integer.
std::optional<TColor32> readColour(const QString& text) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.front() == u'-';
        t.remove(0, 1);
    }
    bool ok = false;
    qint64 value = 0;
    if (t.startsWith(u'$'))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t.front().isDigit()) {
        value = t.toLongLong(&ok, 10);
        ok = ok && value <= INT32_MAX + qint64(negative);
    }
    if (!ok || value < 0 || value > qint64(UINT32_MAX)) return std::nullopt;
    return TColor32(negative ? -value : value);
}

std::optional<double> readNumber(const QString& text, QChar decimalSeparator) {
    QString t = text.trimmed();
    if (t.isEmpty() || (decimalSeparator != u'.' && t.contains(u'.'))) return std::nullopt;
    t.replace(decimalSeparator, u'.');
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

QString ExtractAttribute(const QString& attributes, const QString& name) {
    const QString open = u'<' + name + u'>';
    const QString close = QStringLiteral("</") + name + u'>';
    const qsizetype start = attributes.indexOf(open);
    const qsizetype end = attributes.indexOf(close);
    if (start < 0 || end < start + open.size()) return {};
    QString value = attributes.mid(start + open.size(), end - start - open.size());
    // One pass per escape, "&amp;" last, so "&amp;lt;" reads as "&lt;".
    value.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    value.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return value;
}

} // namespace vm

namespace vm {

TShapeDrawingAttributes ReadDrawingAttributes(const QString& attributes, QChar decimalSeparator) {
    TShapeDrawingAttributes a;
    a.FillColor = readColour(ExtractAttribute(attributes, QStringLiteral("fillcolor")));
    a.FrameColor = readColour(ExtractAttribute(attributes, QStringLiteral("framecolor")));
    a.Thickness =
        readNumber(ExtractAttribute(attributes, QStringLiteral("thickness")), decimalSeparator);
    a.FontFace = ExtractAttribute(attributes, QStringLiteral("fontface"));
    return a;
}

} // namespace vm
