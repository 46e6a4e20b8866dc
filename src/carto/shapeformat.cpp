#include "shapeformat.h"

#include <QLocale>

#include <cstdio>

namespace vm {
namespace {

QString withSeparator(const char* text, QChar decimalSeparator) {
    QString out = QString::fromLatin1(text);
    if (decimalSeparator != u'.') out.replace(u'.', decimalSeparator);
    return out;
}

} // namespace

QChar SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.front();
}

QString FormatG(double value, QChar decimalSeparator) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    return withSeparator(buffer, decimalSeparator);
}

QString FormatFixed(double value, int decimals, QChar decimalSeparator) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return withSeparator(buffer, decimalSeparator);
}

QString FormatHex6(uint32_t value) {
    return QStringLiteral("%1").arg(value, 6, 16, QChar(u'0')).toUpper();
}

QString TrimBlanks(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace vm
