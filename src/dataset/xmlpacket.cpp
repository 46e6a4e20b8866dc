// The XML data packet: DATAPACKET > METADATA (FIELDS, PARAMS) and ROWDATA.
// Written exactly as the platform writes it (no line breaks, fixed attribute
// order, NULL as an absent attribute); read leniently.

#include "core/codepage.h"
#include "dataseterrors.h"
#include "packets.h"
#include "valuecodec.h"

#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cstring>

namespace vm {
namespace {

// Depth limit shared by field definitions and row data; the top level is depth 0, so a packet
// fails once it has more than 16 nested levels below it.
constexpr int kMaxNesting = 16;

// A parameter name paired with the binary type word it gets when it is read from a PARAMS
// attribute, which has no Type of its own.
struct KnownParam {
    const char* name;
    uint32_t typeWord;
};
// Dataset parameters written as PARAMS attributes, with their binary types.
const KnownParam kKnownParams[] = {
    {"DEFAULT_ORDER", 0x00820002}, {"PRIMARY_KEY", 0x00820002}, {"UNIQUE_KEY", 0x00820002},
    {"CHANGE_LOG", 0x00820004},    {"LCID", 0x00010004},        {"AUTOINCVALUE", 0x00010004},
    {"MD_FIELDLINKS", 0x00820002},
};

// A Type name used on PARAM elements, paired with its binary type word.
struct XmlType {
    const char* name;
    uint32_t typeWord;
};
// Used both ways: the writer finds a name for a parameter's type word, and the reader turns a Type
// attribute back into a type word.
const XmlType kParamTypes[] = {
    {"i1", 0x00010001},     {"i2", 0x00010002},         {"i4", 0x00010004},
    {"i8", 0x00010008},     {"ui1", 0x00020001},        {"ui2", 0x00020002},
    {"ui4", 0x00020004},    {"boolean", 0x00030002},    {"r8", 0x00040008},
    {"string", 0x00490002}, {"string.uni", 0x004A0002},
};

// The match is exact and case-sensitive, so "lcid" is not taken for LCID and becomes an ordinary
// PARAM child when written.
const KnownParam* knownParam(const QString& name) {
    for (const auto& k : kKnownParams)
        if (name == QLatin1String(k.name)) return &k;
    return nullptr;
}

// --- reading -------------------------------------------------------------------

class XmlPacketReader {
public:
    // The budget is sized from the decoded text's length; every ROW and nested table read later is
    // charged against it.
    explicit XmlPacketReader(const QString& text) : xml_(text), budget_(text.size()) {}

    // Walks the root's children once: METADATA fills the field definitions, parameters and change
    // log, and ROWDATA builds the store from those definitions. Other elements are skipped. A
    // packet with METADATA but no ROWDATA still yields an empty store with the right fields.
    // Parameters are attached after all rows are read, and the change log is applied last.
    std::shared_ptr<TRecordStore> Read() {
        NextElement();
        if (xml_.name() != QLatin1String("DATAPACKET"))
            Fail(QStringLiteral("the root element is not DATAPACKET"));
        std::vector<TFieldDef> defs;
        std::vector<TPacketParam> params;
        std::vector<uint32_t> changeLog;
        bool haveMetadata = false;
        std::shared_ptr<TRecordStore> store;
        RecordsInfo info;
        while (NextChild()) {
            if (xml_.name() == QLatin1String("METADATA")) {
                ReadMetadata(defs, params, changeLog);
                haveMetadata = true;
            } else if (xml_.name() == QLatin1String("ROWDATA")) {
                // Rows can only be decoded once the field definitions are known, so the order of
                // the two elements matters.
                if (!haveMetadata) Fail(QStringLiteral("ROWDATA before METADATA"));
                store = std::make_shared<TRecordStore>(defs);
                ReadRows(*store, 0, &info);
            } else {
                xml_.skipCurrentElement();
            }
        }
        // The loop also ends when the reader stops on an error; checking here reports that error
        // rather than a misleading "no METADATA".
        CheckError();
        if (!haveMetadata) Fail(QStringLiteral("no METADATA element"));
        if (!store) store = std::make_shared<TRecordStore>(defs);
        store->Params() = std::move(params);
        if (!changeLog.empty()) ApplyChangeLog(*store, changeLog, {});
        store->Shrink();
        return store;
    }

private:
    // One RowState byte per top-level row, in the order the rows were added.
    struct RecordsInfo {
        std::vector<uint8_t> status;
    };

    // Every read failure ends here, so each message carries the reader's current line and column.
    [[noreturn]] void Fail(const QString& what) const {
        throw EDataPacketError(
            QStringLiteral("Malformed ClientDataset XML: %1 (line %2, column %3)")
                .arg(what)
                .arg(xml_.lineNumber())
                .arg(xml_.columnNumber()));
    }

    // A truncated document gets its own message; any other parser error passes on the parser's own
    // text.
    void CheckError() {
        if (xml_.hasError() && xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            Fail(xml_.errorString());
        if (xml_.hasError()) Fail(QStringLiteral("unexpected end of the text"));
    }

    // Moves to the next start element anywhere (the root).
    void NextElement() {
        // Only whitespace, comments and processing instructions may come before the root; a DTD or
        // stray text fails at once.
        while (!xml_.atEnd()) {
            const auto t = xml_.readNext();
            if (t == QXmlStreamReader::DTD)
                Fail(QStringLiteral("a document type declaration is not allowed"));
            if (t == QXmlStreamReader::StartElement) return;
            if (t == QXmlStreamReader::Characters && !xml_.isWhitespace())
                Fail(QStringLiteral("text outside the packet"));
        }
        CheckError();
        Fail(QStringLiteral("no DATAPACKET element"));
    }

    // Moves to the next child start element of the current element; false at its end.
    bool NextChild() {
        // Text, comments and whitespace between children are passed over. Returning false at an
        // end element consumes the parent's end tag, so the caller's element is finished.
        while (!xml_.atEnd()) {
            const auto t = xml_.readNext();
            if (t == QXmlStreamReader::StartElement) return true;
            if (t == QXmlStreamReader::EndElement) return false;
            if (t == QXmlStreamReader::DTD)
                Fail(QStringLiteral("a document type declaration is not allowed"));
        }
        CheckError();
        return false;
    }

    // An absent or empty attribute counts as 0. For example, WIDTH="300" gives 300, and WIDTH="-1"
    // or WIDTH="70000" fails.
    int IntAttribute(const QXmlStreamAttributes& a, const char* name) {
        const QStringView v = a.value(QLatin1String(name));
        if (v.isEmpty()) return 0;
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < 0 || n > 0xFFFF)
            Fail(QStringLiteral("%1=\"%2\" is not a number from 0 to 65535")
                     .arg(QLatin1String(name), v.toString()));
        return n;
    }

    std::vector<TFieldDef> ReadFields(int depth) {
        if (depth > kMaxNesting)
            Fail(QStringLiteral("nested tables deeper than %1 levels").arg(kMaxNesting));
        std::vector<TFieldDef> defs;
        while (NextChild()) {
            if (xml_.name() != QLatin1String("FIELD")) {
                xml_.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = xml_.attributes();
            // A name that was changed to fit as an XML attribute is written as fieldname next to
            // attrname, so fieldname wins when both are present.
            const QString attrName = a.value(QLatin1String("attrname")).toString();
            QString name = a.value(QLatin1String("fieldname")).toString();
            if (name.isEmpty()) name = attrName;
            if (name.isEmpty()) Fail(QStringLiteral("FIELD without attrname"));
            TFieldDef def;
            try {
                def = TFieldDef::FromXmlType(name, a.value(QLatin1String("fieldtype")).toString(),
                                             a.value(QLatin1String("SUBTYPE")).toString(),
                                             IntAttribute(a, "WIDTH"), IntAttribute(a, "DECIMALS"));
            } catch (const EDataPacketError& e) {
                // Rethrown through Fail so that the type error gains a line and column.
                Fail(e.message());
            }
            // Only the text "true" in any case sets a flag; "1" or "yes" leaves it clear.
            auto flag = [&](const char* attr, uint16_t bit) {
                if (a.value(QLatin1String(attr))
                        .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                    def.attributes |= bit;
            };
            flag("hidden", faHidden);
            flag("readonly", faReadOnly);
            flag("required", faRequired);
            flag("linkfield", faLink);
            // A nested field's own FIELDS element gives its children, at one level deeper. Reading
            // its children to the end consumes the FIELD end tag, just as skipCurrentElement does
            // for a plain field.
            if (def.IsNested()) {
                while (NextChild()) {
                    if (xml_.name() == QLatin1String("FIELDS"))
                        def.children = ReadFields(depth + 1);
                    else
                        xml_.skipCurrentElement();
                }
            } else {
                xml_.skipCurrentElement();
            }
            try {
                // Runs after the flags and children are set, so it checks the complete definition.
                def.Normalize();
            } catch (const EDataPacketError& e) {
                Fail(e.message());
            }
            defs.push_back(std::move(def));
        }
        return defs;
    }

    void ReadMetadata(std::vector<TFieldDef>& defs, std::vector<TPacketParam>& params,
                      std::vector<uint32_t>& log) {
        while (NextChild()) {
            if (xml_.name() == QLatin1String("FIELDS")) {
                defs = ReadFields(0);
            } else if (xml_.name() == QLatin1String("PARAMS")) {
                // Attributes on PARAMS itself are parameters without a Type, typed from
                // kKnownParams. CHANGE_LOG is the exception: its space-separated numbers go to the
                // log and not to the parameters, and any part that is not an unsigned number
                // fails.
                for (const auto& attr : xml_.attributes()) {
                    const QString name = attr.name().toString();
                    if (name == QLatin1String("CHANGE_LOG")) {
                        for (const auto& part : attr.value().split(u' ', Qt::SkipEmptyParts)) {
                            bool ok = false;
                            log.push_back(part.toUInt(&ok));
                            if (!ok)
                                Fail(
                                    QStringLiteral("CHANGE_LOG holds \"%1\"").arg(part.toString()));
                        }
                    } else {
                        params.push_back(PacketParamFromText(name, attr.value().toString()));
                    }
                }
                // Children of PARAMS carry an explicit Type.
                while (NextChild()) {
                    if (xml_.name() == QLatin1String("PARAM")) {
                        const auto a = xml_.attributes();
                        params.push_back(
                            PacketParamFromText(a.value(QLatin1String("Name")).toString(),
                                                a.value(QLatin1String("Value")).toString(),
                                                a.value(QLatin1String("Type")).toString()));
                    }
                    // Each child is skipped to its end whether or not it was a PARAM, so NextChild
                    // moves on to the next sibling.
                    xml_.skipCurrentElement();
                }
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    // Finds the column of a ROW attribute.  Rows repeat the same attributes in
    // the same order, so the column found at the same place last time is
    // tried first, without building a string.
    class ColumnFinder {
    public:
        // Column names go through XmlAttributeName, the same mapping the writer uses, so written
        // attributes always map back to their columns.
        explicit ColumnFinder(const TRecordStore& store) {
            for (int c = 0; c < store.FieldCount(); ++c) {
                names_.push_back(XmlAttributeName(store.Defs()[size_t(c)].name));
                index_.insert(names_.back(), c);
            }
        }
        // place: the attribute's position in its element, or kNoPlace.
        int Find(QStringView name, size_t place) {
            // A cache hit is a string comparison with no allocation. Unknown attributes are cached
            // as -1 and always take the hash lookup.
            if (place < lastAt_.size() && lastAt_[place] >= 0 &&
                names_[size_t(lastAt_[place])] == name)
                return lastAt_[place];
            const int c = index_.value(name.toString(), -1);
            // Caching stops at 4096 positions, so a row with a huge attribute list cannot grow the
            // cache without bound. kNoPlace is never below that limit, so lookups for nested table
            // elements are never cached.
            if (place < kMaxPlaces) {
                if (place >= lastAt_.size()) lastAt_.resize(place + 1, -1);
                lastAt_[place] = c;
            }
            return c;
        }
        // For example, if every row lists ID, NAME, QTY, the second row's NAME at place 1 matches
        // the cached column at once.
        static constexpr size_t kMaxPlaces = 4096;
        static constexpr size_t kNoPlace = SIZE_MAX;

    private:
        std::vector<QString> names_;
        QHash<QString, int> index_;
        std::vector<int> lastAt_;
    };

    void ReadRows(TRecordStore& store, int depth, RecordsInfo* info) {
        if (depth > kMaxNesting)
            Fail(QStringLiteral("nested rows deeper than %1 levels").arg(kMaxNesting));
        ColumnFinder columns(store);
        // The per-record cost is computed once per table and charged for each ROW.
        const uint64_t recordBytes = TPacketBudget::RecordBytes(store.Defs());
        std::vector<uint32_t> order;
        while (NextChild()) {
            // A row that cannot be read is an error, never a row less: a
            // damaged tag would otherwise drop a place and its votes.
            if (!xml_.name().startsWith(QLatin1String("ROW")))
                Fail(QStringLiteral("unknown element <%1> among the rows")
                         .arg(xml_.name().toString()));
            // The charge comes before AddRecord, so the row is counted before the store grows.
            budget_.ChargeRecords(1, recordBytes, "ROW at line", xml_.lineNumber());
            // The record exists before its attributes are decoded, so an attribute that is absent
            // leaves that column as the store's default for a new record.
            const uint32_t row = store.AddRecord();
            uint8_t status = 0;
            const QXmlStreamAttributes attributes = xml_.attributes();
            for (qsizetype i = 0; i < attributes.size(); ++i) {
                const auto& attr = attributes[i];
                const QStringView name = attr.name();
                if (name == QLatin1String("RowState")) {
                    bool ok = false;
                    // RowState is not a column. It is kept apart and decides below whether the row
                    // is in the order.
                    status = uint8_t(attr.value().toUInt(&ok));
                    if (!ok) Fail(QStringLiteral("RowState=\"%1\"").arg(attr.value().toString()));
                    continue;
                }
                // The attribute's position i is the cache key for the column lookup.
                const int col = columns.Find(name, size_t(i));
                if (col < 0) continue; // an attribute of no column
                const TFieldDef& def = store.Defs()[size_t(col)];
                // Nested tables come as child elements, so an attribute with a nested column's
                // name is ignored.
                if (def.IsNested()) continue;
                try {
                    store.SetRaw(col, row, codec::FromXml(def, attr.value().toString()));
                } catch (const EDatabaseError& e) {
                    // The row is reported as 1-based, so the store's record 0 appears as "ROW 1".
                    Fail(QStringLiteral("ROW %1: %2").arg(row + 1).arg(e.message()));
                }
            }
            while (NextChild()) { // nested tables: <X><ROWX .../></X>
                // A child element's name is the nested column's attribute name; its rows follow
                // inside it, for example <Items><ROWItems .../></Items>.
                const int col = columns.Find(xml_.name(), ColumnFinder::kNoPlace);
                if (col < 0 || !store.Defs()[size_t(col)].IsNested()) {
                    xml_.skipCurrentElement();
                    continue;
                }
                // The nested table's definitions are charged before its store is created.
                budget_.ChargeNested(store.Defs()[size_t(col)].children, "nested table at line",
                                     xml_.lineNumber());
                auto child = std::make_shared<TRecordStore>(store.Defs()[size_t(col)].children);
                // Row states of nested rows are not collected, only their exclusion from the
                // nested order.
                ReadRows(*child, depth + 1, nullptr);
                store.SetNested(col, row, std::move(child));
            }
            if (info) info->status.push_back(status);
            // A row whose RowState has either of the two low bits set is kept in the store but
            // left out of the visible order; a row with RowState 4 stays in the order.
            if (!(status & 3)) order.push_back(row);
        }
        // The writer walks only this order, so rows left out here are never written back as rows.
        store.SetOrder(std::move(order));
    }

public:
    // Letters and "_" may stand anywhere, and digits, "-" and "." may follow the first character;
    // anything else becomes "_". For example, "1st name" becomes "_st_name". Two names can map to
    // one result, and only the last one is kept in the reader's index.
    static QString XmlAttributeName(const QString& name) {
        QString out = name;
        for (qsizetype i = 0; i < out.size(); ++i) {
            const QChar c = out[i];
            const bool ok =
                c.isLetter() || c == u'_' || (i > 0 && (c.isDigit() || c == u'-' || c == u'.'));
            if (!ok) out[i] = u'_';
        }
        return out;
    }

private:
    QXmlStreamReader xml_;
    TPacketBudget budget_;
};

// --- writing -------------------------------------------------------------------

void escape(QString& out, QStringView text, bool ansi) {
    // Markup characters become entities, and CR, LF, TAB and backslash become numeric references,
    // so values survive attribute-value normalisation. For example, a line break is written as
    // &#010;.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        case '\r':
            out += QLatin1String("&#013;");
            break;
        case '\n':
            out += QLatin1String("&#010;");
            break;
        case '\t':
            out += QLatin1String("&#009;");
            break;
        case '\\':
            out += QLatin1String("&#092;");
            break;
        default:
            // A valid surrogate pair is one character. In the code-page output it can only be a
            // reference, so U+1F600 becomes &#128512;. In Unicode output the pair is copied as it
            // stands.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
                if (ansi)
                    out += QStringLiteral("&#%1;").arg(uint(code));
                else
                    out += text.mid(i, 2);
                ++i;
            } else if (c.unicode() < 0x20 || c.isSurrogate() ||
                       (ansi && c.unicode() >= 0x80 &&
                        FromWindows1252(ToWindows1252(QString(c))) != c)) {
                // Control characters and lone surrogates cannot stand in XML
                // text as they are; neither can characters the code page lacks.
                out += QStringLiteral("&#%1;").arg(c.unicode());
            } else {
                // Reached for characters that are printable and, in code-page output, survive a
                // round trip through Windows-1252. For example, "é" is copied, but "Ω" becomes
                // &#937; above.
                out += c;
            }
        }
    }
}

// The value is escaped here, so callers pass raw text. The name is written as given, and callers
// supply names already fit for XML.
void attribute(QString& out, const char* name, QStringView value, bool ansi) {
    out += QLatin1Char(' ');
    out += QLatin1String(name);
    out += QLatin1String("=\"");
    escape(out, value, ansi);
    out += QLatin1Char('"');
}

void attribute(QString& out, const QString& name, QStringView value, bool ansi) {
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    escape(out, value, ansi);
    out += QLatin1Char('"');
}

// Known parameters become attributes of PARAMS, and the rest become PARAM children with Name,
// Value and Type. This matches the two forms the reader accepts. With no other parameters, the
// element is self-closed.
void writeParamsElement(QString& out, const std::vector<TPacketParam>& params, bool ansi) {
    out += QLatin1String("<PARAMS");
    std::vector<const TPacketParam*> children;
    for (const auto& p : params) {
        if (knownParam(p.name))
            attribute(out, p.name, PacketParamText(p), ansi);
        else
            children.push_back(&p);
    }
    if (children.empty()) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    for (const TPacketParam* p : children) {
        out += QLatin1String("<PARAM");
        attribute(out, "Name", p->name, ansi);
        attribute(out, "Value", PacketParamText(*p), ansi);
        attribute(out, "Type", PacketParamXmlType(*p), ansi);
        attribute(out, "Roundtrip", u"True", ansi);
        out += QLatin1String("/>");
    }
    out += QLatin1String("</PARAMS>");
}

void writeFields(QString& out, const std::vector<TFieldDef>& defs, bool ansi) {
    out += QLatin1String("<FIELDS>");
    for (const TFieldDef& d : defs) {
        out += QLatin1String("<FIELD");
        // The reader falls back from fieldname to attrname, so fieldname is written only when the
        // mapping changed the name.
        const QString attrName = XmlPacketReader::XmlAttributeName(d.name);
        if (attrName != d.name) attribute(out, "fieldname", d.name, ansi);
        attribute(out, "attrname", attrName, ansi);
        attribute(out, "fieldtype", d.XmlTypeName(), ansi);
        if (d.attributes & faReadOnly) attribute(out, "readonly", u"true", ansi);
        if (d.attributes & faRequired) attribute(out, "required", u"true", ansi);
        if (d.attributes & faHidden) attribute(out, "hidden", u"true", ansi);
        if (d.attributes & faLink) attribute(out, "linkfield", u"true", ansi);
        // Varying bytes carry a subtype in XML only, to tell them from fixed bytes.
        const QString subtype =
            d.type == TFieldType::ftVarBytes ? QStringLiteral("VarBytes") : d.PacketSubtype();
        if (!subtype.isEmpty()) attribute(out, "SUBTYPE", subtype, ansi);
        // WIDTH is written only where the definition asks for it. DECIMALS is written only for the
        // two BCD types.
        if (d.WritesWidth()) attribute(out, "WIDTH", QString::number(d.size), ansi);
        if (d.type == TFieldType::ftBCD || d.type == TFieldType::ftFMTBcd)
            attribute(out, "DECIMALS", QString::number(d.decimals), ansi);
        if (d.IsNested()) {
            out += QLatin1Char('>');
            writeFields(out, d.children, ansi);
            // Each nested field gets an empty PARAMS element after its children.
            out += QLatin1String("<PARAMS/></FIELD>");
        } else {
            out += QLatin1String("/>");
        }
    }
    out += QLatin1String("</FIELDS>");
}

void writeRows(QString& out, const TRecordStore& store, const QString& rowName, bool ansi) {
    std::vector<QString> names;
    for (const auto& d : store.Defs())
        names.push_back(XmlPacketReader::XmlAttributeName(d.name));
    // Only rows in the store's order are written, in that order. A NULL column is left out as an
    // attribute, and the reader later leaves it at the new record's default.
    for (uint32_t row : store.Order()) {
        out += QLatin1Char('<');
        out += rowName;
        bool hasNested = false;
        for (int c = 0; c < store.FieldCount(); ++c) {
            if (store.IsNull(c, row)) continue;
            const TFieldDef& d = store.Defs()[size_t(c)];
            if (d.IsNested()) {
                hasNested = true;
                continue;
            }
            attribute(out, names[size_t(c)], codec::ToXml(d, store.Raw(c, row)), ansi);
        }
        // A row without non-null nested tables stays a self-closed element.
        if (!hasNested) {
            out += QLatin1String("/>");
            continue;
        }
        out += QLatin1Char('>');
        for (int c = 0; c < store.FieldCount(); ++c) {
            const TFieldDef& d = store.Defs()[size_t(c)];
            if (!d.IsNested() || store.IsNull(c, row)) continue;
            out += QLatin1Char('<') + names[size_t(c)] + QLatin1Char('>');
            if (const auto& child = store.Nested(c, row))
                writeRows(out, *child, QStringLiteral("ROW") + names[size_t(c)], ansi);
            out += QLatin1String("</") + names[size_t(c)] + QLatin1Char('>');
        }
        out += QLatin1String("</") + rowName + QLatin1Char('>');
    }
}

// The header is followed by two spaces and the packet on one line, built in a fixed order: fields,
// parameters, rows.
QString packetText(const TRecordStore& store, const char* header, bool ansi) {
    QString out = QLatin1String(header);
    out += QLatin1String("  <DATAPACKET Version=\"2.0\"><METADATA>");
    writeFields(out, store.Defs(), ansi);
    writeParamsElement(out, store.Params(), ansi);
    out += QLatin1String("</METADATA><ROWDATA>");
    writeRows(out, store, QStringLiteral("ROW"), ansi);
    out += QLatin1String("</ROWDATA></DATAPACKET>");
    return out;
}

// A byte-order mark decides the encoding first and is dropped. Without one, only an encoding
// attribute naming UTF-8 gives UTF-8. Anything else, including UTF-8 bytes with no declaration, is
// read as Windows-1252.
QString decodeXmlBytes(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d.decode(bytes.sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d.decode(bytes.sliced(2));
    }
    // The declaration says UTF-8, or the text is the 8-bit code page.
    const qsizetype end = bytes.indexOf("?>");
    // The declaration is searched up to "?>", or within the first 200 bytes when there is none,
    // and lowered so "UTF-8" and "utf-8" both match.
    const QByteArray declaration =
        bytes.first(end < 0 ? std::min<qsizetype>(bytes.size(), 200) : end).toByteArray().toLower();
    const qsizetype enc = declaration.indexOf("encoding");
    if (enc >= 0 && declaration.indexOf("utf-8", enc) >= 0) return QString::fromUtf8(bytes);
    return FromWindows1252(bytes.data(), bytes.size());
}

} // namespace

// The bytes are decoded first, so the reader only ever sees text.
std::shared_ptr<TRecordStore> ReadXmlPacket(QByteArrayView bytes) {
    return ReadXmlPacketText(decodeXmlBytes(bytes));
}

std::shared_ptr<TRecordStore> ReadXmlPacketText(const QString& text) {
    QString t = text;
    // A leading U+FEFF is removed so that a declaration at the very start is still found below.
    if (t.startsWith(QChar(0xFEFF))) t.remove(0, 1);
    // The reader would trust an encoding named in the declaration; the text
    // is already decoded, so that name is dropped.
    if (t.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = t.indexOf(QLatin1String("?>"));
        // For example, <?xml version="1.0" encoding="windows-1252"?> becomes <?xml
        // version="1.0"?>. Only a declaration with a closing "?>" is replaced.
        if (end > 0) t.replace(0, end + 2, QStringLiteral("<?xml version=\"1.0\"?>"));
    }
    XmlPacketReader reader(t);
    return reader.Read();
}

QString WriteXmlPacketText(const TRecordStore& store) {
    return packetText(store, "<?xml version=\"1.0\" standalone=\"yes\"?>", false);
}

// The UTF-8 form keeps characters as they are. The code-page form escapes, as references, the
// characters that Windows-1252 cannot hold, before the text is converted.
QByteArray WriteXmlPacket(const TRecordStore& store, bool utf8) {
    if (utf8)
        return packetText(store, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
                          false)
            .toUtf8();
    return ToWindows1252(packetText(store, "<?xml version=\"1.0\" standalone=\"yes\"?>", true));
}

// --- parameters ----------------------------------------------------------------

QString PacketParamText(const TPacketParam& p) {
    // SizeOf gives the element width for numbers and arrays, and the width of the length prefix
    // for varying values.
    const uint32_t size = packet::SizeOf(p.typeWord);
    const uint32_t code = packet::CodeOf(p.typeWord);
    const QByteArray& v = p.value;
    // The number is read little-endian from at. The result is empty when the bytes run past the
    // value or the width is 0 or over 8.
    auto number = [&](qsizetype at, uint32_t bytes) -> QString {
        if (at + qsizetype(bytes) > v.size() || bytes == 0 || bytes > 8) return {};
        uint64_t x = 0;
        std::memcpy(&x, v.constData() + at, bytes);
        // Narrow integers are sign-extended by shifting. For example, two bytes FE FF give x =
        // 0xFFFE, shift 48, and -2.
        if (code == packet::cdInt && bytes < 8) {
            const int shift = 64 - 8 * int(bytes);
            return QString::number(int64_t(x << shift) >> shift);
        }
        if (code == packet::cdFloat && bytes == 8) {
            double d;
            std::memcpy(&d, &x, 8);
            // Sixteen significant digits, so most doubles read back equal.
            return QString::number(d, 'g', 16);
        }
        if (code == packet::cdBool) return x ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return QString::number(x);
    };
    // The first 4 bytes are the element count, then the elements of width size. The loop stops at
    // the count or at the last whole element. For example, a count of 3 at width 4 needs 16 bytes.
    if (p.typeWord & packet::kArray) {
        // Readers refuse zero-byte elements; a parameter built otherwise still
        // lists no more elements than its bytes hold.
        if (v.size() < 4 || size == 0) return {};
        uint32_t count = 0;
        std::memcpy(&count, v.constData(), 4);
        QStringList parts;
        for (uint32_t i = 0; i < count && 4 + qsizetype(i + 1) * size <= v.size(); ++i)
            parts << number(4 + qsizetype(i) * size, size);
        return parts.join(u' ');
    }
    // The length prefix is skipped without being read, and the rest is the text. Wide text is
    // UTF-16 with no terminator, and narrow text drops one trailing NUL.
    if (p.typeWord & packet::kVarying) {
        if (v.size() < qsizetype(size)) return {};
        QByteArray data = v.mid(size);
        if (code == packet::cdWideString)
            return QString(reinterpret_cast<const QChar*>(data.constData()), data.size() / 2);
        if (data.endsWith('\0')) data.chop(1);
        return FromWindows1252(data);
    }
    return number(0, size);
}

// The array bit is masked off, so an array of 4-byte integers is still "i4". Any word not in the
// table is called "string".
QString PacketParamXmlType(const TPacketParam& p) {
    for (const auto& t : kParamTypes)
        if (t.typeWord == (p.typeWord & ~packet::kArray)) return QLatin1String(t.name);
    return QStringLiteral("string");
}

TPacketParam PacketParamFromText(const QString& name, const QString& text, const QString& xmlType) {
    TPacketParam p;
    p.name = name;
    // A known name takes its fixed type only when no Type was given. Otherwise the Type text is
    // looked up, and an unknown or empty Type keeps text as the default.
    if (const KnownParam* k = knownParam(name); k && xmlType.isEmpty())
        p.typeWord = k->typeWord;
    else {
        p.typeWord = 0x00490002; // text, with a 2-byte length
        for (const auto& t : kParamTypes)
            if (xmlType == QLatin1String(t.name)) p.typeWord = t.typeWord;
    }
    const uint32_t size = packet::SizeOf(p.typeWord);
    const uint32_t code = packet::CodeOf(p.typeWord);
    // Floats always take 8 bytes. Other items are written little-endian in size bytes, and wider
    // values are cut to their low bytes.
    auto append = [&](const QString& item) {
        if (code == packet::cdFloat) {
            const double d = item.toDouble();
            p.value.append(reinterpret_cast<const char*>(&d), 8);
            return;
        }
        // Booleans are 1 only for "true" in any case. Unsigned items are parsed again as unsigned,
        // so values above the signed maximum keep their bits.
        uint64_t x = code == packet::cdBool
                         ? (item.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0)
                         : uint64_t(item.toLongLong());
        if (code == packet::cdUInt) x = item.toULongLong();
        for (uint32_t i = 0; i < size; ++i)
            p.value.append(char((x >> (8 * i)) & 0xFF));
    };
    // For example, "1 2 3" as an array of i4 gives a count of 3 and then 12 bytes, 16 bytes in
    // all.
    if (p.typeWord & packet::kArray) {
        const QStringList items = text.split(u' ', Qt::SkipEmptyParts);
        const uint32_t count = uint32_t(items.size());
        p.value.append(reinterpret_cast<const char*>(&count), 4);
        for (const QString& item : items)
            append(item);
    } else if (p.typeWord & packet::kVarying) {
        // Narrow text gets a NUL, so "ab" is stored as the length 03 00 and then "ab\0". Wide text
        // is its UTF-16 units with no terminator, so "ab" has length 4.
        QByteArray data;
        if (code == packet::cdWideString)
            data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        else
            data = ToWindows1252(text) + '\0';
        for (uint32_t i = 0; i < size; ++i)
            p.value.append(char((uint64_t(data.size()) >> (8 * i)) & 0xFF));
        p.value.append(data);
    } else {
        append(text);
    }
    return p;
}

} // namespace vm
