/*
 * Converts the booth designation of a results file into one integer key and back. BoothKeyFromText
 * normalises the text and reads a type letter, a number and a contiguous number from it, trying
 * the compact form first and the spelled-out form second. BoothKey checks the ranges and packs the
 * parts. BoothKeyParts unpacks a key, and BoothKeyType and BoothKeyText build on it.
 */
#include "boothkey.h"

#include "columnroles.h"

#include <QRegularExpression>

namespace vm {

std::optional<QChar> BoothTypeLetter(const QString& text) {
    const QString n = NormalizedHeader(text);
    if (n.isEmpty()) return std::nullopt;
    struct TWord {
        const char* word;
        char letter;
    };
    static const TWord words[] = {{"BASICA", 'B'},
                                  {"CONTIGUA", 'C'},
                                  {"EXTRAORDINARIA", 'E'},
                                  {"ESPECIAL", 'S'},
                                  {"MESA_DE_ESCRUTINIO", 'M'}};
    // A prefix match on the normalised text, so "Contigua" or "Extraordinaria 2" are placed by
    // their opening word; a bare single letter from BCESM is taken as it stands.
    for (const TWord& w : words)
        if (n.startsWith(QLatin1String(w.word))) return QChar::fromLatin1(w.letter);
    if (n.size() == 1 && QStringLiteral("BCESM").contains(n[0])) return n[0];
    return std::nullopt;
}

std::optional<int> BoothKey(QChar type, int number, int contiguous) {
    if (number < 0 || contiguous < 0) return std::nullopt;
    switch (type.unicode()) {
    case 'B':
        return 0;
    case 'C':
        if (number < 1 || number > 255) return std::nullopt;
        return number;
    case 'S':
        if (number < 1 || number > 256) return std::nullopt;
        return 0x100 + number - 1;
    case 'E':
        if (number < 1 || number > 253 || contiguous > 255) return std::nullopt;
        // E1C1 gives (1 + 1) * 0x100 + 1 = 0x201; numbers up to 253 keep the high byte within
        // 2..254, apart from special (1) and counting table (255).
        return (number + 1) * 0x100 + contiguous;
    case 'M':
        if (number < 1 || number > 256) return std::nullopt;
        return 0xFF00 + number - 1;
    default:
        return std::nullopt;
    }
}

std::optional<int> BoothKeyFromText(const QString& text) {
    static const QRegularExpression compact(QStringLiteral("^([BCESM])(\\d*)(?:C(\\d+))?$"));
    static const QRegularExpression words(
        QStringLiteral("^([A-Z_]+?)_?(\\d*)(?:_?(?:CONTIGUA|C)_?(\\d+))?$"));
    const QString n = NormalizedHeader(text);
    QString compactText = n;
    // Dropping underscores lets "E_1_C_1" fit the compact form; "CONTIGUA_2" still fails it and
    // falls to the words pattern, whose lazy capture yields "CONTIGUA".
    compactText.remove(u'_');
    auto m = compact.match(compactText);
    std::optional<QChar> type;
    if (m.hasMatch())
        type = m.captured(1)[0];
    else {
        m = words.match(n);
        if (!m.hasMatch()) return std::nullopt;
        type = BoothTypeLetter(m.captured(1));
        if (!type) return std::nullopt;
    }
    // A missing number counts as 1, so "B" or "Contigua" alone give number 1; a missing contiguous
    // part counts as 0.
    const int number = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    const int contiguous = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    return BoothKey(*type, number, contiguous);
}

void BoothKeyParts(int key, QChar& type, int& number, int& contiguous) {
    const int h = (key >> 8) & 0xFF, l = key & 0xFF;
    contiguous = 0;
    // High byte 0 is basic only when the low byte is also 0, and otherwise contiguous; 0x201
    // decodes to E, 1, 1 and 0xFF00 to M, 1.
    if (h == 0) {
        type = l == 0 ? u'B' : u'C';
        number = l == 0 ? 1 : l;
    } else if (h == 1) {
        type = u'S';
        number = l + 1;
    } else if (h == 255) {
        type = u'M';
        number = l + 1;
    } else {
        type = u'E';
        number = h - 1;
        contiguous = l;
    }
}

QChar BoothKeyType(int key) {
    QChar type;
    int number = 0, contiguous = 0;
    BoothKeyParts(key, type, number, contiguous);
    return type;
}

QString BoothKeyText(int key) {
    QChar type;
    int number = 0, contiguous = 0;
    BoothKeyParts(key, type, number, contiguous);
    if (type == u'B') return QStringLiteral("B");
    QString text = QString(type) + QString::number(number);
    if (contiguous > 0) text += QStringLiteral("C%1").arg(contiguous);
    return text;
}

} // namespace vm
