// TCDSESRIShape: a table whose records are map features.
//
// Each record carries its key and attribute fields and one blob field,
// "Shapes", holding the feature's geometry in the store's blob format
// (shapecodec.h); an optional memo field, "ShapesAttr", holds per-record
// drawing attributes (shapeattributes.h).  The dataset's own properties say
// how the whole layer is drawn: viewport, colours, thickness, font, symbol,
// legend name, UTM zone and datum, scale.  Saved in a container it uses the
// signature "CDES" and writes those properties (TCDSESRIShapeHeader) into
// the user area after the table's own user data.
//
// It owns its font, its viewport and, while open, one zero-filled block of
// per-record user data (DataSize bytes per record, rounded up to a multiple
// of 4), addressed by record number, for the map code's per-place state.
// The layer that draws it and the image that layer lives on belong to the
// renderer (shapelayerseam.h).
//
// Shapes are decoded on demand, nothing is cached.  Queries of a record
// without a shape (a NULL blob, or one that decodes to no record) answer
// shNull, the empty box and empty texts.  Failures are exceptions: the
// store's own are EShapeException; those of the table import, of zlib, of a
// missing "Shapes" field and of file access pass through unchanged.
#pragma once

#include "persboundingbox.h"
#include "shapedatasetheader.h"
#include "shapefont.h"
#include "shapelayerseam.h"
#include "shapexml.h"

#include "data/superclientdataset.h"

#include <functional>
#include <memory>
#include <vector>

namespace vm {

class TCDSESRIShape;
// The renderer's description of how to paint one record.
struct TPaintInfoRecord;

using TGetPaintInfoEvent =
    std::function<void(TCDSESRIShape& source, TPaintInfoRecord& paintInfo, void* data)>;
using TMouseHitEvent = std::function<void(TCDSESRIShape& source, int x, int y, bool passed)>;
using TShapeNotifyEvent = std::function<void(TCDSESRIShape& sender)>;
// Lets a renderer adjust the colours and thickness the XML form of a record
// is written with, the way its paint-information event does when drawing.
using TGetRecordStyleEvent = std::function<void(TCDSESRIShape& sender, TShapeXMLStyle& style)>;

class TCDSESRIShape : public TSuperClientDataSet {
public:
    static constexpr TSmartFilterSignature kShapeSignature{'C', 'D', 'E', 'S'};
    static constexpr double kDefaultScale = 0.0016;

    TCDSESRIShape();
    ~TCDSESRIShape() override;

    // --- published properties
    uint32_t DataSize() const { return FDataSize; }
    // Throws Exception "DataSize can not be modified when active" while open.
    void SetDataSize(uint32_t size);
    TColor32 FillColor() const { return FFillColor; }
    void SetFillColor(TColor32 colour);
    const TShapeFont& Font() const { return FFont; }
    void SetFont(const TShapeFont& font);
    TColor32 FrameColor() const { return FFrameColor; }
    void SetFrameColor(TColor32 colour);
    TDatumType GeoDatum() const { return FGeoDatum; }
    void SetGeoDatum(TDatumType datum) { FGeoDatum = datum; }
    uint8_t GeoZone() const { return FGeoZone; }
    void SetGeoZone(uint8_t zone) { FGeoZone = zone; }
    const QString& LegendName() const { return FLegendName; }
    void SetLegendName(const QString& name) { FLegendName = name; }
    double Scale() const { return FScale; }
    void SetScale(double scale);
    // Read-only: set by the import and by a loaded container.
    TShapeType ShapeType() const { return FShapeType; }
    // For code that builds a dataset record by record (the geography
    // import), which has no shapefile to take the type from.
    void SetBuiltShapeType(TShapeType type) { FShapeType = type; }
    bool ShowLegend() const { return FShowLegend; }
    void SetShowLegend(bool show) { FShowLegend = show; }
    uint8_t Symbol() const { return FSymbol; }
    void SetSymbol(uint8_t symbol);
    double Thickness() const { return FThickness; }
    void SetThickness(double thickness);
    const TPersBoundingBox& Viewport() const { return FViewport; }
    TPersBoundingBox& Viewport() { return FViewport; }
    void SetViewport(const TShapeBoundingBox& box);
    void SetViewport(const TPersBoundingBox& box) { SetViewport(box.AsBoundingBox()); }
    // A read-only dataset refuses imports.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }

    // --- the drawing side (filled in by the renderer)
    TShapeImageSeam* Image() const { return FImage; }
    void SetImageSeam(TShapeImageSeam* image) { FImage = image; }
    TShapeLayerSeam* Layer() const { return FLayer; }
    void SetLayerSeam(TShapeLayerSeam* layer) { FLayer = layer; }
    // Called by a layer that goes away before its dataset.
    void LayerDestroyed(const TShapeLayerSeam* layer) {
        if (FLayer == layer) FLayer = nullptr;
    }
    // The layer's; false and -1 (and ignored) without a layer.
    bool Visible() const { return FLayer && FLayer->Visible(); }
    void SetVisible(bool visible);
    int LayerIndex() const { return FLayer ? FLayer->LayerIndex() : -1; }
    void SetLayerIndex(int index);
    int MouseHitRecordNo() const { return FHitRecNo; }
    void SetMouseHitRecordNo(int recNo) { FHitRecNo = recNo; }
    // The layer recomputes its location and repaints; nothing without one.
    void Update();

    TGetPaintInfoEvent OnGetPaintInfo;
    TMouseHitEvent OnMouseHit;
    TShapeNotifyEvent OnBeforePaint;
    TShapeNotifyEvent OnAfterPaint;
    TGetRecordStyleEvent OnGetRecordStyle;

    // --- opening and closing (the per-record user data follows them)
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close();
    void OpenOn(std::shared_ptr<TRecordStore> records);
    void CreateDataSet();
    void CloneCursor(TClientDataSet& source, bool reset, bool keepSettings = false);
    void LoadFromStream(TStream& stream) override;
    // Forgets the fields and closes.
    void Clear();

    // --- per-record user data
    uint32_t GetBlockDataSize() const { return BlockDataSize(FDataSize); }
    // The block of a record (1-based; negative: the current record); null
    // when closed, out of range or without a block.
    uint8_t* GetShapeData(int recordNumber);
    void ClearData();

    // --- fields
    // "Shapes"; throws the field lookup's error when it does not exist.
    TField& ShapeField();
    // "ShapesAttr", or null.
    TField* ShapeAttrField();

    // --- the current record
    TShapeType RecordShapeType();
    TShapeBoundingBox RecordViewport();
    QString RecordGeoCoords();
    QString GetRecordAttribute(const QString& attr);
    void SetRecordAttribute(const QString&, const QString&) {}
    // The colours and thickness of the current record: the dataset's, then
    // those "ShapesAttr" sets, then OnGetRecordStyle.
    TShapeXMLStyle RecordStyle();
    QString RecordXML(const QString& extraAttributes, double scale, bool reduceNodes, double error);
    // These write the current blob: the caller puts the record into edit
    // state first and posts it afterwards.
    void RecordReduceNodes(double error, double scale);
    void SyncAndForceRecordType(bool changeCompression, bool compress);
    void CopyShapeTo(TCDSESRIShape& target);

    // --- the whole dataset
    // Replaces fields and rows with the dBase table beside fileName (its
    // extension changed to ".dbf") plus a "Shapes" blob field filled from
    // the shapefile (".shp"), the n-th shape in the n-th row.
    void LoadShapeFromESRIDBaseFile(const QString& fileName, bool compress);
    const TShapeBoundingBox& BoundingViewport();
    void CalcBoundingViewport();

protected:
    void DoReadUserData(TStream& stream) override;
    void DoWriteUserData(TStream& stream) override;
    TSmartFilterSignature DoGetUserSignature() override;

private:
    QByteArray CurrentBlob();
    void AllocateUserData();
    void FreeUserData();
    bool UserDataCurrent() const;
    TCDSESRIShapeHeader MakeHeader() const;
    void ApplyHeader(const TCDSESRIShapeHeader& header);

    TShapeFont FFont;
    TShapeLayerSeam* FLayer = nullptr;
    TPersBoundingBox FViewport{this};
    TShapeType FShapeType = TShapeType::shNull;
    TColor32 FFillColor = 0;
    TColor32 FFrameColor = 0xFF000000;
    double FThickness = 0.0;
    uint8_t FGeoZone = 14;
    TDatumType FGeoDatum = TDatumType::dtNAD83_WGS84;
    QString FLegendName;
    TShapeImageSeam* FImage = nullptr;
    double FScale = kDefaultScale;
    uint8_t FSymbol = ' ';
    bool FShowLegend = true;
    TShapeBoundingBox FBoundingVP;
    int FHitRecNo = -1;
    uint32_t FDataSize = 4;
    bool FReadOnly = false;

    std::vector<uint8_t> FDataBuffer;
    bool FHasDataBuffer = false;
    std::weak_ptr<TRecordStore> FDataBufferStore; // the records the block was made for
    std::shared_ptr<TRecordStore> FClosedRecords; // reopened by SetActive(true)

    // While a container loads, its checksum is computed over the user area
    // written again: the header bytes just read are written back as read.
    bool FLoading = false;
    QByteArray FLoadedHeader;
};

} // namespace vm
