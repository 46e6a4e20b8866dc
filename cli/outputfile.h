// An output file that appears only when it is complete: bytes go to a
// temporary file beside the target, and Commit() puts it in the target's
// place.  Without Commit() (an error on the way) the temporary file is
// removed and an existing target is left as it was.
#pragma once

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
    QString target_;
    QString temp_;
    std::unique_ptr<TFileStream> stream_;
};

} // namespace vm::cli
