// Reading and writing data packets: the binary form (format 0) and the XML
// forms (format 1 in Windows-1252, format 2 in UTF-8).
//
// Readers build a new record store and never touch an existing one, so a
// failed load loses nothing.  They check every length and count against the
// bytes actually present before using or allocating for it, and throw
// EDataPacketError naming what is wrong and where (a byte offset, or an XML
// element with its line).  A change log in the packet is applied while
// reading: the store holds the visible table, and writers save that table as
// a packet without a log.
#pragma once

#include "recordstore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

namespace vm {

class TStream;

// The memory a packet's records may take, in proportion to the packet's
// size.  A record keeps room for every fixed-size value even when it is
// NULL, and a nested value keeps its own copy of the nested columns, so a few
// bytes of null flags or empty nested tables could otherwise declare
// gigabytes.  Readers charge every record and nested table before making it;
// a packet that asks for more than its size allows (4 MiB plus 256 bytes per
// byte of packet, far beyond any real table) is refused.
class TPacketBudget {
public:
    explicit TPacketBudget(qsizetype packetBytes);
    // What one record of these columns takes in a record store.
    static uint64_t RecordBytes(const std::vector<TFieldDef>& defs);
    // Charges rows records of recordBytes each, or one nested table of these
    // columns.  When the allowance runs out they throw EDataPacketError,
    // naming what was read (what, followed by the number at).
    void ChargeRecords(uint64_t rows, uint64_t recordBytes, const char* what, int64_t at);
    void ChargeNested(const std::vector<TFieldDef>& defs, const char* what, int64_t at);

private:
    void Charge(uint64_t bytes, const char* what, int64_t at);
    uint64_t packetBytes_;
    uint64_t left_;
};

enum class TPacketForm { None, Binary, Xml };
// The form of a packet by its first bytes (the binary signature, or a
// byte-order mark or blanks before '<'); kDataPacketHead bytes are enough
// unless the text starts with more blanks than that.
TPacketForm DataPacketForm(QByteArrayView head);
inline constexpr qsizetype kDataPacketHead = 4096;
// Sniffs the form (binary magic or XML text).
std::shared_ptr<TRecordStore> ReadDataPacket(QByteArrayView bytes);
// The bytes of a plain packet from the stream's position to its end, read
// only once its first bytes are those of a packet (else EDataPacketError).
QByteArray ReadDataPacketBytes(TStream& stream);
std::shared_ptr<TRecordStore> ReadBinaryPacket(QByteArrayView bytes);
// Bytes of an XML packet: UTF-8 with a byte-order mark or an encoding="UTF-8"
// declaration, else Windows-1252.
std::shared_ptr<TRecordStore> ReadXmlPacket(QByteArrayView bytes);
std::shared_ptr<TRecordStore> ReadXmlPacketText(const QString& text);

QByteArray WriteBinaryPacket(const TRecordStore& store);
QByteArray WriteXmlPacket(const TRecordStore& store, bool utf8);
// The XML text with the format 1 header, as a string.
QString WriteXmlPacketText(const TRecordStore& store);

// Column numbers (1-based, with the 0x8000 descending and 0x4000
// case-insensitive flags) of DEFAULT_ORDER, PRIMARY_KEY or UNIQUE_KEY.
std::vector<uint16_t> PacketParamColumns(const TPacketParam& param);

// Parameter values as XML attribute text and back.
QString PacketParamText(const TPacketParam& param);
TPacketParam PacketParamFromText(const QString& name, const QString& text,
                                 const QString& xmlType = {});
QString PacketParamXmlType(const TPacketParam& param);

// Applies a change log of (record, record, kind) triples over the stored
// records (1-based numbers) and sets the store's natural order to the
// visible records.  unchanged lists (record, column) values that a
// modification took over from the original version.
void ApplyChangeLog(TRecordStore& store, const std::vector<uint32_t>& log,
                    const std::vector<std::pair<uint32_t, int>>& unchanged);

} // namespace vm
