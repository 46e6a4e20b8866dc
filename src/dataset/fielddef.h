// Field definitions: the structure of a table as data packets describe it.
//
// A TFieldDef carries everything a packet says about one column (name, type,
// width, decimals, subtype, attribute flags, unknown column parameters, the
// columns of a nested table) plus the storage facts derived from them: how
// many bytes one value takes when fixed, and the length-prefix size when
// varying.  Values are kept in the packet's own byte form, so the definition
// is also the codec's key.  Normalize() derives the storage facts and throws
// EDataPacketError for a combination that cannot be stored.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vm {

enum class TFieldType : uint8_t {
    ftUnknown,
    ftString,     // 8-bit text (Windows-1252)
    ftWideString, // UTF-16 text
    ftShortint,   // i1
    ftSmallint,   // i2
    ftInteger,    // i4
    ftLargeint,   // i8
    ftByte,       // ui1
    ftWord,       // ui2
    ftLongWord,   // ui4
    ftUInt64,     // ui8
    ftAutoInc,    // i4, Autoinc
    ftBoolean,
    ftFloat,    // r8
    ftCurrency, // r8, Money
    ftSingle,   // r4
    ftExtended, // 10-byte real
    ftBCD,
    ftFMTBcd,
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp, // SQL timestamp
    ftBytes,
    ftVarBytes,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftTypedBinary,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftWideMemo,
    ftDataSet, // nested table
};

// Packet type codes and type word flags.
namespace packet {
constexpr uint32_t kVarying = 0x00400000;
constexpr uint32_t kArray = 0x00800000;
constexpr uint32_t kComposite = 0x01000000;
constexpr uint32_t kCompressedArray = 0x02000000;
constexpr uint32_t kEmbeddedTable = 0x04000000;
enum Code : uint32_t {
    cdInt = 1,
    cdUInt = 2,
    cdBool = 3,
    cdFloat = 4,
    cdBcd = 5,
    cdDate = 6,
    cdTime = 7,
    cdDateTime = 8,
    cdString = 9,
    cdWideString = 10,
    cdBytes = 11,
    cdNested = 14,
    cdTimeStamp = 17,
    cdFmtBcd = 18,
    cdSingle = 27,
};
inline uint32_t CodeOf(uint32_t typeWord) {
    return (typeWord >> 16) & 0x3F;
}
inline uint32_t SizeOf(uint32_t typeWord) {
    return typeWord & 0xFFFF;
}
} // namespace packet

enum TFieldAttribute : uint16_t { faHidden = 1, faReadOnly = 2, faRequired = 4, faLink = 8 };

// A packet parameter in its binary form: the type word and the value bytes
// exactly as they follow it (element count or length prefix included).
struct TPacketParam {
    QString name;
    uint32_t typeWord = 0;
    QByteArray value;
};

struct TFieldDef {
    QString name;
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;     // WIDTH: characters, bytes (wide strings, bytes), or BCD precision
    int decimals = 0; // BCD scale
    QString subtype;  // SUBTYPE text as written in packets
    uint16_t attributes = 0;
    std::vector<TPacketParam> extraParams; // column parameters the engine does not interpret
    std::vector<TFieldDef> children;       // columns of a nested table

    // Derived by Normalize().
    uint32_t typeWord = 0;
    int valueSize = 0;  // bytes of a fixed value; 0 when varying or nested
    int prefixSize = 0; // length-prefix bytes of a varying value

    bool IsVarying() const { return prefixSize != 0; }
    bool IsNested() const { return type == TFieldType::ftDataSet; }
    bool IsBlob() const;
    bool IsText() const; // strings and text memos
    bool IsNumeric() const;
    // Whether a data packet states the field's width: sized types always,
    // blobs when they carry a size.
    bool WritesWidth() const;

    // Completes a definition made from a type (and size, subtype): computes
    // the type word and storage facts.  Throws EDataPacketError when the
    // combination cannot be stored (for example an i3).
    void Normalize();
    // Makes a definition from a packet type word and SUBTYPE/WIDTH/DECIMALS.
    static TFieldDef FromTypeWord(const QString& name, uint32_t typeWord, const QString& subtype,
                                  int width, int decimals);
    // Makes a definition from an XML fieldtype and its attributes.
    static TFieldDef FromXmlType(const QString& name, const QString& fieldType,
                                 const QString& subtype, int width, int decimals);
    QString XmlTypeName() const;
    // The subtype written in packets (the kept text, or the one implied by the type).
    QString PacketSubtype() const;
};

const char* FieldTypeName(TFieldType type);
// The packet version a table needs: 2 when a type code above 11 is used.
int PacketVersionFor(const std::vector<TFieldDef>& defs);

} // namespace vm
