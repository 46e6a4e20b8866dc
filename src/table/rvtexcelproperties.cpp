/*
 * Fills the writer's style list with five entries, each a style name, an equals sign and the XML
 * content of that style. The header, place-column and body styles also share one border block.
 */
#include "rvtexcelproperties.h"

namespace vm {

namespace {

// A thin continuous line on each side of a cell. It is added to the header, place-column and body
// styles, so a grid shows around the table's cells but not around the title rows.
const char* const kBorders =
    "<Borders><Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Right\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/></Borders>";

} // namespace

void TRVTExcelProperties::InitStyles(QStringList& styles) const {
    const QString borders = QLatin1String(kBorders);
    // In C++, + binds tighter than <<, so each bordered style is joined to the borders before it
    // is appended as a single entry.
    styles << QStringLiteral("sTitle=<Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" "
                             "ss:WrapText=\"0\"/><Font ss:Size=\"16\" ss:Bold=\"1\"/>")
           << QStringLiteral("sSubtit=<Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" "
                             "ss:WrapText=\"1\"/><Font ss:Size=\"12\" ss:Bold=\"1\"/>")
           << QStringLiteral("sHead=<Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" "
                             "ss:WrapText=\"1\"/><Font ss:Size=\"8\" ss:Bold=\"1\"/><Interior "
                             "ss:Color=\"#C0C0C0\"/>") +
                  borders
           << QStringLiteral("sFCol=<Alignment ss:Horizontal=\"Left\" ss:Vertical=\"Center\" "
                             "ss:WrapText=\"0\"/><Font ss:Size=\"8\" ss:Bold=\"1\"/><Interior "
                             "ss:Color=\"#C0C0C0\"/>") +
                  borders
           << QStringLiteral("sBody=<Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" "
                             "ss:WrapText=\"1\"/><Font ss:Size=\"8\"/><NumberFormat "
                             "ss:Format=\"#,##0\"/>") +
                  borders;
}

} // namespace vm
