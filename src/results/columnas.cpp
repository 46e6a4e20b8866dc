#include "columnas.h"

#include "columnasitemgroup.h"
#include "resultserrors.h"

namespace vm {

TRSLVColumnasItem& TRSLVColumnas::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *items_[size_t(index)];
}

int TRSLVColumnas::IndexOf(const TRSLVColumnasItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

TRSLVColumnasItem& TRSLVColumnas::Add() {
    items_.push_back(std::make_unique<TRSLVColumnasItem>(this));
    return *items_.back();
}

TRSLVColumnasItemGroup& TRSLVColumnas::AddGroup() {
    auto group = std::make_unique<TRSLVColumnasItemGroup>(this);
    TRSLVColumnasItemGroup& result = *group;
    items_.push_back(std::move(group));
    return result;
}

TRSLVColumnasItem& TRSLVColumnas::AddRSLVColumn(const QString& aNombre, const QString& aFieldName,
                                                TTipoCampo aTipo, TOpciones aOpciones) {
    TRSLVColumnasItem& item = Add();
    item.SetNombre(aNombre);
    item.SetFieldName(aFieldName.isEmpty() ? aNombre : aFieldName);
    item.SetTipo(aTipo);
    item.SetOpciones(aOpciones);
    return item;
}

TRSLVColumnasItem& TRSLVColumnas::AddRSLVColumn(const QString& aNombre, TTipoCampo aTipo,
                                                TOpciones aOpciones) {
    return AddRSLVColumn(aNombre, QString(), aTipo, aOpciones);
}

TRSLVColumnasItem* TRSLVColumnas::GetItemByName(const QString& nom) const {
    for (const auto& item : items_)
        if (item->Nombre() == nom) return item.get();
    return nullptr;
}

TRSLVColumnasItem* TRSLVColumnas::DenominadorPE() const {
    for (const auto& item : items_)
        if (item->EsDenomPE()) return item.get();
    return nullptr;
}

} // namespace vm
