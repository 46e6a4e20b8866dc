// TSourceRows: the rows of a results file, whatever its form, as lists of
// texts with the line (or sheet row) they come from.
//
// Plain text (.txt, .csv, .tsv and anything not listed below) is read by
// TDelimitedText from the file mapped into memory; spreadsheets (.xlsx,
// .xls, .ods) and dBase tables (.dbf) through GDAL/OGR, every cell as text,
// the first sheet only.  A spreadsheet's rows come without a header of their
// own (the caller finds it under any preamble); a dBase table's first row is
// its field names.  Rows are read one at a time, so memory stays in
// proportion to a row, not the file.
//
// Failure: a file that cannot be opened, or that OGR cannot read, throws
// EImportError naming it; a damaged row while reading throws the same.
// Spreadsheets and dBase are read in the geographic module
// (geo/geomodule.h), loaded on the first one; a module that cannot be
// loaded throws Exception naming it.
#pragma once

#include "importerror.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vm {

class TSourceRows {
public:
    virtual ~TSourceRows() = default;
    // The next row and its line; false at the end.
    virtual bool Next(QStringList& fields, qint64& line) = 0;
    virtual void Rewind() = 0;
    // How far reading has come, 0 to 1.
    virtual double Progress() const = 0;
    // The form of the file for the report: "texto separado por '|', UTF-8".
    virtual QString Form() const = 0;
    // Rows whose fields are texts the user typed (spreadsheets) may carry
    // numbers as "12.0"; text files are taken as written.
    const QString& FileName() const { return fileName_; }

protected:
    explicit TSourceRows(const QString& fileName) : fileName_(fileName) {}

private:
    QString fileName_;
};

// Opens the file by its extension.
std::unique_ptr<TSourceRows> OpenSourceRows(const QString& fileName);

} // namespace vm
