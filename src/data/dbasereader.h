// Reader of dBase (.dbf) tables, through shapelib's dBase reader.
//
// The file is read into memory first and shapelib reads it from there; its
// header is checked before shapelib sees it (header and record lengths, the
// record count against the file size, field offsets inside the record), so a
// damaged or hostile file gives EDesktopTableError and never a read outside
// the file or an allocation larger than the file.
//
// Fields come over as the platform's desktop engine presents them: character
// as 8-bit strings of the field's width (trailing blanks dropped, an all-blank
// value is NULL), numeric with no decimals and fewer than 5 digits as 16-bit
// integers, fewer than 10 as 32-bit integers, other numeric and float fields
// as floats, dates, logicals; memo, binary and OLE fields as memo and blob
// fields whose contents (in the .dbt file) are not read: NULL, with a note.
// Deleted records are skipped.
//
// The code page: a language driver byte that names a code page wins; the
// generic "ANSI" driver (0x57) takes a Windows code page or UTF-8 named by the
// .cpg file and otherwise Windows-1252, because a .cpg naming a DOS page
// contradicts the header; with no driver byte the .cpg decides; by default,
// and for a code page we do not have, Windows-1252 (which keeps every byte).
#pragma once

#include "dataset/recordstore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace vm {

class TDBaseReader {
public:
    // bytes: the .dbf file; cpg: the content of the .cpg file beside it
    // (empty when there is none); fileName for messages.
    TDBaseReader(QByteArray bytes, QByteArray cpg, QString fileName);

    std::shared_ptr<TRecordStore> Read(QStringList* notes = nullptr);

    // The code page the text is read in, by the rules above.
    static int ChooseCodePage(uint8_t languageDriver, const QByteArray& cpg);

private:
    QByteArray bytes_;
    QByteArray cpg_;
    QString fileName_;
};

// The code page a dBase language driver byte names; 0 for none or unknown,
// 1252 for the generic "ANSI" driver.
int DBaseDriverCodePage(uint8_t languageDriver);
// The code page a .cpg text names ("852", "UTF-8", "ANSI 1250", "CP1251");
// 0 when it names none we know.
int CpgCodePage(const QByteArray& cpg);

} // namespace vm
