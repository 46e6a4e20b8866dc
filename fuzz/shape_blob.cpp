// Fuzz target: decode a stored shape from arbitrary bytes and run everything
// the store computes from a record over it (type and box from the header,
// box, area and centroid, node reduction, the XML form, geographic
// coordinates).  Any vm::Exception is an accepted outcome; anything else (a
// crash, a sanitizer report, another exception type) is a finding.

#include "carto/nodereduction.h"
#include "carto/shapecodec.h"
#include "carto/shapegeometry.h"
#include "carto/shapexml.h"
#include "carto/utm.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    const QByteArray blob(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        BlobShapeType(blob, TShapeType::shPolygon);
        BlobViewport(blob);
        const TShapeBlob decoded = DecodeShapeBlob(blob);
        TShapeXMLOptions options;
        options.DecimalSeparator = u'.';
        options.ReduceNodes = size % 2 == 0;
        options.Scale = 0.0016;
        options.Error = 0.9;
        ShapeRecordXML(decoded.Header, decoded.Record, TShapeXMLStyle(), options);
        if (!decoded.Record) return 0;
        const TShapeRecord& rec = *decoded.Record;
        BuildRecordHeader(rec, TShapeType::shPolygon);
        if (rec.IsPoly()) {
            for (int32_t part = -1; part < rec.NumParts(); ++part)
                ShapePartBox(rec, part);
            ShapeAreaCentroid(rec);
            ReduceShapeNodes(rec, 1.0, 0.5);
            ShapeGeoCoords(rec, 14, TDatumType::dtNAD83_WGS84, u'.');
        }
        ReduceBlobNodes(blob, 0.0016, 0.95);
    } catch (const Exception&) {
    }
    return 0;
}
