/*
 * Paints a shape dataset as one layer of a layered image, and answers hit tests and viewport
 * changes for it. Paint wraps DrawTo between the dataset's before and after callbacks. DrawTo
 * walks a clone of the dataset's cursor through DrawRecords. For each record, DrawRecords culls by
 * header, lets DoGetPaintInfo set colours and fonts, and picks a simplified copy, a cached decode
 * or a fresh decode of edited bytes. It then hands the record to an action: DrawRecord when
 * painting, a symbol-rectangle collector in ReserveLabelRooms. The layer keeps the decode and
 * simplification caches, which are dropped whenever the dataset changes.
 */
#include "shapelayer.h"

#include "carto/shapeattributes.h"
#include "carto/shapecodec.h"
#include "carto/shapeformat.h"
#include "carto/shapegeometry.h"
#include "core/painterstate.h"
#include "fontmap.h"
#include "shapedraw.h"
#include "shapehittest.h"

#include "core/codepage.h"
#include "core/stream.h"

#include <QPainter>

namespace vm {
namespace {

// Binds the direct drawing to the painter for the guard's lifetime: the
// binding is dropped however the drawing ends, before the painter's state is
// restored.  A drawing that ends normally flushes first; one that ends by an
// error drops what was left queued.
class TRasterBinding {
public:
    // bound_ records whether Bind succeeded. Unbind is called in the destructor either way.
    TRasterBinding(TSpanRaster& raster, QPainter& painter)
        : raster_(raster), bound_(raster.Bind(painter)) {}
    ~TRasterBinding() { raster_.Unbind(); }
    TRasterBinding(const TRasterBinding&) = delete;
    TRasterBinding& operator=(const TRasterBinding&) = delete;
    bool Bound() const { return bound_; }

private:
    TSpanRaster& raster_;
    bool bound_;
};

char16_t symbolChar(uint8_t symbol) {
    const QString s = FromWindows1252(QByteArray(1, char(symbol)));
    // Falls back to the raw byte value when the Windows-1252 conversion yields nothing.
    return s.isEmpty() ? char16_t(symbol) : char16_t(s.at(0).unicode());
}

// The "Shapes" bytes of the cursor's current record.  Browsing, they are
// read in place from the shared records (no copy for every record of a
// drawing pass or a hit test); a record being edited is copied from the
// cursor's edit buffer into holder.
QByteArrayView shapeBytes(TClientDataSet& cursor, const TField& field, QByteArray& holder) {
    // A null field gives an empty view, which every caller treats as a record with no shape.
    if (field.IsNull()) return {};
    // holder stays empty on this path. SimplifiedLevel and DrawRecords rely on an empty holder to
    // tell in-place bytes from edited ones.
    if (cursor.State() == TDataSetState::dsBrowse)
        return cursor.Records()->Raw(field.Index(), cursor.RecordId());
    holder = field.AsBytes();
    return holder;
}

// A clone of the dataset's cursor with its index and filter.
void cloneWithSettings(TCDSESRIShape& clone, TCDSESRIShape& dataset) {
    clone.CloneCursor(dataset, false, false);
}

// Layers with at least this many records, of this many stored bytes each on
// average, draw simplified copies unless told otherwise: smaller layers (the
// shipped section layer among them) keep their exact pixels, and records of
// a few vertices would gain nothing for the cost of building the copies.
constexpr int kAutoSimplifyRecords = 20000;
constexpr qsizetype kAutoSimplifyBytes = 512;

// Below 20000 records this returns without reading anything. Otherwise it sums the bytes of every
// record, counting null shapes as 0, and compares the integer average. For example, 20000 records
// totalling 10,240,000 bytes average exactly 512 and qualify. This leaves the clone's cursor at
// its end.
bool worthSimplifying(TCDSESRIShape& clone) {
    const int count = clone.RecordCount();
    if (count < kAutoSimplifyRecords) return false;
    qsizetype bytes = 0;
    for (clone.First(); !clone.Eof(); clone.Next()) {
        QByteArray holder;
        bytes += shapeBytes(clone, clone.ShapeField(), holder).size();
    }
    return bytes / count >= kAutoSimplifyBytes;
}

} // namespace

// --- the layer

TCDSESRIShapeLayer::TCDSESRIShapeLayer(TLayeredImage& image, TCDSESRIShape* dataset)
    : TPositionedLayer(image) {
    // Mouse events let hits reach DoHitTest; the handler forwards to the dataset's OnMouseHit only
    // while a dataset is attached.
    SetMouseEvents(true);
    OnHitTest = [this](TPositionedLayer&, int x, int y, bool passed) {
        if (FShapeDatafile && FShapeDatafile->OnMouseHit)
            FShapeDatafile->OnMouseHit(*FShapeDatafile, x, y, passed);
    };
    SetShapeDatafile(dataset);
}

TCDSESRIShapeLayer::~TCDSESRIShapeLayer() {
    // Tells the dataset the layer is gone. After ReleaseFromDataset the pointer is null, so a
    // dataset that released the layer is not called back.
    if (FShapeDatafile) FShapeDatafile->LayerDestroyed(this);
}

void TCDSESRIShapeLayer::SetShapeDatafile(TCDSESRIShape* dataset) {
    // Decoded records, simplified copies and the Auto verdict all belong to the old dataset's
    // records, so a new dataset starts them again.
    if (FShapeDatafile == dataset) return;
    FShapeDatafile = dataset;
    FDecoded.Clear();
    FSimplified.Clear();
    FSimplifyWorth.reset();
    UpdateLocation();
}

void TCDSESRIShapeLayer::ReleaseFromDataset() {
    FShapeDatafile = nullptr;
    FDecoded.Clear();
    FSimplified.Clear();
    // The image's Delete may destroy this layer, so nothing may follow it.
    if (Image()) Image()->Delete(this);
}

void TCDSESRIShapeLayer::SetSimplify(TSimplify simplify) {
    FSimplify = simplify;
    // Only Never drops the built copies; switching to another mode keeps any already built.
    if (simplify == TSimplify::Never) FSimplified.Clear();
}

// The level of simplified copy this paint draws from, building the copies on
// the first paint that wants them; -1 for the full geometry.
int TCDSESRIShapeLayer::SimplifiedLevel(TCDSESRIShape& clone, double scale) {
    if (FSimplify == TSimplify::Never) return -1;
    if (FSimplify == TSimplify::Auto) {
        // Under Auto the verdict is computed once and kept until SetShapeDatafile resets it.
        if (!FSimplifyWorth) FSimplifyWorth = worthSimplifying(clone);
        if (!*FSimplifyWorth) return -1;
    }
    if (!FSimplified.Finished()) {
        for (clone.First(); !clone.Eof(); clone.Next()) {
            QByteArray holder;
            const QByteArrayView blob = shapeBytes(clone, clone.ShapeField(), holder);
            // Empty and edited records get no copy, and records that fail to decode are not added.
            // Keying by record id and blob hash makes a record whose bytes later change miss its
            // copy.
            if (blob.isEmpty() || !holder.isEmpty()) continue;
            TMemoryStream stream(QByteArray::fromRawData(blob.data(), blob.size()));
            const TShapeRecordHeader head = ReadRecordHeader(stream);
            const std::optional<TShapeRecord> record =
                ReadShapeRecord(stream, head.Flags.Contains(TRecordFlag::rfCompressed));
            if (record)
                FSimplified.Add(clone.RecordId(), TSimplifiedShapes::BlobHash(blob), *record);
        }
        // Once finished, the copies are not rebuilt until they are cleared.
        FSimplified.Finish();
    }
    return FSimplified.LevelFor(scale);
}

void TCDSESRIShapeLayer::UpdateLocation() {
    if (!FShapeDatafile) return;
    const TPixelRect r = BoundingBox(*FShapeDatafile);
    SetLocation(QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)));
}

QRectF TCDSESRIShapeLayer::GetAdjustedRect(const QRectF&) const {
    // The argument is ignored; the layer always covers the dataset's bounding box in pixels.
    return Location();
}

void TCDSESRIShapeLayer::Update() {
    UpdateLocation();
    if (Image()) Image()->Changed();
}

void TCDSESRIShapeLayer::Paint(QPainter& painter, QSize imageSize) {
    TCDSESRIShape* ds = FShapeDatafile;
    if (!ds || !Visible()) return;
    DoOnBeforePaint(*ds);
    // OnAfterPaint runs whether the drawing ends normally or by an exception, and the exception is
    // rethrown.
    try {
        DrawTo(painter, imageSize, ds->Viewport().AsBoundingBox(), ds->Scale());
    } catch (...) {
        DoOnAfterPaint(*ds);
        throw;
    }
    DoOnAfterPaint(*ds);
}

void TCDSESRIShapeLayer::InitPaintInfo(TPaintInfoRecord& info, QPainter& painter, QSize size,
                                       const TShapeBoundingBox& visible, double scale) const {
    // FShapeDatafile must be non-null here. These are the pass defaults; DoGetPaintInfo overrides
    // the per-record ones before each visible record.
    const TCDSESRIShape& ds = *FShapeDatafile;
    info.Bitmap = &painter;
    info.BitmapSize = size;
    info.Scale = scale;
    info.Viewport = visible;
    info.FillColor = ds.FillColor();
    info.FrameColor = ds.FrameColor();
    info.Thickness = ds.Thickness();
    info.SymbolChar = symbolChar(ds.Symbol());
    info.SymbolFont = ds.Font();
    info.DispFont = ds.Font();
    info.DispTrans = QTransform();
    info.AlphaLabel = 255;
    info.DispOpts = {};
    info.LineStyle = TLineStyle::lsSolid;
    info.UseTrans = false;
    info.Stipple = FStipple;
    info.Antialias = FAntialias;
}

void TCDSESRIShapeLayer::DrawTo(QPainter& painter, QSize size, const TShapeBoundingBox& viewport,
                                double scale) {
    TCDSESRIShape* ds = FShapeDatafile;
    if (!ds || !ds->Active()) return;
    // visible is the world box covering the whole image at this scale. It is used both for culling
    // and as the per-record viewport.
    const TShapeBoundingBox visible =
        CalcRectViewport(viewport, {0, 0, size.width(), size.height()}, false, scale);
    TPaintInfoRecord info;
    InitPaintInfo(info, painter, size, visible, scale);
    // Labels are collected only when the layer belongs to an image, ranked by the layer's index.
    if (TLayeredImage* image = Image()) {
        info.Labels = &image->Labels();
        info.LabelRank = Index();
    }
    // Walking a clone leaves the dataset's own cursor where it was. The scopes unwind in reverse
    // order: the raster is unbound, then the painter state is restored, then controls are
    // re-enabled.
    TCDSESRIShape clone;
    cloneWithSettings(clone, *ds);
    clone.OnGetPaintInfo = ds->OnGetPaintInfo;
    TControlsDisabledScope disabled(clone);
    TPainterStateScope saved(painter);
    TRasterBinding binding(FRaster, painter);
    // Without a binding, info.Raster keeps its default and the records are drawn without the span
    // raster.
    if (binding.Bound()) info.Raster = &FRaster;
    try {
        FDrawnLevel = SimplifiedLevel(clone, scale);
        DrawRecords(clone, info, scale, visible, FDrawnLevel, DrawRecord);
        // Flushing happens only on a normal end; after an error the queued spans are dropped by
        // the binding.
        FRaster.Flush();
    } catch (...) {
        // Closing the dataset on error makes later paints return early at the Active check, then
        // the error is rethrown.
        ds->Close();
        throw;
    }
}

void TCDSESRIShapeLayer::ReserveLabelRooms(QSize imageSize, std::vector<QRectF>& rooms) {
    TCDSESRIShape* ds = FShapeDatafile;
    // Only point layers reserve rooms. The same cursor set-up, paint info and culling as DrawTo
    // make the rectangles match the drawn symbols; level -1 uses the full geometry.
    if (!ds || !ds->Active() || ds->ShapeType() != TShapeType::shPoint) return;
    const double scale = ds->Scale();
    const TShapeBoundingBox visible =
        CalcRectViewport(ds->Viewport().AsBoundingBox(),
                         {0, 0, imageSize.width(), imageSize.height()}, false, scale);
    QImage unused(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&unused); // the paint set-up wants a target; nothing is drawn
    TPaintInfoRecord info;
    InitPaintInfo(info, painter, imageSize, visible, scale);
    TCDSESRIShape clone;
    cloneWithSettings(clone, *ds);
    clone.OnGetPaintInfo = ds->OnGetPaintInfo;
    TControlsDisabledScope disabled(clone);
    try {
        DrawRecords(clone, info, scale, visible, -1,
                    [&rooms](const TShapeRecord& record, TPaintInfoRecord& shown) {
                        if (record.EsriType() == esriPoint)
                            rooms.push_back(QRectF(PointSymbolRect(record, shown)));
                    });
    } catch (...) {
        ds->Close();
        throw;
    }
}

void TCDSESRIShapeLayer::DrawRecords(TCDSESRIShape& clone, TPaintInfoRecord& info, double scale,
                                     const TShapeBoundingBox& visible, int level,
                                     const TRecordAction& action) {
    TCDSESRIShape& ds = *FShapeDatafile;
    for (clone.First(); !clone.Eof(); clone.Next()) {
        QByteArray holder;
        const QByteArrayView blob = shapeBytes(clone, clone.ShapeField(), holder);
        if (blob.isEmpty()) continue;
        TMemoryStream stream(QByteArray::fromRawData(blob.data(), blob.size()));
        // HeaderVisible culls from the header alone, before any decoding.
        info.ShapeHead = ReadRecordHeader(stream);
        info.IsVisible = HeaderVisible(info.ShapeHead, info.Viewport, info.Scale);
        if (info.IsVisible) {
            // Scale and viewport are restored to the pass values before the callback for every
            // record, because the previous record's callback may have changed them.
            info.Scale = scale;
            info.Viewport = visible;
            DoGetPaintInfo(clone, info, &ds, ds.GetShapeData(clone.RecNo()));
        }
        // The callback may clear IsVisible to skip this record.
        if (!info.IsVisible) continue;
        const bool compressed = info.ShapeHead.Flags.Contains(TRecordFlag::rfCompressed);
        std::optional<TShapeRecord> edited;
        const TShapeRecord* record = nullptr;
        TSimplifiedShapes::TCopy copy;
        // Edited records never use simplified copies, since their bytes were not indexed.
        if (level >= 0 && holder.isEmpty())
            copy = FSimplified.Get(clone.RecordId(), TSimplifiedShapes::BlobHash(blob), level);
        if (copy.Known) {
            record = copy.Record;
        } else if (holder.isEmpty()) {
            // In-place bytes are decoded through the FDecoded cache; edited bytes are decoded into
            // edited, which lives only for this iteration.
            record = FDecoded.Get(clone.RecordId(), blob, stream, compressed);
        } else if ((edited = ReadShapeRecord(stream, compressed))) {
            record = &*edited;
        }
        if (!record) continue;
        // Records with a header box were already culled by HeaderVisible; the rest are culled by
        // the box of their decoded points.
        if (!info.ShapeHead.Flags.Contains(TRecordFlag::rfBoundBox) &&
            !BoxIntersects(visible, PointsBox(*record)))
            continue;
        action(*record, info);
    }
}

bool TCDSESRIShapeLayer::DoHitTest(int x, int y) {
    TCDSESRIShape* ds = FShapeDatafile;
    if (!ds) return false;
    // The number is reset first, so a miss or a missing handler leaves -1. The search runs only
    // with an OnMouseHit handler, an active dataset and a hit on the layer's location.
    ds->SetMouseHitRecordNo(-1);
    if (ds->OnMouseHit && ds->Active() && TPositionedLayer::DoHitTest(x, y)) {
        TCDSESRIShape clone;
        cloneWithSettings(clone, *ds);
        ds->SetMouseHitRecordNo(
            LocateByHitTest(clone, {x, y}, ds->Viewport().AsBoundingBox(), ds->Scale()));
    }
    return ds->MouseHitRecordNo() >= 0;
}

// --- dataset operations

TCDSESRIShapeLayer* ShapeLayer(const TCDSESRIShape& dataset) {
    // This is null when the dataset's layer is not a TCDSESRIShapeLayer.
    return dynamic_cast<TCDSESRIShapeLayer*>(dataset.Layer());
}

void SetShapeImage(TCDSESRIShape& dataset, TLayeredImage* image) {
    // Attaching to the image already in use is a no-op; passing null detaches.
    if (image && dataset.Layer() && dataset.Image() == image) return;
    if (TShapeLayerSeam* old = dataset.Layer()) {
        // The seam is cleared before release, so the released layer never calls back into the
        // dataset.
        dataset.SetLayerSeam(nullptr);
        old->ReleaseFromDataset();
    }
    dataset.SetImageSeam(image);
    if (!image) return;
    auto* layer = new TCDSESRIShapeLayer(*image, &dataset);
    dataset.SetLayerSeam(layer);
    dataset.Update();
}

void DoGetPaintInfo(TCDSESRIShape& running, TPaintInfoRecord& info, TCDSESRIShape* source,
                    void* data) {
    // Values come from source when given, else from running. The order is defaults, then the
    // attribute string's values, then the user callback, so the callback wins. An attribute string
    // holding only a fill colour changes only FillColor.
    TCDSESRIShape& src = source ? *source : running;
    info.FillColor = src.FillColor();
    info.FrameColor = src.FrameColor();
    info.Thickness = src.Thickness();
    info.DispOpts = {};
    info.DispLabel.clear();
    info.LineStyle = TLineStyle::lsSolid;
    info.SymbolFont = src.Font();
    info.DispFont = src.Font();
    info.AlphaLabel = 255;
    info.HatchColor = 0;
    if (TField* attrField = running.ShapeAttrField()) {
        const TShapeDrawingAttributes attrs =
            ReadDrawingAttributes(attrField->AsString(), SystemDecimalSeparator());
        if (attrs.FillColor) info.FillColor = *attrs.FillColor;
        if (attrs.FrameColor) info.FrameColor = *attrs.FrameColor;
        if (attrs.Thickness) info.Thickness = *attrs.Thickness;
        if (!attrs.FontFace.isEmpty()) {
            // A font face from the attributes applies to both the symbol font and the label font.
            info.SymbolFont.Name = attrs.FontFace;
            info.DispFont.Name = attrs.FontFace;
        }
    }
    // Without per-record data the callback gets the dataset's data for record -1.
    if (!data) data = src.GetShapeData(-1);
    if (running.OnGetPaintInfo) running.OnGetPaintInfo(running, info, data);
}

void DoOnBeforePaint(TCDSESRIShape& dataset) {
    if (dataset.OnBeforePaint) dataset.OnBeforePaint(dataset);
}

void DoOnAfterPaint(TCDSESRIShape& dataset) {
    if (dataset.OnAfterPaint) dataset.OnAfterPaint(dataset);
}

bool RecordHitTest(TClientDataSet& cursor, QPoint pixel, const TShapeBoundingBox& viewport,
                   double scale) {
    QByteArray holder;
    return BlobHitTest(shapeBytes(cursor, cursor.FieldByName(QStringLiteral("Shapes")), holder),
                       pixel, viewport, scale);
}

bool RecordHitTest(TCDSESRIShape& dataset, QPoint pixel) {
    return RecordHitTest(dataset, pixel, dataset.Viewport().AsBoundingBox(), dataset.Scale());
}

int LocateByHitTest(TClientDataSet& cursor, QPoint pixel, const TShapeBoundingBox& viewport,
                    double scale) {
    if (!cursor.Active()) return -1;
    const TField& field = cursor.FieldByName(QStringLiteral("Shapes"));
    // The search runs from the last record to the first. DrawRecords paints in the other
    // direction, so the topmost drawn shape wins. The cursor moves, and after a miss it is left on
    // the first record.
    for (cursor.Last(); !cursor.Bof(); cursor.Prior()) {
        QByteArray holder;
        if (BlobHitTest(shapeBytes(cursor, field, holder), pixel, viewport, scale))
            return cursor.RecNo();
        // This stops after testing record 1.
        if (cursor.RecNo() <= 1) break;
    }
    return -1;
}

int LocateByHitTest(TCDSESRIShape& dataset, QPoint pixel) {
    return LocateByHitTest(dataset, pixel, dataset.Viewport().AsBoundingBox(), dataset.Scale());
}

TPixelRect BoundingBox(TCDSESRIShape& dataset) {
    return BoxToPixelRect(dataset.BoundingViewport(), dataset.Viewport().AsBoundingBox(),
                          dataset.Scale());
}

double CalcScaleToFit(TCDSESRIShape& dataset, const TPixelRect& rect) {
    // The whole bounding box must fit rect, with a margin of 0.
    return CalcBoxScaleToFit(dataset.BoundingViewport(), rect, 0);
}

void ScaleViewportByFactor(TCDSESRIShape& dataset, double factor) {
    const TShapeBoundingBox v = dataset.Viewport().AsBoundingBox();
    ScaleViewportByFactor(dataset, BoxCenter(v), factor);
}

void ScaleViewportByFactor(TCDSESRIShape& dataset, const TShapePoint& center, double factor) {
    // The box is scaled by 1/factor about center while the scale is multiplied by factor. With
    // factor 2, the box is scaled by 0.5 and the scale doubles.
    dataset.SetViewport(BoxScaledAbout(dataset.Viewport().AsBoundingBox(), center, 1 / factor));
    dataset.SetScale(dataset.Scale() * factor);
}

void MoveViewport(TCDSESRIShape& dataset, const TShapePoint& center) {
    dataset.SetViewport(BoxScaledAbout(dataset.Viewport().AsBoundingBox(), center, 1));
}

} // namespace vm
