#include "field.h"

#include "clientdataset.h"
#include "dataseterrors.h"
#include "valuecodec.h"

namespace vm {

TField::TField(TClientDataSet& dataSet, int index, const TFieldDef& def)
    : dataSet_(dataSet), index_(index), def_(&def), visible_((def.attributes & faHidden) == 0),
      readOnly_((def.attributes & faReadOnly) != 0), required_((def.attributes & faRequired) != 0) {
}

bool TField::IsNull() const {
    return dataSet_.FieldIsNull(index_);
}

QByteArrayView TField::Raw() const {
    return dataSet_.FieldRaw(index_);
}

int TField::AsInteger() const {
    const int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        throw EDatabaseError(QStringLiteral("Value %1 of field \"%2\" does not fit an integer")
                                 .arg(v)
                                 .arg(FieldName()));
    return int(v);
}

int64_t TField::AsLargeInt() const {
    return IsNull() ? 0 : codec::ToInt64(*def_, Raw());
}
double TField::AsFloat() const {
    return IsNull() ? 0.0 : codec::ToDouble(*def_, Raw());
}
bool TField::AsBoolean() const {
    return IsNull() ? false : codec::ToBool(*def_, Raw());
}
TDateTime TField::AsDateTime() const {
    return IsNull() ? 0.0 : codec::ToDateTime(*def_, Raw());
}
QString TField::AsString() const {
    return IsNull() ? QString() : codec::ToText(*def_, Raw());
}

QByteArray TField::AsBytes() const {
    if (IsNull() || def_->IsNested()) return {};
    const QByteArrayView raw = Raw();
    return QByteArray(raw.data(), raw.size());
}

QVariant TField::AsVariant() const {
    if (IsNull()) return {};
    switch (def_->type) {
    case TFieldType::ftBoolean:
        return AsBoolean();
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return AsFloat();
    case TFieldType::ftUInt64:
        return QVariant::fromValue<qulonglong>(codec::ToText(*def_, Raw()).toULongLong());
    case TFieldType::ftDataSet:
        return {};
    default:
        if (def_->IsNumeric()) {
            switch (def_->type) {
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency:
            case TFieldType::ftSingle:
            case TFieldType::ftExtended:
            case TFieldType::ftBCD:
            case TFieldType::ftFMTBcd:
                return AsFloat();
            default:
                return QVariant::fromValue<qlonglong>(AsLargeInt());
            }
        }
        if (def_->IsText()) return AsString();
        return AsBytes();
    }
}

std::shared_ptr<TRecordStore> TField::NestedRecords() const {
    return dataSet_.FieldNested(index_);
}

void TField::Store(const QByteArray& raw) {
    if (readOnly_)
        throw EDatabaseError(QStringLiteral("Field \"%1\" cannot be modified").arg(FieldName()));
    dataSet_.SetFieldValue(index_, &raw, nullptr);
}

void TField::SetAsLargeInt(int64_t value) {
    Store(codec::FromInt64(*def_, value));
}
void TField::SetAsFloat(double value) {
    Store(codec::FromDouble(*def_, value));
}
void TField::SetAsBoolean(bool value) {
    Store(codec::FromBool(*def_, value));
}
void TField::SetAsDateTime(TDateTime value) {
    Store(codec::FromDateTime(*def_, value));
}
void TField::SetAsString(const QString& value) {
    Store(codec::FromText(*def_, value));
}

void TField::SetAsBytes(const QByteArray& value) {
    if (def_->valueSize && value.size() != def_->valueSize)
        throw EDatabaseError(QStringLiteral("Field \"%1\" takes %2 bytes, not %3")
                                 .arg(FieldName())
                                 .arg(def_->valueSize)
                                 .arg(value.size()));
    Store(value);
}

void TField::SetAsVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return Clear();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return SetAsBoolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return SetAsLargeInt(value.toLongLong());
    case QMetaType::ULongLong:
        if (def_->type == TFieldType::ftUInt64) return SetAsString(value.toString());
        return SetAsLargeInt(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return SetAsFloat(value.toDouble());
    case QMetaType::QByteArray:
        return SetAsBytes(value.toByteArray());
    default:
        return SetAsString(value.toString());
    }
}

void TField::SetNestedRecords(std::shared_ptr<TRecordStore> records) {
    if (!def_->IsNested())
        throw EDatabaseError(QStringLiteral("Field \"%1\" is not a nested table").arg(FieldName()));
    if (readOnly_)
        throw EDatabaseError(QStringLiteral("Field \"%1\" cannot be modified").arg(FieldName()));
    dataSet_.SetFieldValue(index_, nullptr, std::move(records));
}

void TField::Clear() {
    if (readOnly_)
        throw EDatabaseError(QStringLiteral("Field \"%1\" cannot be modified").arg(FieldName()));
    dataSet_.SetFieldValue(index_, nullptr, nullptr);
}

QString TField::GetText(bool display) const {
    QString text;
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, display);
    else
        text = AsString();
    return text;
}

void TField::SetText(const QString& text) {
    if (OnSetText)
        OnSetText(*this, text);
    else if (text.isEmpty() && !def_->IsText())
        Clear();
    else
        SetAsString(text);
}

} // namespace vm
