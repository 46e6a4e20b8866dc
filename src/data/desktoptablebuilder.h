// Collects the fields and rows a desktop-table reader decodes and turns them
// into the records of a dataset.
//
// Readers add field definitions and then rows of values (an invalid QVariant
// is NULL; text as QString, integers as qlonglong, floats and date-times as
// double, logicals as bool).  Text columns are 8-bit strings, as the platform
// presents them, unless a value holds a character the system code page
// (Windows-1252) lacks: such a column becomes a wide string, so no character
// of a table in another code page is lost.  Build() throws
// EDesktopTableError for duplicate field names or a value a field cannot hold.
#pragma once

#include "dataset/recordstore.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace vm {

class TDesktopTableBuilder {
public:
    // kind and fileName only serve the error messages ("dBase", "Paradox").
    TDesktopTableBuilder(QString kind, QString fileName);

    void AddField(TFieldDef def);
    // Adds a column's field; answers true when its values are not read (a
    // blob whose contents are kept in the table's memo file, named by
    // memoFile in the note added to notes, when given).
    bool AddColumnField(TFieldDef def, const QString& memoFile, QStringList* notes);
    int FieldCount() const { return int(defs_.size()); }
    void AddRow(std::vector<QVariant> values);
    std::shared_ptr<TRecordStore> Build();

    // The message of a damaged table: the kind, the file and what is wrong.
    [[noreturn]] void Fail(const QString& what) const;

private:
    void WidenTextColumns();
    void CheckNames() const;

    QString kind_;
    QString fileName_;
    std::vector<TFieldDef> defs_;
    std::vector<std::vector<QVariant>> rows_;
};

} // namespace vm
