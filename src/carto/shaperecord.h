// One decoded shape: the record content of an ESRI shapefile record, the
// type number followed by the type's box, counts, part starts and points,
// all little-endian.
//
// TShapeRecord owns one zero-filled byte block whose size always equals what
// its type and counts call for: 20 bytes for a point, 40 + 16n for a
// multipoint, 44 + 4p + 16n for a polyline or polygon.  The counts are fixed
// when the record is made, so every accessor can check its index against
// them; an index out of range throws EShapeException rather than touching
// memory outside the block.  FromBytes accepts foreign bytes only when their
// counts fit the bytes and the part starts are in order (first 0, never
// decreasing, never past the point count); anything else is "Invalid shape
// record!".
#pragma once

#include "shapetypes.h"

#include <QByteArray>

#include <cstdint>

namespace vm {

class TShapeRecord {
public:
    // Points [First, End) of one part.
    struct TPartRange {
        int32_t First = 0;
        int32_t End = 0;
        int32_t Count() const { return End - First; }
    };

    static constexpr int64_t kPointSize = 20;
    static constexpr int64_t kMultiPointHead = 40;
    static constexpr int64_t kPolyHead = 44;
    // No record grows beyond what a shapefile's 32-bit word counts can address.
    static constexpr int64_t kMaxSize = INT32_MAX;

    // Bytes of a record of that ESRI type and counts; -1 for a type the store
    // does not decode, for negative counts or for a size beyond kMaxSize.
    static int64_t SizeFor(int32_t esriType, int64_t numParts, int64_t numPoints);

    static TShapeRecord MakePoint(TShapePoint p);
    static TShapeRecord MakeMultiPoint(int32_t numPoints);
    // A polyline or polygon with every part start and point zero.
    static TShapeRecord MakePoly(TShapeType type, int32_t numParts, int32_t numPoints);
    // Takes over the bytes of a complete point, multipoint, polyline or
    // polygon record; bytes after the record are dropped.
    static TShapeRecord FromBytes(QByteArray bytes);

    int32_t EsriType() const { return readInt(0); }
    TShapeType Type() const { return ShapeTypeOfEsri(EsriType()); }
    bool IsPoly() const { return EsriType() == esriPolyLine || EsriType() == esriPolygon; }

    // Parts: 0 for points and multipoints.
    int32_t NumParts() const { return IsPoly() ? readInt(36) : 0; }
    int32_t NumPoints() const;
    int32_t PartStart(int32_t part) const;
    void SetPartStart(int32_t part, int32_t start);
    // A record with fewer than two parts has all its points in part 0; the
    // range is clamped to the points, whatever the starts say.
    TPartRange PartRange(int32_t part) const;

    TShapePoint Point(int32_t index) const;
    void SetPoint(int32_t index, TShapePoint p);
    // Points [first, first + count) into out, checked once for the range.
    void ReadPoints(int32_t first, int32_t count, TShapePoint* out) const;

    // The box stored in the record itself (a point has none: its degenerate box).
    TShapeBoundingBox StoredBox() const;
    void SetStoredBox(const TShapeBoundingBox& box);

    const QByteArray& Bytes() const { return bytes_; }
    int64_t Size() const { return bytes_.size(); }
    friend bool operator==(const TShapeRecord& a, const TShapeRecord& b) {
        return a.bytes_ == b.bytes_;
    }

private:
    explicit TShapeRecord(QByteArray bytes) : bytes_(std::move(bytes)) {}
    static TShapeRecord zeroed(int32_t esriType, int64_t size);

    int64_t pointsOffset() const;
    void checkIndex(int64_t index, int64_t count) const;
    int32_t readInt(int64_t offset) const;
    void writeInt(int64_t offset, int32_t value);
    double readDouble(int64_t offset) const;
    void writeDouble(int64_t offset, double value);

    QByteArray bytes_;
};

} // namespace vm
