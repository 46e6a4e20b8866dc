// TCDSESRIShapeHeader: the drawing properties a shape dataset keeps in the
// user area of its container, after the table's own user data.
//
// Layout (little-endian): Version word (257), the dataset's shape type byte,
// the viewport (four doubles), fill and frame colours (32-bit ARGB), the
// line thickness (double), the UTM zone byte, the datum byte, then the
// legend name as a signed 32-bit length and that many single-byte
// characters.
//
// Reading stops after the version word when it is not 257: only Version is
// then filled in, and the caller keeps its properties.  A header whose type or datum is not one the
// store knows, or whose legend length is negative or larger than a user area can hold, is
// EShapeException "Invalid shape dataset header!"; a short header is the stream's read error.
#pragma once

#include "shapetypes.h"

#include "core/colour.h"
#include "core/stream.h"

#include <QByteArray>

namespace vm {

struct TCDSESRIShapeHeader {
    static constexpr uint16_t kVersion = 257;
    // Bytes before the legend name's characters.
    static constexpr int kFixedSize = 57;
    // A user area is at most 65535 bytes long.
    static constexpr int32_t kMaxLegendLength = 65535 - kFixedSize;

    uint16_t Version = kVersion;
    TShapeType ShapeType = TShapeType::shNull;
    TShapeBoundingBox Viewport;
    TColor32 FillColor = 0;
    TColor32 FrameColor = 0xFF000000;
    double Thickness = 0.0;
    uint8_t GeoZone = 14;
    TDatumType GeoDatum = TDatumType::dtNAD83_WGS84;
    QByteArray LegendName;
};

void WriteShapeDatasetHeader(const TCDSESRIShapeHeader& header, TStream& stream);
// The header; when its Version is not 257 nothing after the version word
// has been read and the other members hold their defaults.
TCDSESRIShapeHeader ReadShapeDatasetHeader(TStream& stream);

} // namespace vm
