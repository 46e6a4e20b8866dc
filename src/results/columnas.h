// The ordered collection of column definitions.
//
// Owns its definitions (plain ones and member sums) and keeps them in the
// order they were added; a definition's position is its index.  It knows the
// list that owns it, so that a definition can tell whether stored data is
// being read.  Name lookups answer the first match or null; a position
// outside the collection throws EListError.
#pragma once

#include "columnasitem.h"
#include "columntypes.h"

#include <memory>
#include <vector>

namespace vm {

class TRSLVColumnasList;
class TRSLVColumnasItemGroup;

class TRSLVColumnas {
public:
    explicit TRSLVColumnas(TRSLVColumnasList* list = nullptr) : list_(list) {}
    TRSLVColumnas(const TRSLVColumnas&) = delete;
    TRSLVColumnas& operator=(const TRSLVColumnas&) = delete;

    TRSLVColumnasList* List() const { return list_; }
    int Count() const { return int(items_.size()); }
    TRSLVColumnasItem& Items(int index) const;
    TRSLVColumnasItem& operator[](int index) const { return Items(index); }
    int IndexOf(const TRSLVColumnasItem* item) const;

    TRSLVColumnasItem& Add();
    TRSLVColumnasItemGroup& AddGroup();
    TRSLVColumnasItem& AddRSLVColumn(const QString& aNombre, const QString& aFieldName,
                                     TTipoCampo aTipo, TOpciones aOpciones);
    TRSLVColumnasItem& AddRSLVColumn(const QString& aNombre, TTipoCampo aTipo, TOpciones aOpciones);
    void Clear() { items_.clear(); }

    // Exact match of Nombre, letter case included.
    TRSLVColumnasItem* GetItemByName(const QString& nom) const;
    // The first definition that is the denominator of participation.
    TRSLVColumnasItem* DenominadorPE() const;

private:
    TRSLVColumnasList* list_;
    std::vector<std::unique_ptr<TRSLVColumnasItem>> items_;
};

} // namespace vm
