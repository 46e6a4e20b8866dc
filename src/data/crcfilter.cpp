#include "crcfilter.h"

#include "core/errors.h"

#include <zlib.h>

#include <algorithm>

namespace vm {

uint32_t Crc32(uint32_t previous, const void* data, int64_t size) {
    // zlib's crc32 is the same reflected CRC-32, computed table-driven over
    // several bytes per step; it takes and answers the inverted register.
    auto crc = uLong(previous);
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const auto n = uInt(std::min<int64_t>(size, 1 << 30));
        crc = crc32(crc, bytes, n);
        bytes += n;
        size -= n;
    }
    return uint32_t(crc);
}

void TCRCFilter::AddBuffer(const void* buffer, int64_t size) {
    if (size > 0) FCRC = ~Crc32(~FCRC, buffer, size);
}

int64_t TCRCFilter::DoRead(void* buffer, int64_t count) {
    const int64_t n = FStream->Read(buffer, count);
    AddBuffer(buffer, n);
    return n;
}

int64_t TCRCFilter::DoWrite(const void* buffer, int64_t count) {
    const int64_t n = FStream->Write(buffer, count);
    AddBuffer(buffer, n);
    return n;
}

int64_t TCRCFilter::DoSeek(int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == TSeekOrigin::soBeginning) {
        ResetCRC();
        return BaseSeek(0, TSeekOrigin::soBeginning);
    }
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return BaseSeek(0, TSeekOrigin::soCurrent);
    throw EStreamError(QStringLiteral("Invalid stream operation"));
}

} // namespace vm
