// One row of the results table: a group of consecutive records of the
// results server, addressed by the record number of its first record.
//
// A row owns its child rows, made on demand (an empty child list means "not
// made yet").  Its depth is its level: 0 for the state row, k for a row of
// the k-th grouping key.  Besides the record number it keeps the check state
// of its box and one spare byte of flags for the window that shows it.
#pragma once

#include <Qt>

#include <cstdint>
#include <memory>
#include <vector>

namespace vm {

struct TResultsNode {
    TResultsNode* parent = nullptr;
    int index = 0; // position among its siblings
    int depth = 0;
    int32_t data = 0; // record number of the group's first record, in the server's order
    bool hasCheckBox = false;
    Qt::CheckState checkState = Qt::Unchecked;
    uint8_t userFlags = 0;
    std::vector<std::unique_ptr<TResultsNode>> children;

    TResultsNode* FirstChild() const { return children.empty() ? nullptr : children.front().get(); }
    TResultsNode* NextSibling() const {
        if (!parent || size_t(index + 1) >= parent->children.size()) return nullptr;
        return parent->children[size_t(index + 1)].get();
    }
};

} // namespace vm
