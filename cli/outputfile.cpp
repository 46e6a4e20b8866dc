/*
 * Writes go to the target's name plus ".part", opened with fmCreate. Commit closes that stream and
 * renames the part file onto the target. If Commit never runs, the destructor closes the stream
 * and deletes the part file.
 */
#include "outputfile.h"

#include "core/errors.h"
#include "core/filemessages.h"

#include <QFile>

namespace vm::cli {

OutputFile::OutputFile(const QString& target)
    : target_(target), temp_(target + QStringLiteral(".part")),
      stream_(std::make_unique<TFileStream>(temp_, TFileMode::fmCreate)) {}

OutputFile::~OutputFile() {
    if (stream_) {
        stream_.reset();
        QFile::remove(temp_);
    }
}

void OutputFile::Commit() {
    stream_.reset();
    // QFile::rename does not overwrite an existing file, so the old target is removed before the
    // part file is renamed onto it.
    QFile::remove(target_);
    if (!QFile::rename(temp_, target_)) {
        QFile::remove(temp_);
        throw EFCreateError(FileCreateMessage(target_));
    }
}

} // namespace vm::cli
