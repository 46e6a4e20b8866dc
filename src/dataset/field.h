// A field of a dataset: one column as seen through one cursor.
//
// Each cursor has its own TField objects over the shared records, so a
// display label, visibility or text handler set on one cursor's field does
// not change another's.  Values are read from the cursor's current record
// (or its edit buffer while editing) and converted on request; NULL-aware
// callers test IsNull() first, the As... readers give 0, false or an empty
// text for NULL.  Writing needs the dataset in edit or insert state and
// throws EDatabaseError otherwise, for a read-only field, or for a value the
// field cannot hold.
#pragma once

#include "core/datetime.h"
#include "fielddef.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace vm {

class TClientDataSet;
class TRecordStore;
class TField;

using TFieldGetTextEvent = std::function<void(TField& sender, QString& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField& sender, const QString& text)>;

class TField {
public:
    TField(TClientDataSet& dataSet, int index, const TFieldDef& def);

    TClientDataSet& DataSet() const { return dataSet_; }
    const TFieldDef& Def() const { return *def_; }
    const QString& FieldName() const { return def_->name; }
    TFieldType DataType() const { return def_->type; }
    int Size() const { return def_->size; }
    int Index() const { return index_; }
    int FieldNo() const { return index_ + 1; }

    QString DisplayLabel() const { return displayLabel_.isEmpty() ? def_->name : displayLabel_; }
    void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    bool IsNull() const;
    int AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    QString AsString() const;
    QByteArray AsBytes() const; // the stored bytes
    // NULL as an invalid QVariant; numbers as qlonglong/double; text; bytes.
    QVariant AsVariant() const;
    // The records of a nested table field (null when NULL).
    std::shared_ptr<TRecordStore> NestedRecords() const;

    void SetAsInteger(int value) { SetAsLargeInt(value); }
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    void SetAsBoolean(bool value);
    void SetAsDateTime(TDateTime value);
    void SetAsString(const QString& value);
    void SetAsBytes(const QByteArray& value);
    void SetAsVariant(const QVariant& value);
    void SetNestedRecords(std::shared_ptr<TRecordStore> records);
    void Clear();

    // Text through the OnGetText handler when set (display or edit form).
    QString DisplayText() const { return GetText(true); }
    QString Text() const { return GetText(false); }
    // Through the OnSetText handler when set, else SetAsString.
    void SetText(const QString& text);

private:
    QString GetText(bool display) const;
    QByteArrayView Raw() const;
    void Store(const QByteArray& raw);

    TClientDataSet& dataSet_;
    int index_;
    const TFieldDef* def_;
    QString displayLabel_;
    bool visible_;
    bool readOnly_;
    bool required_;
    int tag_ = 0;
};

} // namespace vm
