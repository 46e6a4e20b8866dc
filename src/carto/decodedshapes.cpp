#include "decodedshapes.h"

#include "shapecodec.h"

namespace vm {
namespace {

// Beyond this many bytes of blobs and records the cache starts over; the
// shipped section layer takes about a tenth of it.
constexpr size_t kMaxBytes = size_t(64) << 20;

size_t entrySize(const QByteArray& blob, const std::optional<TShapeRecord>& record) {
    return size_t(blob.size()) + (record ? size_t(record->Bytes().size()) : 0);
}

} // namespace

const TShapeRecord* TDecodedShapes::Get(uint32_t id, QByteArrayView blob, TStream& body,
                                        bool compressed) {
    auto found = entries_.find(id);
    if (found != entries_.end() && QByteArrayView(found->second.Blob) == blob)
        return found->second.Record ? &*found->second.Record : nullptr;
    Entry entry{blob.toByteArray(), ReadShapeRecord(body, compressed)};
    const size_t size = entrySize(entry.Blob, entry.Record);
    if (found != entries_.end()) {
        bytes_ -= entrySize(found->second.Blob, found->second.Record);
        entries_.erase(found);
    }
    if (bytes_ + size > kMaxBytes) Clear();
    bytes_ += size;
    Entry& kept = entries_[id] = std::move(entry);
    return kept.Record ? &*kept.Record : nullptr;
}

void TDecodedShapes::Clear() {
    entries_.clear();
    bytes_ = 0;
}

} // namespace vm
