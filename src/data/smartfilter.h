// The container format: a 32-byte header, an optional user-data block and a
// payload that passes through a chain of filters (CRC-32 of the plain bytes,
// optional zlib compression, optional XOR encoding of the compressed bytes).
//
// A TSmartFilter is opened for reading or for writing and used sequentially
// from the start of the payload.  Opening checks the signature and the user
// data; Close() finishes the container: when writing it stores the checksum
// and the size in the header, when reading it checks that the whole stream
// was the container and that the CRC matches, and throws the container's own
// message otherwise.  The destructor closes a container that was not closed,
// without reporting errors, so readers must call Close() to have the payload
// verified.  The checksum covers the header (with Checksum and StrmSize taken
// as 0), the user-data block and every plain payload byte.
#pragma once

#include "crcfilter.h"
#include "customfilter.h"
#include "zlibstream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace vm {

using TSmartFilterSignature = std::array<char, 4>;

enum TEncodeType : uint8_t { enNone = 0, enSimple = 1 };
enum TComprType : uint8_t { cmNone = 0, cmZLib = 1, cmUCL = 2 };

// The header as the program handles it.  On the stream it is a packed
// 32-byte little-endian image (ToBytes/FromBytes): signature at 0, flags at 4,
// checksum at 6, size at 10, encoding at 14, compression at 15, 14 reserved
// bytes, user-data size at 30.  The struct itself is not packed, so that its
// members can be used like any others.
struct THeaderRecord {
    TSmartFilterSignature Signature{};
    uint16_t Flags = 0; // a set of sfDummy0..sfDummy15: written 0, never read
    uint32_t Checksum = 0;
    uint32_t StrmSize = 0;
    uint8_t EncoType = enNone;
    uint8_t CompType = cmNone;
    std::array<uint8_t, 14> Reserved{};
    uint16_t UserSize = 0;

    static constexpr int kSize = 32;
    // Little-endian byte image, as stored at the start of a container.
    std::array<char, kSize> ToBytes() const;
    static THeaderRecord FromBytes(const char* bytes);
};

class TSmartFilter;
using TUserDataRWEvent = std::function<void(TSmartFilter& sender, TStream& stream)>;

class TSmartFilter : public TCustomFilter {
public:
    // The default signature: the 32-bit value 0x60130811, stored little-endian.
    static constexpr TSmartFilterSignature kDefaultSignature{'\x11', '\x08', '\x13', '\x60'};
    static constexpr int kMaxUserSize = 0xFFFF;

    TSmartFilter(TStream* aStream, TFilterMode aMode, const TSmartFilterSignature& aSignature,
                 const QByteArray& aPassword, TCompressionLevel aCompressionLevel, bool streamOwner,
                 TUserDataRWEvent onReadUD = {}, TUserDataRWEvent onWriteUD = {});
    TSmartFilter(TStream* aStream, TFilterMode aMode, const QByteArray& aPassword,
                 TCompressionLevel aCompressionLevel, bool streamOwner,
                 TUserDataRWEvent onReadUD = {}, TUserDataRWEvent onWriteUD = {});
    ~TSmartFilter() override;

    // Finishes the container; see the class comment.  Safe to call once only
    // matters: later calls do nothing.
    void Close();

    int64_t GetSize() override;

    const THeaderRecord& Header() const { return FHeader; }
    int SavedUserDataSize() const { return FHeader.UserSize; }
    bool SignatureOk(const TSmartFilterSignature& aSignature) const;

    static TSmartFilterSignature MakeSignature(char a, char b, char c, char d);
    static TSmartFilterSignature MakeSignature(const QByteArray& value);
    // Reads a header at the stream's position and compares its signature,
    // putting the position back whatever happens.
    static bool CheckSignature(TStream& stream, const TSmartFilterSignature& aSignature);
    // Reads the header into header and compares, leaving the position after it.
    static bool CheckSignature(TStream& stream, THeaderRecord& header,
                               const TSmartFilterSignature& aSignature);
    static bool CheckSignature(const THeaderRecord& header,
                               const TSmartFilterSignature& aSignature);

protected:
    int64_t DoRead(void* buffer, int64_t count) override;
    int64_t DoWrite(const void* buffer, int64_t count) override;
    int64_t DoSeek(int64_t offset, TSeekOrigin origin) override;

private:
    void OpenForWrite(const TSmartFilterSignature& aSignature, const QByteArray& aPassword,
                      TCompressionLevel aCompressionLevel);
    void OpenForRead(const TSmartFilterSignature& aSignature, const QByteArray& aPassword);
    void BuildChain(const QByteArray& aPassword, TCompressionLevel aCompressionLevel);
    void PrimeCRC();
    void FreeChain();

    THeaderRecord FHeader;
    std::unique_ptr<TCustomFilter> FEncoFilter;
    std::unique_ptr<TCustomFilter> FPackFilter;
    std::unique_ptr<TCRCFilter> FCRCFilter;
    TUserDataRWEvent FOnReadUserData;
    TUserDataRWEvent FOnWriteUserData;
    bool closed_ = false;
};

// Handlers that carry a user-data block as raw bytes: the read handler takes
// exactly SavedUserDataSize bytes into *block, the write handler writes *block
// back.  They are exact inverses, as the CRC priming requires, and let a tool
// verify a container without knowing what its owner keeps there.
struct TRawUserData {
    QByteArray block;
    TUserDataRWEvent Reader();
    TUserDataRWEvent Writer();
};

} // namespace vm
