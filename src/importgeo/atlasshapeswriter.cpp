/*
 * Builds each layer's shape container in memory, saves it into a staging folder, and later moves
 * every staged file into shapes/ before atlas.json is committed. AddLayer may be called any number
 * of times before Commit; staged_ records the file names in call order, and Commit moves exactly
 * those. The staging folder lies inside the atlas folder, which rename(2) needs because it cannot
 * move files across file systems.
 */
#include "atlasshapeswriter.h"

#include "carto/cdsesrishape.h"
#include "carto/shapecodec.h"
#include "core/errors.h"
#include "core/stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vm {
namespace {

// Throws with the file's native path and the reason; [[noreturn]] lets callers use it after a
// failed check without a return.
[[noreturn]] void failFile(const QString& fileName, const QString& reason) {
    throw Exception(QStringLiteral("No se puede escribir %1: %2")
                        .arg(QDir::toNativeSeparators(fileName), reason));
}

// Stores a variant by the field's declared type: strings and wide strings as text, floats as
// double, every other type as an integer. A null variant leaves the field unset, so a row with
// fewer values than fields leaves the rest null, since QVariantList::value gives a null variant
// past the end.
void setValue(TField& field, const QVariant& value) {
    if (value.isNull()) return;
    switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        field.SetAsString(value.toString());
        break;
    case TFieldType::ftFloat:
        field.SetAsFloat(value.toDouble());
        break;
    default:
        field.SetAsInteger(value.toInt());
        break;
    }
}

} // namespace

// The staging folder is created at once, named .importacion- with a random suffix; an atlas folder
// that cannot hold it throws before any layer is built.
TAtlasShapesWriter::TAtlasShapesWriter(const QString& atlasFolder) : atlas_(atlasFolder) {
    staging_ = std::make_unique<QTemporaryDir>(
        QDir(atlasFolder).filePath(QStringLiteral(".importacion-XXXXXX")));
    if (!staging_->isValid()) failFile(atlasFolder, staging_->errorString());
}

TAtlasShapesWriter::~TAtlasShapesWriter() = default;

void TAtlasShapesWriter::AddLayer(const QString& fileName, const std::vector<TLayerField>& fields,
                                  const std::vector<TShapeRow>& rows, const TImportedCrs& crs) {
    // The container gets the caller's fields in order, then a trailing blob field named Shapes;
    // the indexes used for row.Values below rely on the caller's fields coming first.
    TCDSESRIShape layer;
    std::vector<TFieldDef> definitions;
    for (const TLayerField& field : fields) {
        TFieldDef definition;
        definition.name = field.Name;
        definition.type = field.Type;
        definition.size = field.Size;
        definitions.push_back(definition);
    }
    TFieldDef shapes;
    shapes.name = QStringLiteral("Shapes");
    shapes.type = TFieldType::ftBlob;
    definitions.push_back(shapes);
    layer.FieldDefs() = definitions;
    layer.CreateDataSet();
    layer.SetBuiltShapeType(TShapeType::shPolygon);
    layer.SetGeoZone(uint8_t(crs.UtmZone));
    // all accumulates the union of every drawn row's box; first makes the first box a copy instead
    // of an extension of the default value.
    TShapeBoundingBox all;
    bool first = true;
    for (const TShapeRow& row : rows) {
        layer.Append();
        for (size_t i = 0; i < fields.size(); ++i)
            setValue(layer.Fields(int(i)), row.Values.value(qsizetype(i)));
        // A row without rings is still appended, with its attributes and no shape blob.
        if (!row.Rings.empty()) {
            const TShapeRecord record = PolygonRecord(row.Rings);
            // The records stay plain: the container compresses them all
            // together, smaller and faster than one zlib stream each.
            const TShapeRecordHeader header = BuildRecordHeader(record, TShapeType::shPolygon);
            layer.ShapeField().SetAsBytes(EncodeShapeBlob(header, record));
            const TShapeBoundingBox box = RingsBox(row.Rings);
            if (first)
                all = box;
            else
                all.Extend(box);
            first = false;
        }
        layer.Post();
    }
    // With no rings in any row, the viewport is the default-constructed box.
    layer.SetViewport(all);
    // The fastest level: at national size the default level takes twice
    // as long for a tenth less size.
    layer.SetCompressionLevel(TCompressionLevel::clFastest);
    layer.First();
    const QString path = QDir(staging_->path()).filePath(fileName);
    {
        // The braces end the stream's life before the name is recorded as staged.
        TFileStream stream(path, TFileMode::fmCreate);
        layer.SaveToStream(stream, 3);
    }
    // Only names whose save did not throw get here, and these are the files Commit moves.
    staged_ << fileName;
}

// Order matters: atlas.json is read, updated and written into a QSaveFile first, then the
// containers are renamed into shapes/, and the save is committed last, so a JSON that cannot be
// prepared leaves shapes/ untouched.
void TAtlasShapesWriter::Commit(const TImportedCrs& crs,
                                const std::map<QString, QString>& districtLayers) {
    const QDir atlas(atlas_);
    const QString jsonName = atlas.filePath(QStringLiteral("atlas.json"));
    QJsonObject json;
    // A missing atlas.json starts from an empty object; one that cannot be opened or does not
    // parse as an object throws.
    if (QFile file(jsonName); file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) failFile(jsonName, file.errorString());
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (!doc.isObject())
            throw Exception(QStringLiteral("%1 no es un objeto JSON válido")
                                .arg(QDir::toNativeSeparators(jsonName)));
        json = doc.object();
    }
    // format and name are filled in only when absent; crs is always overwritten.
    if (!json.contains(QStringLiteral("format"))) json.insert(QStringLiteral("format"), 1);
    if (!json.contains(QStringLiteral("name")))
        json.insert(QStringLiteral("name"), QFileInfo(atlas.absolutePath()).fileName());
    json.insert(QStringLiteral("crs"), crs.ToJson());
    QJsonObject layers;
    for (const auto& [code, file] : districtLayers)
        layers.insert(code, file);
    // An empty map removes the districtLayers key, so no earlier list remains beside the new
    // containers.
    if (layers.isEmpty())
        json.remove(QStringLiteral("districtLayers"));
    else
        json.insert(QStringLiteral("districtLayers"), layers);
    // Prepared before anything moves, so a failure here changes nothing.
    QSaveFile save(jsonName);
    if (!save.open(QIODevice::WriteOnly)) failFile(jsonName, save.errorString());
    save.write(QJsonDocument(json).toJson(QJsonDocument::Indented));

    // shapes/ is created if needed; existing containers there with other names are left alone.
    if (!atlas.mkpath(QStringLiteral("shapes")))
        failFile(atlas.filePath(QStringLiteral("shapes")), QStringLiteral("no se puede crear"));
    for (const QString& name : staged_) {
        const QString target = atlas.filePath(QStringLiteral("shapes/") + name);
        const QString staged = QDir(staging_->path()).filePath(name);
        // rename(2) replaces the target in one step.
        if (std::rename(QFile::encodeName(staged).constData(),
                        QFile::encodeName(target).constData()) != 0)
            failFile(target, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The commit comes last, so atlas.json changes only after every container has been moved; an
    // uncommitted QSaveFile discards its temporary file.
    if (!save.commit()) failFile(jsonName, save.errorString());
}

} // namespace vm
