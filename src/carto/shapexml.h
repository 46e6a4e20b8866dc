// The XML form of one shape, as map data is handed to web pages: one
// <shape> element per record with its colours, thickness and box as
// attributes and, for polylines and polygons, the points as comma-separated
// base-36 deltas in thousandths of a map unit, parts separated by a blank.
//
// The colours and thickness come from the caller (the dataset's drawing
// properties after its paint-information event); the box comes from the
// stored header.  A missing record, a multipoint, and a line or polygon
// whose parts all have two points or fewer give an empty text.
#pragma once

#include "shapecodec.h"
#include "shapeformat.h"

#include "core/colour.h"

#include <QString>

#include <optional>

namespace vm {

struct TShapeXMLStyle {
    TColor32 FrameColor = 0xFF000000;
    TColor32 FillColor = 0;
    double Thickness = 0.0;
};

// The integer part of |v| x 1000 in base 36 (digits 0-9, A-Z), a "-" in
// front for a negative v (even when the digits are 0), then a comma.
QString EncodeXMLDelta(double v);

struct TShapeXMLOptions {
    QString ExtraAttributes;
    bool ReduceNodes = false;
    double Scale = 0.0;
    double Error = 0.0;
    QChar DecimalSeparator = SystemDecimalSeparator();
};

QString ShapeRecordXML(const TShapeRecordHeader& header, const std::optional<TShapeRecord>& record,
                       const TShapeXMLStyle& style, const TShapeXMLOptions& options);

} // namespace vm
