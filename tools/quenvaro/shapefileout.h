// TShapefileOut: one ESRI shapefile set (.shp, .shx, .dbf, .prj) written
// through shapelib, in UTM zone 14 north.
//
// The dBase table is Windows-1252 (language driver 0x57) and carries a
// fixed modification date, so the same shapes give the same bytes.  Owns
// the two shapelib handles and closes them in Close() or the destructor.
// Failure to create or write a file throws vm::Exception naming it.
#pragma once

#include "hexgrid.h"

#include <QString>

namespace vm::gen {

class TShapefileOut {
public:
    enum class TKind { Polygon, Point };
    TShapefileOut(const QString& baseName, TKind kind);
    ~TShapefileOut();
    TShapefileOut(const TShapefileOut&) = delete;
    TShapefileOut& operator=(const TShapefileOut&) = delete;

    // dBase columns: 'N' numeric (width, decimals) or 'C' text (width).
    int AddField(const char* name, char type, int width, int decimals = 0);

    // Each returns the new record's number.
    int AddPolygon(const std::vector<TRing>& rings);
    int AddPoint(QPointF point);
    void SetInteger(int record, int field, int value);
    void SetDouble(int record, int field, double value);
    void SetText(int record, int field, const QString& value);
    void Close();

private:
    void Check(bool ok, const char* what) const;
    QString baseName_;
    // shapelib's handles (SHPHandle, DBFHandle), kept opaque here.
    void* shp_ = nullptr;
    void* dbf_ = nullptr;
};

} // namespace vm::gen
