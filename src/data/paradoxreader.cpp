#include "paradoxreader.h"

#include "core/codepage.h"
#include "core/datetime.h"
#include "desktoptablebuilder.h"

#include <QDate>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <vector>

namespace vm {
namespace {

using namespace paradox;

// Offsets of the header fields used here (little-endian, unlike the data).
constexpr int kRecordSize = 0x00;
constexpr int kHeaderSize = 0x02;
constexpr int kFileType = 0x04;
constexpr int kMaxTableSize = 0x05;
constexpr int kNumRecords = 0x06;
constexpr int kFileBlocks = 0x0C;
constexpr int kFirstBlock = 0x0E;
constexpr int kNumFields = 0x21;
constexpr int kEncryption1 = 0x25;
constexpr int kFileVersion = 0x39;
constexpr int kEncryption2 = 0x5C;
constexpr int kCodePage = 0x6A;
constexpr int kFieldInfoV3 = 0x58;
constexpr int kFieldInfoV4 = 0x78;
constexpr int kBlockHeader = 6;
constexpr int kBlobDescriptor = 10; // offset, length and modification number
// Days from 0001-01-01 (day 1 of the Paradox calendar) to 1899-12-30.
constexpr int64_t kDaysToDateTimeEpoch = 693594;
constexpr double kMsPerDay = 86400000.0;
constexpr int64_t kJulianDayOfDayZero = 1721425;

struct TColumn {
    uint8_t type = 0;
    int size = 0;
    int offset = 0;
    TFieldType fieldType = TFieldType::ftUnknown;
    bool unread = false;
};

class TParse {
public:
    TParse(const QByteArray& bytes, TDesktopTableBuilder& builder)
        : bytes_(bytes), builder_(builder) {}

    const uchar* At(int64_t offset, int64_t count) const {
        if (offset < 0 || count < 0 || offset + count > bytes_.size())
            builder_.Fail(QStringLiteral("the file is cut short"));
        return reinterpret_cast<const uchar*>(bytes_.constData()) + offset;
    }
    uint8_t U8(int64_t offset) const { return *At(offset, 1); }
    uint16_t U16(int64_t offset) const { return uint16_t(Little(offset, 2)); }
    int16_t I16(int64_t offset) const { return int16_t(Little(offset, 2)); }
    int32_t I32(int64_t offset) const { return int32_t(Little(offset, 4)); }
    int64_t Size() const { return bytes_.size(); }

private:
    uint32_t Little(int64_t offset, int count) const {
        const uchar* p = At(offset, count);
        uint32_t v = 0;
        for (int i = count - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    const QByteArray& bytes_;
    TDesktopTableBuilder& builder_;
};

// --- values: big-endian, the sign bit flipped so that bytes sort as numbers;
// all-zero bytes are a blank (NULL) value.

bool allZero(const uchar* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

int64_t signedInt(const uchar* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    v ^= uint64_t(1) << (8 * n - 1);
    const int shift = 64 - 8 * n;
    return int64_t(v << shift) >> shift;
}

double paradoxDouble(const uchar* p) {
    uint64_t v = qFromBigEndian<uint64_t>(p);
    v = (v & 0x8000000000000000ULL) ? (v & 0x7FFFFFFFFFFFFFFFULL) : ~v;
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

TFieldDef fieldFor(uint8_t type, int size) {
    TFieldDef def;
    switch (type) {
    case pxAlpha:
        def.type = TFieldType::ftString, def.size = size;
        break;
    case pxDate:
        def.type = TFieldType::ftDate;
        break;
    case pxShort:
        def.type = TFieldType::ftSmallint;
        break;
    case pxLong:
        def.type = TFieldType::ftInteger;
        break;
    case pxMoney:
        def.type = TFieldType::ftCurrency;
        break;
    case pxNumber:
        def.type = TFieldType::ftFloat;
        break;
    case pxLogical:
        def.type = TFieldType::ftBoolean;
        break;
    case pxMemo:
        def.type = TFieldType::ftMemo, def.size = size - kBlobDescriptor;
        break;
    case pxBlob:
        def.type = TFieldType::ftBlob, def.size = size - kBlobDescriptor;
        break;
    case pxFmtMemo:
        def.type = TFieldType::ftFmtMemo, def.size = size - kBlobDescriptor;
        break;
    case pxOle:
        def.type = TFieldType::ftParadoxOle, def.size = size - kBlobDescriptor;
        break;
    case pxGraphic:
        def.type = TFieldType::ftGraphic, def.size = size - kBlobDescriptor;
        break;
    case pxTime:
        def.type = TFieldType::ftTime;
        break;
    case pxTimestamp:
        def.type = TFieldType::ftDateTime;
        break;
    case pxAutoInc:
        def.type = TFieldType::ftAutoInc;
        break;
    case pxBytes:
        def.type = TFieldType::ftBytes, def.size = size;
        break;
    default:
        break;
    }
    return def;
}

// The physical size a type must have; 0 for types of chosen size.
int fixedSize(uint8_t type) {
    switch (type) {
    case pxLogical:
        return 1;
    case pxShort:
        return 2;
    case pxDate:
    case pxLong:
    case pxTime:
    case pxAutoInc:
        return 4;
    case pxMoney:
    case pxNumber:
    case pxTimestamp:
        return 8;
    default:
        return 0;
    }
}

bool sizeFits(uint8_t type, int size) {
    if (const int fixed = fixedSize(type)) return size == fixed;
    if (type == pxAlpha || type == pxBytes) return size >= 1;
    return size > kBlobDescriptor;
}

class TValueDecoder {
public:
    TValueDecoder(int codePage, const TDesktopTableBuilder& builder)
        : codePage_(codePage), builder_(builder) {}

    QVariant Decode(const TColumn& c, const uchar* p) const {
        if (c.unread) return {};
        if (c.type == pxAlpha) return Alpha(p, c.size);
        if (c.type == pxBytes) return QByteArray(reinterpret_cast<const char*>(p), c.size);
        if (allZero(p, c.size)) return {};
        switch (c.type) {
        case pxShort:
        case pxLong:
        case pxAutoInc:
            return qlonglong(signedInt(p, c.size));
        case pxMoney:
        case pxNumber:
            return paradoxDouble(p);
        case pxLogical:
            return (p[0] & 0x7F) != 0;
        case pxDate:
            return Date(signedInt(p, 4));
        case pxTime:
            return Time(signedInt(p, 4));
        case pxTimestamp:
            return Timestamp(paradoxDouble(p));
        default:
            return {};
        }
    }

private:
    QVariant Alpha(const uchar* p, int size) const {
        const auto* text = reinterpret_cast<const char*>(p);
        const int length = int(qstrnlen(text, uint(size)));
        if (length == 0) return {};
        return FromCodePage(codePage_, text, length);
    }

    QVariant Date(int64_t day) const {
        if (!QDate::fromJulianDay(kJulianDayOfDayZero + day).isValid() || day < 1 || day > 3652059)
            builder_.Fail(QStringLiteral("a date holds the day number %1").arg(day));
        return double(day - kDaysToDateTimeEpoch);
    }

    QVariant Time(int64_t ms) const {
        if (ms < 0 || ms >= int64_t(kMsPerDay))
            builder_.Fail(QStringLiteral("a time holds %1 ms").arg(ms));
        return double(ms) / kMsPerDay;
    }

    QVariant Timestamp(double ms) const {
        const double days = ms / kMsPerDay;
        if (!std::isfinite(days) || days < 1 || days >= 3652060)
            builder_.Fail(QStringLiteral("a timestamp holds %1 ms").arg(ms));
        return days - double(kDaysToDateTimeEpoch);
    }

    int codePage_;
    const TDesktopTableBuilder& builder_;
};

struct THeader {
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    int64_t records = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int fields = 0;
    int version = 0;
    int codePage = 0;
};

THeader readHeader(const TParse& in, TDesktopTableBuilder& builder) {
    if (in.Size() < kFieldInfoV3)
        builder.Fail(QStringLiteral("the file is shorter than a table header"));
    const uint8_t fileType = in.U8(kFileType);
    if (fileType != 0 && fileType != 2)
        builder.Fail(QStringLiteral("file type %1 is not a data table").arg(fileType));
    THeader h;
    h.recordSize = in.U16(kRecordSize);
    h.headerSize = in.U16(kHeaderSize);
    h.blockSize = in.U8(kMaxTableSize) * 1024;
    h.records = in.I32(kNumRecords);
    h.fileBlocks = in.U16(kFileBlocks);
    h.firstBlock = in.U16(kFirstBlock);
    h.fields = in.I16(kNumFields);
    h.version = in.U8(kFileVersion);
    if (h.version < 3 || h.version > 12)
        builder.Fail(QStringLiteral("unknown file version %1").arg(h.version));
    if (in.I32(kEncryption1) != 0 || (h.version >= 5 && in.I32(kEncryption2) != 0))
        builder.Fail(QStringLiteral("the table is password-protected"));
    h.codePage = h.version >= 5 ? in.U16(kCodePage) : 0;
    if (h.headerSize > in.Size() || h.headerSize < kFieldInfoV3)
        builder.Fail(QStringLiteral("header size %1 does not fit the file").arg(h.headerSize));
    if (h.blockSize == 0 || h.blockSize > 32 * 1024)
        builder.Fail(QStringLiteral("unknown block size"));
    if (h.recordSize < 1 || h.recordSize > h.blockSize - kBlockHeader)
        builder.Fail(QStringLiteral("record size %1 does not fit a block").arg(h.recordSize));
    if (h.fields < 1) builder.Fail(QStringLiteral("the table has no fields"));
    if (h.records < 0) builder.Fail(QStringLiteral("negative record count"));
    if (int64_t(h.headerSize) + int64_t(h.fileBlocks) * h.blockSize > in.Size())
        builder.Fail(
            QStringLiteral("the header counts %1 blocks, the file holds fewer").arg(h.fileBlocks));
    return h;
}

// Field types and sizes, then the names after the table name.
std::vector<TColumn> readFields(const TParse& in, const THeader& h, int codePage,
                                TDesktopTableBuilder& builder, QStringList* notes) {
    const int info = h.version >= 5 ? kFieldInfoV4 : kFieldInfoV3;
    const int tableNameSize = h.version >= 12 ? 261 : 79;
    int pos = info + 2 * h.fields + 4 + 4 * h.fields + tableNameSize;
    if (pos > h.headerSize) builder.Fail(QStringLiteral("the field list does not fit the header"));
    std::vector<TColumn> columns;
    int offset = 0;
    for (int i = 0; i < h.fields; ++i) {
        TColumn c;
        c.type = in.U8(info + 2 * i);
        c.size = in.U8(info + 2 * i + 1);
        c.offset = offset;
        offset += c.size;
        const auto* start = reinterpret_cast<const char*>(in.At(pos, 0));
        const int room = h.headerSize - pos;
        const int length = int(qstrnlen(start, uint(room)));
        if (length == room)
            builder.Fail(QStringLiteral("field name %1 does not end in the header").arg(i + 1));
        const QString name = FromCodePage(codePage, start, length);
        pos += length + 1;
        TFieldDef def = fieldFor(c.type, c.size);
        def.name = name;
        if (def.type == TFieldType::ftUnknown)
            builder.Fail(QStringLiteral("field \"%1\" has the unsupported type 0x%2")
                             .arg(name)
                             .arg(c.type, 2, 16, QLatin1Char('0')));
        if (!sizeFits(c.type, c.size))
            builder.Fail(QStringLiteral("field \"%1\" has the size %2").arg(name).arg(c.size));
        c.fieldType = def.type;
        c.unread = builder.AddColumnField(std::move(def), QStringLiteral(".mb file"), notes);
        columns.push_back(c);
    }
    if (offset != h.recordSize)
        builder.Fail(QStringLiteral("the fields take %1 bytes of a %2-byte record")
                         .arg(offset)
                         .arg(h.recordSize));
    return columns;
}

void readBlocks(const TParse& in, const THeader& h, const std::vector<TColumn>& columns,
                const TValueDecoder& decoder, TDesktopTableBuilder& builder) {
    std::vector<bool> visited(size_t(h.fileBlocks) + 1, false);
    int64_t found = 0;
    for (int block = h.firstBlock; block != 0;) {
        if (block > h.fileBlocks || visited[size_t(block)])
            builder.Fail(QStringLiteral("the block chain is broken at block %1").arg(block));
        visited[size_t(block)] = true;
        const int64_t start = int64_t(h.headerSize) + int64_t(block - 1) * h.blockSize;
        const int next = in.U16(start);
        const int lastOffset = in.I16(start + 4);
        const int64_t count = lastOffset < 0 ? 0 : lastOffset / h.recordSize + 1;
        if (lastOffset >= 0 &&
            (lastOffset % h.recordSize != 0 || kBlockHeader + count * h.recordSize > h.blockSize))
            builder.Fail(QStringLiteral("block %1 claims more records than it holds").arg(block));
        found += count;
        if (found > h.records)
            builder.Fail(QStringLiteral("the header counts %1 records, the blocks hold more")
                             .arg(h.records));
        for (int64_t r = 0; r < count; ++r) {
            const uchar* record = in.At(start + kBlockHeader + r * h.recordSize, h.recordSize);
            std::vector<QVariant> values;
            values.reserve(columns.size());
            for (const TColumn& c : columns)
                values.push_back(decoder.Decode(c, record + c.offset));
            builder.AddRow(std::move(values));
        }
        block = next;
    }
    if (found != h.records)
        builder.Fail(QStringLiteral("the header counts %1 records, the blocks hold %2")
                         .arg(h.records)
                         .arg(found));
}

} // namespace

TParadoxReader::TParadoxReader(QByteArray bytes, QString fileName)
    : bytes_(std::move(bytes)), fileName_(std::move(fileName)) {}

std::shared_ptr<TRecordStore> TParadoxReader::Read(QStringList* notes) {
    TDesktopTableBuilder builder(QStringLiteral("Paradox"), fileName_);
    const TParse in(bytes_, builder);
    const THeader header = readHeader(in, builder);
    int codePage = header.codePage ? header.codePage : 1252;
    if (!IsSupportedCodePage(codePage)) {
        if (notes)
            notes->append(
                QStringLiteral("Code page %1 is not available; text is read as Windows-1252")
                    .arg(codePage));
        codePage = 1252;
    }
    const std::vector<TColumn> columns = readFields(in, header, codePage, builder, notes);
    readBlocks(in, header, columns, TValueDecoder(codePage, builder), builder);
    return builder.Build();
}

} // namespace vm
