#include "outputfile.h"

#include <QFileInfo>

namespace vm::cli {
namespace {

QString folderOf(const QString& target) {
    CheckReplaceable(target);
    return QFileInfo(target).absolutePath();
}

} // namespace

OutputFile::OutputFile(const QString& target)
    : staged_(folderOf(target)),
      stream_(std::make_unique<TFileStream>(staged_.Path(QFileInfo(target).fileName()),
                                            TFileMode::fmCreate)) {}

OutputFile::~OutputFile() = default;

void OutputFile::Commit() {
    stream_.reset();
    staged_.Commit();
}

} // namespace vm::cli
