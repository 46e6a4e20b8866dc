// TCDSESRIShapeLayer: the layer that draws a shape dataset (TCDSESRIShape)
// on a layered image, and the dataset operations that belong to drawing:
// giving a dataset an image, the paint-information set-up, hit tests that
// find the record under a pixel, and moving and zooming the viewport.
//
// The layer lives in its image, which owns it; it references its dataset,
// and the two forget each other when either goes away first.  Drawing walks
// a clone of the dataset's cursor (same index and filter), so the dataset's
// own record stays put; every record is culled from its blob header before
// it is inflated, asks OnGetPaintInfo how to paint, and is drawn by
// DrawRecord.  A record that fails to decode or to draw closes the dataset
// and its exception leaves the paint; OnAfterPaint still runs.  A closed or
// missing dataset draws nothing and is never hit.
#pragma once

#include "carto/cdsesrishape.h"
#include "carto/decodedshapes.h"
#include "carto/simplifiedshapes.h"
#include "layeredimage.h"
#include "paintinfo.h"
#include "spanraster.h"

#include <functional>

namespace vm {

class TCDSESRIShapeLayer : public TPositionedLayer, public TShapeLayerSeam {
public:
    TCDSESRIShapeLayer(TLayeredImage& image, TCDSESRIShape* dataset);
    ~TCDSESRIShapeLayer() override;

    TCDSESRIShape* ShapeDatafile() const { return FShapeDatafile; }
    // A different dataset moves the layer to that dataset's extent.
    void SetShapeDatafile(TCDSESRIShape* dataset);

    // Draws every record of the dataset at a viewport (whose top-left corner
    // is the target's origin) and scale onto a target of size pixels.
    void DrawTo(QPainter& painter, QSize size, const TShapeBoundingBox& viewport, double scale);
    // The location: the dataset's whole extent in pixels, whatever r is.
    QRectF GetAdjustedRect(const QRectF& r) const;
    void UpdateLocation();

    // Off draws without antialiasing (exact pixels).
    bool Antialias() const { return FAntialias; }
    void SetAntialias(bool on) { FAntialias = on; }
    // When painting draws simplified copies of the records (hit tests always
    // use the full geometry): Auto for layers of many records, where most
    // vertices fall within a pixel until zoomed far in.
    enum class TSimplify { Auto, Always, Never };
    TSimplify Simplify() const { return FSimplify; }
    void SetSimplify(TSimplify simplify);
    // The copy the last paint drew from: a level of TSimplifiedShapes, or -1
    // for the full geometry.
    int DrawnLevel() const { return FDrawnLevel; }

    // The stipple lsCustom outlines draw with.
    TStipple& Stipple() { return FStipple; }

    void Paint(QPainter& painter, QSize imageSize) override;
    // A point layer keeps its symbols (the head-town dots) free of labels.
    void ReserveLabelRooms(QSize imageSize, std::vector<QRectF>& rooms) override;
    bool HoldsLabels() const override { return true; }

    // --- TShapeLayerSeam
    void Update() override;
    bool Visible() const override { return TPositionedLayer::Visible(); }
    void SetVisible(bool visible) override { TPositionedLayer::SetVisible(visible); }
    int LayerIndex() const override { return Index(); }
    void SetLayerIndex(int index) override { SetIndex(index); }
    void ReleaseFromDataset() override;

protected:
    bool DoHitTest(int x, int y) override;

private:
    void InitPaintInfo(TPaintInfoRecord& info, QPainter& painter, QSize size,
                       const TShapeBoundingBox& visible, double scale) const;
    using TRecordAction = std::function<void(const TShapeRecord&, TPaintInfoRecord&)>;
    // Runs action on every record shown at the viewport, with its paint
    // set-up, drawn from the simplified copy of `level` (-1: the full one).
    void DrawRecords(TCDSESRIShape& clone, TPaintInfoRecord& info, double scale,
                     const TShapeBoundingBox& visible, int level, const TRecordAction& action);
    int SimplifiedLevel(TCDSESRIShape& clone, double scale);

    TCDSESRIShape* FShapeDatafile = nullptr;
    bool FAntialias = true;
    TStipple FStipple;
    TDecodedShapes FDecoded;       // the records of FShapeDatafile drawn so far
    TSimplifiedShapes FSimplified; // built on the first paint that wants it
    TSimplify FSimplify = TSimplify::Auto;
    std::optional<bool> FSimplifyWorth; // Auto's answer for FShapeDatafile
    int FDrawnLevel = -1;
    TSpanRaster FRaster; // bound to the target while drawing
};

// --- dataset operations of drawing

// Gives the dataset a layer on image (freeing its old one); null only frees
// the layer.  The same image while a layer exists changes nothing.
void SetShapeImage(TCDSESRIShape& dataset, TLayeredImage* image);
TCDSESRIShapeLayer* ShapeLayer(const TCDSESRIShape& dataset);

// The per-record paint set-up, run by the dataset that walks the records:
// the colours, thickness and fonts of source (the running dataset when
// null), the drawing attributes of the record's "ShapesAttr", then the
// running dataset's OnGetPaintInfo with data (source's block of the current
// record when null).
void DoGetPaintInfo(TCDSESRIShape& running, TPaintInfoRecord& info, TCDSESRIShape* source,
                    void* data);
void DoOnBeforePaint(TCDSESRIShape& dataset);
void DoOnAfterPaint(TCDSESRIShape& dataset);

// Whether the current record lies under the pixel.
bool RecordHitTest(TCDSESRIShape& dataset, QPoint pixel);
bool RecordHitTest(TClientDataSet& cursor, QPoint pixel, const TShapeBoundingBox& viewport,
                   double scale);
// The number of the last record (the one drawn on top) under the pixel, or
// -1; the cursor stays on the record found.
int LocateByHitTest(TCDSESRIShape& dataset, QPoint pixel);
int LocateByHitTest(TClientDataSet& cursor, QPoint pixel, const TShapeBoundingBox& viewport,
                    double scale);

// The dataset's extent in pixels at its viewport and scale.
TPixelRect BoundingBox(TCDSESRIShape& dataset);
double CalcScaleToFit(TCDSESRIShape& dataset, const TPixelRect& rect);
void ScaleViewportByFactor(TCDSESRIShape& dataset, double factor);
void ScaleViewportByFactor(TCDSESRIShape& dataset, const TShapePoint& center, double factor);
void MoveViewport(TCDSESRIShape& dataset, const TShapePoint& center);

} // namespace vm
