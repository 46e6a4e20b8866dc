// TCDSXMLParser: edits the field list of a dataset's XML data packet as text.
//
// It takes the XML packet of an open dataset (or any packet text), finds
// FIELD elements by field name (a path "Nested/Field" goes down through
// nested tables), and deletes or inserts FIELD elements; Text() gives the
// edited packet back.  Row data is not touched: rows keep their attributes,
// and a reader ignores attributes of fields that no longer exist and leaves
// new fields NULL.  A packet without a field list throws EXMLParserError
// "Malformed ClientDataset XML"; inserting after a field that does not exist
// throws "¡Field not found!".
#pragma once

#include "customxmlparser.h"
#include "dataset/fielddef.h"

#include <optional>

namespace vm {

class TClientDataSet;

class TCDSXMLParser : public TCustomXMLParser {
public:
    explicit TCDSXMLParser(TClientDataSet& dataSet);
    explicit TCDSXMLParser(const QString& xml);

    // Makes the FIELD element of fieldName the current range; false when
    // there is none.
    bool LocateFieldTag(const QString& fieldName);
    // Removes the FIELD element of fieldName; nothing when there is none.
    void DeleteFieldTag(const QString& fieldName);
    // Inserts a FIELD element for a new field: first in the field list when
    // afterField is empty, else right after afterField's element.  Answers
    // false (and inserts nothing) for a type the packet has no element for.
    bool InsertFieldTag(const QString& fieldName, TFieldType fieldType, int fldSize,
                        const QString& afterField);
    bool InsertFieldTag(const QString& fieldName, const QString& fieldTypeName, int fldSize,
                        const QString& afterField);

    // The FIELD element text for a new field, or nothing for a type that
    // cannot be inserted.
    static std::optional<QString> FieldElement(const QString& fieldName, TFieldType fieldType,
                                               int fldSize);
    // A type by its name ("ftString", "ftBlob", ...; letter case ignored).
    static std::optional<TFieldType> FieldTypeFromName(const QString& typeName);

private:
    void FindFieldList();
};

} // namespace vm
