#include "stream.h"

#include "errors.h"
#include "filemessages.h"

#include <algorithm>
#include <cstring>

namespace vm {

int64_t TStream::GetSize() {
    const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {
    throw EStreamError(QStringLiteral("Stream size can't be changed"));
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(QStringLiteral("Error reading from stream"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(QStringLiteral("Error writing to stream"));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr int64_t chunk = 1 << 16;
    QByteArray buffer(int(std::min(count, chunk)), Qt::Uninitialized);
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min(left, chunk);
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.constData(), n);
        left -= n;
    }
    return count;
}

QByteArray TStream::ReadAll() {
    QByteArray out;
    char chunk[1 << 14];
    for (;;) {
        const int64_t n = Read(chunk, sizeof chunk);
        if (n <= 0) break;
        out.append(chunk, qsizetype(n));
    }
    return out;
}

// --- TMemoryStream ---------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || pos_ >= data_.size()) return 0;
    const int64_t n = std::min<int64_t>(count, data_.size() - pos_);
    std::memcpy(buffer, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const int64_t end = pos_ + count;
    if (end > data_.size()) {
        // Grow geometrically so that a long run of small writes stays linear.
        if (end > data_.capacity())
            data_.reserve(qsizetype(std::max<int64_t>(end, data_.capacity() * 2)));
        data_.resize(qsizetype(end));
    }
    std::memcpy(data_.data() + pos_, buffer, size_t(count));
    pos_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case TSeekOrigin::soBeginning:
        pos_ = offset;
        break;
    case TSeekOrigin::soCurrent:
        pos_ += offset;
        break;
    case TSeekOrigin::soEnd:
        pos_ = data_.size() + offset;
        break;
    }
    if (pos_ < 0) pos_ = 0;
    return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
    data_.resize(qsizetype(std::max<int64_t>(newSize, 0)));
    pos_ = std::min<int64_t>(pos_, data_.size());
}

QByteArray TMemoryStream::TakeData() {
    pos_ = 0;
    return std::exchange(data_, QByteArray());
}

void TMemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

void TMemoryStream::LoadFromFile(const QString& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    data_ = file.ReadAll();
    pos_ = 0;
}

void TMemoryStream::SaveToFile(const QString& fileName) {
    TFileStream file(fileName, TFileMode::fmCreate);
    file.WriteBuffer(data_.constData(), data_.size());
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const QString& fileName, TFileMode mode)
    : fileName_(fileName), file_(fileName) {
    switch (mode) {
    case TFileMode::fmOpenRead:
        if (!file_.open(QIODevice::ReadOnly)) throw EFOpenError(FileOpenMessage(fileName, file_));
        break;
    case TFileMode::fmCreate:
        if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate))
            throw EFCreateError(FileCreateMessage(fileName, file_));
        break;
    case TFileMode::fmOpenReadWrite:
        if (!file_.open(QIODevice::ReadWrite)) throw EFOpenError(FileOpenMessage(fileName, file_));
        break;
    }
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const qint64 n = file_.read(static_cast<char*>(buffer), count);
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const qint64 n = file_.write(static_cast<const char*>(buffer), count);
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target = file_.pos() + offset;
    else if (origin == TSeekOrigin::soEnd)
        target = file_.size() + offset;
    if (target < 0) target = 0;
    // QFile refuses nothing here: seeking past the end is allowed and a later
    // write fills the gap, as with any file.
    file_.seek(target);
    return file_.pos();
}

void TFileStream::SetSize(int64_t newSize) {
    if (!file_.resize(newSize))
        throw EStreamError(
            QStringLiteral("No se pudo cambiar el tamaño del archivo \"%1\".").arg(fileName_));
}

} // namespace vm
