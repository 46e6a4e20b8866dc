#include "encodecofilter.h"

#include <algorithm>
#include <cstring>

namespace vm {

TEncoDecoFilter::TEncoDecoFilter(TStream* aStream, TFilterMode aMode, const QByteArray& password,
                                 bool streamOwner)
    : TCustomFilter(aStream, aMode, streamOwner), FPassword(password),
      FPassLeng(int(password.size())) {}

void TEncoDecoFilter::Code(unsigned char* bytes, int64_t count) {
    if (FPassLeng == 0) return;
    const auto* key = reinterpret_cast<const unsigned char*>(FPassword.constData());
    for (int64_t i = 0; i < count; ++i) {
        bytes[i] ^= key[FKeyOfs - 1];
        if (++FKeyOfs > FPassLeng) FKeyOfs = 1;
    }
}

int64_t TEncoDecoFilter::DoRead(void* buffer, int64_t count) {
    const int64_t n = FStream->Read(buffer, count);
    Code(static_cast<unsigned char*>(buffer), n);
    return n;
}

int64_t TEncoDecoFilter::DoWrite(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    scratch_.resize(size_t(count));
    std::memcpy(scratch_.data(), buffer, size_t(count));
    const int keyAtStart = FKeyOfs;
    Code(scratch_.data(), count);
    const int64_t n = FStream->Write(scratch_.data(), count);
    if (n != count && FPassLeng > 0) // keep the key aligned with what really went out
        FKeyOfs = int((keyAtStart - 1 + std::max<int64_t>(n, 0)) % FPassLeng) + 1;
    return n;
}

int64_t TEncoDecoFilter::DoSeek(int64_t offset, TSeekOrigin origin) {
    const int64_t pos = BaseSeek(offset, origin);
    if (FPassLeng > 0) FKeyOfs = int(pos % FPassLeng) + 1;
    return pos;
}

} // namespace vm
