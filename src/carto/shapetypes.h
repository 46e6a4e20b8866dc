// The vocabulary of map shapes: boxes, points, shape types, the flags and
// the header that precede every stored shape, and the store's exception.
//
// Coordinates are UTM easting (x) and northing (y) in metres.  Boxes hold
// plain values; the box whose four values are all 0.0 is the empty box, which
// is what a missing box reads as.  TShapeType is the store's own numbering
// (one byte, 0..4); the ESRI shapefile numbers (0, 1, 8, 3, 5) are converted
// by EsriTypeOf and ShapeTypeOfEsri, the latter throwing EShapeException for
// the types the store does not keep (the Z and M variants, multipatch).
//
// The shape dataset that keeps one encoded shape per record is
// TCDSESRIShape (cdsesrishape.h); the shipped datasets and the per-election
// shape cache are TShippedShapes and TShapeFactory.
#pragma once

#include "core/errors.h"

#include <cstdint>
#include <initializer_list>

namespace vm {

// Failures of the shape store: a type an operation cannot handle, a file or a
// record whose bytes do not hold what they claim.
class EShapeException : public Exception {
public:
    using Exception::Exception;
};

struct TShapePoint {
    double Fx = 0.0;
    double Fy = 0.0;
    friend bool operator==(const TShapePoint&, const TShapePoint&) = default;
};

struct TShapeBoundingBox {
    double FBoundXmin = 0.0;
    double FBoundYmin = 0.0;
    double FBoundXmax = 0.0;
    double FBoundYmax = 0.0;

    bool IsEmpty() const {
        return FBoundXmin == 0.0 && FBoundYmin == 0.0 && FBoundXmax == 0.0 && FBoundYmax == 0.0;
    }
    // Grows this box to cover other (least of the minima, greatest of the maxima).
    void Extend(const TShapeBoundingBox& other);
    friend bool operator==(const TShapeBoundingBox&, const TShapeBoundingBox&) = default;
};

struct TShapeAreaAndCentroidRecord {
    double Area = 0.0;
    TShapePoint Centroid;
};

enum class TShapeType : uint8_t { shNull, shPoint, shMultiPoint, shPolyLine, shPolygon };

// ESRI shape type numbers of the types the store keeps.
enum EsriShapeType : int32_t {
    esriNull = 0,
    esriPoint = 1,
    esriPolyLine = 3,
    esriPolygon = 5,
    esriMultiPoint = 8,
};

int32_t EsriTypeOf(TShapeType type);
// Throws EShapeException "Shape type not supported! (n)" for other numbers.
TShapeType ShapeTypeOfEsri(int32_t esriType);

enum class TDatumType : uint8_t { dtNAD83_WGS84 };

enum class TRecordFlag : uint8_t {
    rfCompressed,
    rfBoundBox,
    rfArea,
    rfCenter,
    rfShapeType,
    rf05,
    rf06,
    rf07,
    rf08,
    rf09,
    rf10,
    rf11,
    rf12,
    rf13,
    rf14,
    rf15
};

// A set of TRecordFlag kept as the 16-bit word it is stored as: flag n is bit n.
class TRecordFlags {
public:
    constexpr TRecordFlags() = default;
    constexpr TRecordFlags(std::initializer_list<TRecordFlag> flags) {
        for (TRecordFlag f : flags)
            Include(f);
    }
    static constexpr TRecordFlags FromWord(uint16_t word) {
        TRecordFlags f;
        f.bits_ = word;
        return f;
    }

    constexpr bool Contains(TRecordFlag f) const { return (bits_ & bit(f)) != 0; }
    constexpr void Include(TRecordFlag f) { bits_ = uint16_t(bits_ | bit(f)); }
    constexpr void Exclude(TRecordFlag f) { bits_ = uint16_t(bits_ & ~bit(f)); }
    constexpr void Set(TRecordFlag f, bool on) { on ? Include(f) : Exclude(f); }
    constexpr uint16_t Word() const { return bits_; }
    friend constexpr bool operator==(TRecordFlags, TRecordFlags) = default;

private:
    static constexpr uint16_t bit(TRecordFlag f) { return uint16_t(1u << unsigned(f)); }
    uint16_t bits_ = 0;
};

// The flags the store defines; the reserved ones (rf05..rf15) are written as zero.
inline constexpr uint16_t kDefinedRecordFlags = 0x001F;

// The header of one stored shape once read.  A field whose flag is clear
// reads as zero.
struct TShapeRecordHeader {
    TRecordFlags Flags;
    TShapeType ShapeType = TShapeType::shNull;
    TShapeBoundingBox ShapeBoundBox;
    double ShapeArea = 0.0;
    TShapePoint ShapeCenter;
};

// Bytes of per-record user data kept for a requested size: rounded up to a
// multiple of 4 in unsigned 32-bit arithmetic, so that 0 stays 0.
constexpr uint32_t BlockDataSize(uint32_t dataSize) {
    return ((dataSize - 1) / 4 + 1) * 4;
}

} // namespace vm
