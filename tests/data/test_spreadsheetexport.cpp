// Spreadsheet and CSV export of a dataset: the workbook's pieces, cell types
// and styles, texts XML cannot carry, and write errors passed on with the
// dataset's controls enabled again.

#include "core/errors.h"
#include "data/spreadsheetexport.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// The workbook's opening as spreadsheet programs expect it, written out here
// rather than taken from the code under test.
const QString kHeader = QString::fromUtf8(
    "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?>"
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
    "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
    " xmlns:html=\"http://www.w3.org/TR/REC-html40\">"
    " <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">  "
    "<Author>Autor</Author>"
    "  <Company>Compañía</Company>  <Version>0.0</Version></DocumentProperties>"
    " <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"/>"
    " <Styles>"
    "<Style ss:ID=\"sTitle\"><Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" "
    "ss:WrapText=\"1\"/>"
    "<Font ss:Size=\"16\" ss:Bold=\"1\"/><Interior ss:Color=\"#C0C0C0\" "
    "ss:Pattern=\"Solid\"/></Style>"
    "<Style ss:ID=\"sHead\"><Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" "
    "ss:WrapText=\"1\"/>"
    "<Font ss:Size=\"8\" ss:Bold=\"1\"/>"
    "<Interior ss:Color=\"#FFFFFF\" ss:Pattern=\"ThinReverseDiagStripe\" "
    "ss:PatternColor=\"#C0C0C0\"/>"
    "<Borders><Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Right\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/></Borders></Style>"
    "<Style ss:ID=\"sBody\"><Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" "
    "ss:WrapText=\"1\"/>"
    "<Font ss:Size=\"8\"/>"
    "<Borders><Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Right\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>"
    "<Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/></Borders></Style>"
    " </Styles>");

// The table, worksheet and workbook are closed with CR LF line ends, in the layout the exporter
// writes after the last row.
const QString kFooter =
    QStringLiteral("  </Table>\r\n"
                   "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"/>\r\n"
                   " </Worksheet>\r\n"
                   "</Workbook>\r\n");

// Clave i4, Nombre string, Monto currency, Total i8, Fecha date.
void makeTable(TClientDataSet& ds) {
    auto& defs = ds.FieldDefs();
    // Clearing first leaves only these five definitions. CreateDataSet then builds the empty table
    // from them.
    defs.clear();
    // Size defaults to 0, and only Nombre passes one (30). Names are converted as Latin-1, which
    // is enough for these ASCII names.
    auto add = [&](const char* name, TFieldType type, int size = 0) {
        TFieldDef d;
        d.name = QString::fromLatin1(name);
        d.type = type;
        d.size = size;
        defs.push_back(d);
    };
    add("Clave", TFieldType::ftInteger);
    add("Nombre", TFieldType::ftString, 30);
    add("Monto", TFieldType::ftCurrency);
    add("Total", TFieldType::ftLargeint);
    add("Fecha", TFieldType::ftDate);
    ds.CreateDataSet();
}

// monto is a QVariant, so a row can carry NULL in the currency column. Every row gets the same
// date text in Fecha.
void addRow(TClientDataSet& ds, int clave, const QString& nombre, const QVariant& monto,
            qint64 total) {
    // Append opens a new record, the five fields are filled by position, and Post stores it.
    ds.Append();
    ds.Fields(0).SetAsInteger(clave);
    ds.Fields(1).SetAsString(nombre);
    ds.Fields(2).SetAsVariant(monto);
    ds.Fields(3).SetAsLargeInt(total);
    ds.Fields(4).SetAsString(QStringLiteral("2012-07-01"));
    ds.Post();
}

QString exportExcel(TClientDataSet& ds, const QString& description) {
    // The export goes to memory and is decoded as UTF-8, the encoding the exporter writes, so
    // non-ASCII text compares as characters.
    TMemoryStream s;
    ExportToExcel(ds, s, description);
    return QString::fromUtf8(s.Data());
}

QString exportCsv(TClientDataSet& ds) {
    TMemoryStream s;
    ExportToCSV(ds, s);
    return QString::fromUtf8(s.Data());
}

// One data cell is laid out exactly as the exporter writes it: four spaces, style, data type,
// text, then CR LF. The text is inserted as given, so callers pass text that is already escaped.
QString cell(const char* style, const char* type, const QString& text) {
    return QStringLiteral("    <Cell ss:StyleID=\"%1\"><Data ss:Type=\"%2\">%3</Data></Cell>\r\n")
        .arg(QLatin1String(style), QLatin1String(type), text);
}

// The heading row has one sHead String cell per field, in field order, indented by three spaces
// like data rows.
QString headRow() {
    QString row = QStringLiteral("   <Row>\r\n");
    for (const char* name : {"Clave", "Nombre", "Monto", "Total", "Fecha"})
        row += cell("sHead", "String", name);
    return row + QStringLiteral("   </Row>\r\n");
}

// The title cell spans the five columns; MergeAcross is 4 because it counts the cells after the
// first. The title row carries no indentation.
QString titleRow(const QString& escapedTitle) {
    return QStringLiteral("<Row><Cell ss:MergeAcross=\"4\" ss:StyleID=\"sTitle\"><Data "
                          "ss:Type=\"String\">%1</Data>"
                          "</Cell></Row>\r\n")
        .arg(escapedTitle);
}

// Qt's XML reader walks the whole output and counts Cell elements. A parse error or zero cells
// fails the test.
void expectWellFormed(const QString& xml) {
    QXmlStreamReader reader(xml);
    int cells = 0;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String("Cell"))
            ++cells;
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_GT(cells, 0);
}

// This stream accepts writes until it holds more than 100 bytes and then returns 0 for every later
// write. The tests expect that short count to surface as EWriteError.
class ThrowingStream : public TMemoryStream {
public:
    int64_t Write(const void* buffer, int64_t count) override {
        // Size is checked before the write, so the single write that crosses 100 bytes still
        // succeeds.
        if (Size() > 100) return 0;
        return TMemoryStream::Write(buffer, count);
    }
};

} // namespace

TEST(SpreadsheetExport, WorkbookFromTheCurrentRecordToTheLast) {
    TClientDataSet ds;
    makeTable(ds);
    addRow(ds, 1, "Primera", 10.5, 1);
    addRow(ds, 2, "Ríos & <Lagos> \"Norte\"", 1234567.25, 9007199254740993LL);
    addRow(ds, 3, "Tercera", QVariant(), -5);
    // RecNo 2 makes the second row current. The workbook starts there, so row 1 does not appear.
    ds.SetRecNo(2);

    // The description becomes the merged title and must be escaped like any cell text.
    const QString xml = exportExcel(ds, QStringLiteral("Elección 2012 & <resumen>"));
    // Clave and Monto are Number cells, while Total (large integer) is a String. That keeps
    // 9007199254740993 exact, since it is 2^53 + 1, which a double cannot hold. Double quotes
    // inside cell text stay unescaped.
    const QString expected =
        kHeader + QStringLiteral("\r\n <Worksheet ss:Name=\"Hoja 1\">\r\n  <Table>\r\n") +
        titleRow(QStringLiteral("Elección 2012 &amp; &lt;resumen&gt;")) + headRow() +
        QStringLiteral("   <Row>\r\n") + cell("sBody", "Number", "2") +
        cell("sBody", "String", "Ríos &amp; &lt;Lagos&gt; \"Norte\"") +
        cell("sBody", "Number", "1234567.25") + cell("sBody", "String", "9007199254740993") +
        cell("sBody", "String", "2012-07-01") + QStringLiteral("   </Row>\r\n   <Row>\r\n") +
        cell("sBody", "Number", "3") + cell("sBody", "String", "Tercera") +
        cell("sBody", "String", "") // NULL in a number column
        + cell("sBody", "String", "-5") + cell("sBody", "String", "2012-07-01") +
        QStringLiteral("   </Row>\r\n") + kFooter;
    EXPECT_EQ(xml, expected);
    // The export walks to the last row, leaving the dataset at Eof with its controls enabled
    // again.
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.ControlsDisabled());
    expectWellFormed(xml);
}

TEST(SpreadsheetExport, EmptyDatasetAndEmptyTitle) {
    TClientDataSet ds;
    makeTable(ds);
    // With no rows, only the title and heading rows appear. A null description gives an empty
    // merged title cell.
    const QString xml = exportExcel(ds, QString());
    EXPECT_EQ(xml, kHeader +
                       QStringLiteral("\r\n <Worksheet ss:Name=\"Hoja 1\">\r\n  <Table>\r\n") +
                       titleRow("") + headRow() + kFooter);
    expectWellFormed(xml);
    // The CSV of an empty dataset is just the quoted heading line ending in CR LF.
    EXPECT_EQ(exportCsv(ds), "\"Clave\",\"Nombre\",\"Monto\",\"Total\",\"Fecha\"\r\n");
}

// A number column holds the value in plain decimal form, whatever the field's
// display text: "$1,234.50" would not read as a number.
TEST(SpreadsheetExport, NumberCellsIgnoreDisplayFormats) {
    TClientDataSet ds;
    makeTable(ds);
    addRow(ds, 7, "x", 1234.5, 0);
    // The currency field displays "$1,234.50" through OnGetText, but its Number cell must still
    // read 1234.5.
    ds.Fields(2).OnGetText = [](TField& f, QString& text, bool) {
        text = QStringLiteral("$") + QLocale(QLocale::English).toString(f.AsFloat(), 'f', 2);
    };
    // String cells do use the display text, so Nombre reads "shown". The heading uses the display
    // label instead of the field name.
    ds.Fields(1).OnGetText = [](TField&, QString& text, bool) { text = QStringLiteral("shown"); };
    ds.Fields(1).SetDisplayLabel(QStringLiteral("Nombre completo"));
    // First makes the single row current, because the workbook covers only the current row onward.
    ds.First();
    const QString xml = exportExcel(ds, "t");
    EXPECT_TRUE(xml.contains(cell("sBody", "Number", "1234.5")));
    EXPECT_TRUE(xml.contains(cell("sBody", "String", "shown")));
    EXPECT_TRUE(xml.contains(cell("sHead", "String", "Nombre completo")));
}

// A BCD field of 24 digits with 2 decimals holds a 20-digit value, more than a double keeps
// exactly. The cell must carry all the digits.
TEST(SpreadsheetExport, BcdCellsKeepEveryDigit) {
    TClientDataSet ds;
    TFieldDef d;
    d.name = QStringLiteral("Importe");
    d.type = TFieldType::ftBCD;
    d.size = 24;
    d.decimals = 2;
    ds.FieldDefs().push_back(d);
    ds.CreateDataSet();
    ds.Append();
    ds.Fields(0).SetAsString(QStringLiteral("-123456789012345678.25"));
    ds.Post();
    ds.First();
    EXPECT_TRUE(exportExcel(ds, "t").contains(cell("sBody", "Number", "-123456789012345678.25")));
}

TEST(SpreadsheetExport, ColumnTypes) {
    // Each field type is paired with whether its column is written as Number. Large integer and
    // auto-increment columns go out as String, like Total above, and ftFMTBcd does too even though
    // ftBCD is a number.
    const std::pair<TFieldType, bool> cases[] = {
        {TFieldType::ftSmallint, true},  {TFieldType::ftInteger, true},
        {TFieldType::ftWord, true},      {TFieldType::ftFloat, true},
        {TFieldType::ftCurrency, true},  {TFieldType::ftBCD, true},
        {TFieldType::ftLargeint, false}, {TFieldType::ftAutoInc, false},
        {TFieldType::ftString, false},   {TFieldType::ftDate, false},
        {TFieldType::ftBoolean, false},  {TFieldType::ftFMTBcd, false},
    };
    // FieldTypeName in the failure message names the type that was classified wrongly.
    for (const auto& [type, number] : cases)
        EXPECT_EQ(IsNumberColumn(type), number) << FieldTypeName(type);
}

TEST(SpreadsheetExport, TextsThatXmlCannotCarryStillGiveAReadableFile) {
    // Default escaping replaces &, < and > but leaves double quotes. Passing true also turns them
    // into &quot;.
    EXPECT_EQ(XmlEscape(QStringLiteral("a&b<c>\"d\"")), "a&amp;b&lt;c&gt;\"d\"");
    EXPECT_EQ(XmlEscape(QStringLiteral("\"q\""), true), "&quot;q&quot;");
    // CR becomes &#13;, because a parser would otherwise fold CR LF into LF. LF and tab stay as
    // they are.
    EXPECT_EQ(XmlEscape(QStringLiteral("l1\r\nl2\tx")), "l1&#13;\nl2\tx");
    // A C0 control (0x01) and a lone surrogate (0xD800) cannot appear in XML and become U+FFFD.
    // 0x81 is allowed and kept.
    EXPECT_EQ(XmlEscape(QString(QChar(0x01)) + QChar(0x81) + QChar(0xD800)),
              QString(QChar(0xFFFD)) + QChar(0x81) + QChar(0xFFFD));
    // A properly paired surrogate such as this emoji passes through unchanged.
    EXPECT_EQ(XmlEscape(QString::fromUtf8("😀")), QString::fromUtf8("😀"));
}

TEST(SpreadsheetExport, StylesAndHeaderOfDerivedSettings) {
    class Own : public TExcelProperties {
    protected:
        // A derived class adds its style after the base styles. Each entry is a "name=markup"
        // string, which GetStyle splits at the equals sign.
        void InitStyles(QStringList& styles) const override {
            TExcelProperties::InitStyles(styles);
            styles << QStringLiteral("sMine=<Font ss:Size=\"9\"/>");
        }
    };
    Own own;
    own.SetAutor(QStringLiteral("A & B"));
    QString nom;
    // The base class supplies three styles (sTitle, sHead, sBody in kHeader), so index 3 is the
    // added one. Index 4 lies past the end and gives empty markup and an empty name.
    EXPECT_EQ(own.GetStyle(3, nom), "<Font ss:Size=\"9\"/>");
    EXPECT_EQ(nom, "sMine");
    EXPECT_EQ(own.GetStyle(4, nom), "");
    EXPECT_EQ(nom, "");
    EXPECT_EQ(own.GetNombreHoja(2), "Hoja 2");
    EXPECT_EQ(own.GetHeaderLine(0), "");
    TMemoryStream s;
    own.OutputExcelXMLHeader(s);
    const QString header = QString::fromUtf8(s.Data());
    // The author is escaped in the document properties. The added style is written last, just
    // before the closing of Styles.
    EXPECT_TRUE(header.contains("<Author>A &amp; B</Author>"));
    EXPECT_TRUE(header.endsWith("<Style ss:ID=\"sMine\"><Font ss:Size=\"9\"/></Style> </Styles>"));
}

TEST(CsvExport, AllRowsQuotedWithDoubledQuotes) {
    TClientDataSet ds;
    makeTable(ds);
    addRow(ds, 1, "Dice \"hola\", y se va", 2.5, 10);
    addRow(ds, 2, "Ñuu", QVariant(), 20);
    // Last makes the final row current, yet the CSV holds both rows: unlike the workbook, it
    // starts from the first row. Every value is quoted, inner quotes are doubled, and NULL gives
    // "".
    ds.Last();
    EXPECT_EQ(
        exportCsv(ds),
        QString::fromUtf8("\"Clave\",\"Nombre\",\"Monto\",\"Total\",\"Fecha\"\r\n"
                          "\"1\",\"Dice \"\"hola\"\", y se va\",\"2.5\",\"10\",\"2012-07-01\"\r\n"
                          "\"2\",\"Ñuu\",\"\",\"20\",\"2012-07-01\"\r\n"));
    EXPECT_FALSE(ds.ControlsDisabled());
}

TEST(SpreadsheetExport, WriteErrorsPropagateAndControlsComeBack) {
    TClientDataSet ds;
    makeTable(ds);
    // Five rows make output that runs far beyond 100 bytes, so the write failure comes partway
    // through each export.
    for (int i = 0; i < 5; ++i)
        addRow(ds, i, "x", 1.0, i);
    ds.First();
    ThrowingStream small;
    EXPECT_THROW(ExportToExcel(ds, small, "t"), EWriteError);
    // After the failed export the dataset's controls must be enabled again for the exception to
    // leave it usable.
    EXPECT_FALSE(ds.ControlsDisabled());
    ThrowingStream csv;
    EXPECT_THROW(ExportToCSV(ds, csv), EWriteError);
    EXPECT_FALSE(ds.ControlsDisabled());
}

TEST(WriteUTF8Text, NoByteOrderMarkNoTerminator) {
    TMemoryStream s;
    // Only the encoded bytes are written: ñ becomes C3 B1, with no byte order mark in front and no
    // zero after.
    WriteUTF8Text(s, QString::fromUtf8("ñ"));
    EXPECT_EQ(s.Data(), QByteArray("\xC3\xB1"));
}
