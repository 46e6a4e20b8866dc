// Export of a table as an XML Spreadsheet 2003 workbook and as CSV.
//
// TExcelProperties is the workbook writer's settings object: document
// properties (author, company, version), the sheet title and the list of cell
// styles, and the workbook header with its Styles element.  The results
// table's exporter derives from it with styles of its own; TSuperCDSExcel-
// Properties derives from it for the export of a whole dataset, where the
// title is the dataset's description and one title row spans all columns.
//
// Every text taken from data is written with XML escapes; the fixed
// fragments and the style contents are XML already.  All output is UTF-8
// without byte-order mark.  Stream write errors (EWriteError) propagate; the
// dataset's controls are enabled again whatever happens.
#pragma once

#include "core/stream.h"
#include "dataset/clientdataset.h"

#include <QString>
#include <QStringList>

namespace vm {

// Writes text as UTF-8 bytes, with no byte-order mark and no terminator.
void WriteUTF8Text(TStream& stream, const QString& text);

// The text with "&", "<" and ">" escaped, and the double quote too when it
// goes into an attribute value.  Characters XML 1.0 cannot carry (control
// characters other than tab and line feed, lone surrogates) become U+FFFD and
// a carriage return becomes a character reference, so a spreadsheet program
// always reads the file and keeps line breaks.
QString XmlEscape(const QString& text, bool attribute = false);

// Settings and header writer of a workbook.  The style list is made on first
// use by the most derived InitStyles (a descendant calls the base version and
// appends its own entries), so descendants' styles are in place before the
// header is written.  Entries have the form ID=content, content being the
// inner XML of the Style element.
class TExcelProperties {
public:
    TExcelProperties();
    virtual ~TExcelProperties() = default;
    TExcelProperties(const TExcelProperties&) = delete;
    TExcelProperties& operator=(const TExcelProperties&) = delete;

    const QString& Autor() const { return FAutor; }
    void SetAutor(const QString& value) { FAutor = value; }
    const QString& Compania() const { return FCompania; }
    void SetCompania(const QString& value) { FCompania = value; }
    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& value) { FVersion = value; }
    const QString& SheetTitle() const { return FSheetTitle; }
    void SetSheetTitle(const QString& value) { FSheetTitle = value; }
    const QStringList& Styles() const;

    // Writes the XML declaration, the workbook opening, the document
    // properties and the Styles element, all on one line with no line break.
    virtual void OutputExcelXMLHeader(TStream& stream) const;
    // The inner XML of the idx-th title row above the column headers; an
    // empty answer ends the title rows.  The base class has none.
    virtual QString GetHeaderLine(int idx) const;
    // "Hoja <idx>".
    virtual QString GetNombreHoja(int idx) const;
    // The content of style idx and its ID in nom; both empty beyond the list.
    virtual QString GetStyle(int idx, QString& nom) const;

protected:
    // Fills the style list: "sTitle", "sHead" and "sBody" from the program's
    // string resources.
    virtual void InitStyles(QStringList& styles) const;

private:
    QString FAutor;
    QString FCompania;
    QString FVersion;
    QString FSheetTitle;
    mutable QStringList FStyles;
    mutable bool FStylesReady = false;
};

// Settings of the export of a whole dataset.  It refers to the dataset (which
// must outlive it) for the width of the title row; the title is the
// dataset's description, given by the caller.
class TSuperCDSExcelProperties : public TExcelProperties {
public:
    TSuperCDSExcelProperties(TClientDataSet& dataSet, const QString& description);

    TClientDataSet& SuperCDS() const { return FSuperCDS; }

    // Index 0: one title cell spanning all columns; empty for the others.
    QString GetHeaderLine(int idx) const override;
    // The text of a field's cell: the display text, except in a numeric
    // column (see IsNumberColumn), where it is the value in plain decimal
    // form with a full stop, which a spreadsheet reads as a number whatever
    // display format the field has.  NULL gives an empty text.
    virtual QString GetFieldAsString(const TField& field) const;
    // The field's display label.
    virtual QString GetFieldHeader(const TField& field) const;

private:
    TClientDataSet& FSuperCDS;
};

// True for the field types a spreadsheet column holds as numbers: 16- and
// 32-bit integers, unsigned 16-bit integers, floats, currency and BCD.
bool IsNumberColumn(TFieldType type);

// One workbook with one worksheet: the title rows, a header row with the
// field headers, and one row per record from the current one to the last.
// The cursor is left after the last record.
void ExportToExcel(TClientDataSet& dataSet, TStream& stream,
                   const TSuperCDSExcelProperties& properties);
// The same with default settings and the given title (the dataset's
// description).
void ExportToExcel(TClientDataSet& dataSet, TStream& stream, const QString& description);
// The whole dataset as CSV: a header line of field names, then every record
// from the first; values between double quotes, CR LF line ends.
void ExportToCSV(TClientDataSet& dataSet, TStream& stream);

} // namespace vm
