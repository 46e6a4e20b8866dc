// TCustomXMLParser: a tag locator that edits an XML text in place.
//
// It builds no tree: it finds elements by searching the text, keeps the
// element it found as the current range (the whole element, its content and
// its attribute text, as 1-based positions and lengths), and inserts or
// deletes text around that range.  Everything else in the text is left byte
// for byte as it was, which is what editing a data packet's field list needs.
//
// A search only looks inside the current content range, and only at
// elements that are not inside another element of the same name there, so a
// field of a nested table is never taken for a field of the table around it.
// Malformed text throws EXMLParserError: "Malformed XML: '>' delimiter not
// found" for an open tag without its end, "Malformed XML: Tag NAME not
// closed" for an element without its closing tag.
#pragma once

#include "core/errors.h"

#include <QString>

namespace vm {

class EXMLParserError : public Exception {
public:
    using Exception::Exception;
};

struct TLocation {
    qsizetype From = 1; // 1-based position of the first character
    qsizetype Leng = 0;
    qsizetype End() const { return From + Leng; } // first position after it
};

struct TXMLTagData {
    TLocation TagLoc; // the whole element, from "<" to the end of its closing tag
    TLocation CntLoc; // between the open tag and the closing tag
    TLocation AtrLoc; // the attribute text of the open tag
};

class TCustomXMLParser {
public:
    explicit TCustomXMLParser(QString text = {});
    virtual ~TCustomXMLParser() = default;

    const QString& Text() const { return text_; }
    void SetText(const QString& text);
    const TXMLTagData& Range() const { return range_; }

    // The whole text becomes the range to search in.
    void ResetRange();
    // Looks in the current content range for an element Name: the first whose
    // attribute text contains attrFilter (completed with ="" unless it ends in
    // a double quote), or without a filter the index-th one (1-based).  A
    // found element becomes the current range.
    bool FindTag(const QString& name, const QString& attrFilter = {}, int index = 1);

    QString TagText() const { return Slice(range_.TagLoc); }
    QString ContentText() const { return Slice(range_.CntLoc); }
    QString AttributeText() const { return Slice(range_.AtrLoc); }

    // Edits around the current element.  The range is reset afterwards,
    // because the positions it held no longer describe the text.
    void InsertAfterTag(const QString& text);
    void InsertBeforeTag(const QString& text);
    void InsertAtContentStart(const QString& text);
    void DeleteTag();

private:
    // Index (0-based) of the next "<name" occurrence at or after from and
    // before end that is followed by a blank, "/" or ">"; -1 when none.
    qsizetype NextOpenTag(const QString& name, qsizetype from, qsizetype end) const;
    // Index of the ">" that ends the open tag at start; throws when none.
    qsizetype OpenTagEnd(qsizetype start, qsizetype end) const;
    // Index just past the closing tag matching the open tag ending at
    // openEnd; throws when the element is not closed before end.
    qsizetype ClosingTagEnd(const QString& name, qsizetype openEnd, qsizetype end) const;
    bool AttributesMatch(const TXMLTagData& candidate, const QString& attrFilter) const;
    QString Slice(const TLocation& loc) const { return text_.mid(loc.From - 1, loc.Leng); }
    void InsertAt(qsizetype position, const QString& text);

    QString text_;
    TXMLTagData range_;
};

} // namespace vm
