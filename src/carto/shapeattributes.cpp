#include "shapeattributes.h"

namespace vm {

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
