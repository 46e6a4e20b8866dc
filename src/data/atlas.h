// TAtlas: an atlas folder, the one place everything the program knows about
// an electoral entity comes from.
//
// The folder holds `atlas.json` (the entity's name, its coordinate system,
// the credits and source notes, a format version), the election catalogue
// `config.xml`, the tables under `db/`, the column definitions, place names
// and coalitions (`columns.json`, `places.json`, `coalitions.json`), the
// shape containers under `shapes/` and, optionally, the presentation pages
// under `docs/`.  This class reads `atlas.json` and names the other files;
// the engines read them through it.
//
// One atlas is the process's current one: the engines that need the
// entity's definitions (column definitions, place names, coalitions, the
// default catalogue, table folder and shapes) ask for `Current()`, which is
// the shipped atlas until a caller makes another one current.  Each change
// bumps `Generation()`, so that caches of the definitions know to reload.
//
// Failure: `Open` throws EAtlasError naming the folder and the file at fault
// (a missing or unreadable `atlas.json`, one that does not parse, a format
// newer than this program reads, a name or coordinate system of the wrong
// kind).  Nothing is changed by a failed open.
#pragma once

#include "core/errors.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace vm {

class EAtlasError : public Exception {
public:
    using Exception::Exception;
};

// The coordinate system of an atlas's shapes: an EPSG code, or WKT where no
// code fits.  Empty in an atlas that has no geography yet.
struct TAtlasCrs {
    int epsg = 0;
    QString wkt;

    bool IsEmpty() const { return epsg == 0 && wkt.isEmpty(); }
    // "EPSG:26914" or the WKT text, as GDAL's SetFromUserInput takes it.
    QString UserInput() const;
};

class TAtlas {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr const char* kAtlasFile = "atlas.json";
    static constexpr const char* kCatalogueFile = "config.xml";
    static constexpr const char* kColumnsFile = "columns.json";
    static constexpr const char* kPlacesFile = "places.json";
    static constexpr const char* kCoalitionsFile = "coalitions.json";
    static constexpr const char* kTablesFolder = "db";
    static constexpr const char* kShapesFolder = "shapes";
    static constexpr const char* kDocsFolder = "docs";
    // The environment variable that names the default atlas folder.
    static constexpr const char* kEnvironmentVariable = "VELMARIN_ATLAS";

    // Reads the atlas.json of `folder`.
    static TAtlas Open(const QString& folder);

    // The process's current atlas; opens the default folder on first use.
    static const TAtlas& Current();
    // Makes `atlas` the current one.
    static void SetCurrent(const TAtlas& atlas);
    // Counts the changes of the current atlas.
    static int Generation();
    // The shipped atlas: $VELMARIN_ATLAS, else the folder "atlas" beside the
    // executable.
    static QString DefaultFolder();

    const QString& Folder() const { return folder_; }
    const QString& Name() const { return name_; }
    const TAtlasCrs& Crs() const { return crs_; }
    const QString& Credits() const { return credits_; }
    const QString& Sources() const { return sources_; }
    int FormatVersion() const { return format_; }
    // Districting code ("LOC2001") -> container under shapes/ drawing it.
    const QMap<QString, QString>& DistrictLayers() const { return districtLayers_; }

    QString FilePath(const char* name) const;
    QString AtlasFile() const { return FilePath(kAtlasFile); }
    QString CatalogueFile() const { return FilePath(kCatalogueFile); }
    QString ColumnsFile() const { return FilePath(kColumnsFile); }
    QString PlacesFile() const { return FilePath(kPlacesFile); }
    QString CoalitionsFile() const { return FilePath(kCoalitionsFile); }
    QString TablesFolder() const { return FilePath(kTablesFolder); }
    QString ShapesFolder() const { return FilePath(kShapesFolder); }
    QString DocsFolder() const { return FilePath(kDocsFolder); }
    // True when the atlas carries its own presentation pages.
    bool HasDocs() const;

    // The message of a fault in `file` of this atlas's folder.
    static QString FaultMessage(const QString& folder, const QString& file, const QString& what);

private:
    static TAtlas FromJson(const QString& folder, const QByteArray& json);

    QString folder_;
    QString name_;
    TAtlasCrs crs_;
    QString credits_;
    QString sources_;
    int format_ = kFormatVersion;
    QMap<QString, QString> districtLayers_;
};

// Reads the whole of `path`, a file of an atlas, failing with the atlas's
// message when it cannot be read.
QByteArray ReadAtlasFile(const QString& path);

} // namespace vm
