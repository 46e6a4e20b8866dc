// TAtlasShapesWriter: the geography of an atlas folder written as a whole.
//
// Each layer becomes a shape container in the store's format (polygons,
// blobs with box, area and centre, left plain because the container is
// compressed as a whole), first into a staging folder inside the atlas.  Commit
// moves them into shapes/ and then rewrites atlas.json (through QSaveFile)
// with the coordinate system and the district layers, keeping every other
// key it holds.  Until Commit nothing in the atlas changes; a writer
// destroyed without Commit removes its staging folder, so a failed import
// leaves the atlas byte-identical.
//
// Failure: a folder that cannot be written, or an atlas.json that is not a
// JSON object, throws Exception naming the file.
#pragma once

#include "atlascrs.h"
#include "georings.h"

#include "dataset/fielddef.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <map>
#include <memory>
#include <vector>

namespace vm {

struct TLayerField {
    QString Name;
    TFieldType Type;
    int Size = 0;
};

struct TShapeRow {
    QVariantList Values; // one per field
    TGeoRings Rings;
};

class TAtlasShapesWriter {
public:
    explicit TAtlasShapesWriter(const QString& atlasFolder);
    ~TAtlasShapesWriter();

    // Stages the container shapes/<fileName>.
    void AddLayer(const QString& fileName, const std::vector<TLayerField>& fields,
                  const std::vector<TShapeRow>& rows, const TImportedCrs& crs);
    // districtLayers: districting code -> container file name.
    void Commit(const TImportedCrs& crs, const std::map<QString, QString>& districtLayers);
    const QStringList& Staged() const { return staged_; }

private:
    QString atlas_;
    std::unique_ptr<QTemporaryDir> staging_;
    QStringList staged_;
};

} // namespace vm
