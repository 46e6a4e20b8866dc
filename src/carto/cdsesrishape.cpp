/*
 * A client dataset whose rows carry shapefile geometry as encoded blobs in the "Shapes" field,
 * with optional drawing attributes as text in "ShapesAttr", plus a zero-filled memory block for
 * each record. Opening, cloning and loading each end in AllocateUserData, and the block remembers
 * the record store it was made for, so GetShapeData builds it again once the dataset runs on other
 * records. Dataset-wide drawing settings travel in the stream's user area through MakeHeader and
 * ApplyHeader. Setters that change the look call Update, which refreshes the layer when there is
 * one.
 */
#include "cdsesrishape.h"

#include "nodereduction.h"
#include "shapeattributes.h"
#include "shapecodec.h"
#include "shapefile.h"
#include "utm.h"

#include "core/codepage.h"

#include <QtEndian>

#include <new>

namespace vm {
namespace {

const QString kShapesField = QStringLiteral("Shapes");
const QString kShapesAttrField = QStringLiteral("ShapesAttr");

} // namespace

TCDSESRIShape::TCDSESRIShape() = default;

TCDSESRIShape::~TCDSESRIShape() {
    if (FLayer) FLayer->ReleaseFromDataset();
}

// --- properties ----------------------------------------------------------------

void TCDSESRIShape::SetDataSize(uint32_t size) {
    if (Active()) throw Exception(QStringLiteral("DataSize can not be modified when active"));
    FDataSize = size;
}

void TCDSESRIShape::SetFillColor(TColor32 colour) {
    // An unchanged colour returns early and skips the layer update; SetFont and SetThickness
    // update on every call.
    if (colour == FFillColor) return;
    FFillColor = colour;
    Update();
}

void TCDSESRIShape::SetFont(const TShapeFont& font) {
    FFont = font;
    Update();
}

void TCDSESRIShape::SetFrameColor(TColor32 colour) {
    if (colour == FFrameColor) return;
    FFrameColor = colour;
    Update();
}

void TCDSESRIShape::SetScale(double scale) {
    if (scale == FScale) return;
    FScale = scale;
    Update();
}

void TCDSESRIShape::SetSymbol(uint8_t symbol) {
    if (symbol == FSymbol) return;
    FSymbol = symbol;
    Update();
}

void TCDSESRIShape::SetThickness(double thickness) {
    FThickness = thickness;
    Update();
}

void TCDSESRIShape::SetViewport(const TShapeBoundingBox& box) {
    TPersBoundingBox copy;
    copy.SetAsBoundingBox(box);
    copy.AssignTo(FViewport);
    Update();
}

void TCDSESRIShape::SetVisible(bool visible) {
    if (FLayer) FLayer->SetVisible(visible);
}

void TCDSESRIShape::SetLayerIndex(int index) {
    if (FLayer) FLayer->SetLayerIndex(index);
}

void TCDSESRIShape::Update() {
    if (FLayer) FLayer->Update();
}

// --- opening and closing -------------------------------------------------------

void TCDSESRIShape::SetActive(bool active) {
    if (active == Active()) return;
    if (active) {
        // Deactivating keeps the records in FClosedRecords, so activating again reopens those same
        // records through OpenOn; only when nothing was kept does CreateDataSet start a new
        // dataset.
        if (FClosedRecords)
            OpenOn(FClosedRecords);
        else
            CreateDataSet();
        return;
    }
    FClosedRecords = Records();
    Close();
}

void TCDSESRIShape::Close() {
    TSuperClientDataSet::Close();
    // The per-record block is dropped together with the records it was sized for.
    FreeUserData();
}

void TCDSESRIShape::OpenOn(std::shared_ptr<TRecordStore> records) {
    TSuperClientDataSet::OpenOn(std::move(records));
    // Each way of opening forgets the kept records, because they are now in use or replaced, and
    // then sizes a new block for the new record count.
    FClosedRecords.reset();
    AllocateUserData();
}

void TCDSESRIShape::CreateDataSet() {
    TSuperClientDataSet::CreateDataSet();
    FClosedRecords.reset();
    AllocateUserData();
}

void TCDSESRIShape::CloneCursor(TClientDataSet& source, bool reset, bool keepSettings) {
    TSuperClientDataSet::CloneCursor(source, reset, keepSettings);
    FClosedRecords.reset();
    AllocateUserData();
}

void TCDSESRIShape::LoadFromStream(TStream& stream) {
    // The user area is read before the checksum is known: a failed load
    // puts the properties back.
    const TCDSESRIShapeHeader before = MakeHeader();
    const QString legendBefore = FLegendName;
    // While FLoading is set, DoWriteUserData writes back the header bytes as read; the flag is
    // cleared on both the failing and the succeeding path.
    FLoading = true;
    // Cleared so that a header left from an earlier load is never written back during this one.
    FLoadedHeader.clear();
    try {
        TSuperClientDataSet::LoadFromStream(stream);
    } catch (...) {
        FLoading = false;
        ApplyHeader(before);
        FLegendName = legendBefore;
        throw;
    }
    FLoading = false;
    FClosedRecords.reset();
    AllocateUserData();
    Update();
}

void TCDSESRIShape::Clear() {
    Close();
    FClosedRecords.reset();
    // Forgetting the kept records and the field definitions means a later SetActive(true) goes to
    // CreateDataSet and does not reopen the old records.
    FieldDefs().clear();
}

// --- per-record user data ------------------------------------------------------

void TCDSESRIShape::AllocateUserData() {
    FreeUserData();
    if (!Active()) return;
    // The size is the record count times the block size, computed in 64 bits, and a negative count
    // counts as zero; for example, 250 records with 16-byte blocks give 4000 bytes.
    const uint64_t bytes = uint64_t(std::max(RecordCount(), 0)) * GetBlockDataSize();
    try {
        // A failed allocation, either out of memory or a size larger than a vector can hold,
        // leaves FHasDataBuffer false.
        FDataBuffer.assign(size_t(bytes), 0);
        FHasDataBuffer = true;
    } catch (const std::bad_alloc&) {
        // The dataset stays open; GetShapeData then answers none.
        FDataBuffer.clear();
    } catch (const std::length_error&) {
        FDataBuffer.clear();
    }
    // The store is recorded even after a failed allocation, so UserDataCurrent still holds and
    // GetShapeData answers null without retrying on each call until the records change.
    FDataBufferStore = Records();
}

void TCDSESRIShape::FreeUserData() {
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<uint8_t>().swap(FDataBuffer);
    FHasDataBuffer = false;
    FDataBufferStore.reset();
}

bool TCDSESRIShape::UserDataCurrent() const {
    // A store that has been destroyed since locks to null, which differs from the current store
    // and so marks the block as stale.
    return Active() && FDataBufferStore.lock() == Records();
}

uint8_t* TCDSESRIShape::GetShapeData(int recordNumber) {
    if (!Active()) return nullptr;
    // Opened through the table's own paths (a packet, an import): the block
    // follows the records it was made for.
    if (!UserDataCurrent()) AllocateUserData();
    if (!FHasDataBuffer) return nullptr;
    // A negative number means the current record. Record numbers start at 1, so record r starts at
    // (r - 1) times the block size; for example, record 3 with 16-byte blocks starts at offset 32.
    const int r = recordNumber < 0 ? RecNo() : recordNumber;
    if (r < 1 || r > RecordCount()) return nullptr;
    const uint64_t offset = uint64_t(r - 1) * GetBlockDataSize();
    if (offset >= FDataBuffer.size()) return nullptr; // added after the block was made
    return FDataBuffer.data() + offset;
}

void TCDSESRIShape::ClearData() {
    if (Active() && !UserDataCurrent()) AllocateUserData();
    std::fill(FDataBuffer.begin(), FDataBuffer.end(), uint8_t(0));
}

// --- fields ----------------------------------------------------------------------

TField& TCDSESRIShape::ShapeField() {
    return FieldByName(kShapesField);
}

TField* TCDSESRIShape::ShapeAttrField() {
    // A closed dataset, or a table without "ShapesAttr", gives null, and callers then use the
    // dataset-wide settings.
    return Active() ? FindField(kShapesAttrField) : nullptr;
}

QByteArray TCDSESRIShape::CurrentBlob() {
    TField& field = ShapeField();
    // A null field reads as empty bytes, which the record methods below treat as no shape and
    // return early.
    return field.IsNull() ? QByteArray() : field.AsBytes();
}

// --- the current record ----------------------------------------------------------

TShapeType TCDSESRIShape::RecordShapeType() {
    return BlobShapeType(CurrentBlob(), FShapeType);
}

TShapeBoundingBox TCDSESRIShape::RecordViewport() {
    return BlobViewport(CurrentBlob());
}

QString TCDSESRIShape::RecordGeoCoords() {
    const TShapeBlob blob = DecodeShapeBlob(CurrentBlob());
    if (!blob.Record) return {};
    return ShapeGeoCoords(*blob.Record, FGeoZone, FGeoDatum);
}

QString TCDSESRIShape::GetRecordAttribute(const QString& attr) {
    TField* field = ShapeAttrField();
    if (!field) return {};
    return ExtractAttribute(field->AsString(), attr);
}

TShapeXMLStyle TCDSESRIShape::RecordStyle() {
    // The dataset-wide values come first. Each is replaced only by a value that the record's
    // attributes give, and OnGetRecordStyle may change the result last. For example, a record that
    // gives only a fill colour keeps the dataset's frame colour and thickness.
    TShapeXMLStyle style{FFrameColor, FFillColor, FThickness};
    if (TField* field = ShapeAttrField()) {
        const TShapeDrawingAttributes a =
            ReadDrawingAttributes(field->AsString(), SystemDecimalSeparator());
        style.FillColor = a.FillColor.value_or(style.FillColor);
        style.FrameColor = a.FrameColor.value_or(style.FrameColor);
        style.Thickness = a.Thickness.value_or(style.Thickness);
    }
    if (OnGetRecordStyle) OnGetRecordStyle(*this, style);
    return style;
}

QString TCDSESRIShape::RecordXML(const QString& extraAttributes, double scale, bool reduceNodes,
                                 double error) {
    const QByteArray bytes = CurrentBlob();
    if (bytes.isEmpty()) return {};
    const TShapeBlob blob = DecodeShapeBlob(bytes);
    TShapeXMLOptions options;
    options.ExtraAttributes = extraAttributes;
    options.ReduceNodes = reduceNodes;
    options.Scale = scale;
    options.Error = error;
    return ShapeRecordXML(blob.Header, blob.Record, RecordStyle(), options);
}

void TCDSESRIShape::RecordReduceNodes(double error, double scale) {
    const QByteArray bytes = CurrentBlob();
    if (bytes.isEmpty()) return;
    // A scale of 0 means the dataset's own FScale. The field is written only when reduction
    // changed the bytes, so an unchanged record is not edited.
    const QByteArray reduced = ReduceBlobNodes(bytes, scale == 0.0 ? FScale : scale, error);
    if (reduced != bytes) ShapeField().SetAsBytes(reduced);
}

void TCDSESRIShape::SyncAndForceRecordType(bool changeCompression, bool compress) {
    const QByteArray bytes = CurrentBlob();
    if (bytes.isEmpty()) return;
    TShapeBlob blob = DecodeShapeBlob(bytes);
    // A null shape has no type to store: its blob stays as it is.
    if (!blob.Record) return;
    // The type stored in the header is taken from the geometry itself, so the blob carries its own
    // type; the compression flag changes only when changeCompression is set.
    blob.Header.Flags.Include(TRecordFlag::rfShapeType);
    blob.Header.ShapeType = ShapeTypeOfEsri(blob.Record->EsriType());
    if (changeCompression) blob.Header.Flags.Set(TRecordFlag::rfCompressed, compress);
    ShapeField().SetAsBytes(EncodeShapeBlob(blob.Header, *blob.Record));
}

void TCDSESRIShape::CopyShapeTo(TCDSESRIShape& target) {
    const QByteArray bytes = CurrentBlob();
    if (bytes.isEmpty()) return;
    TShapeBlob blob = DecodeShapeBlob(bytes);
    if (!blob.Record) return;
    TShapeRecordHeader& h = blob.Header;
    // The blob is normalised against the target. A blob with no stored type takes this dataset's
    // type only when the target's type differs, and a stored type equal to the target's is
    // dropped. For example, an untyped polygon blob copied into a polyline dataset gets the
    // polygon type written in.
    if (!h.Flags.Contains(TRecordFlag::rfShapeType)) {
        if (FShapeType != target.ShapeType()) {
            h.ShapeType = FShapeType;
            h.Flags.Include(TRecordFlag::rfShapeType);
        }
    } else if (h.ShapeType == target.ShapeType()) {
        h.Flags.Exclude(TRecordFlag::rfShapeType);
        h.ShapeType = TShapeType::shNull;
    }
    target.ShapeField().SetAsBytes(EncodeShapeBlob(h, *blob.Record));
}

// --- the whole dataset -------------------------------------------------------------

void TCDSESRIShape::LoadShapeFromESRIDBaseFile(const QString& fileName, bool compress) {
    if (FReadOnly) throw EShapeException(QStringLiteral("Can't load a read-only shape file"));
    // The loop below pairs the n-th shape with the n-th row as walked from First, so no index
    // order is left to reorder the imported rows.
    SetIndexFieldNames({});
    SetIndexName({});
    // The attribute rows come from the .dbf file that has the same name as the shape file.
    ImportFromBDE(ChangeFileExt(fileName, QStringLiteral(".dbf")));
    const QString lastField = FieldCount() > 0 ? Fields(FieldCount() - 1).FieldName() : QString();
    InsertField(kShapesField, TFieldType::ftBlob, 0, lastField);
    FClosedRecords.reset();

    TESRIShapeFile shapes(fileName);
    FShapeType = shapes.ShapeType();
    SetViewport(shapes.Box());

    First();
    std::optional<TShapeRecord> record;
    while (shapes.Next(record)) {
        // A shape without a row of its own would overwrite the last row.
        if (Eof())
            throw EShapeException(
                QStringLiteral("The shape file holds more shapes than its table has rows"));
        // A null shape leaves its row's field empty but still advances the cursor, which keeps
        // shapes and rows paired by position.
        if (record) {
            TShapeRecordHeader header = BuildRecordHeader(*record, FShapeType);
            if (compress) header.Flags.Include(TRecordFlag::rfCompressed);
            Edit();
            ShapeField().SetAsBytes(EncodeShapeBlob(header, *record));
            Post();
        }
        Next();
    }
    First();
    AllocateUserData();
}

const TShapeBoundingBox& TCDSESRIShape::BoundingViewport() {
    // The union box is computed on demand and then kept; while it is empty, for instance when no
    // record has a shape box, each call computes it again.
    if (FBoundingVP.IsEmpty()) CalcBoundingViewport();
    return FBoundingVP;
}

void TCDSESRIShape::CalcBoundingViewport() {
    FBoundingVP = {};
    if (!Active() || RecordCount() == 0) return;
    // A cursor of its own, with this one's filter, so the current record
    // stays where it is and a filtered dataset measures its visible records.
    TClientDataSet walker;
    walker.CloneCursor(*this, true);
    walker.SetFilter(Filter());
    walker.SetOnFilterRecord(OnFilterRecord());
    walker.SetFiltered(Filtered());
    TField& shapes = walker.FieldByName(kShapesField);
    bool found = false;
    for (walker.First(); !walker.Eof(); walker.Next()) {
        if (shapes.IsNull()) continue;
        const TShapeBoundingBox box = BlobViewport(shapes.AsBytes());
        if (box.IsEmpty()) continue;
        // The first non-empty box starts the union and later ones extend it. Rows with a null blob
        // or an empty box are skipped, so a dataset without any boxes leaves FBoundingVP empty.
        if (found)
            FBoundingVP.Extend(box);
        else
            FBoundingVP = box;
        found = true;
    }
}

// --- the container -----------------------------------------------------------------

TCDSESRIShapeHeader TCDSESRIShape::MakeHeader() const {
    TCDSESRIShapeHeader h;
    h.ShapeType = FShapeType;
    h.Viewport = FViewport.AsBoundingBox();
    h.FillColor = FFillColor;
    h.FrameColor = FFrameColor;
    h.Thickness = FThickness;
    h.GeoZone = FGeoZone;
    h.GeoDatum = FGeoDatum;
    // The legend name is stored as Windows-1252 bytes, and ApplyHeader decodes it back.
    h.LegendName = ToWindows1252(FLegendName);
    return h;
}

void TCDSESRIShape::ApplyHeader(const TCDSESRIShapeHeader& h) {
    FShapeType = h.ShapeType;
    // The viewport is set only when it differs, since SetViewport also triggers a layer update.
    if (!(h.Viewport == FViewport.AsBoundingBox())) SetViewport(h.Viewport);
    FFillColor = h.FillColor;
    FFrameColor = h.FrameColor;
    FThickness = h.Thickness;
    FGeoZone = h.GeoZone;
    FGeoDatum = h.GeoDatum;
    FLegendName = FromWindows1252(h.LegendName);
}

void TCDSESRIShape::DoReadUserData(TStream& stream) {
    TSuperClientDataSet::DoReadUserData(stream);
    const TCDSESRIShapeHeader h = ReadShapeDatasetHeader(stream);
    // Kept as read, for the checksum that writes the user area again.
    TMemoryStream again;
    // A header of the known version is applied and written out again. Any other version leaves the
    // properties as they are, and only its version number, little-endian, is kept as the bytes to
    // write back.
    if (h.Version == TCDSESRIShapeHeader::kVersion) {
        WriteShapeDatasetHeader(h, again);
        ApplyHeader(h);
    } else {
        const uint16_t version = qToLittleEndian(h.Version);
        again.WriteBuffer(&version, sizeof version);
    }
    FLoadedHeader = again.TakeData();
}

void TCDSESRIShape::DoWriteUserData(TStream& stream) {
    TSuperClientDataSet::DoWriteUserData(stream);
    // During a load the header bytes are written back exactly as read, so the user area is the
    // same as the one in the stream; at any other time the current properties are written.
    if (FLoading && !FLoadedHeader.isEmpty())
        stream.WriteBuffer(FLoadedHeader.constData(), FLoadedHeader.size());
    else
        WriteShapeDatasetHeader(MakeHeader(), stream);
}

TSmartFilterSignature TCDSESRIShape::DoGetUserSignature() {
    return kShapeSignature;
}

} // namespace vm
