// Reader of Paradox (.db) data tables, written from the public description
// of the Paradox file layout (versions 3 to 7).
//
// The header gives the record size, the block size, the record count, the
// field types and sizes, the field names and (from version 4) the code page;
// the records sit in a chain of data blocks after the header.  Everything is
// checked against the file before it is used: header and block sizes, field
// sizes against the record size, every block of the chain inside the file,
// no block visited twice, records inside their block, and the records found
// against the record count.  A table that fails a check, is encrypted, or has
// a field type we do not read (BCD) gives EDesktopTableError; nothing is
// allocated beyond what the file holds.
//
// Fields come over as the platform's desktop engine presents them: alpha as
// 8-bit strings, date, short and long integers, number as float, money as
// currency, logical, auto-increment, time, timestamp as date-time, bytes.
// Memo, formatted memo, blob, OLE and graphic contents live in the .mb file
// and are not read: those fields are NULL, with a note.
#pragma once

#include "dataset/recordstore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace vm {

class TParadoxReader {
public:
    // bytes: the .db file; fileName for messages.
    TParadoxReader(QByteArray bytes, QString fileName);

    std::shared_ptr<TRecordStore> Read(QStringList* notes = nullptr);

private:
    QByteArray bytes_;
    QString fileName_;
};

// Paradox field type codes.
namespace paradox {
enum FieldType : uint8_t {
    pxAlpha = 0x01,
    pxDate = 0x02,
    pxShort = 0x03,
    pxLong = 0x04,
    pxMoney = 0x05,
    pxNumber = 0x06,
    pxLogical = 0x09,
    pxMemo = 0x0C,
    pxBlob = 0x0D,
    pxFmtMemo = 0x0E,
    pxOle = 0x0F,
    pxGraphic = 0x10,
    pxTime = 0x14,
    pxTimestamp = 0x15,
    pxAutoInc = 0x16,
    pxBcd = 0x17,
    pxBytes = 0x18,
};
} // namespace paradox

} // namespace vm
