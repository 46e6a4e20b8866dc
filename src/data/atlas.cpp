#include "atlas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <atomic>
#include <list>
#include <mutex>

namespace vm {

namespace {

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

// Every atlas ever made current, oldest first: a reference handed out by
// Current() stays valid when another atlas becomes current, and an atlas is
// a few strings.
std::list<TAtlas>& currentAtlases() {
    static std::list<TAtlas> atlases;
    return atlases;
}

std::atomic<int> generation{0};

[[noreturn]] void fail(const QString& folder, const QString& what) {
    throw EAtlasError(TAtlas::FaultMessage(folder, QLatin1String(TAtlas::kAtlasFile), what));
}

QString optionalText(const QJsonObject& root, const char* key, const QString& folder) {
    const QJsonValue value = root.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isString())
        fail(folder, QStringLiteral("«%1» debe ser un texto").arg(QLatin1String(key)));
    return value.toString();
}

TAtlasCrs readCrs(const QJsonValue& value, const QString& folder) {
    TAtlasCrs crs;
    if (value.isUndefined() || value.isNull()) return crs;
    if (!value.isObject())
        fail(folder, QStringLiteral("«crs» debe ser un objeto con «epsg» o «wkt»"));
    const QJsonObject object = value.toObject();
    const QJsonValue epsg = object.value(u"epsg");
    const QJsonValue wkt = object.value(u"wkt");
    if (!epsg.isUndefined()) {
        const double code = epsg.toDouble(-1);
        if (!epsg.isDouble() || code != double(int(code)) || code < 1024 || code > 999999)
            fail(folder, QStringLiteral("«crs.epsg» no es un código EPSG"));
        crs.epsg = int(code);
    } else if (wkt.isString() && !wkt.toString().trimmed().isEmpty()) {
        crs.wkt = wkt.toString();
    } else {
        fail(folder, QStringLiteral("«crs» debe tener «epsg» o «wkt»"));
    }
    return crs;
}

QMap<QString, QString> readDistrictLayers(const QJsonValue& value, const QString& folder) {
    QMap<QString, QString> layers;
    if (value.isUndefined() || value.isNull()) return layers;
    if (!value.isObject()) fail(folder, QStringLiteral("«districtLayers» debe ser un objeto"));
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString file = it.value().toString();
        // The name is a container of shapes/, never a path elsewhere.
        if (file.isEmpty() || file.contains(u'/') || file.contains(u'\\') || file == u".." ||
            it.key().isEmpty())
            fail(folder, QStringLiteral("«districtLayers.%1» no nombra un archivo de shapes/")
                             .arg(it.key()));
        layers.insert(it.key(), file);
    }
    return layers;
}

// The folder of the running program, also before (or without) an
// application object: tools and tests run without one.
QString executableFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists()) return QFileInfo(self.canonicalFilePath()).absolutePath();
    return QDir::currentPath();
}

} // namespace

QString TAtlasCrs::UserInput() const {
    return epsg != 0 ? QStringLiteral("EPSG:%1").arg(epsg) : wkt;
}

QString TAtlas::FaultMessage(const QString& folder, const QString& file, const QString& what) {
    return QStringLiteral("El atlas de la carpeta \"%1\" no se puede abrir:\n%2: %3")
        .arg(QDir::toNativeSeparators(folder), file, what);
}

QByteArray ReadAtlasFile(const QString& path) {
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw EAtlasError(TAtlas::FaultMessage(info.absolutePath(), info.fileName(),
                                               info.exists() ? QStringLiteral("no se puede leer")
                                                             : QStringLiteral("no existe")));
    return file.readAll();
}

TAtlas TAtlas::Open(const QString& folder) {
    const QFileInfo dir(folder);
    if (!dir.isDir())
        throw EAtlasError(QStringLiteral("La carpeta del atlas \"%1\" no existe")
                              .arg(QDir::toNativeSeparators(folder)));
    const QString absolute = QDir::cleanPath(dir.absoluteFilePath());
    return FromJson(absolute, ReadAtlasFile(QDir(absolute).filePath(QLatin1String(kAtlasFile))));
}

TAtlas TAtlas::FromJson(const QString& folder, const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(folder, QStringLiteral("no es JSON válido (%1, posición %2)")
                         .arg(error.errorString())
                         .arg(error.offset));
    if (!document.isObject()) fail(folder, QStringLiteral("no es un objeto JSON"));
    const QJsonObject root = document.object();
    TAtlas atlas;
    atlas.folder_ = folder;
    const QJsonValue format = root.value(u"format");
    if (!format.isDouble() || format.toDouble() < 1 || format.toDouble() != double(format.toInt()))
        fail(folder, QStringLiteral("falta la versión del formato («format»)"));
    atlas.format_ = format.toInt();
    if (atlas.format_ > kFormatVersion)
        fail(folder, QStringLiteral("la versión %1 del formato es más nueva que la que este "
                                    "programa lee (%2)")
                         .arg(atlas.format_)
                         .arg(kFormatVersion));
    atlas.name_ = optionalText(root, "name", folder).trimmed();
    if (atlas.name_.isEmpty())
        fail(folder, QStringLiteral("falta el nombre de la entidad («name»)"));
    atlas.crs_ = readCrs(root.value(u"crs"), folder);
    atlas.credits_ = optionalText(root, "credits", folder);
    atlas.sources_ = optionalText(root, "sources", folder);
    atlas.districtLayers_ = readDistrictLayers(root.value(u"districtLayers"), folder);
    return atlas;
}

QString TAtlas::DefaultFolder() {
    const QString variable = qEnvironmentVariable(kEnvironmentVariable);
    if (!variable.isEmpty()) return variable;
    return QDir(executableFolder()).filePath(QStringLiteral("atlas"));
}

const TAtlas& TAtlas::Current() {
    const std::lock_guard lock(currentMutex());
    std::list<TAtlas>& atlases = currentAtlases();
    if (atlases.empty()) atlases.push_back(Open(DefaultFolder()));
    return atlases.back();
}

void TAtlas::SetCurrent(const TAtlas& atlas) {
    const std::lock_guard lock(currentMutex());
    currentAtlases().push_back(atlas);
    ++generation;
}

int TAtlas::Generation() {
    return generation.load();
}

QString TAtlas::FilePath(const char* name) const {
    return QDir(folder_).filePath(QLatin1String(name));
}

bool TAtlas::HasDocs() const {
    return QFileInfo(DocsFolder()).isDir();
}

} // namespace vm
