#include "shapefile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vm {

QString ChangeFileExt(const QString& fileName, const QString& ext) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    return (dot > slash ? fileName.left(dot) : fileName) + ext;
}
namespace {

[[noreturn]] void invalidRecord() {
    throw EShapeException(QStringLiteral("Invalid shape record!"));
}

std::unique_ptr<TStream> openIndex(const QString& fileName) {
    const QString name = ChangeFileExt(fileName, QStringLiteral(".shx"));
    if (!QFile::exists(name)) return nullptr;
    return std::make_unique<TFileStream>(name, TFileMode::fmOpenRead);
}

bool readAt(TStream& s, int64_t offset, void* buffer, int64_t count) {
    s.SetPosition(offset);
    return s.Read(buffer, count) == count;
}

int32_t bigEndianAt(const unsigned char* bytes) {
    return qFromBigEndian<int32_t>(bytes);
}
int32_t littleEndianAt(const unsigned char* bytes) {
    return qFromLittleEndian<int32_t>(bytes);
}

double doubleAt(const unsigned char* bytes) {
    const auto bits = qFromLittleEndian<uint64_t>(bytes);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

TESRIShapeFile::TESRIShapeFile(const QString& fileName)
    : ownedShp_(std::make_unique<TFileStream>(ChangeFileExt(fileName, QStringLiteral(".shp")),
                                              TFileMode::fmOpenRead)),
      ownedIndex_(openIndex(fileName)), shp_(*ownedShp_), index_(ownedIndex_.get()) {
    readMainHeader();
}

TESRIShapeFile::TESRIShapeFile(TStream& shp, TStream* index) : shp_(shp), index_(index) {
    readMainHeader();
}

TESRIShapeFile::~TESRIShapeFile() = default;

void TESRIShapeFile::readMainHeader() {
    unsigned char h[kMainHeaderSize];
    shpSize_ = shp_.Size();
    if (!readAt(shp_, 0, h, kMainHeaderSize) || bigEndianAt(h) != kFileCode)
        throw EShapeException(QStringLiteral("Invalid shape file!"));
    if (littleEndianAt(h + 28) != kVersion)
        throw EShapeException(QStringLiteral("Invalid shape file version!"));
    esriType_ = littleEndianAt(h + 32);
    shapeType_ = ShapeTypeOfEsri(esriType_);
    box_ = {doubleAt(h + 36), doubleAt(h + 44), doubleAt(h + 52), doubleAt(h + 60)};
}

std::optional<TShapeRecord> TESRIShapeFile::readRecordAt(int64_t offset, int64_t& next) {
    // Record header: record number and content length in 16-bit words, both
    // big-endian.  The number is not needed; the length bounds the content.
    unsigned char h[8];
    if (offset < kMainHeaderSize || !readAt(shp_, offset, h, sizeof h)) invalidRecord();
    const int64_t length = 2 * int64_t(bigEndianAt(h + 4));
    const int64_t content = offset + int64_t(sizeof h);
    if (length < 4 || length > shpSize_ - content) invalidRecord();
    next = content + length;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    shp_.ReadBuffer(bytes.data(), length);
    switch (littleEndianAt(reinterpret_cast<const unsigned char*>(bytes.constData()))) {
    case esriPoint:
    case esriMultiPoint:
    case esriPolyLine:
    case esriPolygon:
        return TShapeRecord::FromBytes(std::move(bytes));
    default:
        return std::nullopt;
    }
}

bool TESRIShapeFile::Next(std::optional<TShapeRecord>& record) {
    if (nextOffset_ >= shpSize_) return false;
    int64_t next = nextOffset_;
    record = readRecordAt(nextOffset_, next);
    nextOffset_ = next;
    return true;
}

std::vector<std::optional<TShapeRecord>> TESRIShapeFile::ReadAll() {
    nextOffset_ = kMainHeaderSize;
    std::vector<std::optional<TShapeRecord>> records;
    std::optional<TShapeRecord> record;
    while (Next(record))
        records.push_back(std::move(record));
    return records;
}

int32_t TESRIShapeFile::IndexedCount() {
    if (!index_) return -1;
    const int64_t entries = (index_->Size() - kMainHeaderSize) / 8;
    return entries > 0 ? int32_t(std::min<int64_t>(entries, INT32_MAX)) : 0;
}

std::optional<TShapeRecord> TESRIShapeFile::ReadIndexed(int32_t index) {
    if (index < 0 || index >= IndexedCount())
        throw EShapeException(QStringLiteral("Shape record index out of range! (%1)").arg(index));
    unsigned char entry[8];
    if (!readAt(*index_, kMainHeaderSize + 8 * int64_t(index), entry, sizeof entry))
        invalidRecord();
    int64_t next = 0;
    return readRecordAt(2 * int64_t(bigEndianAt(entry)), next);
}

} // namespace vm
