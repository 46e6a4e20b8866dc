#include "columnasitem.h"

#include "columnas.h"
#include "columnaslist.h"
#include "fieldvalue.h"
#include "valuesource.h"

#include <cmath>
#include <limits>

namespace vm {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

TRSLVColumnasItem::TRSLVColumnasItem(TRSLVColumnas* columnas) : columnas_(columnas) {}

TRSLVColumnasItem::~TRSLVColumnasItem() = default;

QString TRSLVColumnasItem::Encabezado() const {
    return encabezado_.isEmpty() ? nombre_ : encabezado_;
}

QString TRSLVColumnasItem::PctEncabezado() const {
    return pctEncabezado_.isEmpty() ? Encabezado() : pctEncabezado_;
}

QString TRSLVColumnasItem::FieldName() const {
    if (!fieldName_.isEmpty()) return fieldName_;
    return tipo_ == tcPartido ? acronimo_ : nombre_;
}

// The three names fill each other: each setter stores its value and then
// writes it, through the same setters, into the names still empty.  Only
// changed values are written, so the chain ends after a few steps.
void TRSLVColumnasItem::SetAcronimo(const QString& value) {
    if (value == acronimo_) return;
    acronimo_ = value;
    if (nombre_.isEmpty()) SetNombre(value);
    if (FieldName().isEmpty()) SetFieldName(value);
    if (Encabezado().isEmpty()) SetEncabezado(value);
}

void TRSLVColumnasItem::SetFieldName(const QString& value) {
    if (value == fieldName_) return;
    fieldName_ = value;
    if (nombre_.isEmpty()) SetNombre(value);
    if (acronimo_.isEmpty()) SetAcronimo(value);
    if (Encabezado().isEmpty()) SetEncabezado(value);
}

void TRSLVColumnasItem::SetNombre(const QString& value) {
    if (value == nombre_) return;
    nombre_ = value;
    if (acronimo_.isEmpty()) SetAcronimo(value);
    if (FieldName().isEmpty()) SetFieldName(value);
    if (Encabezado().isEmpty()) SetEncabezado(value);
}

void TRSLVColumnasItem::SetMiembros(const QString& value) {
    miembros_ = value;
}

bool TRSLVColumnasItem::IsLoading() const {
    return columnas_ && columnas_->List() && columnas_->List()->IsLoading();
}

// Grouping and booth options belong to keys only.  While stored definitions
// are being read the kind may not have been set yet, so the check waits for
// the loading to end.  Only one registered-voters column may be the
// denominator of participation: the newest claim wins.
void TRSLVColumnasItem::SetOpciones(TOpciones value) {
    opciones_ = value;
    if ((opciones_ & (opAgrupar | opCasilla)) && tipo_ != tcLlave && !IsLoading())
        opciones_ &= ~TOpciones(opAgrupar | opCasilla);
    if (EsDenomPE())
        RemoveDenomParticipFromOthers();
    else
        opciones_ &= ~TOpciones(opDenomParticip);
}

void TRSLVColumnasItem::RemoveDenomParticipFromOthers() {
    if (!columnas_) return;
    for (int i = 0; i < columnas_->Count(); ++i) {
        TRSLVColumnasItem& other = columnas_->Items(i);
        if (&other != this && other.EsDenomPE()) other.opciones_ &= ~TOpciones(opDenomParticip);
    }
}

int TRSLVColumnasItem::Index() const {
    return columnas_ ? columnas_->IndexOf(this) : -1;
}

QString TRSLVColumnasItem::DisplayName() const {
    return nombre_.isEmpty() ? QStringLiteral("TRSLVColumnasItem") : nombre_;
}

bool TRSLVColumnasItem::CanGraph() const {
    if (opciones_.testFlag(opDontGraph)) return false;
    return !grouping_.isEmpty() || bool(OnGetRelativeValue);
}

QString TRSLVColumnasItem::MainGroup() const {
    const qsizetype comma = grouping_.indexOf(u',');
    return comma < 0 ? grouping_ : grouping_.left(comma);
}

// Any failure of the division (no total, a total without value, a zero
// total) means the share cannot be computed: +Infinity, which the views show
// apart from a missing value (NaN).
double TRSLVColumnasItem::DoGetRelativeValue(TRSLVValueSource& server, int groupLevel) {
    double value = server.GetColumnAbsoluteValue(*this, groupLevel);
    if (OnGetRelativeValue) {
        OnGetRelativeValue(server, groupLevel, value);
        return value;
    }
    if (std::isnan(value)) return kNaN;
    const std::optional<double> total = server.GetGroupAggregateValue(MainGroup(), groupLevel);
    if (!total || std::isnan(*total) || *total == 0) return kInfinity;
    return value / *total;
}

// Key values are shown through the lookup list: first as "name=value" entries
// (the name is the key), else by position.
QString TRSLVColumnasItem::LookupText(const QString& text) const {
    for (const QString& entry : lookupList_) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0 || entry.left(eq).compare(text, Qt::CaseInsensitive) != 0) continue;
        const QString value = entry.mid(eq + 1).trimmed();
        if (!value.isEmpty()) return value;
        break;
    }
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    const int position = ok ? n : 0;
    if (position >= 0 && position < lookupList_.size()) return lookupList_[position];
    return text;
}

void TRSLVColumnasItem::FieldGetText(const TRSLVFieldValue& field, QString& text,
                                     bool displayText) {
    text = field.AsString();
    if (displayText && !lookupList_.isEmpty()) text = LookupText(text);
    if (OnGetText) OnGetText(*this, field, text, displayText);
}

void TRSLVColumnasItem::FieldSetText(TRSLVFieldValue& field, const QString& text) {
    if (OnSetText) OnSetText(*this, field, text);
}

bool TRSLVColumnasItem::Contains(const TRSLVColumnasItem*) const {
    return false;
}

} // namespace vm
