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

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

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

// A whole zlib stream held in memory, inflated at once (libdeflate, about
// twice as fast as zlib's inflate) when it gives at most `limit` bytes; none
// when it gives more, so that the caller can stream it instead and memory
// stays in proportion to the input.  Bytes after the end of the stream are
// ignored.  The Adler-32 trailer is checked, the padding bits of the last
// byte are not.  A damaged stream throws EZLibError.
std::optional<QByteArray> InflateWhole(QByteArrayView data, qsizetype limit);

} // namespace vm
