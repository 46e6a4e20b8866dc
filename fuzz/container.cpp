// Fuzz target: open a container from arbitrary bytes and read it to the end.
// The first byte picks the password and whether user data handlers are given,
// so both encoded and plain paths are reached.  Any vm::Exception is an
// accepted outcome; anything else (a crash, a sanitizer report, another
// exception type) is a finding.

#include "core/errors.h"
#include "data/smartfilter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    TMemoryStream stream(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const QByteArray password = (mode & 1) ? QByteArray("clave") : QByteArray();
    try {
        TRawUserData userData;
        TUserDataRWEvent reader, writer;
        if (mode & 2) {
            reader = userData.Reader();
            writer = userData.Writer();
        }
        THeaderRecord header;
        const bool any = (mode & 4) != 0;
        TSmartFilterSignature signature = TSmartFilter::kDefaultSignature;
        if (any && TSmartFilter::CheckSignature(stream, header, signature) == false && size >= 33)
            signature = header.Signature;
        stream.SetPosition(0);
        TSmartFilter container(&stream, TFilterMode::fmRead, signature, password,
                               TCompressionLevel::clNone, false, reader, writer);
        char buffer[4096];
        while (container.Read(buffer, sizeof buffer) > 0) {
        }
        container.Close();
    } catch (const Exception&) {
    }
    return 0;
}
