// TRVTExcelProperties: the spreadsheet writer settings of the results table.
//
// The workbook header, document properties and defaults are the writer's
// (TExcelProperties); this class replaces the style list by the five cell
// styles the table's export uses: sTitle and sSubtit for the title rows,
// sHead for the column headers, sFCol for the place column and sBody for the
// values.  It owns nothing beyond its strings and cannot fail.
#pragma once

#include "data/spreadsheetexport.h"

namespace vm {

class TRVTExcelProperties : public TExcelProperties {
protected:
    void InitStyles(QStringList& styles) const override;
};

} // namespace vm
