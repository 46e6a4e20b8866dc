#include "spreadsheetexport.h"

#include "core/errors.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace vm {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The cell styles travel in the program's string resources.
QString styleResource(const QString& id) {
    QFile file(QStringLiteral(":/res/STRING/") + id);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Missing string resource \"%1\"").arg(id));
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool allowedInXml(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

// Plain decimal form of a number: integers and BCD values exactly, floats
// with up to 15 significant digits, the precision of the platform's
// float-to-text.
QString plainNumber(const TField& field) {
    switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
        return QString::number(field.AsLargeInt());
    case TFieldType::ftBCD:
        return field.AsString();
    default:
        return QString::number(field.AsFloat(), 'g', 15);
    }
}

QString dataCell(const QString& styleId, const QString& type, const QString& text) {
    return QStringLiteral("    <Cell ss:StyleID=\"%1\"><Data ss:Type=\"%2\">%3</Data></Cell>")
        .arg(styleId, type, XmlEscape(text));
}

void writeColumnHeaders(TClientDataSet& dataSet, TStream& stream,
                        const TSuperCDSExcelProperties& properties) {
    QString out = QStringLiteral("   <Row>") + kCrLf;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        out += dataCell(QStringLiteral("sHead"), QStringLiteral("String"),
                        properties.GetFieldHeader(dataSet.Fields(i))) +
               kCrLf;
    out += QStringLiteral("   </Row>") + kCrLf;
    WriteUTF8Text(stream, out);
}

// A NULL value, or a number with no decimal form (NaN, infinity), cannot sit
// in a Number cell (spreadsheet programs reject the file), so its cell is
// typed String.
QString cellType(const TField& field) {
    const bool number =
        IsNumberColumn(field.DataType()) && !field.IsNull() && std::isfinite(field.AsFloat());
    return number ? QStringLiteral("Number") : QStringLiteral("String");
}

void writeRecord(TClientDataSet& dataSet, TStream& stream,
                 const TSuperCDSExcelProperties& properties) {
    QString out = QStringLiteral("   <Row>") + kCrLf;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        out +=
            dataCell(QStringLiteral("sBody"), cellType(field), properties.GetFieldAsString(field)) +
            kCrLf;
    }
    out += QStringLiteral("   </Row>") + kCrLf;
    WriteUTF8Text(stream, out);
}

QString csvQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

void WriteUTF8Text(TStream& stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

QString XmlEscape(const QString& text, bool attribute) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        case u'\r':
            out += QStringLiteral("&#13;");
            break;
        default:
            if (c.isSurrogate() || !allowedInXml(c.unicode()))
                out += QChar(0xFFFD);
            else
                out += c;
        }
    }
    return out;
}

// --- TExcelProperties --------------------------------------------------------

TExcelProperties::TExcelProperties()
    : FAutor(QStringLiteral("Autor")), FCompania(QStringLiteral("Compañía")),
      FVersion(QStringLiteral("0.0")), FSheetTitle(QStringLiteral("Título")) {}

const QStringList& TExcelProperties::Styles() const {
    if (!FStylesReady) {
        FStyles.clear();
        InitStyles(FStyles);
        FStylesReady = true;
    }
    return FStyles;
}

void TExcelProperties::InitStyles(QStringList& styles) const {
    for (const char* id : {"sTitle", "sHead", "sBody"})
        styles << QLatin1String(id) + u'=' + styleResource(QLatin1String(id));
}

void TExcelProperties::OutputExcelXMLHeader(TStream& stream) const {
    QString out = QStringLiteral("<?xml version=\"1.0\"?>"
                                 "<?mso-application progid=\"Excel.Sheet\"?>"
                                 "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\""
                                 " xmlns:o=\"urn:schemas-microsoft-com:office:office\""
                                 " xmlns:x=\"urn:schemas-microsoft-com:office:excel\""
                                 " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\""
                                 " xmlns:html=\"http://www.w3.org/TR/REC-html40\">");
    out +=
        QStringLiteral(" <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">");
    out += QStringLiteral("  <Author>%1</Author>").arg(XmlEscape(FAutor));
    out += QStringLiteral("  <Company>%1</Company>").arg(XmlEscape(FCompania));
    out += QStringLiteral("  <Version>%1</Version>").arg(XmlEscape(FVersion));
    out += QStringLiteral("</DocumentProperties>");
    out += QStringLiteral(" <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"/>");
    out += QStringLiteral(" <Styles>");
    QString nom;
    for (int idx = 0;; ++idx) {
        const QString content = GetStyle(idx, nom);
        if (content.isEmpty()) break;
        out += QStringLiteral("<Style ss:ID=\"%1\">%2</Style>").arg(XmlEscape(nom, true), content);
    }
    out += QStringLiteral(" </Styles>");
    WriteUTF8Text(stream, out);
}

QString TExcelProperties::GetHeaderLine(int) const {
    return {};
}

QString TExcelProperties::GetNombreHoja(int idx) const {
    return QStringLiteral("Hoja %1").arg(idx);
}

QString TExcelProperties::GetStyle(int idx, QString& nom) const {
    const QStringList& styles = Styles();
    if (idx < 0 || idx >= styles.size()) {
        nom.clear();
        return {};
    }
    const QString& entry = styles[idx];
    const qsizetype eq = entry.indexOf(u'=');
    nom = eq < 0 ? entry : entry.left(eq);
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

// --- TSuperCDSExcelProperties ------------------------------------------------

TSuperCDSExcelProperties::TSuperCDSExcelProperties(TClientDataSet& dataSet,
                                                   const QString& description)
    : FSuperCDS(dataSet) {
    SetSheetTitle(description);
}

QString TSuperCDSExcelProperties::GetHeaderLine(int idx) const {
    if (idx != 0) return {};
    // A table always has a field; the clamp keeps the attribute valid anyway.
    const int mergeAcross = std::max(0, FSuperCDS.FieldCount() - 1);
    return QStringLiteral("<Cell ss:MergeAcross=\"%1\" ss:StyleID=\"sTitle\"><Data "
                          "ss:Type=\"String\">%2</Data></Cell>")
        .arg(mergeAcross)
        .arg(XmlEscape(SheetTitle()));
}

QString TSuperCDSExcelProperties::GetFieldAsString(const TField& field) const {
    if (field.IsNull()) return {};
    if (IsNumberColumn(field.DataType()) && std::isfinite(field.AsFloat()))
        return plainNumber(field);
    return field.DisplayText();
}

QString TSuperCDSExcelProperties::GetFieldHeader(const TField& field) const {
    return field.DisplayLabel();
}

// --- exports -----------------------------------------------------------------

bool IsNumberColumn(TFieldType type) {
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return true;
    default:
        return false;
    }
}

void ExportToExcel(TClientDataSet& dataSet, TStream& stream,
                   const TSuperCDSExcelProperties& properties) {
    properties.OutputExcelXMLHeader(stream);
    WriteUTF8Text(stream, kCrLf);
    WriteUTF8Text(stream, QStringLiteral(" <Worksheet ss:Name=\"%1\">")
                                  .arg(XmlEscape(properties.GetNombreHoja(1), true)) +
                              kCrLf + QStringLiteral("  <Table>") + kCrLf);
    for (int idx = 0;; ++idx) {
        const QString line = properties.GetHeaderLine(idx);
        if (line.isEmpty()) break;
        WriteUTF8Text(stream, QStringLiteral("<Row>") + line + QStringLiteral("</Row>") + kCrLf);
    }
    writeColumnHeaders(dataSet, stream, properties);
    {
        TControlsDisabledScope guard(dataSet);
        while (dataSet.Active() && !dataSet.Eof()) {
            writeRecord(dataSet, stream, properties);
            dataSet.Next();
        }
    }
    WriteUTF8Text(
        stream, QStringLiteral("  </Table>") + kCrLf +
                    QStringLiteral(
                        "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"/>") +
                    kCrLf + QStringLiteral(" </Worksheet>") + kCrLf +
                    QStringLiteral("</Workbook>") + kCrLf);
}

void ExportToExcel(TClientDataSet& dataSet, TStream& stream, const QString& description) {
    const TSuperCDSExcelProperties properties(dataSet, description);
    ExportToExcel(dataSet, stream, properties);
}

void ExportToCSV(TClientDataSet& dataSet, TStream& stream) {
    QStringList names;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        names << csvQuoted(dataSet.Fields(i).FieldName());
    WriteUTF8Text(stream, names.join(u',') + kCrLf);
    if (!dataSet.Active()) return;
    TControlsDisabledScope guard(dataSet);
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        QStringList values;
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            values << csvQuoted(dataSet.Fields(i).AsString());
        WriteUTF8Text(stream, values.join(u',') + kCrLf);
    }
}

} // namespace vm
