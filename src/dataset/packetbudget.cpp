// TPacketBudget: the memory allowance of the records of one packet.

#include "dataseterrors.h"
#include "packets.h"

#include <algorithm>

namespace vm {
namespace {

// Generous for real tables (all-NULL rows of a hundred doubles take about
// 130 bytes per byte of XML), yet a small packet stays a small task.
constexpr uint64_t kFloorBytes = uint64_t(4) << 20;
constexpr uint64_t kBytesPerPacketByte = 256;
// Roughly what a column definition and its column storage take.
constexpr uint64_t kColumnBytes = 256;

} // namespace

TPacketBudget::TPacketBudget(qsizetype packetBytes)
    : packetBytes_(uint64_t(std::max<qsizetype>(packetBytes, 0))),
      left_(kFloorBytes + kBytesPerPacketByte * packetBytes_) {}

uint64_t TPacketBudget::RecordBytes(const std::vector<TFieldDef>& defs) {
    uint64_t bytes = 1; // status and order
    for (const TFieldDef& d : defs) {
        if (d.IsNested())
            bytes += 16;
        else if (d.IsVarying())
            bytes += 8;
        else
            bytes += uint64_t(d.valueSize);
    }
    return bytes;
}

void TPacketBudget::ChargeRecords(uint64_t rows, uint64_t recordBytes, const char* what,
                                  int64_t at) {
    Charge(recordBytes && rows > left_ / recordBytes ? UINT64_MAX : rows * recordBytes, what, at);
}

void TPacketBudget::ChargeNested(const std::vector<TFieldDef>& defs, const char* what, int64_t at) {
    Charge(uint64_t(defs.size() + 1) * kColumnBytes, what, at);
}

void TPacketBudget::Charge(uint64_t bytes, const char* what, int64_t at) {
    if (bytes <= left_) {
        left_ -= bytes;
        return;
    }
    throw EDataPacketError(
        QStringLiteral("Data packet of %1 bytes declares more records than it can hold (%2 %3)")
            .arg(packetBytes_)
            .arg(QLatin1String(what))
            .arg(at));
}

} // namespace vm
