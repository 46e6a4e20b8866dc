// A small writer of Paradox data tables for the tests, from the public
// description of the file layout: a header with the field types and sizes,
// the table name and the field names, then a chain of data blocks holding
// records whose values are big-endian with the sign bit flipped.  Options
// let a test make old (version 3) tables, several blocks, or a code page;
// hostile variants are made by patching the written bytes at the header
// offsets below.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <cstring>
#include <vector>

namespace pxw {

namespace off {
constexpr int recordSize = 0x00, headerSize = 0x02, fileType = 0x04, maxTableSize = 0x05,
              numRecords = 0x06, fileBlocks = 0x0C, firstBlock = 0x0E, lastBlock = 0x10,
              numFields = 0x21, encryption1 = 0x25, fileVersion = 0x39, codePage = 0x6A;
} // namespace off

struct Field {
    QByteArray name;
    uint8_t type;
    int size;
};

struct Options {
    int version = 12; // 3 to 12; from 5 on the header carries a code page
    uint16_t codePage = 1252;
    int blockKb = 1;
    int perBlock = 0; // records per block; 0 fills each block
};

inline void putLE(QByteArray& b, int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// --- value encodings ------------------------------------------------------------

inline QByteArray blank(int size) {
    return QByteArray(size, '\0');
}

inline QByteArray integer(int64_t v, int n) {
    uint64_t u = uint64_t(v) ^ (uint64_t(1) << (8 * n - 1));
    QByteArray b(n, '\0');
    for (int i = n - 1; i >= 0; --i, u >>= 8)
        b[i] = char(u & 0xFF);
    return b;
}
inline QByteArray shortInt(int v) {
    return integer(v, 2);
}
inline QByteArray longInt(int v) {
    return integer(v, 4);
}

inline QByteArray number(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    u = (u & 0x8000000000000000ULL) ? ~u : (u | 0x8000000000000000ULL);
    QByteArray b(8, '\0');
    for (int i = 7; i >= 0; --i, u >>= 8)
        b[i] = char(u & 0xFF);
    return b;
}

// Day 1 is 0001-01-01.
inline int64_t dayNumber(const QDate& d) {
    return d.toJulianDay() - 1721425;
}
inline QByteArray date(const QDate& d) {
    return longInt(int(dayNumber(d)));
}
inline QByteArray time(int msOfDay) {
    return longInt(msOfDay);
}
inline QByteArray timestamp(const QDateTime& t) {
    return number(double(dayNumber(t.date())) * 86400000.0 + t.time().msecsSinceStartOfDay());
}
inline QByteArray money(double d) {
    return number(d);
}
inline QByteArray logical(bool v) {
    return QByteArray(1, char(v ? 0x81 : 0x80));
}
inline QByteArray alpha(const QByteArray& text, int size) {
    QByteArray b = text.left(size);
    b.append(QByteArray(size - b.size(), '\0'));
    return b;
}

// --- the table ----------------------------------------------------------------------

inline QByteArray write(const std::vector<Field>& fields,
                        const std::vector<std::vector<QByteArray>>& rows, const Options& o = {}) {
    int recordSize = 0;
    for (const Field& f : fields)
        recordSize += f.size;
    const int headerSize = o.version >= 12 ? 0x1000 : 0x0800;
    const int blockSize = o.blockKb * 1024;
    const int fit = (blockSize - 6) / recordSize;
    const int perBlock = o.perBlock > 0 ? o.perBlock : fit;
    const int blocks = int((rows.size() + size_t(perBlock) - 1) / size_t(perBlock));

    QByteArray h(headerSize, '\0');
    putLE(h, off::recordSize, uint32_t(recordSize), 2);
    putLE(h, off::headerSize, uint32_t(headerSize), 2);
    h[off::fileType] = 2;
    h[off::maxTableSize] = char(o.blockKb);
    putLE(h, off::numRecords, uint32_t(rows.size()), 4);
    putLE(h, off::fileBlocks, uint32_t(blocks), 2);
    putLE(h, off::firstBlock, blocks ? 1u : 0u, 2);
    putLE(h, off::lastBlock, uint32_t(blocks), 2);
    putLE(h, off::numFields, uint32_t(fields.size()), 2);
    h[off::fileVersion] = char(o.version);
    if (o.version >= 5) putLE(h, off::codePage, o.codePage, 2);
    int pos = o.version >= 5 ? 0x78 : 0x58;
    for (const Field& f : fields) {
        h[pos++] = char(f.type);
        h[pos++] = char(f.size);
    }
    pos += 4 + 4 * int(fields.size()); // table and field name pointers, meaningful in memory only
    const QByteArray tableName = "TEST.DB";
    h.replace(pos, tableName.size(), tableName);
    pos += o.version >= 12 ? 261 : 79;
    for (const Field& f : fields) {
        h.replace(pos, f.name.size(), f.name);
        pos += int(f.name.size()) + 1;
    }

    QByteArray out = h;
    for (int b = 0; b < blocks; ++b) {
        QByteArray block(blockSize, '\0');
        const int first = b * perBlock;
        const int count = std::min(perBlock, int(rows.size()) - first);
        putLE(block, 0, b + 1 < blocks ? uint32_t(b + 2) : 0u, 2);
        putLE(block, 2, uint32_t(b), 2);
        putLE(block, 4, uint32_t((count - 1) * recordSize) & 0xFFFF, 2);
        int at = 6;
        for (int r = first; r < first + count; ++r)
            for (const QByteArray& v : rows[size_t(r)]) {
                block.replace(at, v.size(), v);
                at += int(v.size());
            }
        out += block;
    }
    return out;
}

} // namespace pxw
