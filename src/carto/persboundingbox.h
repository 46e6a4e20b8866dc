// TPersBoundingBox: a shape dataset's viewport as a property object, four
// map coordinates that can be set one by one or as a TShapeBoundingBox.
//
// It belongs to its dataset and tells it (Update, so that the layer drawing
// it repaints) whenever a write changes a value; writing the values it
// already holds does nothing.  AssignTo copies the values into another box
// without telling that box's dataset.  It cannot fail.
#pragma once

#include "shapetypes.h"

namespace vm {

class TCDSESRIShape;

class TPersBoundingBox {
public:
    explicit TPersBoundingBox(TCDSESRIShape* owner = nullptr) : FESRIShape(owner) {}
    TPersBoundingBox(const TPersBoundingBox&) = delete;
    TPersBoundingBox& operator=(const TPersBoundingBox&) = delete;

    double BoundXmin() const { return FBox.FBoundXmin; }
    double BoundYmin() const { return FBox.FBoundYmin; }
    double BoundXmax() const { return FBox.FBoundXmax; }
    double BoundYmax() const { return FBox.FBoundYmax; }
    void SetBoundXmin(double v);
    void SetBoundYmin(double v);
    void SetBoundXmax(double v);
    void SetBoundYmax(double v);

    const TShapeBoundingBox& AsBoundingBox() const { return FBox; }
    void SetAsBoundingBox(const TShapeBoundingBox& box);

    void AssignTo(TPersBoundingBox& target) const { target.FBox = FBox; }

private:
    TCDSESRIShape* FESRIShape;
    TShapeBoundingBox FBox;
};

} // namespace vm
