// TDecodedShapes: the decoded records of one dataset, kept between repaints.
//
// A map repaints its layers at every zoom and move, and inflating every
// record's blob again each time costs more than drawing it.  The cache
// keys a record by its stored id and keeps a copy of the blob it was
// decoded from: a record whose blob has changed since (an edit, a reload
// with other shapes under the same id) is decoded anew, so the cache never
// answers with stale geometry.  It owns the copies and the decoded
// records; past a bound on the bytes it holds it starts over empty.  A blob
// that fails to decode throws as ReadShapeRecord does and is not kept.
#pragma once

#include "shaperecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace vm {

class TStream;

class TDecodedShapes {
public:
    // The record of blob, keyed by id; on a miss it is read from body, the
    // blob's stream just past its header.  Null for a blob with no record.
    const TShapeRecord* Get(uint32_t id, QByteArrayView blob, TStream& body, bool compressed);
    void Clear();

private:
    struct Entry {
        QByteArray Blob;
        std::optional<TShapeRecord> Record;
    };
    std::unordered_map<uint32_t, Entry> entries_;
    size_t bytes_ = 0;
};

} // namespace vm
