// What the shape store knows of the drawing side: the layer that draws a
// shape dataset and the layered image it lives on.  Both are made by the
// renderer; the store keeps references so that a change of a drawing
// property can ask the layer to repaint, and so that the layer's visibility
// and place in its image read as properties of the dataset.
//
// Ownership stays with the renderer: when the dataset goes away it calls
// ReleaseFromDataset, and the layer decides whether it frees itself (it
// still belongs to an image) or only forgets the dataset.  A layer that is
// destroyed first calls TCDSESRIShape::LayerDestroyed.
#pragma once

namespace vm {

class TShapeLayerSeam {
public:
    virtual ~TShapeLayerSeam() = default;
    // Recomputes the layer's location from the dataset and repaints.
    virtual void Update() = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // The layer's index in its image, -1 when it belongs to none.
    virtual int LayerIndex() const = 0;
    virtual void SetLayerIndex(int index) = 0;
    virtual void ReleaseFromDataset() = 0;
};

// The layered image a dataset's layer is drawn on, as the store sees it.
class TShapeImageSeam {
public:
    virtual ~TShapeImageSeam() = default;
};

} // namespace vm
