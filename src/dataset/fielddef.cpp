/*
 * Maps column types between three forms: the in-memory TFieldType, the binary packet type word (a
 * type code in bits 16 to 21, flag bits, and a byte size or prefix size in the low 16 bits), and
 * the XML fieldtype name with its subtype text. Normalize() goes from a type and width to the type
 * word and storage sizes. FromTypeWord and FromXmlType go the other way and return a definition
 * whose type, and storage sizes where set, agree with that word or name. XmlTypeName and
 * PacketSubtype give the texts written back out. Every combination that cannot be represented ends
 * in badType, which throws EDataPacketError.
 */
#include "fielddef.h"

#include "dataseterrors.h"

namespace vm {
namespace {

struct BlobSubtype {
    const char* name;
    TFieldType type;
};
// Subtype text for each blob type, read in both directions: blobTypeFor turns packet text into a
// type, and PacketSubtype turns a blob type back into its text when no subtype text was kept.
const BlobSubtype kBlobSubtypes[] = {
    {"Binary", TFieldType::ftBlob},       {"Text", TFieldType::ftMemo},
    {"Graphics", TFieldType::ftGraphic},  {"TypedBinary", TFieldType::ftTypedBinary},
    {"Formatted", TFieldType::ftFmtMemo}, {"Ole", TFieldType::ftParadoxOle},
    {"DBaseOle", TFieldType::ftDBaseOle}, {"WideText", TFieldType::ftWideMemo},
};

// Matches without regard to case, so "memo" gives ftMemo; an empty or unlisted subtype falls back
// to plain ftBlob rather than failing.
TFieldType blobTypeFor(const QString& subtype) {
    for (const auto& b : kBlobSubtypes)
        if (subtype.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0) return b.type;
    return TFieldType::ftBlob;
}

// Never returns, so callers can use it as the last statement of a branch that must produce a
// value, as the sized lambda in FromTypeWord does.
[[noreturn]] void badType(const QString& name, const QString& what) {
    throw EDataPacketError(
        QStringLiteral("Field \"%1\" has an unsupported type: %2").arg(name, what));
}

// Length-prefix bytes for a varying value of the given width: width 253 gives 254 < 255 and a
// 1-byte prefix, while width 254 gives 255 and a 2-byte prefix.
int prefixForWidth(int width) {
    return (width + 1) < 255 ? 1 : 2;
}

} // namespace

// Sized types always carry a width; blobs carry one only when a positive size was set.
bool TFieldDef::WritesWidth() const {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return true;
    default:
        // Non-blob types outside the list never write a width, whatever size holds.
        return IsBlob() && size > 0;
    }
}

// The same eight types as kBlobSubtypes; Normalize's default branch accepts exactly these.
bool TFieldDef::IsBlob() const {
    switch (type) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftWideMemo:
        return true;
    default:
        return false;
    }
}

bool TFieldDef::IsText() const {
    return type == TFieldType::ftString || type == TFieldType::ftWideString ||
           type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo ||
           type == TFieldType::ftWideMemo;
}

// Integers, reals, currency and BCD count as numeric; booleans, dates and times do not.
bool TFieldDef::IsNumeric() const {
    switch (type) {
    case TFieldType::ftShortint:
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftByte:
    case TFieldType::ftWord:
    case TFieldType::ftLongWord:
    case TFieldType::ftUInt64:
    case TFieldType::ftAutoInc:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftSingle:
    case TFieldType::ftExtended:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// Fills typeWord, valueSize and prefixSize from type and size, first replacing a missing or
// out-of-range width with a default where the type allows one. Nested tables recurse into their
// children.
void TFieldDef::Normalize() {
    using namespace packet;
    // A fixed value: the low 16 bits of the word hold its byte count. For example, ftSmallint
    // gives cdInt 1 and 2 bytes, so typeWord is 0x00010002.
    auto fixed = [&](uint32_t code, int bytes) {
        valueSize = bytes;
        prefixSize = 0;
        typeWord = (code << 16) | uint32_t(bytes);
    };
    // A varying value: the low bits hold the prefix size and kVarying is set. For example,
    // ftString of width 20 gives (9 << 16) | 0x00400000 | 1 = 0x00490001.
    auto varying = [&](uint32_t code, int prefix) {
        valueSize = 0;
        prefixSize = prefix;
        typeWord = (code << 16) | kVarying | uint32_t(prefix);
    };
    switch (type) {
    case TFieldType::ftShortint:
        fixed(cdInt, 1);
        break;
    case TFieldType::ftSmallint:
        fixed(cdInt, 2);
        break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        fixed(cdInt, 4);
        break;
    case TFieldType::ftLargeint:
        fixed(cdInt, 8);
        break;
    case TFieldType::ftByte:
        fixed(cdUInt, 1);
        break;
    case TFieldType::ftWord:
        fixed(cdUInt, 2);
        break;
    case TFieldType::ftLongWord:
        fixed(cdUInt, 4);
        break;
    case TFieldType::ftUInt64:
        fixed(cdUInt, 8);
        break;
    case TFieldType::ftBoolean:
        fixed(cdBool, 2);
        break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        fixed(cdFloat, 8);
        break;
    case TFieldType::ftExtended:
        fixed(cdFloat, 10);
        break;
    case TFieldType::ftSingle:
        fixed(cdSingle, 4);
        break;
    case TFieldType::ftBCD:
        // A BCD precision of 0 or above 64 becomes 32 digits. The scale must then lie between 0
        // and the precision.
        if (size <= 0 || size > 64) size = 32;
        if (decimals < 0 || decimals > size)
            badType(name, QStringLiteral("fixed with %1 decimals").arg(decimals));
        // Two header bytes plus one byte per two digits, rounded up: precision 32 or 31 both give
        // 2 + 16 = 18 bytes.
        fixed(cdBcd, 2 + (size + 1) / 2);
        break;
    case TFieldType::ftFMTBcd:
        if (size <= 0 || size > 64) size = 32;
        if (decimals < 0 || decimals > size)
            badType(name, QStringLiteral("fixedFMT with %1 decimals").arg(decimals));
        // FMTBcd always takes 34 bytes, whatever the precision.
        fixed(cdFmtBcd, 34);
        break;
    case TFieldType::ftDate:
        fixed(cdDate, 4);
        break;
    case TFieldType::ftTime:
        fixed(cdTime, 4);
        break;
    case TFieldType::ftDateTime:
        fixed(cdDateTime, 8);
        break;
    case TFieldType::ftTimeStamp:
        fixed(cdTimeStamp, 16);
        break;
    case TFieldType::ftString:
        // Missing string widths default to 20 characters, and wide strings to 40. The width then
        // chooses the prefix size.
        if (size <= 0) size = 20;
        varying(cdString, prefixForWidth(size));
        break;
    case TFieldType::ftWideString:
        if (size <= 0) size = 40;
        varying(cdWideString, prefixForWidth(size));
        break;
    case TFieldType::ftBytes:
        // Fixed bytes have no default width: a width of 0, or one too large for the 16-bit size
        // field, is rejected.
        if (size <= 0 || size > 0xFFFF)
            badType(name, QStringLiteral("bytes of width %1").arg(size));
        fixed(cdBytes, size);
        break;
    case TFieldType::ftVarBytes:
        if (size <= 0) size = 16;
        varying(cdBytes, prefixForWidth(size));
        break;
    case TFieldType::ftDataSet:
        valueSize = 0;
        prefixSize = 0;
        // A nested table has no value size; the low bits hold its child column count, and every
        // child is normalized in turn.
        typeWord = (cdNested << 16) | kEmbeddedTable | uint32_t(children.size());
        for (auto& c : children)
            c.Normalize();
        break;
    // badType does not return, so this case never falls into the default branch.
    case TFieldType::ftUnknown:
        badType(name, QStringLiteral("unknown"));
    default:
        // Only blob types reach this branch, and they are stored as varying bytes with a 4-byte
        // length prefix.
        if (!IsBlob()) badType(name, QStringLiteral("unknown"));
        varying(cdBytes, 4);
        break;
    }
}

// Builds a definition from a packet type word. The code picks the type family and the low 16 bits
// pick the exact type, together with the Autoinc or Money subtype. Width and decimals are kept as
// given, except where BCD and fixed bytes override them.
TFieldDef TFieldDef::FromTypeWord(const QString& name, uint32_t word, const QString& subtype,
                                  int width, int decimals) {
    using namespace packet;
    TFieldDef d;
    d.name = name;
    d.subtype = subtype;
    d.size = width;
    d.decimals = decimals;
    // For example, the word 0x00490001 gives code 9 (string), size 1 (the prefix bytes) and the
    // varying flag.
    const uint32_t code = CodeOf(word);
    const int size = int(SizeOf(word));
    const bool isVarying = (word & kVarying) != 0;
    // Array, composite and compressed-array columns have no TFieldType, so they are refused.
    if (word & (kArray | kComposite | kCompressedArray))
        badType(name, QStringLiteral("array or composite column (type word 0x%1)")
                          .arg(word, 8, 16, QLatin1Char('0')));
    // Chooses the type whose byte size equals the word's size exactly. Any other size throws; for
    // example, code cdInt with size 3 has no match.
    auto sized = [&](std::initializer_list<std::pair<int, TFieldType>> options) {
        for (const auto& [bytes, type] : options)
            if (bytes == size) return type;
        badType(name, QStringLiteral("code %1 of size %2").arg(code).arg(size));
    };
    const bool autoinc = subtype.compare(QLatin1String("Autoinc"), Qt::CaseInsensitive) == 0;
    const bool money = subtype.compare(QLatin1String("Money"), Qt::CaseInsensitive) == 0;
    // Strings must be varying, bytes may be either, and every other code must be fixed. For
    // example, cdInt with kVarying set, or cdString without it, throws here.
    if (isVarying != (code == cdString || code == cdWideString || (code == cdBytes && isVarying)))
        badType(name, QStringLiteral("code %1 %2 varying length")
                          .arg(code)
                          .arg(isVarying ? "with" : "without"));
    switch (code) {
    case cdInt:
        d.type = sized({{1, TFieldType::ftShortint},
                        {2, TFieldType::ftSmallint},
                        {4, autoinc ? TFieldType::ftAutoInc : TFieldType::ftInteger},
                        {8, TFieldType::ftLargeint}});
        break;
    case cdUInt:
        d.type = sized({{1, TFieldType::ftByte},
                        {2, TFieldType::ftWord},
                        {4, TFieldType::ftLongWord},
                        {8, TFieldType::ftUInt64}});
        break;
    case cdBool:
        d.type = sized({{2, TFieldType::ftBoolean}});
        break;
    case cdFloat:
        d.type = sized({{8, money ? TFieldType::ftCurrency : TFieldType::ftFloat},
                        {10, TFieldType::ftExtended}});
        break;
    case cdSingle:
        d.type = sized({{4, TFieldType::ftSingle}});
        break;
    case cdDate:
        d.type = sized({{4, TFieldType::ftDate}});
        break;
    case cdTime:
        d.type = sized({{4, TFieldType::ftTime}});
        break;
    case cdDateTime:
        d.type = sized({{8, TFieldType::ftDateTime}});
        break;
    case cdTimeStamp:
        d.type = sized({{16, TFieldType::ftTimeStamp}});
        break;
    // BCD keeps the word unchanged. Its byte size must lie between 2 and 34, and it sets the
    // largest precision that fits.
    case cdBcd:
    case cdFmtBcd: {
        d.type = code == cdBcd ? TFieldType::ftBCD : TFieldType::ftFMTBcd;
        if (size < 2 || size > 34) badType(name, QStringLiteral("BCD of %1 bytes").arg(size));
        // Two digits per byte after the 2 header bytes: 18 bytes allow 32 digits. A missing or
        // larger width is replaced by this value before the scale is checked.
        const int maxDigits = (size - 2) * 2;
        if (d.size <= 0 || d.size > maxDigits) d.size = maxDigits;
        if (d.decimals < 0 || d.decimals > d.size)
            badType(name, QStringLiteral("BCD with %1 decimals").arg(d.decimals));
        d.typeWord = word;
        d.valueSize = size;
        return d;
    }
    case cdString:
    case cdWideString:
    case cdBytes:
        // A fixed byte column of nonzero size becomes ftBytes, and its width becomes that byte
        // count.
        if (!isVarying) {
            if (code != cdBytes || size == 0) badType(name, QStringLiteral("fixed-length text"));
            d.type = TFieldType::ftBytes;
            d.size = size;
            d.typeWord = word;
            d.valueSize = size;
            return d;
        }
        // A varying column needs a 1-, 2- or 4-byte prefix. For varying bytes, a 4-byte prefix or
        // any subtype text makes it a blob chosen by blobTypeFor; otherwise it is ftVarBytes.
        // valueSize stays 0 for all of these.
        if (size != 1 && size != 2 && size != 4)
            badType(name, QStringLiteral("length prefix of %1 bytes").arg(size));
        if (code == cdString)
            d.type = TFieldType::ftString;
        else if (code == cdWideString)
            d.type = TFieldType::ftWideString;
        else
            d.type =
                (size == 4 || !subtype.isEmpty()) ? blobTypeFor(subtype) : TFieldType::ftVarBytes;
        d.typeWord = word;
        d.prefixSize = size;
        return d;
    // Only the type is set for nested columns; their children are not built here.
    case cdNested:
        d.type = TFieldType::ftDataSet;
        d.typeWord = word;
        return d;
    default:
        badType(name, QStringLiteral("type code %1").arg(code));
    }
    // Reached only by the fixed types chosen through sized: the value takes exactly the word's
    // byte size.
    d.typeWord = word;
    d.valueSize = size;
    return d;
}

// Builds a definition from an XML fieldtype name. The name picks a base type, and the subtype
// refines it: Autoinc, Money, or a blob or byte kind for bin.hex. Unlike Normalize, it sets no
// type word or sizes.
TFieldDef TFieldDef::FromXmlType(const QString& name, const QString& ft, const QString& subtype,
                                 int width, int decimals) {
    struct Entry {
        const char* xml;
        TFieldType type;
    };
    static const Entry kTypes[] = {
        {"i1", TFieldType::ftShortint},
        {"i2", TFieldType::ftSmallint},
        {"i4", TFieldType::ftInteger},
        {"i8", TFieldType::ftLargeint},
        {"ui1", TFieldType::ftByte},
        {"ui2", TFieldType::ftWord},
        {"ui4", TFieldType::ftLongWord},
        {"ui8", TFieldType::ftUInt64},
        {"boolean", TFieldType::ftBoolean},
        {"r8", TFieldType::ftFloat},
        {"r4", TFieldType::ftSingle},
        {"fixed", TFieldType::ftBCD},
        {"fixedFMT", TFieldType::ftFMTBcd},
        {"date", TFieldType::ftDate},
        {"time", TFieldType::ftTime},
        {"dateTime", TFieldType::ftDateTime},
        {"SQLdateTime", TFieldType::ftTimeStamp},
        {"string", TFieldType::ftString},
        {"string.uni", TFieldType::ftWideString},
        {"bin.hex", TFieldType::ftBlob},
        {"nested", TFieldType::ftDataSet},
    };
    TFieldDef d;
    d.name = name;
    d.subtype = subtype;
    d.size = width;
    d.decimals = decimals;
    // Names are compared with case, so "I4" matches nothing and ends in the throw below.
    for (const auto& e : kTypes)
        if (ft == QLatin1String(e.xml)) d.type = e.type;
    const bool autoinc = subtype.compare(QLatin1String("Autoinc"), Qt::CaseInsensitive) == 0;
    const bool money = subtype.compare(QLatin1String("Money"), Qt::CaseInsensitive) == 0;
    // Autoinc only refines i4, and Money only refines r8. The subtype text is kept in both cases.
    if (d.type == TFieldType::ftInteger && autoinc) d.type = TFieldType::ftAutoInc;
    if (d.type == TFieldType::ftFloat && money) d.type = TFieldType::ftCurrency;
    // bin.hex covers several types. "VarBytes" gives ftVarBytes and drops the text; other subtype
    // text gives a blob type through blobTypeFor; no subtype with a positive width gives fixed
    // ftBytes; otherwise it stays ftBlob.
    if (d.type == TFieldType::ftBlob) {
        if (subtype.compare(QLatin1String("VarBytes"), Qt::CaseInsensitive) == 0) {
            d.type = TFieldType::ftVarBytes;
            d.subtype.clear();
        } else if (!subtype.isEmpty()) {
            d.type = blobTypeFor(subtype);
        } else if (width > 0) {
            d.type = TFieldType::ftBytes;
        }
    }
    if (d.type == TFieldType::ftUnknown) badType(name, QStringLiteral("fieldtype \"%1\"").arg(ft));
    return d;
}

// The inverse of the kTypes table in FromXmlType, with some types sharing a name. AutoInc writes
// i4, and currency and extended write r8. FromXmlType reads r8 back as ftFloat, or as ftCurrency
// when the subtype is Money.
QString TFieldDef::XmlTypeName() const {
    switch (type) {
    case TFieldType::ftShortint:
        return QStringLiteral("i1");
    case TFieldType::ftSmallint:
        return QStringLiteral("i2");
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return QStringLiteral("i4");
    case TFieldType::ftLargeint:
        return QStringLiteral("i8");
    case TFieldType::ftByte:
        return QStringLiteral("ui1");
    case TFieldType::ftWord:
        return QStringLiteral("ui2");
    case TFieldType::ftLongWord:
        return QStringLiteral("ui4");
    case TFieldType::ftUInt64:
        return QStringLiteral("ui8");
    case TFieldType::ftBoolean:
        return QStringLiteral("boolean");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftExtended:
        return QStringLiteral("r8");
    case TFieldType::ftSingle:
        return QStringLiteral("r4");
    case TFieldType::ftBCD:
        return QStringLiteral("fixed");
    case TFieldType::ftFMTBcd:
        return QStringLiteral("fixedFMT");
    case TFieldType::ftDate:
        return QStringLiteral("date");
    case TFieldType::ftTime:
        return QStringLiteral("time");
    case TFieldType::ftDateTime:
        return QStringLiteral("dateTime");
    case TFieldType::ftTimeStamp:
        return QStringLiteral("SQLdateTime");
    case TFieldType::ftString:
        return QStringLiteral("string");
    case TFieldType::ftWideString:
        return QStringLiteral("string.uni");
    case TFieldType::ftDataSet:
        return QStringLiteral("nested");
    // Bytes, varying bytes and every blob share bin.hex; the subtype and width tell them apart.
    default:
        return QStringLiteral("bin.hex");
    }
}

// Kept subtype text wins over anything implied by the type. Without it, AutoInc and Currency give
// their markers, and blobs give their kBlobSubtypes names, for example "Binary" for ftBlob.
QString TFieldDef::PacketSubtype() const {
    if (!subtype.isEmpty()) return subtype;
    if (type == TFieldType::ftAutoInc) return QStringLiteral("Autoinc");
    if (type == TFieldType::ftCurrency) return QStringLiteral("Money");
    for (const auto& b : kBlobSubtypes)
        if (b.type == type) return QLatin1String(b.name);
    return {};
}

// Lowercase name by enum position: the table must keep the declaration order of TFieldType, with
// 34 entries from ftUnknown to ftDataSet.
const char* FieldTypeName(TFieldType type) {
    static const char* const kNames[] = {
        "unknown",     "string",    "widestring", "shortint", "smallint", "integer", "largeint",
        "byte",        "word",      "longword",   "uint64",   "autoinc",  "boolean", "float",
        "currency",    "single",    "extended",   "bcd",      "fmtbcd",   "date",    "time",
        "datetime",    "timestamp", "bytes",      "varbytes", "blob",     "memo",    "graphic",
        "typedbinary", "fmtmemo",   "paradoxole", "dbaseole", "widememo", "dataset",
    };
    const auto i = size_t(type);
    // A value beyond the table reads as "unknown" instead of indexing past it.
    return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "unknown";
}

// Version 2 as soon as any column, at any nesting depth, uses a code above 11: nested (14),
// timestamp (17), FMTBcd (18) or single (27). It relies on typeWord having been filled by
// Normalize or FromTypeWord.
int PacketVersionFor(const std::vector<TFieldDef>& defs) {
    for (const auto& d : defs) {
        if (packet::CodeOf(d.typeWord) > 11) return 2;
        if (PacketVersionFor(d.children) == 2) return 2;
    }
    return 1;
}

} // namespace vm
