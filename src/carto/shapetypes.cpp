#include "shapetypes.h"

#include <algorithm>

namespace vm {

void TShapeBoundingBox::Extend(const TShapeBoundingBox& other) {
    FBoundXmin = std::min(FBoundXmin, other.FBoundXmin);
    FBoundYmin = std::min(FBoundYmin, other.FBoundYmin);
    FBoundXmax = std::max(FBoundXmax, other.FBoundXmax);
    FBoundYmax = std::max(FBoundYmax, other.FBoundYmax);
}

int32_t EsriTypeOf(TShapeType type) {
    switch (type) {
    case TShapeType::shNull:
        return esriNull;
    case TShapeType::shPoint:
        return esriPoint;
    case TShapeType::shMultiPoint:
        return esriMultiPoint;
    case TShapeType::shPolyLine:
        return esriPolyLine;
    case TShapeType::shPolygon:
        return esriPolygon;
    }
    return esriNull;
}

TShapeType ShapeTypeOfEsri(int32_t esriType) {
    switch (esriType) {
    case esriNull:
        return TShapeType::shNull;
    case esriPoint:
        return TShapeType::shPoint;
    case esriPolyLine:
        return TShapeType::shPolyLine;
    case esriPolygon:
        return TShapeType::shPolygon;
    case esriMultiPoint:
        return TShapeType::shMultiPoint;
    }
    throw EShapeException(QStringLiteral("Shape type not supported! (%1)").arg(esriType));
}

} // namespace vm
