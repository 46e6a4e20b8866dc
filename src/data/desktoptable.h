// Import of a desktop-database table (dBase or Paradox) into a dataset.
//
// The table kind follows the file's extension: ".dbf" is a dBase table, read
// through shapelib's dBase reader; ".db" is a Paradox table, read by our own
// reader of the Paradox file layout.  Field names, types and sizes come over
// as the platform's desktop engine presents them (see dbasereader.h and
// paradoxreader.h for each kind's mapping) and text is converted from the
// table's code page.  Values kept outside the table file (memo, blob, OLE and
// graphic contents) are not read: such fields come in with NULL values and a
// note saying so.
//
// The whole table is read before the dataset is touched: when the file is
// missing (EFOpenError), of another kind, or damaged (EDesktopTableError with
// the file name and what is wrong), the dataset keeps what it had.
#pragma once

#include "dataset/clientdataset.h"
#include "dataset/dataseterrors.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vm {

// A table that cannot be read: unknown kind, damaged or hostile header,
// record counts or sizes that do not match the file, unsupported field types,
// an encrypted table.
class EDesktopTableError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Reads the table into new records; notes (when given) receives one line per
// field whose values could not be read.
std::shared_ptr<TRecordStore> ReadDesktopTable(const QString& fileName,
                                               QStringList* notes = nullptr);

// Replaces target's fields and rows with those of the table and opens it on
// the first record.
void ImportDesktopTable(TClientDataSet& target, const QString& fileName,
                        QStringList* notes = nullptr);

} // namespace vm
