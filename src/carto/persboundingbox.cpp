#include "persboundingbox.h"

#include "cdsesrishape.h"

namespace vm {

void TPersBoundingBox::SetAsBoundingBox(const TShapeBoundingBox& box) {
    if (box == FBox) return;
    FBox = box;
    if (FESRIShape) FESRIShape->Update();
}

void TPersBoundingBox::SetBoundXmin(double v) {
    TShapeBoundingBox b = FBox;
    b.FBoundXmin = v;
    SetAsBoundingBox(b);
}

void TPersBoundingBox::SetBoundYmin(double v) {
    TShapeBoundingBox b = FBox;
    b.FBoundYmin = v;
    SetAsBoundingBox(b);
}

void TPersBoundingBox::SetBoundXmax(double v) {
    TShapeBoundingBox b = FBox;
    b.FBoundXmax = v;
    SetAsBoundingBox(b);
}

void TPersBoundingBox::SetBoundYmax(double v) {
    TShapeBoundingBox b = FBox;
    b.FBoundYmax = v;
    SetAsBoundingBox(b);
}

} // namespace vm
