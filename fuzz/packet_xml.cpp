// Fuzz target: read an XML data packet from arbitrary bytes (the first byte
// chooses between the byte reader and the XML text property); when it loads,
// walk it and write it back in every format.  Any vm::Exception is an
// accepted outcome; anything else is a finding.

#include "dataset/clientdataset.h"
#include "dataset/packets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        TClientDataSet ds;
        if (data[0] & 1) {
            ds.SetXMLData(QString::fromUtf8(bytes));
        } else {
            TMemoryStream in(bytes);
            ds.LoadFromStream(in);
        }
        for (ds.First(); !ds.Eof(); ds.Next())
            for (int f = 0; f < ds.FieldCount(); ++f)
                (void)ds.Fields(f).DisplayText();
        for (int format = 0; format < 3; ++format) {
            TMemoryStream out;
            ds.SaveToStream(out, TDataPacketFormat(format));
            (void)ReadDataPacket(out.Data());
        }
        (void)ds.XMLData();
    } catch (const Exception&) {
    }
    return 0;
}
