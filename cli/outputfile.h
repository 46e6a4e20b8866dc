// An output file that appears only when it is complete: bytes go to a
// staging folder beside the target (TStagedFiles), and Commit() puts the
// file in the target's place.  Without Commit() (an error on the way) the
// staged file is removed and an existing target is left as it was.  A
// target that may not be replaced (read-only, a folder) is refused before
// anything is written.
#pragma once

#include "core/filereplace.h"
#include "core/stream.h"

#include <QString>

#include <memory>

namespace vm::cli {

class OutputFile {
public:
    explicit OutputFile(const QString& target);
    ~OutputFile();
    TStream& stream() { return *stream_; }
    void Commit();

private:
    TStagedFiles staged_;
    std::unique_ptr<TFileStream> stream_;
};

} // namespace vm::cli
