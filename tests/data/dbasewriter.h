// A small writer of dBase III tables for the tests: the 32-byte header, one
// 32-byte descriptor per field, the 0x0D terminator, then fixed-width text
// records behind their deletion flag, and the 0x1A end mark.  Hostile
// variants are made by patching the written bytes.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace dbw {

struct Field {
    QByteArray name;
    char type;
    int width;
    int decimals = 0;
};

struct Row {
    std::vector<QByteArray> values; // already in the file's text form
    bool deleted = false;
};

inline void putLE(QByteArray& b, int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

inline QByteArray write(const std::vector<Field>& fields, const std::vector<Row>& rows,
                        uint8_t languageDriver = 0x57, uint8_t version = 0x03) {
    int recordLength = 1;
    for (const Field& f : fields)
        recordLength += f.width;
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray out(headerLength, '\0');
    out[0] = char(version);
    out[1] = 124, out[2] = 5, out[3] = 1;
    putLE(out, 4, uint32_t(rows.size()), 4);
    putLE(out, 8, uint32_t(headerLength), 2);
    putLE(out, 10, uint32_t(recordLength), 2);
    out[29] = char(languageDriver);
    int pos = 32;
    for (const Field& f : fields) {
        out.replace(pos, f.name.size(), f.name);
        out[pos + 11] = f.type;
        out[pos + 16] = char(f.width);
        out[pos + 17] = char(f.decimals);
        pos += 32;
    }
    out[pos] = 0x0D;
    for (const Row& row : rows) {
        out += row.deleted ? '*' : ' ';
        for (size_t i = 0; i < fields.size(); ++i) {
            QByteArray v = i < row.values.size() ? row.values[i] : QByteArray();
            const bool right = fields[i].type == 'N' || fields[i].type == 'F';
            v = v.left(fields[i].width);
            const QByteArray pad(fields[i].width - v.size(), ' ');
            out += right ? pad + v : v + pad;
        }
    }
    out += char(0x1A);
    return out;
}

} // namespace dbw
