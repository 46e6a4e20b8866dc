// A filter that XORs the bytes that pass through it with a repeating password.
//
// Payload byte n meets password byte n mod length.  Reading decodes in the
// caller's buffer; writing encodes into a scratch buffer so the caller's bytes
// stay as they were.  A seek realigns the key with the new position.  An empty
// password leaves the bytes unchanged.
#pragma once

#include "customfilter.h"

#include <vector>

namespace vm {

class TEncoDecoFilter : public TCustomFilter {
public:
    TEncoDecoFilter(TStream* aStream, TFilterMode aMode, const QByteArray& password,
                    bool streamOwner);

protected:
    int64_t DoRead(void* buffer, int64_t count) override;
    int64_t DoWrite(const void* buffer, int64_t count) override;
    int64_t DoSeek(int64_t offset, TSeekOrigin origin) override;

private:
    void Code(unsigned char* bytes, int64_t count);

    QByteArray FPassword;
    int FPassLeng;
    int FKeyOfs = 1; // 1-based index of the next key byte
    std::vector<unsigned char> scratch_;
};

} // namespace vm
