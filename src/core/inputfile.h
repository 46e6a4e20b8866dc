// Checks made on a file of outside input before a byte of it is read whole:
// it must be a regular file (a device such as /dev/zero or a pipe never
// ends, and reading one would take memory without bound) and no larger than
// the most its kind can sensibly be.
//
// Failure: EFOpenError with a message that names the file; a file that
// does not exist passes, so that opening it reports that.
#pragma once

#include <QString>

#include <cstdint>

namespace vm {

// Tables and containers: far beyond any electoral table or shape dataset.
inline constexpr int64_t kMaxTableFileSize = int64_t(2) << 30; // 2 GiB

void CheckInputFile(const QString& fileName, int64_t maxSize);

} // namespace vm
