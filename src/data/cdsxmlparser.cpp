#include "cdsxmlparser.h"

#include "dataset/clientdataset.h"

#include <QStringList>

#include <array>

namespace vm {

namespace {

struct TypeElement {
    TFieldType type;
    const char* name;    // as callers spell the type
    const char* xmlType; // fieldtype attribute
    const char* subtype; // SUBTYPE attribute, or null
    bool width;          // WIDTH attribute from the size
};

constexpr std::array<TypeElement, 16> kTypes{{
    {TFieldType::ftString, "ftString", "string", nullptr, true},
    {TFieldType::ftSmallint, "ftSmallint", "i2", nullptr, false},
    {TFieldType::ftInteger, "ftInteger", "i4", nullptr, false},
    {TFieldType::ftLargeint, "ftLargeint", "i8", nullptr, false},
    {TFieldType::ftWord, "ftWord", "ui2", nullptr, false},
    {TFieldType::ftFloat, "ftFloat", "r8", nullptr, false},
    {TFieldType::ftCurrency, "ftCurrency", "r8", "Money", false},
    {TFieldType::ftBoolean, "ftBoolean", "boolean", nullptr, false},
    {TFieldType::ftDate, "ftDate", "date", nullptr, false},
    {TFieldType::ftVarBytes, "ftVarBytes", "bin.hex", nullptr, true},
    {TFieldType::ftBytes, "ftBytes", "bin.hex", nullptr, true},
    {TFieldType::ftTime, "ftTime", "time", nullptr, false},
    {TFieldType::ftDateTime, "ftDateTime", "dateTime", nullptr, false},
    {TFieldType::ftBlob, "ftBlob", "bin.hex", "Binary", false},
    {TFieldType::ftMemo, "ftMemo", "bin.hex", "Text", false},
    {TFieldType::ftGraphic, "ftGraphic", "bin.hex", "Graphics", false},
}};

QString attribute(const QString& name, const QString& value) {
    return name + QStringLiteral("=\"") + value.toHtmlEscaped() + QLatin1Char('"');
}

QString fieldFilter(const QString& fieldName) {
    return attribute(QStringLiteral("attrname"), fieldName);
}

} // namespace

TCDSXMLParser::TCDSXMLParser(TClientDataSet& dataSet) : TCustomXMLParser(dataSet.XMLData()) {}

TCDSXMLParser::TCDSXMLParser(const QString& xml) : TCustomXMLParser(xml) {}

void TCDSXMLParser::FindFieldList() {
    ResetRange();
    if (!FindTag(QStringLiteral("FIELDS")))
        throw EXMLParserError(QStringLiteral("Malformed ClientDataset XML"));
}

bool TCDSXMLParser::LocateFieldTag(const QString& fieldName) {
    FindFieldList();
    const QStringList parts = fieldName.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (!FindTag(QStringLiteral("FIELD"), fieldFilter(parts[i])) ||
            !FindTag(QStringLiteral("FIELDS")))
            return false;
    }
    return FindTag(QStringLiteral("FIELD"), fieldFilter(parts.last()));
}

void TCDSXMLParser::DeleteFieldTag(const QString& fieldName) {
    if (LocateFieldTag(fieldName)) DeleteTag();
}

std::optional<TFieldType> TCDSXMLParser::FieldTypeFromName(const QString& typeName) {
    for (const TypeElement& t : kTypes)
        if (typeName.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) return t.type;
    if (typeName.compare(QLatin1String("ftDataSet"), Qt::CaseInsensitive) == 0)
        return TFieldType::ftDataSet;
    return std::nullopt;
}

std::optional<QString> TCDSXMLParser::FieldElement(const QString& fieldName, TFieldType fieldType,
                                                   int fldSize) {
    QString e = QStringLiteral("<FIELD ") + attribute(QStringLiteral("attrname"), fieldName);
    if (fieldType == TFieldType::ftDataSet) {
        // A nested table needs at least one field of its own to be readable.
        return e + QLatin1Char(' ') +
               attribute(QStringLiteral("fieldtype"), QStringLiteral("nested")) +
               QStringLiteral("><FIELDS>") +
               *FieldElement(QStringLiteral("Dummy"), TFieldType::ftInteger, 0) +
               QStringLiteral("</FIELDS><PARAMS/></FIELD>");
    }
    for (const TypeElement& t : kTypes) {
        if (t.type != fieldType) continue;
        e += QLatin1Char(' ') + attribute(QStringLiteral("fieldtype"), QLatin1String(t.xmlType));
        if (t.subtype)
            e += QLatin1Char(' ') + attribute(QStringLiteral("SUBTYPE"), QLatin1String(t.subtype));
        if (t.width)
            e += QLatin1Char(' ') + attribute(QStringLiteral("WIDTH"), QString::number(fldSize));
        return e + QStringLiteral(" />");
    }
    return std::nullopt;
}

bool TCDSXMLParser::InsertFieldTag(const QString& fieldName, TFieldType fieldType, int fldSize,
                                   const QString& afterField) {
    const std::optional<QString> element = FieldElement(fieldName, fieldType, fldSize);
    if (!element) return false;
    if (afterField.isEmpty()) {
        FindFieldList();
        InsertAtContentStart(*element);
        return true;
    }
    if (!LocateFieldTag(afterField)) throw EXMLParserError(QStringLiteral("¡Field not found!"));
    InsertAfterTag(*element);
    return true;
}

bool TCDSXMLParser::InsertFieldTag(const QString& fieldName, const QString& fieldTypeName,
                                   int fldSize, const QString& afterField) {
    const std::optional<TFieldType> type = FieldTypeFromName(fieldTypeName);
    return type && InsertFieldTag(fieldName, *type, fldSize, afterField);
}

} // namespace vm
