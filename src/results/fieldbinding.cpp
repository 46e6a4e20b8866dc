#include "fieldbinding.h"

#include "core/errors.h"
#include "dataset/field.h"

namespace vm {

QString TRSLVTableFieldValue::AsString() const {
    return field_.AsString();
}

int64_t TRSLVTableFieldValue::AsInteger() const {
    try {
        return field_.AsLargeInt();
    } catch (const Exception&) {
        return 0;
    }
}

void FieldGetText(TRSLVColumnasItem& column, const TField& field, QString& text, bool displayText) {
    column.FieldGetText(TRSLVTableFieldValue(field), text, displayText);
}

void FieldSetText(TRSLVColumnasItem& column, TField& field, const QString& text) {
    TRSLVTableFieldValue value(field);
    column.FieldSetText(value, text);
}

void BindColumnToField(TRSLVColumnasItem& column, TField& field) {
    field.SetDisplayLabel(column.Encabezado());
    field.OnGetText = [&column](TField& sender, QString& text, bool displayText) {
        FieldGetText(column, sender, text, displayText);
    };
    field.OnSetText = [&column](TField& sender, const QString& text) {
        FieldSetText(column, sender, text);
    };
    field.SetVisible(true);
}

} // namespace vm
