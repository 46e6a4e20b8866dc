// zlib (RFC 1950) compression and decompression streams over another stream.
//
// TZCompressionStream deflates what is written to it and writes the result to
// the destination stream; Finish (or the destructor) flushes the tail and the
// Adler-32 trailer.  TZDecompressionStream reads compressed bytes from the
// source in blocks and inflates them; after the end of the zlib stream it reads
// nothing more.  Either throws EZLibError naming zlib's own message when zlib
// reports an error (corrupt data, a bad header, a wrong checksum) or when
// the bits that pad the last compressed byte are not zero.  Only
// position queries and a forward skip (decompression) can be sought.
#pragma once

#include "core/stream.h"

#include <zlib.h>

#include <memory>

namespace vm {

enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

// zlib's level for a compression level: 0, 1, -1 (zlib's default) and 9.
int ZLibLevel(TCompressionLevel level);

class TZCompressionStream : public TStream {
public:
    TZCompressionStream(TStream& dest, TCompressionLevel level);
    ~TZCompressionStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Writes the remaining compressed bytes; later writes are refused.
    void Finish();

private:
    void Drain(int flush);

    TStream& dest_;
    z_stream z_{};
    // Scratch buffers are left uninitialised: a stream is often made for one
    // small record, and zero-filling 64 KB each time would dominate.
    std::unique_ptr<unsigned char[]> out_;
    bool finished_ = false;
};

class TZDecompressionStream : public TStream {
public:
    explicit TZDecompressionStream(TStream& source);
    ~TZDecompressionStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    bool AtEnd() const { return ended_; }

private:
    void CheckFinalPadding();

    TStream& source_;
    z_stream z_{};
    std::unique_ptr<unsigned char[]> in_;
    bool ended_ = false;
    unsigned char lastOfPreviousFill_ = 0;
};

} // namespace vm
