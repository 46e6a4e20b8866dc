// Fuzz target: read a dBase table (.dbf) from arbitrary bytes, once without
// a .cpg file and once with one that says UTF-8, and read every value of
// every record the way an import and an export do.  Any vm::Exception is an
// accepted outcome; anything else (a crash, a sanitizer report, another
// exception type) is a finding.

#include "data/dbasereader.h"
#include "dataset/clientdataset.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* cpg : {"", "UTF-8"}) {
        try {
            QStringList notes;
            TClientDataSet ds;
            ds.OpenOn(
                TDBaseReader(bytes, QByteArray(cpg), QStringLiteral("fuzz.dbf")).Read(&notes));
            for (ds.First(); !ds.Eof(); ds.Next())
                for (int i = 0; i < ds.FieldCount(); ++i)
                    ds.Fields(i).AsString();
        } catch (const Exception&) {
        }
    }
    return 0;
}
