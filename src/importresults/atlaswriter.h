// TAtlasWriter: puts an imported election into an atlas folder: its table
// in db/, its catalogue entry in config.xml, the column definitions of the
// parties and combinations the atlas does not know yet in columns.json, the
// coalitions that ran as one column in coalitions.json, and, for a folder
// that does not exist yet, a new atlas with atlas.json naming it.
//
// Every file is made in memory first; then each is written through
// QSaveFile (a temporary file renamed into place when complete), the
// catalogue last, so the election appears only when everything it needs is
// there.  If any write fails, the files already replaced get their old
// bytes back and the new ones are removed: a failed import leaves the atlas
// as it was.  The writer owns nothing beyond the call.
//
// Failure: a folder that is not an atlas, a catalogue, columns or
// coalitions file that cannot be read, or a file that cannot be written
// throws EImportError naming the file.
#pragma once

#include "columnroles.h"

#include <QString>

namespace vm {

class TResultsImport;

struct TAtlasEntryTexts {
    QString name;        // a new atlas's name (default: the folder's name)
    QString description; // default: the office's name
    QString source;      // the catalogue's comments; default: the file's name
};

struct TAtlasImportResult {
    int key = 0;
    int precedence = 0;
    QString table;
    bool newAtlas = false;
    QStringList newColumns;
    QString order;
};

class TAtlasWriter {
public:
    explicit TAtlasWriter(const QString& folder);

    bool Exists() const;
    // The atlas's column definitions, or the program's own for a new atlas.
    TAtlasColumns Columns() const;

    TAtlasImportResult Write(const TResultsImport& import, const TAtlasEntryTexts& texts);

private:
    QString Path(const QString& name) const;
    void CheckFolder() const;

    QString folder_;
};

} // namespace vm
