#include "commatext.h"

namespace vm {

namespace {

// Reads one item starting at pos (blanks already skipped); leaves pos on the
// separating comma or at the end.
QString readItem(const QString& text, qsizetype& pos) {
    QString item;
    if (pos < text.size() && text[pos] == u'"') {
        ++pos;
        while (pos < text.size()) {
            if (text[pos] == u'"') {
                if (pos + 1 < text.size() && text[pos + 1] == u'"') {
                    item += u'"';
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            item += text[pos++];
        }
        // Anything between the closing quote and the comma belongs to the item.
        while (pos < text.size() && text[pos] != u',')
            item += text[pos++];
        return item.trimmed();
    }
    while (pos < text.size() && text[pos] != u',')
        item += text[pos++];
    return item.trimmed();
}

} // namespace

QStringList SplitCommaText(const QString& text) {
    QStringList items;
    qsizetype pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos].isSpace())
            ++pos;
        const QString item = readItem(text, pos);
        if (!item.isEmpty()) items.append(item);
        if (pos < text.size()) ++pos; // the comma
    }
    return items;
}

} // namespace vm
