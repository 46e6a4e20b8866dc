// Malformed binary data packets built from their description, for the tests
// that show they are refused when read.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace vm::test {

// One i4 column "A" and no records, with one array parameter "X" of
// zero-byte elements declaring three billion of them, on the column or on
// the dataset.
inline QByteArray ZeroElementArrayPacket(bool onColumn) {
    QByteArray p;
    auto u = [&p](uint64_t v, int size) {
        for (int i = 0; i < size; ++i)
            p.append(char((v >> (8 * i)) & 0xFF));
    };
    auto param = [&] {
        u(1, 1);
        p.append('X');
        u(0x00810000, 4); // array, signed integers, 0 bytes each
        u(3000000000u, 4);
    };
    u(0xBDE01996, 4), u(1, 2), u(0, 2), u(24, 4), u(1, 2), u(0, 4), u(1, 4), u(0, 2); // header
    u(1, 1), p.append('A'), u(0x00010004, 4), u(0, 2); // column A, i4
    u(onColumn ? 1 : 0, 2);
    if (onColumn) param();
    u(onColumn ? 0 : 1, 2);
    if (!onColumn) param();
    return p;
}

// One column "B" of fixed 65535-byte values and the given number of
// records, every value NULL: two bits of input each, yet a record store keeps
// room for every fixed value.
inline QByteArray NullFixedBytesPacket(uint32_t records) {
    QByteArray p;
    auto u = [&p](uint64_t v, int size) {
        for (int i = 0; i < size; ++i)
            p.append(char((v >> (8 * i)) & 0xFF));
    };
    u(0xBDE01996, 4), u(1, 2), u(0, 2), u(24, 4), u(1, 2), u(records, 4), u(1, 4),
        u(0, 2);                                                // header
    u(1, 1), p.append('B'), u(0x000BFFFF, 4), u(0, 2), u(0, 2); // bytes, 65535 each, no parameters
    u(0, 2);                                                    // no dataset parameters
    for (uint32_t i = 0; i < records; ++i)
        u(0x0100, 2); // status 0, column NULL
    return p;
}

// The same as an XML packet.
inline QByteArray NullFixedBytesXml(uint32_t records) {
    QByteArray p =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"B\" fieldtype=\"bin.hex\" WIDTH=\"65535\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA>";
    for (uint32_t i = 0; i < records; ++i)
        p += "<ROW/>";
    return p + "</ROWDATA></DATAPACKET>";
}

} // namespace vm::test
