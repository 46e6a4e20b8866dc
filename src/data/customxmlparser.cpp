#include "customxmlparser.h"

#include <algorithm>

namespace vm {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

TCustomXMLParser::TCustomXMLParser(QString text) : text_(std::move(text)) {
    ResetRange();
}

void TCustomXMLParser::SetText(const QString& text) {
    text_ = text;
    ResetRange();
}

void TCustomXMLParser::ResetRange() {
    range_.TagLoc = {1, text_.size()};
    range_.CntLoc = {1, text_.size()};
    range_.AtrLoc = {1, 0};
}

qsizetype TCustomXMLParser::NextOpenTag(const QString& name, qsizetype from, qsizetype end) const {
    const QString open = QLatin1Char('<') + name;
    for (qsizetype at = text_.indexOf(open, from); at >= 0; at = text_.indexOf(open, at + 1)) {
        const qsizetype after = at + open.size();
        if (after >= end) return -1;
        const QChar c = text_[after];
        if (isBlank(c) || c == u'/' || c == u'>') return at;
    }
    return -1;
}

qsizetype TCustomXMLParser::OpenTagEnd(qsizetype start, qsizetype end) const {
    const qsizetype gt = text_.indexOf(QLatin1Char('>'), start);
    if (gt < 0 || gt >= end)
        throw EXMLParserError(QStringLiteral("Malformed XML: '>' delimiter not found"));
    return gt;
}

qsizetype TCustomXMLParser::ClosingTagEnd(const QString& name, qsizetype openEnd,
                                          qsizetype end) const {
    const QString close = QStringLiteral("</") + name + QLatin1Char('>');
    int depth = 1;
    qsizetype pos = openEnd + 1;
    for (;;) {
        qsizetype closeAt = text_.indexOf(close, pos);
        if (closeAt >= 0 && closeAt + close.size() > end) closeAt = -1;
        const qsizetype openAt = NextOpenTag(name, pos, closeAt >= 0 ? closeAt : end);
        if (openAt >= 0) {
            // An inner element of the same name: only one with content needs
            // its own closing tag.
            const qsizetype innerEnd = OpenTagEnd(openAt, end);
            if (text_[innerEnd - 1] != u'/') ++depth;
            pos = innerEnd + 1;
            continue;
        }
        if (closeAt < 0)
            throw EXMLParserError(QStringLiteral("Malformed XML: Tag %1 not closed").arg(name));
        pos = closeAt + close.size();
        if (--depth == 0) return pos;
    }
}

bool TCustomXMLParser::AttributesMatch(const TXMLTagData& candidate,
                                       const QString& attrFilter) const {
    QString pattern = attrFilter;
    if (!pattern.endsWith(u'"'))
        pattern += pattern.endsWith(u'=') ? QStringLiteral("\"") : QStringLiteral("=\"");
    return Slice(candidate.AtrLoc).contains(pattern);
}

bool TCustomXMLParser::FindTag(const QString& name, const QString& attrFilter, int index) {
    const qsizetype end = range_.CntLoc.End() - 1; // 0-based, exclusive
    const int wanted = std::max(index, 1);
    int seen = 0;
    for (qsizetype at = range_.CntLoc.From - 1;;) {
        const qsizetype start = NextOpenTag(name, at, end);
        if (start < 0) return false;
        const qsizetype openEnd = OpenTagEnd(start, end);
        const bool selfClosing = text_[openEnd - 1] == u'/';
        const qsizetype nameEnd = start + 1 + name.size();
        const qsizetype attrStop = selfClosing ? openEnd - 1 : openEnd;

        TXMLTagData c;
        if (isBlank(text_[nameEnd]))
            c.AtrLoc = {nameEnd + 2, std::max<qsizetype>(attrStop - nameEnd - 1, 0)};
        else
            c.AtrLoc = {nameEnd + 1, 0};
        const qsizetype tagEnd = selfClosing ? openEnd + 1 : ClosingTagEnd(name, openEnd, end);
        c.TagLoc = {start + 1, tagEnd - start};
        if (selfClosing)
            c.CntLoc = {openEnd + 2, 0};
        else
            c.CntLoc = {openEnd + 2, tagEnd - (name.size() + 3) - (openEnd + 1)};

        const bool chosen =
            attrFilter.isEmpty() ? ++seen == wanted : AttributesMatch(c, attrFilter);
        if (chosen) {
            range_ = c;
            return true;
        }
        at = tagEnd; // past the whole element: its inner elements are not siblings
    }
}

void TCustomXMLParser::InsertAt(qsizetype position, const QString& text) {
    text_.insert(position - 1, text);
    ResetRange();
}

void TCustomXMLParser::InsertAfterTag(const QString& text) {
    InsertAt(range_.TagLoc.End(), text);
}

void TCustomXMLParser::InsertBeforeTag(const QString& text) {
    InsertAt(range_.TagLoc.From, text);
}

void TCustomXMLParser::InsertAtContentStart(const QString& text) {
    InsertAt(range_.CntLoc.From, text);
}

void TCustomXMLParser::DeleteTag() {
    text_.remove(range_.TagLoc.From - 1, range_.TagLoc.Leng);
    ResetRange();
}

} // namespace vm
