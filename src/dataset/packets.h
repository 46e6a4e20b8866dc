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

// Sniffs the form (binary magic or XML text).
std::shared_ptr<TRecordStore> ReadDataPacket(QByteArrayView bytes);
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
TPacketParam PacketParamFromText(const QString& name, const QString& text, const QString& xmlType = {});
QString PacketParamXmlType(const TPacketParam& param);

// Applies a change log of (record, record, kind) triples over the stored
// records (1-based numbers) and sets the store's natural order to the
// visible records.  unchanged lists (record, column) values that a
// modification took over from the original version.
void ApplyChangeLog(TRecordStore& store, const std::vector<uint32_t>& log,
                    const std::vector<std::pair<uint32_t, int>>& unchanged);

} // namespace vm
