#include "customfilter.h"

#include "core/errors.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace vm {

TCustomFilter::TCustomFilter(TStream* aStream, TFilterMode aMode, bool streamOwner)
    : FMode(aMode), FStream(aStream), FStreamOfs(aStream->Position()), FStrmOwner(streamOwner) {}

TCustomFilter::~TCustomFilter() {
    if (FStrmOwner) delete FStream;
}

int64_t TCustomFilter::Read(void* buffer, int64_t count) {
    return FEnabled ? DoRead(buffer, count) : FStream->Read(buffer, count);
}

int64_t TCustomFilter::Write(const void* buffer, int64_t count) {
    return FEnabled ? DoWrite(buffer, count) : FStream->Write(buffer, count);
}

int64_t TCustomFilter::Seek(int64_t offset, TSeekOrigin origin) {
    return FEnabled ? DoSeek(offset, origin) : BaseSeek(offset, origin);
}

int64_t TCustomFilter::BaseSeek(int64_t offset, TSeekOrigin origin) {
    const int64_t pos = origin == TSeekOrigin::soBeginning
                            ? FStream->Seek(FStreamOfs + offset, TSeekOrigin::soBeginning)
                            : FStream->Seek(offset, origin);
    return pos - FStreamOfs;
}

int64_t TCustomFilter::GetSize() {
    return FStream->Size() - FStreamOfs;
}

namespace {

template <typename T> void writeLE(TStream& s, T value) {
    const T le = qToLittleEndian(value);
    s.WriteBuffer(&le, sizeof le);
}

template <typename T> T readLE(TStream& s) {
    T le;
    s.ReadBuffer(&le, sizeof le);
    return qFromLittleEndian(le);
}

} // namespace

void TCustomFilter::WriteInteger(int32_t value) {
    writeLE(*this, value);
}
int32_t TCustomFilter::ReadInteger() {
    return readLE<int32_t>(*this);
}
void TCustomFilter::WriteWord(uint16_t value) {
    writeLE(*this, value);
}
uint16_t TCustomFilter::ReadWord() {
    return readLE<uint16_t>(*this);
}

void TCustomFilter::WriteDateTime(TDateTime value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeLE(*this, bits);
}

TDateTime TCustomFilter::ReadDateTime() {
    const uint64_t bits = readLE<uint64_t>(*this);
    TDateTime value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void TCustomFilter::WriteString(const QByteArray& value) {
    WriteInteger(int32_t(value.size()));
    WriteBuffer(value.constData(), value.size());
}

QByteArray TCustomFilter::ReadString() {
    const int32_t length = ReadInteger();
    if (length < 0) throw EReadError(QStringLiteral("Error reading from stream"));
    // Read in bounded steps so that a corrupt length cannot make us reserve
    // more memory than the stream actually holds.
    QByteArray value;
    constexpr int32_t chunk = 1 << 16;
    for (int32_t left = length; left > 0;) {
        const int32_t n = std::min(left, chunk);
        const qsizetype at = value.size();
        value.resize(at + n);
        ReadBuffer(value.data() + at, n);
        left -= n;
    }
    return value;
}

} // namespace vm
