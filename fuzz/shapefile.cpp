// Fuzz target: read an ESRI shapefile (.shp) from arbitrary bytes, record by
// record, and store every record the way the import does.  Any
// vm::Exception is an accepted outcome; anything else (a crash, a sanitizer
// report, another exception type) is a finding.

#include "carto/shapefile.h"
#include "carto/shapecodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    TMemoryStream shp(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        TESRIShapeFile file(shp);
        std::optional<TShapeRecord> record;
        while (file.Next(record)) {
            if (!record) continue;
            const TShapeRecordHeader header = BuildRecordHeader(*record, file.ShapeType());
            DecodeShapeBlob(EncodeShapeBlob(header, *record));
        }
    } catch (const Exception&) {
    }
    return 0;
}
