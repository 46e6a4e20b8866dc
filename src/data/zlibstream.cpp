/*
 * Adapts zlib's deflate and inflate to TStream over a borrowed stream reference, so the wrapped
 * stream must outlive each object. Compression passes each written slice to deflate and writes
 * every filled 64 KB output buffer to the destination. Decompression refills a 64 KB input buffer
 * from the source and inflates block by block, so that the padding of the final byte can be
 * checked. InflateWhole takes the in-memory path with libdeflate and a per-thread decompressor. It
 * reports output beyond its limit as no result rather than an error.
 */
#include "zlibstream.h"

#include "core/errors.h"

#include <libdeflate.h>

#include <algorithm>
#include <limits>

namespace vm {
namespace {

constexpr size_t kBufferSize = 1 << 16;

[[noreturn]] void throwZLib(const z_stream& z, int code) {
    // zlib sets msg to a detailed message for many errors; zError gives only the generic text of
    // the code.
    const char* text = z.msg ? z.msg : zError(code);
    throw EZLibError(QStringLiteral("zlib error: %1").arg(QString::fromLatin1(text)));
}

// zlib counts in uInt; feed it in slices that fit.
uInt sliceOf(int64_t count) {
    // With a 32-bit uInt, this gives slices of at most 2147483647 bytes, so a 5 GB write goes
    // through in three slices.
    return uInt(std::min<int64_t>(count, std::numeric_limits<uInt>::max() / 2));
}

} // namespace

int ZLibLevel(TCompressionLevel level) {
    switch (level) {
    case TCompressionLevel::clNone:
        return 0;
    case TCompressionLevel::clFastest:
        return 1;
    case TCompressionLevel::clDefault:
        return Z_DEFAULT_COMPRESSION;
    case TCompressionLevel::clMax:
        return 9;
    }
    // Reached only for a value outside the enum's four members.
    return Z_DEFAULT_COMPRESSION;
}

// --- compression -----------------------------------------------------------

TZCompressionStream::TZCompressionStream(TStream& dest, TCompressionLevel level)
    : dest_(dest), out_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)) {
    // z_ is value-initialised, so zalloc and zfree are null and zlib uses its default allocator.
    const int rc = deflateInit(&z_, ZLibLevel(level));
    if (rc != Z_OK) throwZLib(z_, rc);
}

TZCompressionStream::~TZCompressionStream() {
    try {
        Finish();
    } catch (...) {
        // A destination that fails while flushing has already lost the data;
        // the owner that needs to know calls Finish itself.
    }
    // deflateEnd runs even when Finish threw, so zlib's state is always freed.
    deflateEnd(&z_);
}

// Each pass hands deflate the whole output buffer and writes whatever it produced to the
// destination, even zero bytes.
void TZCompressionStream::Drain(int flush) {
    for (;;) {
        z_.next_out = out_.get();
        z_.avail_out = uInt(kBufferSize);
        const int rc = deflate(&z_, flush);
        // Z_BUF_ERROR means no progress was possible and is not fatal, so only Z_STREAM_ERROR
        // throws here.
        if (rc == Z_STREAM_ERROR) throwZLib(z_, rc);
        const auto produced = int64_t(kBufferSize - z_.avail_out);
        dest_.WriteBuffer(out_.get(), produced);
        // When finishing, the loop runs until deflate reports the stream's end. Otherwise it stops
        // once all input is taken and the buffer was not filled. A full buffer, with avail_out at
        // 0, may mean deflate still holds output, so another pass follows.
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0))
            return;
    }
}

int64_t TZCompressionStream::Write(const void* buffer, int64_t count) {
    if (finished_ || count <= 0) return 0;
    const auto* bytes = static_cast<const Bytef*>(buffer);
    int64_t left = count;
    while (left > 0) {
        const uInt n = sliceOf(left);
        z_.next_in = const_cast<Bytef*>(bytes);
        z_.avail_in = n;
        // Drain returns only after deflate has taken the whole slice, so advancing by n is exact.
        Drain(Z_NO_FLUSH);
        bytes += n;
        left -= n;
    }
    return count;
}

void TZCompressionStream::Finish() {
    if (finished_) return;
    // The flag is set before Drain, so if Drain throws, the destructor's own Finish returns at
    // once instead of trying again.
    finished_ = true;
    z_.next_in = nullptr;
    z_.avail_in = 0;
    Drain(Z_FINISH);
}

int64_t TZCompressionStream::Read(void*, int64_t) {
    throw EStreamError(QStringLiteral("Invalid stream operation"));
}

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    // total_in counts the uncompressed bytes written so far, which is the position this stream
    // reports.
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return int64_t(z_.total_in);
    throw EStreamError(QStringLiteral("Invalid stream operation"));
}

// --- decompression ---------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(TStream& source)
    : source_(source), in_(std::make_unique_for_overwrite<unsigned char[]>(kBufferSize)) {
    const int rc = inflateInit(&z_);
    if (rc != Z_OK) throwZLib(z_, rc);
}

TZDecompressionStream::~TZDecompressionStream() {
    inflateEnd(&z_);
}

int64_t TZDecompressionStream::Read(void* buffer, int64_t count) {
    if (ended_ || count <= 0) return 0;
    auto* out = static_cast<Bytef*>(buffer);
    int64_t done = 0;
    while (done < count && !ended_) {
        if (z_.avail_in == 0) {
            // The buffer is about to be overwritten, so its last byte is kept for
            // CheckFinalPadding in case the final block ends exactly at the end of this fill.
            if (z_.next_in) lastOfPreviousFill_ = z_.next_in[-1];
            const int64_t got = source_.Read(in_.get(), int64_t(kBufferSize));
            // When the source runs dry, Read returns what it has decoded so far, and a later call
            // tries the source again.
            if (got <= 0) break; // compressed data ends early: a short read
            z_.next_in = in_.get();
            z_.avail_in = uInt(got);
        }
        z_.next_out = out + done;
        // The output left to fill is capped to a uInt slice; the difference from asked after
        // inflate is the number of bytes produced.
        z_.avail_out = sliceOf(count - done);
        const uInt asked = z_.avail_out;
        // Z_BLOCK stops at every block boundary so that the end of the last
        // block can be checked below; blocks are large, so this costs nothing.
        const int rc = inflate(&z_, Z_BLOCK);
        done += asked - z_.avail_out;
        if (rc == Z_STREAM_END)
            ended_ = true;
        else if (rc == Z_NEED_DICT)
            throwZLib(z_, Z_DATA_ERROR);
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            throwZLib(z_, rc);
        else if (rc == Z_OK)
            CheckFinalPadding();
    }
    return done;
}

void TZDecompressionStream::CheckFinalPadding() {
    // inflate ignores the bits that fill the byte after the last block, and no
    // checksum covers them; deflate writes them as zeros, so anything else is
    // damage that would otherwise pass unnoticed.
    constexpr int kLastBlock = 64, kAfterEndOfBlock = 128;
    // Bit 64 of data_type marks the last block and bit 128 the point just after an end of block;
    // both must be set, or the final block has not ended yet.
    if ((z_.data_type & (kLastBlock | kAfterEndOfBlock)) != (kLastBlock | kAfterEndOfBlock)) return;
    // The low three bits count the unused bits in the last byte consumed. Deflate fills bits from
    // the least significant end, so the unused ones are the top bits. With 3 unused bits, 0x1F
    // gives 0x1F >> 5 = 0 and passes, while 0xFF gives 7 and throws.
    const int unused = z_.data_type & 7;
    if (unused == 0) return;
    // When next_in is at the start of in_, the last consumed byte belongs to the previous fill.
    const unsigned char last = z_.next_in != in_.get() ? z_.next_in[-1] : lastOfPreviousFill_;
    if ((last >> (8 - unused)) != 0)
        throw EZLibError(QStringLiteral("zlib error: invalid bits after the last block"));
}

int64_t TZDecompressionStream::Write(const void*, int64_t) {
    throw EStreamError(QStringLiteral("Invalid stream operation"));
}

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    const auto here = int64_t(z_.total_out);
    int64_t target = -1;
    // Only forward moves are allowed. At position 100, Seek(50, soCurrent) goes to 150, while
    // Seek(50, soBeginning) throws.
    if (origin == TSeekOrigin::soCurrent && offset >= 0)
        target = here + offset;
    else if (origin == TSeekOrigin::soBeginning && offset >= here)
        target = offset;
    if (target < 0) throw EStreamError(QStringLiteral("Invalid stream operation"));
    unsigned char skip[4096];
    while (int64_t(z_.total_out) < target) {
        const int64_t n =
            Read(skip, std::min<int64_t>(sizeof skip, target - int64_t(z_.total_out)));
        // At the end of the data the skip stops early. The position returned is then lower than
        // the target, and no error is raised.
        if (n <= 0) break;
    }
    return int64_t(z_.total_out);
}

// --- whole buffers -------------------------------------------------------

namespace {

// One decompressor per thread, kept: making one costs more than a small
// record's inflate.
struct TDecompressor {
    libdeflate_decompressor* Handle = libdeflate_alloc_decompressor();
    ~TDecompressor() { libdeflate_free_decompressor(Handle); }
};

} // namespace

std::optional<QByteArray> InflateWhole(QByteArrayView data, qsizetype limit) {
    // The handle is made once per thread. If allocation failed, it stays null and every later call
    // on that thread throws.
    thread_local TDecompressor decompressor;
    if (!decompressor.Handle) throw EZLibError(QStringLiteral("zlib error: out of memory"));
    // A negative limit gives an empty buffer, so any nonempty output counts as too large.
    QByteArray out(std::max<qsizetype>(limit, 0), Qt::Uninitialized);
    size_t taken = 0, made = 0;
    const libdeflate_result rc =
        libdeflate_zlib_decompress_ex(decompressor.Handle, data.data(), size_t(data.size()),
                                      out.data(), size_t(out.size()), &taken, &made);
    switch (rc) {
    case LIBDEFLATE_SUCCESS:
        // The output buffer was sized to the limit, so it is cut down to the bytes actually
        // produced.
        out.truncate(qsizetype(made));
        return out;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        // Output beyond limit is reported as no value, leaving the caller free to stream the data
        // instead.
        return std::nullopt;
    default:
        throw EZLibError(QStringLiteral("zlib error: invalid compressed data"));
    }
}

} // namespace vm
