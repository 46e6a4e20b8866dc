// Stream filters: streams that wrap another stream and transform the bytes
// that pass through them.
//
// A filter's positions count from the wrapped stream's position at the time
// the filter was made (its start offset).  While Enabled, Read, Write and Seek
// go to the filter's DoRead, DoWrite and DoSeek; a disabled filter passes
// everything straight to the wrapped stream.  A filter frees the wrapped stream
// when it was made its owner.  The typed read and write operations throw
// EReadError "Error reading from stream" or EWriteError "Error writing to
// stream" when fewer bytes than asked could be moved.
#pragma once

#include "core/datetime.h"
#include "core/stream.h"

#include <QByteArray>

#include <cstdint>

namespace vm {

enum class TFilterMode { fmReadWrite, fmRead, fmWrite };

class TCustomFilter : public TStream {
public:
    TCustomFilter(TStream* aStream, TFilterMode aMode, bool streamOwner);
    ~TCustomFilter() override;

    int64_t Read(void* buffer, int64_t count) final;
    int64_t Write(const void* buffer, int64_t count) final;
    int64_t Seek(int64_t offset, TSeekOrigin origin) final;
    int64_t GetSize() override;

    virtual void SetEnabled(bool value) { FEnabled = value; }
    virtual bool GetEnabled() const { return FEnabled; }
    bool Enabled() const { return GetEnabled(); }

    TFilterMode Mode() const { return FMode; }
    TStream* Stream() const { return FStream; }
    int64_t StreamOfs() const { return FStreamOfs; }

    // Typed values, little-endian.
    void WriteInteger(int32_t value);
    int32_t ReadInteger();
    void WriteWord(uint16_t value);
    uint16_t ReadWord();
    void WriteDateTime(TDateTime value);
    TDateTime ReadDateTime();
    // A 4-byte signed length, then the bytes of the 8-bit string.
    void WriteString(const QByteArray& value);
    QByteArray ReadString();

protected:
    virtual int64_t DoRead(void* buffer, int64_t count) = 0;
    virtual int64_t DoWrite(const void* buffer, int64_t count) = 0;
    virtual int64_t DoSeek(int64_t offset, TSeekOrigin origin) { return BaseSeek(offset, origin); }

    // Moves the wrapped stream, counting positions from the start offset.
    int64_t BaseSeek(int64_t offset, TSeekOrigin origin);

    bool FEnabled = true;
    TFilterMode FMode;
    TStream* FStream;
    int64_t FStreamOfs;
    bool FStrmOwner;
};

// Passes the bytes through unchanged.
class TBypassFilter : public TCustomFilter {
public:
    using TCustomFilter::TCustomFilter;

protected:
    int64_t DoRead(void* buffer, int64_t count) override { return FStream->Read(buffer, count); }
    int64_t DoWrite(const void* buffer, int64_t count) override {
        return FStream->Write(buffer, count);
    }
};

} // namespace vm
