// The stored form of one shape ("blob"): a 16-bit flag word, the optional
// header fields the flags announce (type byte, box, area, centre), then the
// record bytes of TShapeRecord, optionally as one zlib stream at the highest
// level.  The header comes first so that box, area and centre can be read
// without inflating the record.
//
// Reading never trusts the counts inside a record: they are checked against
// the bytes that actually arrive before anything is indexed, and memory grows
// only as bytes arrive, so a damaged or lying blob gives EShapeException
// "Invalid shape record!" (or the zlib error of a corrupt stream), never a
// read outside the data.  A record of a type the store does not decode (the
// null shape, the Z and M variants) reads as no record.
#pragma once

#include "shaperecord.h"

#include "core/stream.h"

#include <QByteArray>

#include <optional>

namespace vm {

TShapeRecordHeader ReadRecordHeader(TStream& stream);
// Writes the flag word and the fields whose flags are set; reserved flags are
// written as zero.
void WriteRecordHeader(const TShapeRecordHeader& header, TStream& stream);

std::optional<TShapeRecord> ReadShapeRecord(TStream& stream, bool compressed);
void WriteShapeRecord(const TShapeRecord& record, TStream& stream, bool compress);

// The header the import stores with a decoded record: the box for polylines
// and multipoints, box, area and centre for polygons, nothing for points, and
// the record's own type only when it differs from the dataset's type.
TShapeRecordHeader BuildRecordHeader(const TShapeRecord& record, TShapeType datasetType);

// A whole blob at once: the header, then the record, compressed when the
// header says so.  An empty blob is no shape: an all-zero header and no record.
struct TShapeBlob {
    TShapeRecordHeader Header;
    std::optional<TShapeRecord> Record;
};
TShapeBlob DecodeShapeBlob(const QByteArray& blob);
QByteArray EncodeShapeBlob(const TShapeRecordHeader& header, const TShapeRecord& record);

// The type of a stored shape: shNull for an empty blob, else the type the
// header stores, else the dataset's type.  Reads only the header.
TShapeType BlobShapeType(const QByteArray& blob, TShapeType datasetType);
// The box of a stored shape: empty for an empty blob or one that decodes to
// no record, the header's box when it has one (without inflating the
// record), else the box of all the record's points.
TShapeBoundingBox BlobViewport(const QByteArray& blob);

} // namespace vm
