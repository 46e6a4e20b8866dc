#include "shapedatasetheader.h"

#include <QtEndian>

#include <cstring>

namespace vm {
namespace {

EShapeException invalidHeader() {
    return EShapeException(QStringLiteral("Invalid shape dataset header!"));
}

void putDouble(char* at, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian(bits, at);
}

double getDouble(const char* at) {
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

void WriteShapeDatasetHeader(const TCDSESRIShapeHeader& h, TStream& stream) {
    char b[TCDSESRIShapeHeader::kFixedSize] = {};
    qToLittleEndian<quint16>(h.Version, b);
    b[2] = char(h.ShapeType);
    putDouble(b + 3, h.Viewport.FBoundXmin);
    putDouble(b + 11, h.Viewport.FBoundYmin);
    putDouble(b + 19, h.Viewport.FBoundXmax);
    putDouble(b + 27, h.Viewport.FBoundYmax);
    qToLittleEndian<quint32>(h.FillColor, b + 35);
    qToLittleEndian<quint32>(h.FrameColor, b + 39);
    putDouble(b + 43, h.Thickness);
    b[51] = char(h.GeoZone);
    b[52] = char(h.GeoDatum);
    qToLittleEndian<qint32>(qint32(h.LegendName.size()), b + 53);
    stream.WriteBuffer(b, sizeof b);
    stream.WriteBuffer(h.LegendName.constData(), h.LegendName.size());
}

TCDSESRIShapeHeader ReadShapeDatasetHeader(TStream& stream) {
    char b[TCDSESRIShapeHeader::kFixedSize];
    stream.ReadBuffer(b, 2);
    TCDSESRIShapeHeader h;
    h.Version = qFromLittleEndian<quint16>(b);
    if (h.Version != TCDSESRIShapeHeader::kVersion) return h;
    stream.ReadBuffer(b + 2, TCDSESRIShapeHeader::kFixedSize - 2);
    const auto type = uint8_t(b[2]);
    const auto datum = uint8_t(b[52]);
    const qint32 length = qFromLittleEndian<qint32>(b + 53);
    if (type > uint8_t(TShapeType::shPolygon) || datum != uint8_t(TDatumType::dtNAD83_WGS84) ||
        length < 0 || length > TCDSESRIShapeHeader::kMaxLegendLength)
        throw invalidHeader();
    h.ShapeType = TShapeType(type);
    h.Viewport = {getDouble(b + 3), getDouble(b + 11), getDouble(b + 19), getDouble(b + 27)};
    h.FillColor = qFromLittleEndian<quint32>(b + 35);
    h.FrameColor = qFromLittleEndian<quint32>(b + 39);
    h.Thickness = getDouble(b + 43);
    h.GeoZone = uint8_t(b[51]);
    h.GeoDatum = TDatumType(datum);
    h.LegendName.resize(length);
    stream.ReadBuffer(h.LegendName.data(), length);
    return h;
}

} // namespace vm
