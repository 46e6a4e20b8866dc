#include "recordstore.h"

#include "dataseterrors.h"

#include <algorithm>

namespace vm {

TRecordStore::TRecordStore(std::vector<TFieldDef> defs) : defs_(std::move(defs)) {
    columns_.resize(defs_.size());
    for (size_t i = 0; i < defs_.size(); ++i) {
        const TFieldDef& d = defs_[i];
        Column& c = columns_[i];
        c.nested = d.IsNested();
        c.varying = d.IsVarying();
        c.width = (c.nested || c.varying) ? 0 : d.valueSize;
    }
}

const TPacketParam* TRecordStore::FindParam(const QString& name) const {
    for (const auto& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

void TRecordStore::SetParam(TPacketParam param) {
    for (auto& p : params_)
        if (p.name == param.name) {
            p = std::move(param);
            return;
        }
    params_.push_back(std::move(param));
}

void TRecordStore::RemoveParam(const QString& name) {
    params_.erase(std::remove_if(params_.begin(), params_.end(),
                                 [&](const TPacketParam& p) { return p.name == name; }),
                  params_.end());
}

QByteArrayView TRecordStore::Raw(int col, uint32_t row) const {
    const Column& c = columns_[size_t(col)];
    if (!c.varying) return {reinterpret_cast<const char*>(FixedPtr(col, row)), c.width};
    if (c.pool.empty()) return {}; // only NULLs so far
    // Varying values sit in the pool behind a little-endian base-128 length.
    const char* p = c.pool.data() + c.offsets[row];
    uint64_t length = 0;
    int shift = 0;
    for (;;) {
        const auto b = static_cast<uint8_t>(*p++);
        length |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
        shift += 7;
    }
    return {p, qsizetype(length)};
}

const std::shared_ptr<TRecordStore>& TRecordStore::Nested(int col, uint32_t row) const {
    return columns_[size_t(col)].children[row];
}

void TRecordStore::Reserve(uint32_t rows) {
    for (Column& c : columns_) {
        c.nulls.reserve((size_t(rows) + 63) / 64);
        if (c.varying)
            c.offsets.reserve(rows);
        else if (c.nested)
            c.children.reserve(rows);
        else
            c.fixed.reserve(size_t(rows) * size_t(c.width));
    }
    order_.reserve(rows);
}

uint32_t TRecordStore::AddRecord() {
    if (rows_ == UINT32_MAX) throw EDatabaseError(QStringLiteral("Too many records"));
    const uint32_t row = rows_++;
    for (Column& c : columns_) {
        if ((row & 63) == 0) c.nulls.push_back(0);
        c.nulls[row >> 6] |= uint64_t(1) << (row & 63);
        if (c.varying)
            c.offsets.push_back(0);
        else if (c.nested)
            c.children.emplace_back();
        else
            c.fixed.resize(c.fixed.size() + size_t(c.width));
    }
    return row;
}

void TRecordStore::DropLastRecord() {
    if (rows_ == 0) return;
    const uint32_t row = --rows_;
    for (Column& c : columns_) {
        if ((row & 63) == 0)
            c.nulls.pop_back();
        else
            c.nulls[row >> 6] &= ~(uint64_t(1) << (row & 63));
        if (c.varying)
            c.offsets.pop_back();
        else if (c.nested)
            c.children.pop_back();
        else
            c.fixed.resize(c.fixed.size() - size_t(c.width));
    }
}

void TRecordStore::SetNull(int col, uint32_t row) {
    Column& c = columns_[size_t(col)];
    c.nulls[row >> 6] |= uint64_t(1) << (row & 63);
    if (c.nested) c.children[row].reset();
}

void TRecordStore::SetRaw(int col, uint32_t row, QByteArrayView bytes) {
    Column& c = columns_[size_t(col)];
    if (c.nested)
        throw EDatabaseError(
            QStringLiteral("Field \"%1\" holds a nested table").arg(defs_[col].name));
    if (c.varying) {
        c.offsets[row] = c.pool.size();
        uint64_t length = uint64_t(bytes.size());
        do {
            const auto b = uint8_t(length & 0x7F);
            length >>= 7;
            c.pool.push_back(char(length ? (b | 0x80) : b));
        } while (length);
        c.pool.insert(c.pool.end(), bytes.begin(), bytes.end());
    } else {
        if (bytes.size() != c.width)
            throw EDatabaseError(QStringLiteral("Field \"%1\" takes %2 bytes, not %3")
                                     .arg(defs_[col].name)
                                     .arg(c.width)
                                     .arg(bytes.size()));
        std::memcpy(c.fixed.data() + size_t(row) * size_t(c.width), bytes.data(), size_t(c.width));
    }
    c.nulls[row >> 6] &= ~(uint64_t(1) << (row & 63));
}

void TRecordStore::SetNested(int col, uint32_t row, std::shared_ptr<TRecordStore> child) {
    Column& c = columns_[size_t(col)];
    if (!c.nested)
        throw EDatabaseError(
            QStringLiteral("Field \"%1\" is not a nested table").arg(defs_[col].name));
    c.children[row] = std::move(child);
    c.nulls[row >> 6] &= ~(uint64_t(1) << (row & 63));
}

void TRecordStore::SetOrder(std::vector<uint32_t> order) {
    order_ = std::move(order);
    ++version_;
}

void TRecordStore::InsertInOrder(size_t position, uint32_t row) {
    order_.insert(order_.begin() + qsizetype(std::min(position, order_.size())), row);
    ++version_;
}

void TRecordStore::RemoveFromOrder(uint32_t row) {
    auto it = std::find(order_.begin(), order_.end(), row);
    if (it != order_.end()) order_.erase(it);
    ++version_;
}

void TRecordStore::Shrink() {
    for (Column& c : columns_) {
        c.nulls.shrink_to_fit();
        c.fixed.shrink_to_fit();
        c.offsets.shrink_to_fit();
        c.pool.shrink_to_fit();
        c.children.shrink_to_fit();
    }
    order_.shrink_to_fit();
}

size_t TRecordStore::MemoryBytes() const {
    size_t total = order_.capacity() * sizeof(uint32_t);
    for (const Column& c : columns_) {
        total += c.nulls.capacity() * sizeof(uint64_t) + c.fixed.capacity() +
                 c.offsets.capacity() * sizeof(uint64_t) + c.pool.capacity() +
                 c.children.capacity() * sizeof(std::shared_ptr<TRecordStore>);
        for (const auto& child : c.children)
            if (child) total += child->MemoryBytes();
    }
    return total;
}

} // namespace vm
