// Fuzz target: read a binary data packet from arbitrary bytes; when it
// loads, walk it through a cursor, sort it, and write it in every format and
// read that back.  Any vm::Exception is an accepted outcome; a crash, a
// sanitizer report or another exception type is a finding.

#include "dataset/clientdataset.h"
#include "dataset/packets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    try {
        auto store =
            ReadBinaryPacket(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
        TClientDataSet ds;
        ds.OpenOn(store);
        for (ds.First(); !ds.Eof(); ds.Next())
            for (int f = 0; f < ds.FieldCount(); ++f)
                (void)ds.Fields(f).AsString();
        if (ds.FieldCount() > 0) ds.SetIndexFieldNames(ds.Fields(0).FieldName());
        ds.Last();
        for (int format = 0; format < 3; ++format) {
            TMemoryStream out;
            ds.SaveToStream(out, TDataPacketFormat(format));
            (void)ReadDataPacket(out.Data());
        }
    } catch (const Exception&) {
    }
    return 0;
}
