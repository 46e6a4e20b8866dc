#include "desktoptablebuilder.h"

#include "core/codepage.h"
#include "dataset/valuecodec.h"
#include "desktoptable.h"

#include <QFileInfo>
#include <QSet>

namespace vm {
namespace {

bool fitsWindows1252(const QString& text) {
    return FromWindows1252(ToWindows1252(text)) == text;
}

QByteArray encode(const TFieldDef& def, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return codec::FromBool(def, value.toBool());
    case QMetaType::LongLong:
        return codec::FromInt64(def, value.toLongLong());
    case QMetaType::Double:
        if (def.type == TFieldType::ftDate || def.type == TFieldType::ftTime ||
            def.type == TFieldType::ftDateTime)
            return codec::FromDateTime(def, value.toDouble());
        return codec::FromDouble(def, value.toDouble());
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        return codec::FromText(def, value.toString());
    }
}

} // namespace

TDesktopTableBuilder::TDesktopTableBuilder(QString kind, QString fileName)
    : kind_(std::move(kind)), fileName_(QFileInfo(fileName).fileName()) {}

void TDesktopTableBuilder::Fail(const QString& what) const {
    throw EDesktopTableError(
        QStringLiteral("Invalid %1 table \"%2\": %3").arg(kind_, fileName_, what));
}

bool TDesktopTableBuilder::AddColumnField(TFieldDef def, const QString& memoFile,
                                          QStringList* notes) {
    const bool unread = def.IsBlob();
    if (unread && notes)
        notes->append(QStringLiteral("Field \"%1\": contents kept in the %2 are not read; its "
                                     "values are NULL")
                          .arg(def.name, memoFile));
    AddField(std::move(def));
    return unread;
}

void TDesktopTableBuilder::AddField(TFieldDef def) {
    defs_.push_back(std::move(def));
}

void TDesktopTableBuilder::AddRow(std::vector<QVariant> values) {
    values.resize(defs_.size());
    rows_.push_back(std::move(values));
}

void TDesktopTableBuilder::CheckNames() const {
    if (defs_.empty()) Fail(QStringLiteral("the table has no fields"));
    QSet<QString> seen;
    for (const TFieldDef& def : defs_) {
        if (def.name.trimmed().isEmpty()) Fail(QStringLiteral("a field has no name"));
        const QString key = def.name.toUpper();
        if (seen.contains(key)) Fail(QStringLiteral("two fields are named \"%1\"").arg(def.name));
        seen.insert(key);
    }
}

void TDesktopTableBuilder::WidenTextColumns() {
    for (size_t col = 0; col < defs_.size(); ++col) {
        TFieldDef& def = defs_[col];
        if (def.type != TFieldType::ftString) continue;
        for (const auto& row : rows_) {
            if (row[col].typeId() == QMetaType::QString && !fitsWindows1252(row[col].toString())) {
                def.type = TFieldType::ftWideString;
                def.size *= 2; // wide widths count bytes
                break;
            }
        }
    }
}

std::shared_ptr<TRecordStore> TDesktopTableBuilder::Build() {
    CheckNames();
    WidenTextColumns();
    for (TFieldDef& def : defs_)
        def.Normalize();
    auto store = std::make_shared<TRecordStore>(defs_);
    store->Reserve(uint32_t(rows_.size()));
    std::vector<uint32_t> order;
    order.reserve(rows_.size());
    for (const auto& values : rows_) {
        const uint32_t row = store->AddRecord();
        for (int col = 0; col < int(defs_.size()); ++col) {
            const QVariant& value = values[size_t(col)];
            if (!value.isValid()) continue;
            const TFieldDef& def = defs_[size_t(col)];
            if (def.type == TFieldType::ftAutoInc) store->NoteAutoInc(value.toLongLong());
            try {
                store->SetRaw(col, row, encode(def, value));
            } catch (const EDatabaseError& e) {
                Fail(e.message());
            }
        }
        order.push_back(row);
    }
    store->SetOrder(std::move(order));
    store->Shrink();
    rows_.clear();
    return store;
}

} // namespace vm
