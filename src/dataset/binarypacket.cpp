// The binary data packet: a 24-byte header, column descriptors with their
// parameters, dataset parameters, then the records.

#include "core/codepage.h"
#include "core/stream.h"
#include "dataseterrors.h"
#include "packets.h"

#include <cstring>

namespace vm {
namespace {

constexpr uint32_t kMagic = 0xBDE01996;
constexpr uint32_t kOldMagic = 0x0000ABCD;
// Bounds the recursion of readColumns and readRecords; the top level is depth 0.
constexpr int kMaxNesting = 16;
// Type words written for the SUBTYPE parameter and for the two-byte WIDTH and DECIMALS parameters.
constexpr uint32_t kSubtypeWord = 0x00490002;
constexpr uint32_t kU16Word = 0x00020002;

// A bounded little-endian reader: every read checks the bytes left first.
class ByteReader {
public:
    // The budget starts from the packet's size and is charged for records and nested tables as
    // they are read.
    explicit ByteReader(QByteArrayView data) : data_(data), budget_(data.size()) {}
    TPacketBudget& Budget() { return budget_; }
    qsizetype Position() const { return pos_; }
    qsizetype Left() const { return data_.size() - pos_; }
    // Both callers pass a position no greater than the data size; every later read still goes
    // through Need.
    void Seek(qsizetype pos) { pos_ = pos; }
    QByteArrayView Slice(qsizetype from, qsizetype to) const {
        return data_.sliced(from, to - from);
    }

    // The comparison is done in 64 bits, so a product of two 32-bit numbers, such as count times
    // element size, cannot wrap.
    void Need(uint64_t n, const char* what) const {
        if (n > uint64_t(Left()))
            throw EDataPacketError(
                QStringLiteral("Truncated data packet: %1 needs %2 bytes at offset %3, %4 left")
                    .arg(QLatin1String(what))
                    .arg(n)
                    .arg(pos_)
                    .arg(Left()));
    }
    QByteArrayView Bytes(uint64_t n, const char* what) {
        Need(n, what);
        const QByteArrayView v = data_.sliced(pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return v;
    }
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    uint32_t Unsigned(int size, const char* what) {
        const QByteArrayView v = Bytes(uint64_t(size), what);
        uint32_t x = 0;
        for (int i = size - 1; i >= 0; --i)
            x = (x << 8) | uint8_t(v[i]);
        return x;
    }
    uint8_t U8(const char* what) { return uint8_t(Unsigned(1, what)); }
    uint16_t U16(const char* what) { return uint16_t(Unsigned(2, what)); }
    uint32_t U32(const char* what) { return Unsigned(4, what); }

private:
    QByteArrayView data_;
    qsizetype pos_ = 0;
    TPacketBudget budget_;
};

struct ParamRead {
    TPacketParam param;
    QByteArrayView payload; // varying data, or the fixed bytes
};

// Layout: a one-byte name length, the name, a four-byte type word, then a fixed value, a
// length-prefixed value, or an element count followed by elements.
ParamRead readParam(ByteReader& r) {
    ParamRead p;
    const uint8_t nameLength = r.U8("parameter name length");
    p.param.name = FromWindows1252(r.Bytes(nameLength, "parameter name").toByteArray());
    p.param.typeWord = r.U32("parameter type");
    const qsizetype start = r.Position();
    const uint32_t size = packet::SizeOf(p.param.typeWord);
    if (p.param.typeWord & packet::kArray) {
        // Zero-byte elements would let a few bytes declare billions of them,
        // and everything that lists them (the XML writer) would then run on.
        if (size == 0)
            throw EDataPacketError(
                QStringLiteral("Parameter \"%1\" is an array of zero-byte elements at offset %2")
                    .arg(p.param.name)
                    .arg(start));
        const uint32_t count = r.U32("parameter element count");
        // The product is taken in 64 bits, so a huge count fails in Need instead of wrapping.
        p.payload = r.Bytes(uint64_t(count) * size, "parameter elements");
    } else if (p.param.typeWord & packet::kVarying) {
        // For a varying parameter, the type's size is the width of its length prefix.
        if (size != 1 && size != 2 && size != 4)
            throw EDataPacketError(
                QStringLiteral("Parameter \"%1\" has a length prefix of %2 bytes at offset %3")
                    .arg(p.param.name)
                    .arg(size)
                    .arg(start));
        const uint32_t length = r.Unsigned(int(size), "parameter length");
        p.payload = r.Bytes(length, "parameter value");
    } else {
        p.payload = r.Bytes(size, "parameter value");
    }
    // value keeps every byte after the type word, prefix included, so writeParam writes it back
    // unchanged. A varying parameter with a 2-byte prefix and length 5 keeps 7 bytes.
    p.param.value = r.Slice(start, r.Position()).toByteArray();
    return p;
}

uint32_t payloadNumber(const ParamRead& p) {
    uint32_t v = 0;
    // Reads at most the first four payload bytes as a little-endian number; an empty payload gives
    // 0.
    for (qsizetype i = std::min<qsizetype>(p.payload.size(), 4) - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(p.payload[i]);
    return v;
}

QString payloadText(const ParamRead& p) {
    QByteArrayView t = p.payload;
    if (t.endsWith('\0')) t.chop(1);
    return FromWindows1252(t.toByteArray());
}

std::vector<TFieldDef> readColumns(ByteReader& r, uint32_t count, int depth) {
    if (depth > kMaxNesting)
        throw EDataPacketError(QStringLiteral("Nested tables deeper than %1 levels at offset %2")
                                   .arg(kMaxNesting)
                                   .arg(r.Position()));
    // Each descriptor takes at least 9 bytes: no allocation beyond what is there.
    r.Need(uint64_t(count) * 9, "column descriptors");
    std::vector<TFieldDef> defs;
    defs.reserve(count);
    for (uint32_t c = 0; c < count; ++c) {
        const qsizetype at = r.Position();
        const uint8_t nameLength = r.U8("column name length");
        const QString name = FromWindows1252(r.Bytes(nameLength, "column name").toByteArray());
        const uint32_t word = r.U32("column type");
        const uint16_t attributes = r.U16("column attributes");
        const uint16_t paramCount = r.U16("column parameter count");
        QString subtype;
        int width = 0, decimals = 0;
        std::vector<TPacketParam> extra;
        for (uint16_t i = 0; i < paramCount; ++i) {
            ParamRead p = readParam(r);
            // SUBTYPE, WIDTH and DECIMALS go into the field definition. Any other parameter stays
            // in extraParams, and columnParams writes it back.
            if (p.param.name == QLatin1String("SUBTYPE"))
                subtype = payloadText(p);
            else if (p.param.name == QLatin1String("WIDTH"))
                width = int(payloadNumber(p));
            else if (p.param.name == QLatin1String("DECIMALS"))
                decimals = int(payloadNumber(p));
            else
                extra.push_back(std::move(p.param));
        }
        TFieldDef def;
        try {
            def = TFieldDef::FromTypeWord(name, word, subtype, width, decimals);
        } catch (const EDataPacketError& e) {
            // The column number is 1-based and the offset points at its name length.
            throw EDataPacketError(
                QStringLiteral("%1 (column %2 at offset %3)").arg(e.message()).arg(c + 1).arg(at));
        }
        def.attributes = attributes;
        def.extraParams = std::move(extra);
        // For a nested column, the type word's size is its child column count, and the child
        // descriptors follow right after its parameters.
        if (def.IsNested()) def.children = readColumns(r, packet::SizeOf(word), depth + 1);
        defs.push_back(std::move(def));
    }
    return defs;
}

// status holds one byte per record in read order. unchanged lists the (row, column) pairs whose
// null flags hold 2.
struct RecordsRead {
    std::vector<uint8_t> status;
    std::vector<std::pair<uint32_t, int>> unchanged;
};

void readRecords(ByteReader& r, TRecordStore& store, uint32_t count, int depth, RecordsRead* log);

void readValue(ByteReader& r, TRecordStore& store, int col, uint32_t row, int depth) {
    const TFieldDef& def = store.Defs()[size_t(col)];
    if (def.IsNested()) {
        uint32_t children = r.U32("nested record count");
        // With the top bit set, the count is taken as zero and no child records are read.
        if (children & 0x80000000u) children = 0; // not fetched
        // The budget is charged before the child store is built.
        r.Budget().ChargeNested(def.children, "nested table at offset", r.Position());
        auto child = std::make_shared<TRecordStore>(def.children);
        readRecords(r, *child, children, depth + 1, nullptr);
        store.SetNested(col, row, std::move(child));
        return;
    }
    if (!def.IsVarying()) {
        store.SetRaw(col, row, r.Bytes(uint64_t(def.valueSize), "value"));
        return;
    }
    const uint32_t length = r.Unsigned(def.prefixSize, "value length");
    QByteArrayView bytes = r.Bytes(length, "value");
    // Strings are written with a terminating zero when empty (or ending in one).
    if (def.type == TFieldType::ftString && bytes.endsWith('\0')) bytes.chop(1);
    store.SetRaw(col, row, bytes);
}

void readRecords(ByteReader& r, TRecordStore& store, uint32_t count, int depth, RecordsRead* log) {
    if (depth > kMaxNesting)
        throw EDataPacketError(
            QStringLiteral("Nested records deeper than %1 levels").arg(kMaxNesting));
    const int columns = store.FieldCount();
    // Two flag bits per column, four columns to a byte: 5 columns take 2 bytes.
    const int nullBytes = (columns + 3) / 4;
    // Each record needs at least its status byte and flags. Checking this before Reserve keeps a
    // forged count from allocating beyond the data.
    r.Need(uint64_t(count) * uint64_t(1 + nullBytes), "records");
    r.Budget().ChargeRecords(count, TPacketBudget::RecordBytes(store.Defs()), "records at offset",
                             r.Position());
    store.Reserve(count);
    std::vector<uint32_t> order;
    order.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const qsizetype at = r.Position();
        const uint8_t status = r.U8("record status");
        const QByteArrayView nulls = r.Bytes(uint64_t(nullBytes), "record null flags");
        const uint32_t row = store.AddRecord();
        try {
            for (int c = 0; c < columns; ++c) {
                // Column c's flags sit at bit 2*(c%4) of byte c/4; column 6 uses bits 4 and 5 of
                // byte 1. 0 means a value follows, 2 is logged as unchanged, and 1 or 3 read no
                // bytes.
                const int bits = (uint8_t(nulls[c / 4]) >> (2 * (c % 4))) & 3;
                if (bits == 0)
                    readValue(r, store, c, row, depth);
                else if (bits == 2 && log)
                    log->unchanged.emplace_back(row, c);
            }
        } catch (const EDataPacketError& e) {
            throw EDataPacketError(
                QStringLiteral("%1 (record %2 at offset %3)").arg(e.message()).arg(i + 1).arg(at));
        }
        if (log) log->status.push_back(status);
        // Rows with either of the low two status bits set stay in the store but are left out of
        // the order.
        if (!(status & 3)) order.push_back(row);
    }
    store.SetOrder(std::move(order));
}

// --- writing -------------------------------------------------------------------

class ByteWriter {
public:
    QByteArray& Data() { return data_; }
    // Writes the low size bytes of v, least significant first.
    void Unsigned(uint64_t v, int size) {
        for (int i = 0; i < size; ++i)
            data_.append(char((v >> (8 * i)) & 0xFF));
    }
    void Bytes(QByteArrayView b) { data_.append(b); }

private:
    QByteArray data_;
};

void writeName(ByteWriter& w, const QString& name) {
    const QByteArray bytes = ToWindows1252(name);
    // The length is written in one byte, which caps a name at 255 bytes.
    if (bytes.size() > 255)
        throw EDataPacketError(QStringLiteral("Name \"%1\" is longer than 255 bytes").arg(name));
    w.Unsigned(uint64_t(bytes.size()), 1);
    w.Bytes(bytes);
}

void writeParam(ByteWriter& w, const TPacketParam& p) {
    writeName(w, p.name);
    w.Unsigned(p.typeWord, 4);
    w.Bytes(p.value);
}

// The value is a two-byte length covering a terminating zero, then the text: "ab" becomes 03 00
// 'a' 'b' 00, and payloadText drops the zero on reading.
TPacketParam subtypeParam(const QString& subtype) {
    QByteArray text = ToWindows1252(subtype);
    text.append('\0');
    QByteArray value;
    value.append(char(text.size() & 0xFF)).append(char(text.size() >> 8)).append(text);
    return {QStringLiteral("SUBTYPE"), kSubtypeWord, value};
}

TPacketParam u16Param(const char* name, int v) {
    QByteArray value;
    // Only the low 16 bits of v are kept.
    value.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return {QLatin1String(name), kU16Word, value};
}

// The three parameters that readColumns takes by name come first; the parameters kept from a read
// packet follow.
std::vector<TPacketParam> columnParams(const TFieldDef& d) {
    std::vector<TPacketParam> params;
    const QString subtype = d.PacketSubtype();
    if (!subtype.isEmpty()) params.push_back(subtypeParam(subtype));
    if (d.WritesWidth()) params.push_back(u16Param("WIDTH", d.size));
    if (d.type == TFieldType::ftBCD || d.type == TFieldType::ftFMTBcd)
        params.push_back(u16Param("DECIMALS", d.decimals));
    params.insert(params.end(), d.extraParams.begin(), d.extraParams.end());
    return params;
}

void writeColumns(ByteWriter& w, const std::vector<TFieldDef>& defs) {
    for (const TFieldDef& d : defs) {
        writeName(w, d.name);
        w.Unsigned(d.typeWord, 4);
        w.Unsigned(d.attributes, 2);
        const auto params = columnParams(d);
        w.Unsigned(params.size(), 2);
        for (const auto& p : params)
            writeParam(w, p);
        // The children are written right after their parent, in the order readColumns reads them.
        if (d.IsNested()) writeColumns(w, d.children);
    }
}

// Only rows in Order are written, each with status 0. A null column gets flag value 1 and no value
// bytes.
void writeRecords(ByteWriter& w, const TRecordStore& store) {
    const int columns = store.FieldCount();
    const int nullBytes = (columns + 3) / 4;
    for (uint32_t row : store.Order()) {
        w.Unsigned(0, 1);
        QByteArray nulls(nullBytes, '\0');
        for (int c = 0; c < columns; ++c)
            if (store.IsNull(c, row))
                nulls[c / 4] = char(uint8_t(nulls[c / 4]) | (1 << (2 * (c % 4))));
        w.Bytes(nulls);
        for (int c = 0; c < columns; ++c) {
            if (store.IsNull(c, row)) continue;
            const TFieldDef& d = store.Defs()[size_t(c)];
            if (d.IsNested()) {
                const auto& child = store.Nested(c, row);
                // The count is the child's ordered rows, which writeRecords then writes; a null
                // child writes 0.
                w.Unsigned(child ? child->Order().size() : 0, 4);
                if (child) writeRecords(w, *child);
                continue;
            }
            const QByteArrayView raw = store.Raw(c, row);
            if (!d.IsVarying()) {
                w.Bytes(raw);
                continue;
            }
            // "ab\0" of 3 bytes is written with length 4 as "ab\0\0"; readValue drops one zero and
            // gets "ab\0" back.
            const bool terminate =
                d.type == TFieldType::ftString && (raw.isEmpty() || raw.endsWith('\0'));
            const uint64_t length = uint64_t(raw.size()) + (terminate ? 1 : 0);
            // A 1-byte prefix holds lengths up to 255, so 256 throws.
            if (d.prefixSize < 4 && length >= (uint64_t(1) << (8 * d.prefixSize)))
                throw EDataPacketError(
                    QStringLiteral("Value of field \"%1\" (%2 bytes) is too long for its width")
                        .arg(d.name)
                        .arg(raw.size()));
            if (length > 0xFFFFFFFFu)
                throw EDataPacketError(
                    QStringLiteral("Value of field \"%1\" is larger than 4 GB").arg(d.name));
            w.Unsigned(length, d.prefixSize);
            w.Bytes(raw);
            if (terminate) w.Unsigned(0, 1);
        }
    }
}

} // namespace

// The 24-byte header holds magic, major and minor versions, header size, column count, record
// count, properties and first-record offset.
std::shared_ptr<TRecordStore> ReadBinaryPacket(QByteArrayView bytes) {
    ByteReader r(bytes);
    const uint32_t magic = r.U32("header");
    if (magic != kMagic && magic != kOldMagic)
        throw EDataPacketError(
            QStringLiteral("Not a binary data packet: bad signature at offset 0"));
    const uint16_t major = r.U16("header");
    // The minor version is read and ignored.
    r.U16("header");
    if (major > 3)
        throw EDataPacketError(
            QStringLiteral("Unsupported data packet version %1 at offset 4").arg(major));
    const uint32_t headerSize = r.U32("header");
    if (headerSize < 24 || headerSize > uint64_t(bytes.size()))
        throw EDataPacketError(
            QStringLiteral("Bad data packet header size %1 at offset 8").arg(headerSize));
    const uint16_t columnCount = r.U16("header");
    const uint32_t recordCount = r.U32("header");
    const uint32_t properties = r.U32("header");
    const uint16_t firstRecord = r.U16("header");
    // Any header bytes beyond 24 are skipped.
    r.Seek(headerSize);

    std::vector<TFieldDef> defs = readColumns(r, columnCount, 0);
    std::vector<TPacketParam> params;
    std::vector<uint32_t> changeLog;
    const uint16_t paramCount = r.U16("dataset parameter count");
    for (uint16_t i = 0; i < paramCount; ++i) {
        ParamRead p = readParam(r);
        if (p.param.name == QLatin1String("CHANGE_LOG")) {
            if (packet::SizeOf(p.param.typeWord) != 4)
                throw EDataPacketError(QStringLiteral("CHANGE_LOG has elements of %1 bytes")
                                           .arg(packet::SizeOf(p.param.typeWord)));
            // The payload holds the array's elements after their count, four bytes each; the words
            // are copied in host byte order.
            changeLog.resize(size_t(p.payload.size() / 4));
            std::memcpy(changeLog.data(), p.payload.data(), changeLog.size() * 4);
        } else {
            params.push_back(std::move(p.param));
        }
    }
    // The offset in the header is only 16 bits wide; trust it only when it
    // points past the metadata just read.
    if ((properties & 2) && firstRecord >= r.Position() && firstRecord <= bytes.size())
        r.Seek(firstRecord);

    auto store = std::make_shared<TRecordStore>(std::move(defs));
    store->Params() = std::move(params);
    RecordsRead read;
    readRecords(r, *store, recordCount, 0, &read);
    // The change log is applied after all records are in, together with the unchanged cells that
    // readRecords logged.
    if (!changeLog.empty()) ApplyChangeLog(*store, changeLog, read.unchanged);
    store->Shrink();
    return store;
}

QByteArray WriteBinaryPacket(const TRecordStore& store) {
    ByteWriter w;
    w.Unsigned(kMagic, 4);
    w.Unsigned(uint64_t(PacketVersionFor(store.Defs())), 2);
    w.Unsigned(0, 2);
    w.Unsigned(24, 4);
    if (store.FieldCount() > 0xFFFF)
        throw EDataPacketError(QStringLiteral("More than 65535 columns"));
    w.Unsigned(uint64_t(store.FieldCount()), 2);
    w.Unsigned(store.Order().size(), 4);
    // Properties 3 sets bit 2, which tells readers the first-record offset is valid.
    w.Unsigned(3, 4);
    w.Unsigned(0, 2); // offset of the first record, patched below
    writeColumns(w, store.Defs());
    w.Unsigned(store.Params().size(), 2);
    for (const auto& p : store.Params())
        writeParam(w, p);
    const qsizetype first = w.Data().size();
    if (first <= 0xFFFF) {
        w.Data()[22] = char(first & 0xFF);
        w.Data()[23] = char(first >> 8);
    } else {
        // Sets the low byte of properties to 1, clearing bit 2, so ReadBinaryPacket ignores the
        // offset field left at 0.
        w.Data()[18] = 1; // metadata present, offset not valid
    }
    writeRecords(w, store);
    return w.Data();
}

// A value too short for its count returns an empty list. The loop stops at count or at the first
// pair that would run past the value, so a count of 10 with room for 3 gives 3 columns.
std::vector<uint16_t> PacketParamColumns(const TPacketParam& param) {
    std::vector<uint16_t> columns;
    if (!(param.typeWord & packet::kArray) || packet::SizeOf(param.typeWord) != 2 ||
        param.value.size() < 4)
        return columns;
    uint32_t count = 0;
    std::memcpy(&count, param.value.constData(), 4);
    for (uint32_t i = 0; i < count && 4 + 2 * qsizetype(i) + 1 < param.value.size(); ++i)
        columns.push_back(
            uint16_t(uint8_t(param.value[4 + 2 * i]) | (uint8_t(param.value[5 + 2 * i]) << 8)));
    return columns;
}

TPacketForm DataPacketForm(QByteArrayView head) {
    if (head.size() >= 4) {
        uint32_t magic = 0;
        std::memcpy(&magic, head.data(), 4);
        if (magic == kMagic || magic == kOldMagic) return TPacketForm::Binary;
    }
    qsizetype i = 0;
    // A UTF-8 byte order mark is skipped. A UTF-16 one is taken as XML outright, because its text
    // cannot be checked byte by byte.
    if (head.startsWith("\xEF\xBB\xBF"))
        i = 3;
    else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return TPacketForm::Xml;
    while (i < head.size() &&
           (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    // After leading spaces, tabs and line breaks, a '<' marks XML; an empty or blank head gives
    // None.
    return i < head.size() && head[i] == '<' ? TPacketForm::Xml : TPacketForm::None;
}

namespace {

[[noreturn]] void notAPacket() {
    throw EDataPacketError(
        QStringLiteral("Not a data packet: neither the binary signature nor XML at offset 0"));
}

} // namespace

QByteArray ReadDataPacketBytes(TStream& stream) {
    QByteArray bytes(kDataPacketHead, Qt::Uninitialized);
    // A stream shorter than kDataPacketHead leaves only the bytes it gave.
    bytes.resize(qsizetype(stream.Read(bytes.data(), bytes.size())));
    if (DataPacketForm(bytes) == TPacketForm::None) notAPacket();
    return bytes + stream.ReadAll();
}

std::shared_ptr<TRecordStore> ReadDataPacket(QByteArrayView bytes) {
    switch (DataPacketForm(bytes)) {
    case TPacketForm::Binary:
        return ReadBinaryPacket(bytes);
    case TPacketForm::Xml:
        return ReadXmlPacket(bytes);
    case TPacketForm::None:
        break;
    }
    // notAPacket never returns, so no return statement follows the switch.
    notAPacket();
}

} // namespace vm
