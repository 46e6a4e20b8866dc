// Fuzz target: read a Paradox table (.db) from arbitrary bytes and read every
// value of every record the way an import and an export do.  Any
// vm::Exception is an accepted outcome; anything else (a crash, a sanitizer
// report, another exception type) is a finding.

#include "data/paradoxreader.h"
#include "dataset/clientdataset.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    try {
        QStringList notes;
        TClientDataSet ds;
        ds.OpenOn(TParadoxReader(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                 QStringLiteral("fuzz.db"))
                      .Read(&notes));
        for (ds.First(); !ds.Eof(); ds.Next())
            for (int i = 0; i < ds.FieldCount(); ++i)
                ds.Fields(i).AsString();
    } catch (const Exception&) {
    }
    return 0;
}
