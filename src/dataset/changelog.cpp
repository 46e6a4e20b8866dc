/*
 * Replays a CHANGE_LOG of number triples (record, original record, kind bits) over a record store
 * to decide which records form the visible table and in what order. Records that the log creates
 * (kind bit 4 or 8) are left out at first, and the rest keep their physical order. Each entry then
 * does one of three things in turn: it appends an insert; it lets a new version take its
 * original's place and copy the columns listed as unchanged; or it blanks out a deleted record.
 * The rows that remain become the store's order.
 */
#include "dataseterrors.h"
#include "packets.h"

#include <algorithm>

namespace vm {

void ApplyChangeLog(TRecordStore& store, const std::vector<uint32_t>& log,
                    const std::vector<std::pair<uint32_t, int>>& unchanged) {
    // Record numbers in the log are 1-based, so a valid number lies in 1..n; zero is allowed only
    // in the second slot of a triple.
    const uint32_t n = store.PhysicalCount();
    if (log.size() % 3 != 0)
        throw EDataPacketError(
            QStringLiteral("CHANGE_LOG holds %1 numbers, not a multiple of three").arg(log.size()));
    // The error reports a 1-based entry number: the triple starting at index 6 is entry 6/3+1 = 3.
    auto check = [&](uint32_t r, size_t at, bool zeroAllowed) {
        if ((r == 0 && !zeroAllowed) || r > n)
            throw EDataPacketError(
                QStringLiteral("CHANGE_LOG entry %1 refers to record %2, but the packet holds %3")
                    .arg(at / 3 + 1)
                    .arg(r)
                    .arg(n));
    };
    // Records that a log entry creates (inserts and new versions) are not
    // part of the table the log starts from.
    std::vector<char> created(n, 0);
    for (size_t i = 0; i < log.size(); i += 3) {
        check(log[i], i, false);
        check(log[i + 1], i, true);
        if (log[i + 2] & (4 | 8)) created[log[i] - 1] = 1;
    }
    // Values marked "not changed" in a new version come from its original.
    std::vector<std::vector<int>> unchangedOf(n);
    // Rows here are 0-based, unlike the log; a pair whose row is n or more is silently ignored.
    for (const auto& [row, col] : unchanged)
        if (row < n) unchangedOf[row].push_back(col);

    std::vector<int64_t> sequence;
    std::vector<int64_t> positionOf(n, -1);
    for (uint32_t r = 0; r < n; ++r)
        if (!created[r]) {
            positionOf[r] = int64_t(sequence.size());
            sequence.push_back(r);
        }
    for (size_t i = 0; i < log.size(); i += 3) {
        const uint32_t a = log[i] - 1;
        const uint32_t kind = log[i + 2];
        // Bit 8 is tested before 4 and 2, so an entry carrying several bits is handled as a
        // modification. Example: n=3, log [3,1,8] gives sequence [0,1]; record 3 (a=2) takes slot
        // 0 from record 1 (b=0), so the order becomes [2,1].
        if (kind & 8) {
            if (log[i + 1] == 0)
                throw EDataPacketError(
                    QStringLiteral("CHANGE_LOG entry %1 modifies no record").arg(i / 3 + 1));
            const uint32_t b = log[i + 1] - 1;
            // Taken over once: a log that names the same new version again
            // and again must not repeat the copying for every entry.
            for (int col : unchangedOf[a]) {
                if (store.IsNull(col, b))
                    store.SetNull(col, a);
                else if (store.Defs()[size_t(col)].IsNested())
                    store.SetNested(col, a, store.Nested(col, b));
                else
                    store.SetRaw(col, a, store.Raw(col, b).toByteArray());
            }
            unchangedOf[a].clear();
            if (positionOf[b] >= 0 && positionOf[a] < 0) {
                positionOf[a] = positionOf[b];
                sequence[size_t(positionOf[a])] = a;
                positionOf[b] = -1;
            } else if (positionOf[a] < 0) {
                positionOf[a] = int64_t(sequence.size());
                sequence.push_back(a);
            }
        } else if (kind & 4) {
            if (positionOf[a] < 0) {
                positionOf[a] = int64_t(sequence.size());
                sequence.push_back(a);
            }
        } else if (kind & 2) {
            // A deleted record leaves a -1 hole instead of being erased, so the positions stored
            // in positionOf stay valid; the holes are dropped when order is built.
            if (positionOf[a] >= 0) sequence[size_t(positionOf[a])] = -1;
            positionOf[a] = -1;
        }
    }
    std::vector<uint32_t> order;
    order.reserve(sequence.size());
    for (int64_t r : sequence)
        if (r >= 0) order.push_back(uint32_t(r));
    store.SetOrder(std::move(order));
}

} // namespace vm
