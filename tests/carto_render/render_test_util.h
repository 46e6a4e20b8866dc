// Builders shared by the drawing tests, on top of those of the shape tests:
// shape datasets made in memory, and pixel helpers over rendered images.
#pragma once

#include "../carto/carto_test_util.h"
#include "carto/cdsesrishape.h"
#include "carto/render/thematicmap.h"
#include "carto/shapecodec.h"
#include "carto/shapegeometry.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vm::test {

// A polygon or polyline with its stored box, as drawing reads it for culling.
inline TShapeRecord boxedPolyOf(TShapeType type, const std::vector<Ring>& parts) {
    TShapeRecord rec = polyOf(type, parts);
    rec.SetStoredBox(PointsBox(rec));
    return rec;
}

inline Ring rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// The blob the import would store, compressed.
inline QByteArray blobOf(const TShapeRecord& rec, bool compress = true) {
    TShapeRecordHeader head = BuildRecordHeader(rec, TShapeType::shPolygon);
    head.Flags.Set(TRecordFlag::rfCompressed, compress);
    return EncodeShapeBlob(head, rec);
}

struct Row {
    Row(QByteArray blob = {}, QString attr = {}) : Blob(std::move(blob)), Attr(std::move(attr)) {}
    QByteArray Blob; // empty: a NULL "Shapes"
    QString Attr;
};

// An open dataset with the fields ID, NAME, Shapes and ShapesAttr.
inline std::unique_ptr<TCDSESRIShape> datasetOf(const std::vector<Row>& rows) {
    auto ds = std::make_unique<TCDSESRIShape>();
    TFieldDef id, name, shapes, attr;
    id.name = QStringLiteral("ID");
    id.type = TFieldType::ftInteger;
    name.name = QStringLiteral("NAME");
    name.type = TFieldType::ftString;
    name.size = 20;
    shapes.name = QStringLiteral("Shapes");
    shapes.type = TFieldType::ftBlob;
    attr.name = QStringLiteral("ShapesAttr");
    attr.type = TFieldType::ftMemo;
    ds->FieldDefs() = {id, name, shapes, attr};
    ds->CreateDataSet();
    int n = 0;
    for (const Row& row : rows) {
        ds->Append();
        ds->FieldByName(QStringLiteral("ID")).SetAsInteger(++n);
        ds->FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("R%1").arg(n));
        if (!row.Blob.isEmpty()) ds->FieldByName(QStringLiteral("Shapes")).SetAsBytes(row.Blob);
        if (!row.Attr.isEmpty())
            ds->FieldByName(QStringLiteral("ShapesAttr")).SetAsString(row.Attr);
        ds->Post();
    }
    ds->First();
    return ds;
}

// A thematic map's layer of one-ring places: a clone with room for the
// map's records, as from the shape cache, of a dataset with the key field,
// optionally "NOMBRE" ("M<key>"), and "Shapes".  The dataset cloned lives
// as long as the test program.
inline std::unique_ptr<TCDSESRIShape> mapLayerOf(const QString& keyField,
                                                 const std::vector<std::pair<int, Ring>>& places,
                                                 bool named = false) {
    static std::vector<std::unique_ptr<TCDSESRIShape>> sources;
    auto ds = std::make_unique<TCDSESRIShape>();
    TFieldDef key, name, shapes;
    key.name = keyField;
    key.type = TFieldType::ftInteger;
    name.name = QStringLiteral("NOMBRE");
    name.type = TFieldType::ftString;
    name.size = 20;
    shapes.name = QStringLiteral("Shapes");
    shapes.type = TFieldType::ftBlob;
    ds->FieldDefs() =
        named ? std::vector<TFieldDef>{key, name, shapes} : std::vector<TFieldDef>{key, shapes};
    ds->CreateDataSet();
    for (const auto& [k, ring] : places) {
        ds->Append();
        ds->FieldByName(keyField).SetAsInteger(k);
        if (named)
            ds->FieldByName(QStringLiteral("NOMBRE")).SetAsString(QStringLiteral("M%1").arg(k));
        ds->FieldByName(QStringLiteral("Shapes"))
            .SetAsBytes(blobOf(boxedPolyOf(TShapeType::shPolygon, {ring})));
        ds->Post();
    }
    ds->First();
    auto clone = std::make_unique<TCDSESRIShape>();
    clone->SetDataSize(sizeof(TShapeInfoRecord));
    clone->CloneCursor(*ds, true);
    clone->CalcBoundingViewport();
    sources.push_back(std::move(ds));
    return clone;
}

inline bool isWhite(QRgb c) {
    return (c & 0xFFFFFF) == 0xFFFFFF;
}

inline int countNonWhite(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += isWhite(img.pixel(x, y)) ? 0 : 1;
    return n;
}

// The bounding rectangle of the pixels that are not white.
inline QRect inkBox(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!isWhite(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace vm::test
