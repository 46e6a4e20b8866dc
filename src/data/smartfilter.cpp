#include "smartfilter.h"

#include "core/errors.h"
#include "encodecofilter.h"
#include "zcompressfilter.h"

#include <QtEndian>

#include <cstring>

namespace vm {

// --- THeaderRecord ---------------------------------------------------------

std::array<char, THeaderRecord::kSize> THeaderRecord::ToBytes() const {
    std::array<char, kSize> b{};
    std::memcpy(&b[0], Signature.data(), 4);
    qToLittleEndian(Flags, &b[4]);
    qToLittleEndian(Checksum, &b[6]);
    qToLittleEndian(StrmSize, &b[10]);
    b[14] = char(EncoType);
    b[15] = char(CompType);
    std::memcpy(&b[16], Reserved.data(), Reserved.size());
    qToLittleEndian(UserSize, &b[30]);
    return b;
}

THeaderRecord THeaderRecord::FromBytes(const char* b) {
    THeaderRecord h;
    std::memcpy(h.Signature.data(), b, 4);
    h.Flags = qFromLittleEndian<uint16_t>(b + 4);
    h.Checksum = qFromLittleEndian<uint32_t>(b + 6);
    h.StrmSize = qFromLittleEndian<uint32_t>(b + 10);
    h.EncoType = uint8_t(b[14]);
    h.CompType = uint8_t(b[15]);
    std::memcpy(h.Reserved.data(), b + 16, h.Reserved.size());
    h.UserSize = qFromLittleEndian<uint16_t>(b + 30);
    return h;
}

// --- signatures ------------------------------------------------------------

TSmartFilterSignature TSmartFilter::MakeSignature(char a, char b, char c, char d) {
    return {a, b, c, d};
}

TSmartFilterSignature TSmartFilter::MakeSignature(const QByteArray& value) {
    TSmartFilterSignature s{};
    for (int i = 0; i < 4 && i < value.size(); ++i)
        s[size_t(i)] = value[i];
    return s;
}

bool TSmartFilter::CheckSignature(const THeaderRecord& header,
                                  const TSmartFilterSignature& aSignature) {
    return header.Signature == aSignature;
}

bool TSmartFilter::CheckSignature(TStream& stream, THeaderRecord& header,
                                  const TSmartFilterSignature& aSignature) {
    char bytes[THeaderRecord::kSize];
    if (stream.Read(bytes, sizeof bytes) != int64_t(sizeof bytes)) return false;
    header = THeaderRecord::FromBytes(bytes);
    return CheckSignature(header, aSignature);
}

bool TSmartFilter::CheckSignature(TStream& stream, const TSmartFilterSignature& aSignature) {
    const int64_t pos = stream.Position();
    THeaderRecord header;
    bool ok = false;
    try {
        ok = CheckSignature(stream, header, aSignature);
    } catch (...) {
        stream.SetPosition(pos);
        throw;
    }
    stream.SetPosition(pos);
    return ok;
}

bool TSmartFilter::SignatureOk(const TSmartFilterSignature& aSignature) const {
    return CheckSignature(FHeader, aSignature);
}

// --- opening ---------------------------------------------------------------

TSmartFilter::TSmartFilter(TStream* aStream, TFilterMode aMode, const QByteArray& aPassword,
                           TCompressionLevel aCompressionLevel, bool streamOwner,
                           TUserDataRWEvent onReadUD, TUserDataRWEvent onWriteUD)
    : TSmartFilter(aStream, aMode, kDefaultSignature, aPassword, aCompressionLevel, streamOwner,
                   std::move(onReadUD), std::move(onWriteUD)) {}

TSmartFilter::TSmartFilter(TStream* aStream, TFilterMode aMode,
                           const TSmartFilterSignature& aSignature, const QByteArray& aPassword,
                           TCompressionLevel aCompressionLevel, bool streamOwner,
                           TUserDataRWEvent onReadUD, TUserDataRWEvent onWriteUD)
    : TCustomFilter(aStream, aMode, streamOwner), FOnReadUserData(std::move(onReadUD)),
      FOnWriteUserData(std::move(onWriteUD)) {
    // On failure the base destructor frees an owned stream and the members
    // free whatever part of the chain exists: nothing stays allocated.
    if (aMode == TFilterMode::fmRead)
        OpenForRead(aSignature, aPassword);
    else
        OpenForWrite(aSignature, aPassword, aCompressionLevel);
    BuildChain(aPassword, aCompressionLevel);
    PrimeCRC();
}

void TSmartFilter::OpenForWrite(const TSmartFilterSignature& aSignature,
                                const QByteArray& aPassword, TCompressionLevel aCompressionLevel) {
    FHeader = THeaderRecord{};
    FHeader.Signature = aSignature;
    FHeader.CompType = aCompressionLevel != TCompressionLevel::clNone ? cmZLib : cmNone;
    FHeader.EncoType = aPassword.isEmpty() ? enNone : enSimple;
    const auto bytes = FHeader.ToBytes();
    FStream->WriteBuffer(bytes.data(), bytes.size());
    if (FOnWriteUserData) {
        const int64_t before = FStream->Position();
        FOnWriteUserData(*this, *FStream);
        const int64_t written = FStream->Position() - before;
        // UserSize has 16 bits: a longer block could not be found again.
        if (written > kMaxUserSize)
            throw EWriteError(
                QStringLiteral("User data block of %1 bytes is longer than the %2 bytes a "
                               "container can hold")
                    .arg(written)
                    .arg(kMaxUserSize));
        FHeader.UserSize = uint16_t(written);
    }
}

void TSmartFilter::OpenForRead(const TSmartFilterSignature& aSignature,
                               const QByteArray& aPassword) {
    char bytes[THeaderRecord::kSize];
    const bool complete = FStream->Read(bytes, sizeof bytes) == int64_t(sizeof bytes);
    if (complete) FHeader = THeaderRecord::FromBytes(bytes);
    if (!complete || FHeader.Signature != aSignature)
        throw EStreamError(QStringLiteral("Invalid file stream"));
    // An encoded payload read without a password would be handed out still
    // encoded; refuse it plainly instead of failing later on garbage.
    if (FHeader.EncoType == enSimple && aPassword.isEmpty())
        throw EStreamError(
            QStringLiteral("The container is encoded: a password is needed to read it"));
    if (FHeader.UserSize != 0 && FOnReadUserData) {
        const int64_t before = FStream->Position();
        FOnReadUserData(*this, *FStream);
        if (FStream->Position() - before != FHeader.UserSize)
            throw EReadError(QStringLiteral("User data bytes read differ from stream user size"));
    }
}

void TSmartFilter::BuildChain(const QByteArray& aPassword, TCompressionLevel aCompressionLevel) {
    if (FHeader.EncoType == enSimple)
        FEncoFilter = std::make_unique<TEncoDecoFilter>(FStream, FMode, aPassword, false);
    else
        FEncoFilter = std::make_unique<TBypassFilter>(FStream, FMode, false);

    if (FHeader.CompType == cmZLib)
        FPackFilter =
            std::make_unique<TZCompressFilter>(FEncoFilter.get(), FMode, aCompressionLevel, false);
    else if (FHeader.CompType == cmUCL)
        throw EStreamError(QStringLiteral("¡Invalid compressíon mode!"));
    else
        FPackFilter = std::make_unique<TBypassFilter>(FEncoFilter.get(), FMode, false);

    FCRCFilter = std::make_unique<TCRCFilter>(FPackFilter.get(), FMode, false);
}

void TSmartFilter::PrimeCRC() {
    THeaderRecord h = FHeader;
    h.Checksum = 0;
    h.StrmSize = 0;
    const auto bytes = h.ToBytes();
    FCRCFilter->AddBuffer(bytes.data(), bytes.size());
    // Read back, the CRC covers the user data the file holds: none when its
    // header says so, whatever the reader would write.
    if (FOnWriteUserData && (FMode == TFilterMode::fmWrite || FHeader.UserSize != 0)) {
        TMemoryStream userData;
        FOnWriteUserData(*this, userData);
        FCRCFilter->AddBuffer(userData.Data().constData(), userData.Size());
    }
}

// --- payload ---------------------------------------------------------------

int64_t TSmartFilter::DoRead(void* buffer, int64_t count) {
    return FCRCFilter->Read(buffer, count);
}

int64_t TSmartFilter::DoWrite(const void* buffer, int64_t count) {
    return FCRCFilter->Write(buffer, count);
}

int64_t TSmartFilter::DoSeek(int64_t offset, TSeekOrigin origin) {
    const int64_t pos = FCRCFilter->Seek(offset, origin);
    // Back at the start of the payload: the CRC starts over from the header.
    // It is restarted before priming so that asking for the position at the
    // start does not feed the header twice.
    if (pos == 0) {
        FCRCFilter->ResetCRC();
        PrimeCRC();
    }
    return pos;
}

int64_t TSmartFilter::GetSize() {
    return FMode == TFilterMode::fmRead ? int64_t(FHeader.StrmSize) : TCustomFilter::GetSize();
}

// --- closing ---------------------------------------------------------------

void TSmartFilter::FreeChain() {
    FCRCFilter.reset();
    FPackFilter.reset();
    FEncoFilter.reset();
}

void TSmartFilter::Close() {
    if (closed_) return;
    closed_ = true;
    struct StreamRelease { // frees an owned stream however Close leaves
        TSmartFilter& f;
        ~StreamRelease() {
            if (f.FStrmOwner) {
                delete f.FStream;
                f.FStream = nullptr;
                f.FStrmOwner = false;
            }
        }
    } release{*this};

    const uint32_t crc = FCRCFilter->CRC();
    if (auto* packer = dynamic_cast<TZCompressFilter*>(FPackFilter.get())) {
        try {
            packer->Flush();
        } catch (...) {
            FreeChain();
            throw;
        }
    }
    FreeChain();

    if (FMode == TFilterMode::fmRead) {
        if (FStream->Size() - FStreamOfs != int64_t(FHeader.StrmSize))
            throw EStreamError(QStringLiteral("¡Error! ¡El stream no terminó de leerse!"));
        if (crc != FHeader.Checksum)
            throw EStreamError(QStringLiteral("¡Error! ¡El CRC del archivo no coincide!"));
        return;
    }
    FHeader.Checksum = crc;
    FHeader.StrmSize = uint32_t(FStream->Size() - FStreamOfs);
    const int64_t pos = FStream->Position();
    FStream->Seek(FStreamOfs, TSeekOrigin::soBeginning);
    const auto bytes = FHeader.ToBytes();
    FStream->WriteBuffer(bytes.data(), bytes.size());
    FStream->Seek(pos, TSeekOrigin::soBeginning);
}

TSmartFilter::~TSmartFilter() {
    try {
        Close();
    } catch (...) {
        // Errors at this point have no one to go to; Close() reports them.
    }
}

// --- TRawUserData ----------------------------------------------------------

TUserDataRWEvent TRawUserData::Reader() {
    return [this](TSmartFilter& sender, TStream& stream) {
        block.resize(sender.SavedUserDataSize());
        block.resize(qsizetype(stream.Read(block.data(), block.size())));
    };
}

TUserDataRWEvent TRawUserData::Writer() {
    return [this](TSmartFilter&, TStream& stream) {
        stream.WriteBuffer(block.constData(), block.size());
    };
}

} // namespace vm
