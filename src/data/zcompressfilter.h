// A filter that compresses what is written through it (mode fmWrite) or
// inflates what is read through it (mode fmRead) as a zlib stream over the
// wrapped stream.
//
// It cannot be disabled: SetEnabled(false) throws "Compress filter can't be
// disabled".  Seeking to offset 0 from the beginning rewinds the wrapped stream
// to the filter's start and begins a fresh zlib stream of the same direction;
// other seeks go to the zlib stream.  Freeing the
// filter (or Flush) writes the compressed tail.
#pragma once

#include "customfilter.h"
#include "zlibstream.h"

#include <memory>

namespace vm {

class TZCompressFilter : public TCustomFilter {
public:
    TZCompressFilter(TStream* aStream, TFilterMode aMode, TCompressionLevel level,
                     bool streamOwner);
    ~TZCompressFilter() override;

    void SetEnabled(bool value) override;
    // Writes the remaining compressed bytes now (fmWrite), so that errors of
    // the wrapped stream surface as exceptions rather than in the destructor.
    void Flush();

protected:
    int64_t DoRead(void* buffer, int64_t count) override;
    int64_t DoWrite(const void* buffer, int64_t count) override;
    int64_t DoSeek(int64_t offset, TSeekOrigin origin) override;

private:
    void StartZlibStream();

    std::unique_ptr<TStream> FZlibStrm;
    TCompressionLevel FComprLvl;
};

} // namespace vm
