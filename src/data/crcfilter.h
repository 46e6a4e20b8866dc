// A filter that keeps the CRC-32 (the reflected polynomial 0xEDB88320 of zlib
// and ISO-HDLC) of every byte that passes through it.
//
// The register starts at 0xFFFFFFFF; CRC() answers it inverted.  AddBuffer
// feeds bytes without moving them.  Only two seeks are allowed: offset 0 from
// the beginning (rewinds the wrapped stream and restarts the CRC) and offset 0
// from the current position (answers the position); anything else throws
// "Invalid stream operation".
#pragma once

#include "customfilter.h"

namespace vm {

// CRC-32 of a buffer, continuing from a previous result (0 to start).
uint32_t Crc32(uint32_t previous, const void* data, int64_t size);

class TCRCFilter : public TCustomFilter {
public:
    TCRCFilter(TStream* aStream, TFilterMode aMode, bool streamOwner)
        : TCustomFilter(aStream, aMode, streamOwner) {}

    void AddBuffer(const void* buffer, int64_t size);
    uint32_t CRC() const { return ~FCRC; }
    void ResetCRC() { FCRC = 0xFFFFFFFFu; }

protected:
    int64_t DoRead(void* buffer, int64_t count) override;
    int64_t DoWrite(const void* buffer, int64_t count) override;
    int64_t DoSeek(int64_t offset, TSeekOrigin origin) override;

private:
    uint32_t FCRC = 0xFFFFFFFFu;
};

} // namespace vm
