// Reader of ESRI shapefiles: the geometry file (.shp) and, where present,
// its index (.shx).  The dBase table beside them is read elsewhere.
//
// Opening checks the 100-byte main header: file code 9994 ("Invalid shape
// file!"), version 1000 ("Invalid shape file version!") and a shape type the
// store keeps: null, point, polyline, polygon or multipoint ("Shape type not
// supported! (n)" for the Z and M variants and multipatch).  Records are read
// in file order; each is bounded by the content length of its own record
// header, and a record whose length runs past the end of the file, or whose
// counts do not fit that length, is "Invalid shape record!".  A null shape,
// or a record of a type the store does not decode, reads as no record.
// The reader owns the files it opens itself; streams handed in stay the
// caller's.
#pragma once

#include "shaperecord.h"

#include "core/stream.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vm {

// The name with its last extension (if any) replaced by ext (".shp").
QString ChangeFileExt(const QString& fileName, const QString& ext);

class TESRIShapeFile {
public:
    static constexpr int32_t kFileCode = 9994;
    static constexpr int32_t kVersion = 1000;
    static constexpr int64_t kMainHeaderSize = 100;

    // Opens fileName with its extension changed to ".shp", and the ".shx"
    // beside it when there is one.
    explicit TESRIShapeFile(const QString& fileName);
    // Reads the caller's streams, from their start; index may be null.
    explicit TESRIShapeFile(TStream& shp, TStream* index = nullptr);
    ~TESRIShapeFile();
    TESRIShapeFile(const TESRIShapeFile&) = delete;
    TESRIShapeFile& operator=(const TESRIShapeFile&) = delete;

    int32_t EsriShapeType() const { return esriType_; }
    TShapeType ShapeType() const { return shapeType_; }
    // The box of the main header (Xmin, Ymin, Xmax, Ymax).
    const TShapeBoundingBox& Box() const { return box_; }

    // Reads the record after the last one read; false after the last record.
    bool Next(std::optional<TShapeRecord>& record);
    // Every record from the first, in file order.
    std::vector<std::optional<TShapeRecord>> ReadAll();

    // Through the index: the number of records and the record at a 0-based
    // position, without reading the ones before it.  -1 without an index.
    int32_t IndexedCount();
    std::optional<TShapeRecord> ReadIndexed(int32_t index);

private:
    void readMainHeader();
    std::optional<TShapeRecord> readRecordAt(int64_t offset, int64_t& next);

    std::unique_ptr<TStream> ownedShp_;
    std::unique_ptr<TStream> ownedIndex_;
    TStream& shp_;
    TStream* index_;
    int64_t shpSize_ = 0;
    int64_t nextOffset_ = kMainHeaderSize;
    int32_t esriType_ = 0;
    TShapeType shapeType_ = TShapeType::shNull;
    TShapeBoundingBox box_;
};

} // namespace vm
