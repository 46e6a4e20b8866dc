/*
 * Puts a zlib stream between a TCustomFilter and its wrapped stream. In fmRead mode reads go
 * through a TZDecompressionStream over FStream, and in any other mode writes go through a
 * TZCompressionStream at FComprLvl. StartZlibStream builds the owned zlib stream; the constructor
 * calls it, and DoSeek calls it again to rewind. Flush finishes only a compressing stream.
 */
#include "zcompressfilter.h"

#include "core/errors.h"

namespace vm {

TZCompressFilter::TZCompressFilter(TStream* aStream, TFilterMode aMode, TCompressionLevel level,
                                   bool streamOwner)
    : TCustomFilter(aStream, aMode, streamOwner), FComprLvl(level) {
    StartZlibStream();
}

TZCompressFilter::~TZCompressFilter() {
    // Destroying a compressing stream writes its tail to FStream, so this happens in the body,
    // while the filter and its stream still exist.
    FZlibStrm.reset();
}

void TZCompressFilter::StartZlibStream() {
    // The old stream is destroyed before the new one is made over the same FStream, so the two
    // never work on it at once.
    FZlibStrm.reset();
    if (FMode == TFilterMode::fmRead)
        FZlibStrm = std::make_unique<TZDecompressionStream>(*FStream);
    else
        FZlibStrm = std::make_unique<TZCompressionStream>(*FStream, FComprLvl);
}

void TZCompressFilter::SetEnabled(bool value) {
    // Enabling is accepted and does nothing; only disabling throws.
    if (!value) throw EStreamError(QStringLiteral("Compress filter can't be disabled"));
}

void TZCompressFilter::Flush() {
    // In fmRead mode the cast gives null and Flush does nothing.
    if (auto* z = dynamic_cast<TZCompressionStream*>(FZlibStrm.get())) z->Finish();
}

int64_t TZCompressFilter::DoRead(void* buffer, int64_t count) {
    return FZlibStrm->Read(buffer, count);
}

int64_t TZCompressFilter::DoWrite(const void* buffer, int64_t count) {
    return FZlibStrm->Write(buffer, count);
}

int64_t TZCompressFilter::DoSeek(int64_t offset, TSeekOrigin origin) {
    // At position 0 nothing has been read or written yet, so the current zlib stream serves as it
    // is and no new one is made.
    if (offset == 0 && origin == TSeekOrigin::soBeginning) {
        // The fresh stream starts where this filter started, so that a rewind
        // reads (or writes) the data again from its first byte.
        if (FZlibStrm->Position() != 0) {
            // The old zlib stream is destroyed before the wrapped stream moves, so anything it
            // still writes on destruction lands before the rewind.
            FZlibStrm.reset();
            BaseSeek(0, TSeekOrigin::soBeginning);
            StartZlibStream();
        }
        return 0;
    }
    // Any other seek follows the zlib stream's own rules: a position query when compressing, and a
    // forward skip when decompressing.
    return FZlibStrm->Seek(offset, origin);
}

} // namespace vm
