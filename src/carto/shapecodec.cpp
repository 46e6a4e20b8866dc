#include "shapecodec.h"

#include "shapegeometry.h"

#include "data/zcompressfilter.h"
#include "data/zlibstream.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vm {
namespace {

[[noreturn]] void invalidRecord() {
    throw EShapeException(QStringLiteral("Invalid shape record!"));
}

// Reads count bytes onto the end of out, growing it only as bytes arrive, so
// that a count nobody backs with data costs no memory.
constexpr int64_t kReadStep = 1 << 20;

// How much larger than its compressed form a record may be to be inflated
// whole; shapes are coordinates and compress to about two thirds.
constexpr qsizetype kWholeInflateRatio = 8;

void appendExactly(TStream& stream, QByteArray& out, int64_t count) {
    while (count > 0) {
        const int64_t n = std::min(count, kReadStep);
        const qsizetype at = out.size();
        out.resize(at + qsizetype(n));
        if (stream.Read(out.data() + at, n) != n) invalidRecord();
        count -= n;
    }
}

void readExactly(TStream& s, void* buffer, int64_t count) {
    if (s.Read(buffer, count) != count) invalidRecord();
}

double readDouble(TStream& s) {
    uint64_t bits;
    readExactly(s, &bits, sizeof bits);
    bits = qFromLittleEndian(bits);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void writeDouble(TStream& s, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = qToLittleEndian(bits);
    s.WriteBuffer(&bits, sizeof bits);
}

std::optional<TShapeRecord> readRecordBody(TStream& in) {
    // The fixed head (type, box, counts) says how many bytes follow.
    char head[TShapeRecord::kPolyHead];
    readExactly(in, head, 4);
    const int32_t type = qFromLittleEndian<int32_t>(head);
    int64_t headSize = 4, size = -1;
    if (type == esriPoint) {
        size = TShapeRecord::kPointSize;
    } else if (type == esriMultiPoint) {
        headSize = TShapeRecord::kMultiPointHead;
        readExactly(in, head + 4, headSize - 4);
        size = TShapeRecord::SizeFor(type, 0, qFromLittleEndian<int32_t>(head + 36));
    } else if (type == esriPolyLine || type == esriPolygon) {
        headSize = TShapeRecord::kPolyHead;
        readExactly(in, head + 4, headSize - 4);
        size = TShapeRecord::SizeFor(type, qFromLittleEndian<int32_t>(head + 36),
                                     qFromLittleEndian<int32_t>(head + 40));
    } else {
        return std::nullopt;
    }
    if (size < 0) invalidRecord();
    // Allocate at most one read step ahead of the bytes that actually arrive.
    const int64_t first = std::min(size, kReadStep);
    QByteArray bytes(qsizetype(first), Qt::Uninitialized);
    std::memcpy(bytes.data(), head, size_t(headSize));
    readExactly(in, bytes.data() + headSize, first - headSize);
    appendExactly(in, bytes, size - first);
    return TShapeRecord::FromBytes(std::move(bytes));
}

} // namespace

TShapeRecordHeader ReadRecordHeader(TStream& stream) {
    TShapeRecordHeader h;
    uint16_t word;
    readExactly(stream, &word, sizeof word);
    h.Flags = TRecordFlags::FromWord(qFromLittleEndian(word));
    if (h.Flags.Contains(TRecordFlag::rfShapeType)) {
        uint8_t type;
        readExactly(stream, &type, 1);
        if (type > uint8_t(TShapeType::shPolygon)) invalidRecord();
        h.ShapeType = TShapeType(type);
    }
    if (h.Flags.Contains(TRecordFlag::rfBoundBox)) {
        h.ShapeBoundBox.FBoundXmin = readDouble(stream);
        h.ShapeBoundBox.FBoundYmin = readDouble(stream);
        h.ShapeBoundBox.FBoundXmax = readDouble(stream);
        h.ShapeBoundBox.FBoundYmax = readDouble(stream);
    }
    if (h.Flags.Contains(TRecordFlag::rfArea)) h.ShapeArea = readDouble(stream);
    if (h.Flags.Contains(TRecordFlag::rfCenter)) {
        h.ShapeCenter.Fx = readDouble(stream);
        h.ShapeCenter.Fy = readDouble(stream);
    }
    return h;
}

void WriteRecordHeader(const TShapeRecordHeader& header, TStream& stream) {
    const TRecordFlags flags = TRecordFlags::FromWord(header.Flags.Word() & kDefinedRecordFlags);
    const uint16_t word = qToLittleEndian(flags.Word());
    stream.WriteBuffer(&word, sizeof word);
    if (flags.Contains(TRecordFlag::rfShapeType)) {
        const auto type = uint8_t(header.ShapeType);
        stream.WriteBuffer(&type, 1);
    }
    if (flags.Contains(TRecordFlag::rfBoundBox)) {
        writeDouble(stream, header.ShapeBoundBox.FBoundXmin);
        writeDouble(stream, header.ShapeBoundBox.FBoundYmin);
        writeDouble(stream, header.ShapeBoundBox.FBoundXmax);
        writeDouble(stream, header.ShapeBoundBox.FBoundYmax);
    }
    if (flags.Contains(TRecordFlag::rfArea)) writeDouble(stream, header.ShapeArea);
    if (flags.Contains(TRecordFlag::rfCenter)) {
        writeDouble(stream, header.ShapeCenter.Fx);
        writeDouble(stream, header.ShapeCenter.Fy);
    }
}

std::optional<TShapeRecord> ReadShapeRecord(TStream& stream, bool compressed) {
    if (!compressed) return readRecordBody(stream);
    // A blob in memory is inflated whole, which is twice as fast; a record
    // that would inflate to far more than its compressed size (none that the
    // store writes: coordinates hardly compress) goes the streaming way,
    // which stops at the record's own size.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        const int64_t at = memory->Seek(0, TSeekOrigin::soCurrent);
        const QByteArrayView rest = QByteArrayView(memory->Data()).sliced(qsizetype(at));
        if (std::optional<QByteArray> bytes =
                InflateWhole(rest, kWholeInflateRatio * rest.size() + 1024)) {
            TMemoryStream plain(std::move(*bytes));
            return readRecordBody(plain);
        }
    }
    TZCompressFilter inflater(&stream, TFilterMode::fmRead, TCompressionLevel::clMax, false);
    std::optional<TShapeRecord> record = readRecordBody(inflater);
    // One more read lets zlib reach the end of its stream and check the
    // Adler-32 trailer, so a damaged record is not taken as good.
    if (record) {
        char probe;
        inflater.Read(&probe, 1);
    }
    return record;
}

void WriteShapeRecord(const TShapeRecord& record, TStream& stream, bool compress) {
    if (!compress) {
        stream.WriteBuffer(record.Bytes().constData(), record.Size());
        return;
    }
    TZCompressFilter deflater(&stream, TFilterMode::fmWrite, TCompressionLevel::clMax, false);
    deflater.WriteBuffer(record.Bytes().constData(), record.Size());
    deflater.Flush();
}

TShapeRecordHeader BuildRecordHeader(const TShapeRecord& record, TShapeType datasetType) {
    TShapeRecordHeader h;
    switch (record.Type()) {
    case TShapeType::shPolyLine:
        h.Flags.Include(TRecordFlag::rfBoundBox);
        h.ShapeBoundBox = ShapePartBox(record, -1);
        break;
    case TShapeType::shPolygon: {
        h.Flags = {TRecordFlag::rfBoundBox, TRecordFlag::rfArea, TRecordFlag::rfCenter};
        h.ShapeBoundBox = ShapePartBox(record, -1);
        const TShapeAreaAndCentroidRecord ac = ShapeAreaCentroid(record);
        h.ShapeArea = ac.Area;
        h.ShapeCenter = ac.Centroid;
        break;
    }
    case TShapeType::shMultiPoint:
        // The part box refuses multipoints; their box is that of their points.
        h.Flags.Include(TRecordFlag::rfBoundBox);
        h.ShapeBoundBox = PointsBox(record);
        break;
    default:
        break;
    }
    if (record.Type() != datasetType) {
        h.Flags.Include(TRecordFlag::rfShapeType);
        h.ShapeType = record.Type();
    }
    return h;
}

TShapeBlob DecodeShapeBlob(const QByteArray& blob) {
    TShapeBlob out;
    if (blob.isEmpty()) return out;
    TMemoryStream stream(blob);
    out.Header = ReadRecordHeader(stream);
    out.Record = ReadShapeRecord(stream, out.Header.Flags.Contains(TRecordFlag::rfCompressed));
    return out;
}

TShapeType BlobShapeType(const QByteArray& blob, TShapeType datasetType) {
    if (blob.isEmpty()) return TShapeType::shNull;
    TMemoryStream stream(blob);
    const TShapeRecordHeader h = ReadRecordHeader(stream);
    return h.Flags.Contains(TRecordFlag::rfShapeType) ? h.ShapeType : datasetType;
}

TShapeBoundingBox BlobViewport(const QByteArray& blob) {
    if (blob.isEmpty()) return {};
    TMemoryStream stream(blob);
    const TShapeRecordHeader h = ReadRecordHeader(stream);
    if (h.Flags.Contains(TRecordFlag::rfBoundBox)) return h.ShapeBoundBox;
    const std::optional<TShapeRecord> record =
        ReadShapeRecord(stream, h.Flags.Contains(TRecordFlag::rfCompressed));
    return record ? ShapePartBox(*record, -1) : TShapeBoundingBox();
}

QByteArray EncodeShapeBlob(const TShapeRecordHeader& header, const TShapeRecord& record) {
    TMemoryStream stream;
    WriteRecordHeader(header, stream);
    WriteShapeRecord(record, stream, header.Flags.Contains(TRecordFlag::rfCompressed));
    return stream.TakeData();
}

} // namespace vm
