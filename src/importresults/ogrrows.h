// The rows of a spreadsheet's first sheet or of a dBase table through
// GDAL/OGR, every field as text: what OpenSourceRows (sourcerows.h) uses for
// .xlsx, .xls, .ods and .dbf, run in the geographic module.
//
// Failure: as sourcerows.h says, EImportError naming the file.
#pragma once

#include "sourcerows.h"

#include <memory>

namespace vm {

// headerRow: the first row is the table's field names (dBase).
std::unique_ptr<TSourceRows> MakeOgrRows(const QString& fileName, bool headerRow);

} // namespace vm
