#include "shaperecord.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace vm {
namespace {

[[noreturn]] void invalidRecord() {
    throw EShapeException(QStringLiteral("Invalid shape record!"));
}

int32_t intAt(const QByteArray& b, int64_t offset) {
    return qFromLittleEndian<int32_t>(b.constData() + offset);
}

} // namespace

int64_t TShapeRecord::SizeFor(int32_t esriType, int64_t numParts, int64_t numPoints) {
    if (numParts < 0 || numPoints < 0 || numParts > kMaxSize || numPoints > kMaxSize) return -1;
    int64_t size = -1;
    switch (esriType) {
    case esriPoint:
        size = kPointSize;
        break;
    case esriMultiPoint:
        size = kMultiPointHead + 16 * numPoints;
        break;
    case esriPolyLine:
    case esriPolygon:
        size = kPolyHead + 4 * numParts + 16 * numPoints;
        break;
    default:
        return -1;
    }
    return size <= kMaxSize ? size : -1;
}

TShapeRecord TShapeRecord::zeroed(int32_t esriType, int64_t size) {
    if (size < 0) invalidRecord();
    TShapeRecord r{QByteArray(qsizetype(size), '\0')};
    r.writeInt(0, esriType);
    return r;
}

TShapeRecord TShapeRecord::MakePoint(TShapePoint p) {
    TShapeRecord r = zeroed(esriPoint, kPointSize);
    r.SetPoint(0, p);
    return r;
}

TShapeRecord TShapeRecord::MakeMultiPoint(int32_t numPoints) {
    TShapeRecord r = zeroed(esriMultiPoint, SizeFor(esriMultiPoint, 0, numPoints));
    r.writeInt(36, numPoints);
    return r;
}

TShapeRecord TShapeRecord::MakePoly(TShapeType type, int32_t numParts, int32_t numPoints) {
    const int32_t esri = EsriTypeOf(type);
    if (esri != esriPolyLine && esri != esriPolygon)
        throw EShapeException(QStringLiteral("Invalid shape type! (%1)").arg(esri));
    TShapeRecord r = zeroed(esri, SizeFor(esri, numParts, numPoints));
    r.writeInt(36, numParts);
    r.writeInt(40, numPoints);
    return r;
}

TShapeRecord TShapeRecord::FromBytes(QByteArray bytes) {
    const int64_t have = bytes.size();
    if (have < 4) invalidRecord();
    const int32_t type = intAt(bytes, 0);
    int64_t parts = 0, points = 1;
    if (type == esriMultiPoint) {
        if (have < kMultiPointHead) invalidRecord();
        points = intAt(bytes, 36);
    } else if (type == esriPolyLine || type == esriPolygon) {
        if (have < kPolyHead) invalidRecord();
        parts = intAt(bytes, 36);
        points = intAt(bytes, 40);
    }
    const int64_t size = SizeFor(type, parts, points);
    if (size < 0 || size > have) invalidRecord();
    bytes.truncate(qsizetype(size));
    // Part starts index the points: they must begin at 0 and never step back
    // or past the end, else a part would reach outside the points.
    int32_t previous = 0;
    for (int64_t i = 0; i < parts; ++i) {
        const int32_t start = intAt(bytes, kPolyHead + 4 * i);
        if ((i == 0 && start != 0) || start < previous || start > points) invalidRecord();
        previous = start;
    }
    return TShapeRecord(std::move(bytes));
}

int32_t TShapeRecord::NumPoints() const {
    switch (EsriType()) {
    case esriPoint:
        return 1;
    case esriMultiPoint:
        return readInt(36);
    default:
        return readInt(40);
    }
}

int64_t TShapeRecord::pointsOffset() const {
    switch (EsriType()) {
    case esriPoint:
        return 4;
    case esriMultiPoint:
        return kMultiPointHead;
    default:
        return kPolyHead + 4 * int64_t(NumParts());
    }
}

void TShapeRecord::checkIndex(int64_t index, int64_t count) const {
    if (index < 0 || index >= count)
        throw EShapeException(QStringLiteral("Shape record index out of range! (%1)").arg(index));
}

int32_t TShapeRecord::PartStart(int32_t part) const {
    checkIndex(part, NumParts());
    return readInt(kPolyHead + 4 * int64_t(part));
}

void TShapeRecord::SetPartStart(int32_t part, int32_t start) {
    checkIndex(part, NumParts());
    writeInt(kPolyHead + 4 * int64_t(part), start);
}

TShapeRecord::TPartRange TShapeRecord::PartRange(int32_t part) const {
    const int32_t n = NumPoints();
    const int32_t p = NumParts();
    if (p < 2) {
        checkIndex(part, 1);
        return {p == 1 ? std::clamp(PartStart(0), 0, n) : 0, n};
    }
    checkIndex(part, p);
    const int32_t first = std::clamp(PartStart(part), 0, n);
    const int32_t end = part + 1 < p ? std::clamp(PartStart(part + 1), first, n) : n;
    return {first, end};
}

TShapePoint TShapeRecord::Point(int32_t index) const {
    checkIndex(index, NumPoints());
    const int64_t at = pointsOffset() + 16 * int64_t(index);
    return {readDouble(at), readDouble(at + 8)};
}

void TShapeRecord::ReadPoints(int32_t first, int32_t count, TShapePoint* out) const {
    if (count <= 0) return;
    const int32_t n = NumPoints();
    checkIndex(first, n);
    checkIndex(int64_t(first) + count - 1, n);
    const char* at = bytes_.constData() + pointsOffset() + 16 * int64_t(first);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(static_cast<void*>(out), at, 16 * size_t(count));
    } else {
        for (int32_t i = 0; i < count; ++i)
            out[i] = {readDouble(at - bytes_.constData() + 16 * i),
                      readDouble(at - bytes_.constData() + 16 * i + 8)};
    }
}

void TShapeRecord::SetPoint(int32_t index, TShapePoint p) {
    checkIndex(index, NumPoints());
    const int64_t at = pointsOffset() + 16 * int64_t(index);
    writeDouble(at, p.Fx);
    writeDouble(at + 8, p.Fy);
}

TShapeBoundingBox TShapeRecord::StoredBox() const {
    if (EsriType() == esriPoint) {
        const TShapePoint p = Point(0);
        return {p.Fx, p.Fy, p.Fx, p.Fy};
    }
    return {readDouble(4), readDouble(12), readDouble(20), readDouble(28)};
}

void TShapeRecord::SetStoredBox(const TShapeBoundingBox& box) {
    if (EsriType() == esriPoint) return;
    writeDouble(4, box.FBoundXmin);
    writeDouble(12, box.FBoundYmin);
    writeDouble(20, box.FBoundXmax);
    writeDouble(28, box.FBoundYmax);
}

// The offsets below come from the fixed layout and the counts checked above,
// so they always lie inside the block.
int32_t TShapeRecord::readInt(int64_t offset) const {
    return intAt(bytes_, offset);
}

void TShapeRecord::writeInt(int64_t offset, int32_t value) {
    qToLittleEndian<int32_t>(value, bytes_.data() + offset);
}

double TShapeRecord::readDouble(int64_t offset) const {
    const auto bits = qFromLittleEndian<uint64_t>(bytes_.constData() + offset);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void TShapeRecord::writeDouble(int64_t offset, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian<uint64_t>(bits, bytes_.data() + offset);
}

} // namespace vm
