// Fuzz target: read a shape dataset from arbitrary bytes, the way a "CDES"
// container is opened (container, table user data, the shape property
// header, the data packet), then query every record the way the map does.
// The same bytes also go straight to the property header reader.  Any
// vm::Exception is an accepted outcome; anything else (a crash, a sanitizer
// report, another exception type) is a finding.

#include "carto/cdsesrishape.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TMemoryStream header(bytes);
        ReadShapeDatasetHeader(header);
    } catch (const Exception&) {
    }
    try {
        TCDSESRIShape ds;
        TMemoryStream stream(bytes);
        ds.LoadFromStream(stream);
        ds.BoundingViewport();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ds.RecordShapeType();
            ds.RecordViewport();
            ds.RecordXML({}, 1.0, true, 0.9);
            ds.GetShapeData(-1);
        }
    } catch (const Exception&) {
    }
    return 0;
}
