// A member-sum definition: a common candidacy's own votes plus the votes of
// its member parties, as one competing column.
//
// Made at start-up from each common-candidacy definition.  Its members are
// resolved from the names in Miembros (the candidacy itself first, then its
// parties); it references them and its source candidacy without owning them.
// Its share is taken of valid votes ("VotVal"), not of its own group, because
// it adds to no group total: its votes are already counted through its
// members.  A member name that names no definition is left out.
#pragma once

#include "columnasitem.h"

namespace vm {

class TRSLVColumnasItemGroup : public TRSLVColumnasItem {
public:
    explicit TRSLVColumnasItemGroup(TRSLVColumnas* columnas);

    void SetMiembros(const QString& value) override;
    bool EsGraficable() const override { return EsMapeable(); }
    bool EsMapeable() const override { return true; }
    QString ColumnKey() const override;
    const TRSLVColumnList* MemberItems() const override { return &memberItems_; }
    bool EsGrupo() const override { return true; }
    void LinkMembers() override;
    bool Contains(const TRSLVColumnasItem* col) const override;

    TRSLVColumnasItem* GroupSource() const { return groupSource_; }
    void SetGroupSource(TRSLVColumnasItem* source) { groupSource_ = source; }

private:
    void GetRelativeValue(TRSLVValueSource& server, int groupLevel, double& value);

    TRSLVColumnList memberItems_;
    TRSLVColumnasItem* groupSource_ = nullptr;
};

} // namespace vm
